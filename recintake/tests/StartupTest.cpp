// The library start-up: loading and unloading recintake in a process that never initialised
// any XML library, its extension library in the module state current at load, and the two
// hooks on a host's own module state.
#include <afxdllx.h>
#include <afxwin.h>

#include "lumarc/dllentry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <cwchar>
#include <string>

namespace {

using Hook = void (*)(AFX_MODULE_STATE *);

int ChainLength(AFX_MODULE_STATE *state) {
    int count = 0;
    for (CDynLinkLibrary *library = state->m_libraryList.GetHead(); library != nullptr;
         library = library->m_pNextDLL)
        ++count;
    return count;
}

// A new state is named after its module; the hooks' rules are about states without a name.
void Unname(AFX_MODULE_STATE &state) {
    std::free(const_cast<wchar_t *>(state.m_lpszCurrentAppName));
    state.m_lpszCurrentAppName = nullptr;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = RECINTAKE_LIBRARY;
        before_ = ChainLength(AfxGetModuleState());
        module_ = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
        ASSERT_NE(module_, nullptr);
        init_ = reinterpret_cast<Hook>(
            GetProcAddress(module_, "_Z17ImporterStateInitP16AFX_MODULE_STATE"));
        fixup_ = reinterpret_cast<Hook>(
            GetProcAddress(module_, "_Z18ImporterStateFixupP16AFX_MODULE_STATE"));
    }
    void TearDown() override {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    Hook init_ = nullptr;
    Hook fixup_ = nullptr;
    int before_ = 0;
};

TEST_F(Startup, LoadJoinsTheCurrentStateAndDetachLeavesIt) {
    EXPECT_EQ(ChainLength(AfxGetModuleState()), before_ + 1);
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(fixup_, nullptr);
    // Exported under their decorated names only.
    EXPECT_EQ(GetProcAddress(module_, "ImporterStateInit"), nullptr);
    // The loader may keep the object mapped after FreeLibrary (another library bound to one of
    // its symbols), so the detach is driven through the entry itself.
    using Entry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<Entry>(GetProcAddress(module_, "_Z7DllMainP11HINSTANCE__jPv"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry(module_, DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), before_ + 1);
    EXPECT_TRUE(entry(module_, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), before_);
    EXPECT_TRUE(entry(module_, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), before_ + 1);
}

TEST_F(Startup, HooksOnAHostsModuleState) {
    ASSERT_NE(init_, nullptr);
    AFX_MODULE_STATE host(nullptr, FALSE);
    AFX_MODULE_STATE target(nullptr, TRUE);
    Unname(target);

    fixup_(&target); // nothing remembered yet
    EXPECT_EQ(target.m_hCurrentResourceHandle, nullptr);

    host.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x1000);
    host.m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(0x2000);
    Unname(host);
    host.m_lpszCurrentAppName = _wcsdup(L"HostApp");
    int current = ChainLength(AfxGetModuleState());
    init_(nullptr);
    init_(&host); // the second call is the one remembered
    EXPECT_EQ(ChainLength(AfxGetModuleState()), current + 2);
    EXPECT_EQ(ChainLength(&host), 0); // the hook does not switch states

    fixup_(nullptr);
    fixup_(&target);
    EXPECT_EQ(target.m_hCurrentResourceHandle, host.m_hCurrentResourceHandle);
    EXPECT_EQ(target.m_hCurrentInstanceHandle, host.m_hCurrentInstanceHandle);
    ASSERT_NE(target.m_lpszCurrentAppName, nullptr);
    EXPECT_NE(target.m_lpszCurrentAppName, host.m_lpszCurrentAppName); // its own copy
    EXPECT_STREQ(target.m_lpszCurrentAppName, L"HostApp");

    // A state with a resource handle keeps everything it has.
    AFX_MODULE_STATE settled(nullptr, TRUE);
    Unname(settled);
    settled.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x3000);
    fixup_(&settled);
    EXPECT_EQ(settled.m_hCurrentInstanceHandle, nullptr);
    EXPECT_EQ(settled.m_lpszCurrentAppName, nullptr);

    // A remembered state without a name leaves the given one without a name.
    AFX_MODULE_STATE nameless(nullptr, FALSE);
    Unname(nameless);
    nameless.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x4000);
    init_(&nameless);
    AFX_MODULE_STATE fresh(nullptr, TRUE);
    Unname(fresh);
    fixup_(&fresh);
    EXPECT_EQ(fresh.m_hCurrentResourceHandle, nameless.m_hCurrentResourceHandle);
    EXPECT_EQ(fresh.m_lpszCurrentAppName, nullptr);
}

TEST_F(Startup, MessagesComeFromTheLibrarysOwnTable) {
    wchar_t text[128] = {0};
    ASSERT_GT(LoadStringW(module_, 15863, text, 128), 0);
    EXPECT_STREQ(text, L"recintake");
    CString viaChain;
    EXPECT_TRUE(viaChain.LoadString(15867));
    EXPECT_EQ(viaChain.Left(33), CString(L"Configuration is not set for impo"));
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
