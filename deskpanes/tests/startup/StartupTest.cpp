// deskpanes' start-up: the shared start-up suite on the library, the extra host entry
// DeskpanesInit, and the library-wide word lists with their texts.
#include "extension_startup_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names the library under test for the shared suite, which takes them as a type argument. In the
// mangled names the number counts the letters that follow, 18 for DESKPANESStateInit and 19 for
// DESKPANESStateFixup, so a renamed hook needs a new count as well as new letters.
struct DeskpanesLibrary {
    static constexpr const char *kPath = DESKPANES_LIBRARY;
    static constexpr const char *kInitHook = "_Z18DESKPANESStateInitP16AFX_MODULE_STATE";
    static constexpr const char *kFixupHook = "_Z19DESKPANESStateFixupP16AFX_MODULE_STATE";
    static constexpr const char *kPlainInitHook = "DESKPANESStateInit";
};

// deskpanes loads lmdlg and the grid kit, extension libraries of their own that join the chain
// when they load: they are loaded before any test, so that the counts measure deskpanes alone.
class PreloadedDependencies : public ::testing::Environment {
public:
    // A failed load leaves SetUp at once, so m_modules holds just the handles that TearDown has to
    // give back.
    void SetUp() override {
        for (const std::string path : {std::string(LMDLG_LIBRARY), std::string(KITGRID_LIBRARY)}) {
            HMODULE module = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
            ASSERT_NE(module, nullptr) << path;
            m_modules.push_back(module);
        }
    }
    // Releases in the reverse of the load order, so the library loaded last goes first.
    void TearDown() override {
        for (auto module = m_modules.rbegin(); module != m_modules.rend(); ++module)
            FreeLibrary(*module);
    }

private:
    std::vector<HMODULE> m_modules;
};
::testing::Environment *const kPreloaded =
    ::testing::AddGlobalTestEnvironment(new PreloadedDependencies);

namespace extension_startup_tests {
INSTANTIATE_TYPED_TEST_SUITE_P(Deskpanes, ExtensionStartup, ::DeskpanesLibrary);
} // namespace extension_startup_tests

namespace {

using Startup = extension_startup_tests::ExtensionStartup<DeskpanesLibrary>;
using extension_startup_tests::ChainLength;

// The cast checks nothing: F has to match the exported function's signature exactly. A missing
// export comes back as null, which callers assert on before calling.
template <class F> F Lookup(HMODULE module, const char *name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

// The chain already holds other libraries, so the test compares with the length taken beforehand.
// Two calls must add two entries, which shows that a repeated call is not ignored.
TEST_F(Startup, DeskpanesInitAddsOneLibraryToTheCurrentStateEachCall) {
    auto init = Lookup<void (*)()>(module_, "_Z13DeskpanesInitv");
    ASSERT_NE(init, nullptr);
    int before = ChainLength(AfxGetModuleState());
    init();
    init();
    EXPECT_EQ(ChainLength(AfxGetModuleState()), before + 2);
    // The library's texts are found through every one of them.
    CString text;
    ASSERT_TRUE(text.LoadString(1578));
    EXPECT_STREQ(text.GetString(), L"New Query");
}

using WordsFn = CString *(*)();

// A word list is an array ended by an empty string, and the loop has no other bound. The words are
// copied out, so a result taken before loading keeps its old texts.
std::vector<CString> Words(CString *list) {
    std::vector<CString> words;
    for (; !list->IsEmpty(); ++list)
        words.push_back(*list);
    return words;
}

TEST_F(Startup, WordListsArePaddedUntilTheirTextsAreLoaded) {
    auto sort = Lookup<WordsFn>(module_, "_ZN9deskpanes9SortWordsEv");
    auto xSort = Lookup<WordsFn>(module_, "_ZN9deskpanes14XAxisSortWordsEv");
    auto aggregates = Lookup<WordsFn>(module_, "_ZN9deskpanes14AggregateWordsEv");
    auto units = Lookup<WordsFn>(module_, "_ZN9deskpanes17IntervalUnitWordsEv");
    auto exportName = Lookup<WordsFn>(module_, "_ZN9deskpanes14ExportFileNameEv");
    auto load = Lookup<void (*)()>(module_, "_ZN9deskpanes14LoadChartWordsEv");
    ASSERT_TRUE(sort && xSort && aggregates && units && exportName && load);

    std::vector<CString> before = Words(sort());
    ASSERT_EQ(before.size(), 2u);
    EXPECT_STREQ(before[0].GetString(), L"Ascending                    "); // 29 wide
    EXPECT_EQ(Words(xSort())[1].GetLength(), 30);
    EXPECT_EQ(Words(aggregates()).size(), 5u);
    EXPECT_EQ(Words(units()).size(), 4u);
    EXPECT_STREQ(exportName()->GetString(), L"exportrecords.csv");

    // Everything above has to run before this call, because loading replaces the padded words for
    // the rest of the process.
    load();
    using W = std::vector<CString>;
    EXPECT_EQ(Words(sort()), (W{L"Ascending", L"Descending"}));
    EXPECT_EQ(Words(xSort()), (W{L"Ascending", L"Descending"}));
    EXPECT_EQ(Words(aggregates()), (W{L"Count", L"Sum", L"Average", L"Minimum", L"Maximum"}));
    EXPECT_EQ(Words(units()), (W{L"Day", L"Week", L"Month", L"Year"}));
}

} // namespace
