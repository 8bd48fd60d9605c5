// The resource chain and module states with real extension libraries loaded by LoadLibraryW:
// the program's texts first, then each library's (newest first, system libraries last, a
// localized library in place of its original), the framework's own last.
#include <afxdllx.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <lumarc/text.h>

#include <string>

namespace {

// A test library, loaded for the lifetime of the object.
class Library {
public:
    // Builds the full path itself, so "mfctest_ext_a" becomes MFCTEST_LIB_DIR/libmfctest_ext_a.so.
    // A failed load marks the test as failed but does not stop it, and module_ then stays null.
    explicit Library(const char *name) {
        std::wstring path =
            lumarc::text::FromUtf8(std::string(MFCTEST_LIB_DIR) + "/lib" + name + ".so");
        module_ = LoadLibraryW(path.c_str());
        EXPECT_NE(module_, nullptr) << name << ": error " << GetLastError();
    }
    ~Library() {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    // A copy would hold the same handle and call FreeLibrary a second time for one LoadLibraryW.
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    HMODULE module() const { return module_; }
    // F has to match the exported function's real signature, because reinterpret_cast checks
    // nothing. The pointer is good only while this object keeps the library loaded.
    template <typename F> F Function(const char *name) const {
        auto function = reinterpret_cast<F>(GetProcAddress(module_, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

private:
    HMODULE module_ = nullptr;
};

// Turns a failed lookup into a visible marker, so one comparison covers both whether the id was
// found and which module's text won.
CString Text(UINT id) {
    CString text;
    if (!text.LoadString(id))
        return L"<missing>";
    return text;
}

// Counts the libraries on one state's own chain by following m_pNextDLL from the head; an empty
// chain gives 0.
int ChainLength(AFX_MODULE_STATE *state) {
    int length = 0;
    for (CDynLinkLibrary *library = state->m_libraryList; library != nullptr;
         library = library->m_pNextDLL)
        ++length;
    return length;
}

using Join = void (*)(HMODULE);
using JoinSystem = void (*)(BOOL);
using Term = void (*)();

TEST(ResourceChain, ProgramThenLibrariesNewestFirstThenFramework) {
    // The starting point: 400 comes from the program, 57345 from the framework, and 100 is found
    // nowhere. The same lookups are repeated after both terms to show that the chain is back as it
    // was.
    EXPECT_EQ(Text(400), L"Program: own text");
    EXPECT_EQ(Text(57345), L"Ready");
    EXPECT_EQ(Text(100), L"<missing>");

    Library a("mfctest_ext_a");
    Library b("mfctest_ext_b");
    EXPECT_EQ(Text(100), L"<missing>") << "loading alone does not join the chain";

    // Null means that there is no localized module, so the library's own texts are used.
    a.Function<Join>("ExtensionAJoin")(nullptr);
    EXPECT_EQ(Text(100), L"A: own text");
    EXPECT_EQ(Text(200), L"A: shared id");
    EXPECT_EQ(Text(57345), L"A: ready") << "the framework's text loses to the chain";
    EXPECT_EQ(Text(61447), L"A: framework-range id");
    // The program is asked before the chain, so joining a library leaves 400 alone.
    EXPECT_EQ(Text(400), L"Program: own text");

    // FALSE joins B as an ordinary library, at the head. The chain is now B, A, and id 200, which
    // both hold, changes from A's text to B's.
    b.Function<JoinSystem>("ExtensionBJoin")(FALSE);
    EXPECT_EQ(Text(200), L"B: shared id") << "the newest library comes first";
    EXPECT_EQ(Text(300), L"B: only here");
    // Asks for the module instead of the text. 100 is not in B and falls through to A, 0xF001 is
    // in neither and reaches the framework, and 9999 is nowhere, which gives null.
    EXPECT_EQ(AfxFindStringResourceHandle(200), b.module());
    EXPECT_EQ(AfxFindStringResourceHandle(100), a.module());
    EXPECT_EQ(AfxFindStringResourceHandle(57345), a.module());
    EXPECT_EQ(AfxFindStringResourceHandle(0xF001), lumarc::mfc::FrameworkModule());
    EXPECT_EQ(AfxFindStringResourceHandle(9999), nullptr);

    // Taking B off uncovers A's text for 200 again, while 300, which only B held, is lost.
    b.Function<Term>("ExtensionBTerm")();
    EXPECT_EQ(Text(200), L"A: shared id");
    EXPECT_EQ(Text(300), L"<missing>");
    a.Function<Term>("ExtensionATerm")();
    EXPECT_EQ(Text(100), L"<missing>");
    EXPECT_EQ(Text(57345), L"Ready");
    EXPECT_EQ(ChainLength(AfxGetModuleState()), 0);
}

TEST(ResourceChain, SystemLibrariesJoinAtTheTail) {
    Library a("mfctest_ext_a");
    Library b("mfctest_ext_b");
    a.Function<Join>("ExtensionAJoin")(nullptr);
    // TRUE joins B as a system library. Though it joins last it goes behind A, so the shared id
    // 200 stays A's, and 300 shows that B is still searched.
    b.Function<JoinSystem>("ExtensionBJoin")(TRUE);
    EXPECT_EQ(Text(200), L"A: shared id");
    EXPECT_EQ(Text(300), L"B: only here");
    b.Function<Term>("ExtensionBTerm")();
    a.Function<Term>("ExtensionATerm")();
}

TEST(ResourceChain, ALocalizedLibraryReplacesTheLibrarysOwnTexts) {
    Library a("mfctest_ext_a");
    Library localized("mfctest_localized");
    // The handle passed here is searched in place of A's own module; the texts of A itself drop
    // out of the lookup.
    a.Function<Join>("ExtensionAJoin")(localized.module());
    EXPECT_EQ(Text(100), L"A: \u00FCbersetzt");
    EXPECT_EQ(Text(200), L"<missing>") << "only the localized module is searched";
    // A has its own text for 57345, but that is out of reach too, so the lookup goes on to the
    // framework.
    EXPECT_EQ(Text(57345), L"Ready");
    a.Function<Term>("ExtensionATerm")();
}

TEST(ResourceChain, EveryJoinAddsALibraryAndTermFreesThemAll) {
    Library a("mfctest_ext_a");
    auto join = a.Function<Join>("ExtensionAJoin");
    // Joins are not merged: the same module gives three entries on the chain, and a single term
    // call removes all three.
    join(nullptr);
    join(nullptr);
    join(nullptr);
    EXPECT_EQ(ChainLength(AfxGetModuleState()), 3);
    a.Function<Term>("ExtensionATerm")();
    EXPECT_EQ(ChainLength(AfxGetModuleState()), 0);
}

TEST(ResourceChain, UnloadingALibraryTakesItsLibrariesAndClassesAway) {
    {
        // The inner block ends the library's lifetime. No term function is called in it, so the
        // checks after it see only what unloading does.
        Library a("mfctest_ext_a");
        a.Function<Join>("ExtensionAJoin")(nullptr);
        const AFX_EXTENSION_MODULE *record =
            a.Function<const AFX_EXTENSION_MODULE *(*)()>("ExtensionARecord")();
        EXPECT_TRUE(record->bInitialized);
        EXPECT_EQ(record->hModule, a.module());
        // ASSERT rather than EXPECT, because the next lines read through this pointer.
        ASSERT_NE(record->pFirstSharedClass, nullptr);
        EXPECT_STREQ(record->pFirstSharedClass->m_lpszClassName, "CExtensionAItem");
        EXPECT_EQ(record->pFirstSharedClass->m_pNextClass, nullptr);
        EXPECT_EQ(CRuntimeClass::FromName("CExtensionAItem"), record->pFirstSharedClass);
        CObject *item = CRuntimeClass::CreateObject("CExtensionAItem");
        ASSERT_NE(item, nullptr);
        // The object has to go before the block ends, since the code of its class lives in the
        // library.
        delete item;
        EXPECT_EQ(ChainLength(AfxGetModuleState()), 1);
    }
    // The library's detach routine terminated its record.
    EXPECT_EQ(ChainLength(AfxGetModuleState()), 0);
    // The record pointer is no longer usable once the library is unloaded, so these checks go by
    // name and id.
    EXPECT_EQ(GetModuleHandleW(L"mfctest_ext_a"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CExtensionAItem"), nullptr);
    EXPECT_EQ(Text(100), L"<missing>");
}

TEST(ResourceChain, FormatStringsFillNumberedInsertsOnce) {
    CString result = L"unchanged";
    AfxFormatString1(result, 402, L"%1 \U0001F600");
    EXPECT_EQ(result, L"Value: %1 \U0001F600") << "an insert is not filled again";
    // Text 401 uses its first insert twice and its second once. The "%2" passed as the second
    // insert stays as it is, where another pass over the result would have replaced it.
    AfxFormatString2(result, 401, L"x", L"%2");
    EXPECT_EQ(result, L"x and %2 (x)");
    AfxFormatString2(result, 0xF113, L"1", L"10");
    EXPECT_EQ(result, L"Please enter a number between 1 and 10.");
    AfxFormatString1(result, 9999, L"x");
    EXPECT_EQ(result, L"Please enter a number between 1 and 10.") << "missing id leaves it";
    // A null insert is accepted for a text that has no place to put it.
    AfxFormatString1(result, 0xF110, nullptr);
    EXPECT_EQ(result, L"Please enter an integer.");

    // Room for five characters and the terminator: "Program: own text" is cut to "Progr" and the
    // result 5 leaves out the terminator. A missing id returns 0 and empties the buffer, so the
    // old "Progr" does not stay behind.
    wchar_t buffer[6];
    EXPECT_EQ(AfxLoadString(400, buffer, 6), 5);
    EXPECT_STREQ(buffer, L"Progr");
    EXPECT_EQ(AfxLoadString(9999, buffer, 6), 0);
    EXPECT_STREQ(buffer, L"");
}

TEST(ModuleState, EachLibraryHasItsOwnStateAndManageStateSwitchesForAScope) {
    Library a("mfctest_ext_a");
    Library b("mfctest_ext_b");
    AFX_MODULE_STATE *appState = AfxGetAppModuleState();
    AFX_MODULE_STATE *aState = a.Function<AFX_MODULE_STATE *(*)()>("ExtensionAStaticState")();
    ASSERT_NE(aState, nullptr);
    EXPECT_NE(aState, appState);
    // A second call has to give the same state, not a fresh one.
    EXPECT_EQ(aState, a.Function<AFX_MODULE_STATE *(*)()>("ExtensionAStaticState")());
    EXPECT_EQ(aState->m_hCurrentResourceHandle, a.module());
    EXPECT_EQ(aState->m_hCurrentInstanceHandle, a.module());
    EXPECT_STREQ(aState->m_lpszCurrentAppName, L"mfctest_ext_a");
    EXPECT_EQ(a.Function<HINSTANCE (*)()>("ExtensionAResourceHandleInOwnState")(), a.module());
    EXPECT_EQ(AfxGetModuleState(), appState) << "the scope put the previous state back";
    EXPECT_EQ(AfxGetStaticModuleState(), appState) << "the program's static state is the app's";

    {
        // The macro's guard object puts the former state back when the block ends, so the braces
        // decide how long A's state is current.
        AFX_MANAGE_STATE(aState);
        EXPECT_EQ(AfxGetModuleState(), aState);
        EXPECT_EQ(AfxGetResourceHandle(), a.module());
        EXPECT_EQ(Text(100), L"A: own text") << "the state's resource handle comes first";
        // The program's texts belong to the other state, so 400 cannot be found while A's state is
        // current.
        EXPECT_EQ(Text(400), L"<missing>");
        // A library joins the chain of the state current at the time.
        b.Function<JoinSystem>("ExtensionBJoin")(FALSE);
        EXPECT_EQ(Text(300), L"B: only here");
        EXPECT_EQ(ChainLength(aState), 1);
    }
    // B joined A's chain and not the program's, so 300 disappears with the switch back although B
    // is still joined.
    EXPECT_EQ(ChainLength(appState), 0);
    EXPECT_EQ(Text(300), L"<missing>");
    b.Function<Term>("ExtensionBTerm")();
    EXPECT_EQ(ChainLength(aState), 0) << "term reaches every state's chain";

    // The handle is changed in the program's state, which later tests share, so the old one must
    // be put back.
    HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(a.module());
    EXPECT_EQ(Text(100), L"A: own text");
    AfxSetResourceHandle(saved);
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
}

TEST(ModuleState, AnApplicationObjectInALibraryBelongsToThatLibrarysState) {
    // Kept for comparison: loading and unloading a library with its own application object must
    // not change what AfxGetApp returns to the program.
    CWinApp *programApp = AfxGetApp();
    {
        Library library("mfctest_app_library");
        CWinApp *object = library.Function<CWinApp *(*)()>("AppLibraryObject")();
        AFX_MODULE_STATE *state = library.Function<AFX_MODULE_STATE *(*)()>("AppLibraryState")();
        EXPECT_EQ(state->m_pCurrentWinApp, object);
        EXPECT_EQ(library.Function<CWinApp *(*)()>("AppLibraryApp")(), object);
        EXPECT_STREQ(state->m_lpszCurrentAppName, L"Library Application");
        EXPECT_STREQ(object->m_pszAppName, L"Library Application");
        EXPECT_EQ(AfxGetApp(), programApp);
        // While the library is loaded its classes can be found by name from the program, whichever
        // state is current here; after unloading the lookup gives null.
        EXPECT_NE(CRuntimeClass::FromName("CLibraryThing"), nullptr);
    }
    EXPECT_EQ(CRuntimeClass::FromName("CLibraryThing"), nullptr);
    EXPECT_EQ(AfxGetApp(), programApp);
}

} // namespace
