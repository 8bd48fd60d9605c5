// The shared start-up on a sample extension library with a German resource library beside it: the
// start-up suite every extension library runs, and what only a library with a resource library
// shows: each attach chooses the resources of the language in force then, after a detach too.
#include "extension_startup_tests.h"

#include <testing/private_home.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <filesystem>

struct SampleLibrary {
    static constexpr const char *kPath = SAMPLE_LIBRARY;
    static constexpr const char *kInitHook = "_Z15SampleStateInitP16AFX_MODULE_STATE";
    static constexpr const char *kFixupHook = "_Z16SampleStateFixupP16AFX_MODULE_STATE";
    static constexpr const char *kPlainInitHook = "SampleStateInit";
};

namespace extension_startup_tests {
INSTANTIATE_TYPED_TEST_SUITE_P(Sample, ExtensionStartup, ::SampleLibrary);
} // namespace extension_startup_tests

namespace {

using Startup = extension_startup_tests::ExtensionStartup<SampleLibrary>;

// The text the sample library and its German resource library both hold.
constexpr UINT kSampleText = 7301;

// The resource handle of the library's entry in the current state's chain (null: no entry).
HINSTANCE ResourcesOf(HMODULE module) {
    for (CDynLinkLibrary *library = AfxGetModuleState()->m_libraryList.GetHead();
         library != nullptr; library = library->m_pNextDLL)
        if (library->m_hModule == module)
            return library->m_hResource;
    return nullptr;
}

// The library is detached and attached again in one language, then in another. The second attach
// finds the module initialised by the first: the resources are those of the second language,
// never the first's, whose library the detach freed.
TEST_F(Startup, EachAttachChoosesTheResourcesOfTheLanguageInForceThen) {
    struct Case {
        const char *first; // LUMARC_LANG of the first attach (null: none)
        const char *then;  // and of the second
        bool localized;    // whether the second finds the German resource library
        const wchar_t *text;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, false, L"The sample library's own text"},
        {nullptr, "de_DE.UTF-8", true, L"Der eigene Text der Beispielbibliothek"},
        {"de_DE.UTF-8", "de", true, L"Der eigene Text der Beispielbibliothek"},
        {nullptr, nullptr, false, L"The sample library's own text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "no language") + " then " +
                     (c.then ? c.then : "no language"));
        for (const char *language : {c.first, c.then}) {
            lumarc::testing::ScopedEnvironmentVariable setting("LUMARC_LANG", language);
            EXPECT_TRUE(entry_(module_, DLL_PROCESS_DETACH, nullptr));
            EXPECT_TRUE(entry_(module_, DLL_PROCESS_ATTACH, nullptr));
        }
        const HINSTANCE resources = ResourcesOf(module_);
        ASSERT_NE(resources, nullptr);
        if (c.localized)
            ASSERT_NE(resources, module_);
        else
            ASSERT_EQ(resources, module_);
        CString text;
        ASSERT_TRUE(text.LoadString(kSampleText));
        EXPECT_STREQ(text.GetString(), c.text);
    }
}

// The library's path is UTF-8 as the file system holds it: a folder named with letters beyond
// ASCII loads the library from there as from anywhere else.
TEST(StartupLoad, ALibraryInAFolderNamedBeyondAsciiLoadsAndJoins) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::u8path(lumarc::testing::MakeScratchDir("start-up") + "/Bibliothèken ünd Тексты");
    fs::create_directories(folder);
    const fs::path copy = folder / fs::path(SAMPLE_LIBRARY).filename();
    fs::copy_file(SAMPLE_LIBRARY, copy);
    const lumarc::testing::ProcessResult probe =
        lumarc::testing::RunProcess({EXTENSION_STARTUP_LOAD_PROBE, copy.u8string()});
    EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
    EXPECT_EQ(probe.out, "mapped-before 0\njoined 1\nown-resources 1\n") << probe.err;
}

} // namespace
