// Finding the localized resource library beside a module by $LUMARC_LANG, and reading its texts
// through the handle it was loaded under.
#include "LMResourceDLL.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;

// Takes over the handle. unique_ptr does not call its deleter for a null pointer, so the result of
// a load that found nothing can be wrapped as well.
Library Loaded(HMODULE module) { return Library(module, &FreeLibrary); }

// Loads the host module for a test and sets or clears $LUMARC_LANG.
class ResourceLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture holds the host for the whole test, so it is released only after the
        // localized library, a local of the test body, is gone.
        hostLibrary = Loaded(LoadLibraryW(LUMARC_LMLANG_HOST));
        host = hostLibrary.get();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // host.
        ASSERT_NE(nullptr, host);
    }
    // The environment belongs to the whole process; a language left set would reach the next test.
    void TearDown() override { unsetenv("LUMARC_LANG"); }

    static void Language(const char *language) {
        if (language)
            setenv("LUMARC_LANG", language, 1);
        else
            unsetenv("LUMARC_LANG");
    }

    static std::wstring Text(HINSTANCE module, UINT id) {
        // Zero-filled, so a lookup that writes nothing comes back as an empty text and not as
        // stray memory.
        wchar_t buffer[256] = {};
        LoadStringW(module, id, buffer, 256);
        return buffer;
    }

    Library hostLibrary = Loaded(nullptr);
    HMODULE host = nullptr;
};

TEST_F(ResourceLibrary, LoadsTheLibraryOfTheLanguage) {
    Language("de_DE");
    const Library localized = Loaded(LMResourceDLL::LoadResourceDLL(host, TRUE));
    ASSERT_NE(nullptr, localized);
    // A separate handle shows that the localized file was loaded, not the host again.
    EXPECT_NE(host, localized.get());
    EXPECT_EQ(L"\u00d6ffnen", Text(localized.get(), 1));
    EXPECT_EQ(L"Open", Text(host, 1)) << "the module keeps its own texts";
}

TEST_F(ResourceLibrary, EncodingAndModifierOfTheLanguageAreIgnored) {
    Language("de_DE.UTF-8@euro");
    // With FALSE, "de_DE" is the only language tried, so the fallback to "de" cannot hide a suffix
    // that was not dropped.
    const Library localized = Loaded(LMResourceDLL::LoadResourceDLL(host, FALSE));
    ASSERT_NE(nullptr, localized);
    EXPECT_EQ(L"\u00d6ffnen", Text(localized.get(), 1));
}

TEST_F(ResourceLibrary, LanguageWithoutRegionOnlyWhenAskedFor) {
    Language("fr_CA");
    // Only "fr_CA" is tried here and nothing is found; TRUE below adds "fr", whose library holds
    // the French text.
    EXPECT_EQ(nullptr, Loaded(LMResourceDLL::LoadResourceDLL(host, FALSE)));
    const Library localized = Loaded(LMResourceDLL::LoadResourceDLL(host, TRUE));
    ASSERT_NE(nullptr, localized);
    EXPECT_EQ(L"Ouvrir", Text(localized.get(), 1));
}

TEST_F(ResourceLibrary, NoLibraryWithoutALanguageOrAFile) {
    for (const char *language :
         {static_cast<const char *>(nullptr), "", "C", "POSIX", "it_IT", "it"}) {
        // The first four settings give no language at all, while "it_IT" and "it" give languages
        // that have no library beside the host.
        Language(language);
        EXPECT_EQ(nullptr, Loaded(LMResourceDLL::LoadResourceDLL(host, TRUE)))
            << (language ? language : "(unset)");
    }
}

TEST_F(ResourceLibrary, CFunctionGivesAHandleForLoadStringA) {
    Language("de_DE");
    const Library localized = Loaded(LMLangLoadResourceDLL(host, TRUE));
    ASSERT_NE(nullptr, localized);
    char charset[16] = {};
    // The result counts the characters without the terminating zero, hence 4 for "1252".
    EXPECT_EQ(4, LoadStringA(localized.get(), 30, charset, sizeof charset));
    EXPECT_EQ(std::string("1252"), charset);
    Language("it");
    EXPECT_EQ(nullptr, Loaded(LMLangLoadResourceDLL(host, TRUE)));
}

} // namespace
