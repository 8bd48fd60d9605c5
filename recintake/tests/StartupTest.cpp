// The library start-up: loading and unloading recintake in a process that never initialised
// any XML library, its extension library in the module state current at load, and the two
// hooks on a host's own module state.
#include "extension_startup_tests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include <utility>

// The library under test, as the shared start-up tests want it named.
struct RecintakeLibrary {
    static constexpr const char *kPath = RECINTAKE_LIBRARY;
    static constexpr const char *kInitHook = "_Z17ImporterStateInitP16AFX_MODULE_STATE";
    static constexpr const char *kFixupHook = "_Z18ImporterStateFixupP16AFX_MODULE_STATE";
    static constexpr const char *kPlainInitHook = "ImporterStateInit";
};

namespace extension_startup_tests {
INSTANTIATE_TYPED_TEST_SUITE_P(Recintake, ExtensionStartup, ::RecintakeLibrary);
} // namespace extension_startup_tests

namespace {

using Startup = extension_startup_tests::ExtensionStartup<RecintakeLibrary>;

TEST_F(Startup, MessagesComeFromTheLibrarysOwnTable) {
    wchar_t text[128] = {0};
    ASSERT_GT(LoadStringW(module_, 15863, text, 128), 0);
    EXPECT_STREQ(text, L"recintake");
    CString viaChain;
    EXPECT_TRUE(viaChain.LoadString(15867));
    EXPECT_EQ(viaChain.Left(33), CString(L"Configuration is not set for impo"));
    // The texts numbered after the original range: the unknown import_data value and the
    // history field too long for its column.
    for (const auto &entry : {std::make_pair(15880, L"Unknown import_data '%_value_%'"),
                              std::make_pair(15881, L"History field %_field_name_% is too")}) {
        CString own;
        ASSERT_TRUE(own.LoadString(entry.first)) << entry.first;
        EXPECT_EQ(own.Left(static_cast<int>(std::wcslen(entry.second))), CString(entry.second));
    }
}

} // namespace

// With a German resource library beside it, the library's messages come from that library through
// the resource chain, while the module itself keeps its own texts.
class LocalizedStartup : public Startup {
protected:
    // The language is read when the library starts. The loader may keep the library mapped after
    // an earlier test of this process freed it, so the test starts it again through its entry in
    // German, and once more in the default language before it lets go.
    void SetUp() override {
        setenv("LUMARC_LANG", "de_DE.UTF-8", 1);
        Startup::SetUp();
        Restart();
    }
    void TearDown() override {
        unsetenv("LUMARC_LANG");
        Restart();
        Startup::TearDown();
    }

private:
    void Restart() {
        using Entry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
        auto entry =
            reinterpret_cast<Entry>(GetProcAddress(module_, "_Z7DllMainP11HINSTANCE__jPv"));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry(module_, DLL_PROCESS_DETACH, nullptr));
        EXPECT_TRUE(entry(module_, DLL_PROCESS_ATTACH, nullptr));
    }
};

TEST_F(LocalizedStartup, MessagesComeFromTheLanguagesLibrary) {
    CString viaChain;
    ASSERT_TRUE(viaChain.LoadString(15867));
    EXPECT_STREQ(viaChain.GetString(), L"Die Konfiguration ist nicht gesetzt.");
    wchar_t text[128] = {0};
    ASSERT_GT(LoadStringW(module_, 15863, text, 128), 0);
    EXPECT_STREQ(text, L"recintake");
}
