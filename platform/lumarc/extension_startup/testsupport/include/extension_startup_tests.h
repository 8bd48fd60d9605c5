// The start-up tests every extension library must pass: a library that links the shared start-up
// joins the module state current at load, leaves it on detach, and its two exported hooks carry a
// host's module state over to another. A test program names its library in a traits type and
// instantiates the suite; tests about that library's own texts stay in the program. The load
// itself is watched in a process of its own (lmextensionstartup_load_probe), where the library
// was never loaded before.
//
//   struct Library {
//       static constexpr const char *kPath = ...;          // the library to load
//       static constexpr const char *kInitHook = ...;      // decorated name of the init hook
//       static constexpr const char *kFixupHook = ...;     // decorated name of the fixup hook
//       static constexpr const char *kPlainInitHook = ...; // the init hook's undecorated name
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, ExtensionStartup, Library);
#pragma once

#include <afxdllx.h>
#include <afxwin.h>

#include "lumarc/dllentry.h"
#include "lumarc/text.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace extension_startup_tests {

using Hook = void (*)(AFX_MODULE_STATE *);

inline int ChainLength(AFX_MODULE_STATE *state) {
    int count = 0;
    for (CDynLinkLibrary *library = state->m_libraryList.GetHead(); library != nullptr;
         library = library->m_pNextDLL)
        ++count;
    return count;
}

// A new state is named after its module; the hooks' rules are about states without a name.
inline void Unname(AFX_MODULE_STATE &state) {
    std::free(const_cast<wchar_t *>(state.m_lpszCurrentAppName));
    state.m_lpszCurrentAppName = nullptr;
}

// Loads the library for the length of one test and looks up its hooks. The loader may keep the
// library mapped after an earlier test of this process freed it, without detaching it: each test
// starts the library afresh through its entry (out of every state, then in the current one, in
// the language of the test's own environment), so it finds what a first load would leave.
template <class Library> class ExtensionStartup : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(lumarc::text::FromUtf8(Library::kPath).c_str());
        ASSERT_NE(module_, nullptr);
        entry_ = reinterpret_cast<Entry>(GetProcAddress(module_, "_Z7DllMainP11HINSTANCE__jPv"));
        ASSERT_NE(entry_, nullptr);
        EXPECT_TRUE(entry_(module_, DLL_PROCESS_DETACH, nullptr));
        before_ = ChainLength(AfxGetModuleState());
        EXPECT_TRUE(entry_(module_, DLL_PROCESS_ATTACH, nullptr));
        init_ = reinterpret_cast<Hook>(GetProcAddress(module_, Library::kInitHook));
        fixup_ = reinterpret_cast<Hook>(GetProcAddress(module_, Library::kFixupHook));
    }
    // Detached before it is freed, so a library the loader keeps mapped is left in no state and
    // remembers no host state of this test.
    void TearDown() override {
        if (entry_ != nullptr)
            entry_(module_, DLL_PROCESS_DETACH, nullptr);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    using Entry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
    HMODULE module_ = nullptr;
    Entry entry_ = nullptr;
    Hook init_ = nullptr;
    Hook fixup_ = nullptr;
    int before_ = 0;
};

TYPED_TEST_SUITE_P(ExtensionStartup);

TYPED_TEST_P(ExtensionStartup, AnAttachJoinsTheCurrentStateAndADetachLeavesIt) {
    HMODULE module = this->module_;
    EXPECT_EQ(ChainLength(AfxGetModuleState()), this->before_ + 1);
    ASSERT_NE(this->init_, nullptr);
    ASSERT_NE(this->fixup_, nullptr);
    // Exported under their decorated names only.
    EXPECT_EQ(GetProcAddress(module, TypeParam::kPlainInitHook), nullptr);
    // The loader may keep the object mapped after FreeLibrary (another library bound to one of
    // its symbols), so the detach is driven through the entry itself.
    using Entry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<Entry>(GetProcAddress(module, "_Z7DllMainP11HINSTANCE__jPv"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry(module, DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), this->before_ + 1);
    EXPECT_TRUE(entry(module, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), this->before_);
    EXPECT_TRUE(entry(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(ChainLength(AfxGetModuleState()), this->before_ + 1);
}

// Loading the library runs its entry, which joins the state current then, with the library's own
// resources when no language is set. Each case of this program starts the library through its
// entry itself, and the loader may keep it mapped after an earlier case freed it, so the load is
// watched in a process that never had the library.
TYPED_TEST_P(ExtensionStartup, LoadingTheLibraryJoinsTheCurrentState) {
    const lumarc::testing::ProcessResult probe =
        lumarc::testing::RunProcess({EXTENSION_STARTUP_LOAD_PROBE, TypeParam::kPath});
    ASSERT_EQ(probe.status, 0) << probe.out << probe.err;
    EXPECT_EQ(probe.out, "mapped-before 0\njoined 1\nown-resources 1\n") << probe.err;
}

TYPED_TEST_P(ExtensionStartup, HooksOnAHostsModuleState) {
    Hook init = this->init_;
    Hook fixup = this->fixup_;
    ASSERT_NE(init, nullptr);
    ASSERT_NE(fixup, nullptr);
    AFX_MODULE_STATE host(nullptr, FALSE);
    AFX_MODULE_STATE target(nullptr, TRUE);
    Unname(target);

    fixup(&target); // nothing remembered yet
    EXPECT_EQ(target.m_hCurrentResourceHandle, nullptr);

    host.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x1000);
    host.m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(0x2000);
    Unname(host);
    host.m_lpszCurrentAppName = _wcsdup(L"HostApp");
    int current = ChainLength(AfxGetModuleState());
    init(nullptr);
    init(&host); // the second call is the one remembered
    EXPECT_EQ(ChainLength(AfxGetModuleState()), current + 2);
    EXPECT_EQ(ChainLength(&host), 0); // the hook does not switch states

    fixup(nullptr);
    fixup(&target);
    EXPECT_EQ(target.m_hCurrentResourceHandle, host.m_hCurrentResourceHandle);
    EXPECT_EQ(target.m_hCurrentInstanceHandle, host.m_hCurrentInstanceHandle);
    ASSERT_NE(target.m_lpszCurrentAppName, nullptr);
    EXPECT_NE(target.m_lpszCurrentAppName, host.m_lpszCurrentAppName); // its own copy
    EXPECT_STREQ(target.m_lpszCurrentAppName, L"HostApp");

    // A state with a resource handle keeps everything it has.
    AFX_MODULE_STATE settled(nullptr, TRUE);
    Unname(settled);
    settled.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x3000);
    fixup(&settled);
    EXPECT_EQ(settled.m_hCurrentInstanceHandle, nullptr);
    EXPECT_EQ(settled.m_lpszCurrentAppName, nullptr);

    // A remembered state without a name leaves the given one without a name.
    AFX_MODULE_STATE nameless(nullptr, FALSE);
    Unname(nameless);
    nameless.m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(0x4000);
    init(&nameless);
    AFX_MODULE_STATE fresh(nullptr, TRUE);
    Unname(fresh);
    fixup(&fresh);
    EXPECT_EQ(fresh.m_hCurrentResourceHandle, nameless.m_hCurrentResourceHandle);
    EXPECT_EQ(fresh.m_lpszCurrentAppName, nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(ExtensionStartup, AnAttachJoinsTheCurrentStateAndADetachLeavesIt,
                            LoadingTheLibraryJoinsTheCurrentState, HooksOnAHostsModuleState);

} // namespace extension_startup_tests
