// The library start-up: loading and unloading recintake in a process that never initialised
// any XML library, its extension library in the module state current at load, and the two
// hooks on a host's own module state.
#include "extension_startup_tests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <dlfcn.h>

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
    void SetUp() override {
        // The language is read when the library starts; an earlier test of this process may
        // have left it mapped (ctest runs each test in a process of its own).
        if (dlopen(RECINTAKE_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
            GTEST_SKIP() << "the library was started earlier in this process";
        setenv("LUMARC_LANG", "de_DE.UTF-8", 1);
        Startup::SetUp();
    }
    void TearDown() override {
        Startup::TearDown();
        unsetenv("LUMARC_LANG");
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
