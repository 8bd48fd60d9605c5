// lmutil's help, its string loading against a data code page, and its file-name helper.
#include "lmutil.h"

#include <afxwin.h>

#include "lumarc/text.h"
#include "lumarc/ui_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// An empty or null topic is refused before it reaches the driver: three calls leave one record.
TEST(Help, ATopicIsRecordedAndNothingElse) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    EXPECT_TRUE(LMHelp::LMShowHelp(L"lm_native_client/select_dialog.htm"));
    EXPECT_FALSE(LMHelp::LMShowHelp(L""));
    EXPECT_FALSE(LMHelp::LMShowHelp(nullptr));
    // ASSERT, because the lines below index the first record.
    ASSERT_EQ(driver.helpCalls.size(), 1u);
    EXPECT_EQ(driver.helpCalls[0].file, L"lm_native_client/select_dialog.htm");
    EXPECT_EQ(driver.helpCalls[0].command, LMHelp::kShowTopic);
    EXPECT_EQ(driver.helpCalls[0].window, nullptr); // no main window
}

// An anchor is joined to the file with '#', so "profile.htm" and "pw" are recorded as
// "profile.htm#pw"; without an anchor the file stays as given.
TEST(Help, GuidedHelpRecordsItsOwnerCommandAndAnchor) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(LMHelp::gu_help(nullptr, L"lm_native_client/default_topic.htm", 1, nullptr));
    EXPECT_TRUE(LMHelp::gu_help(owner.GetSafeHwnd(), L"lm_native_client/profile.htm", 1, L"pw"));
    // A valid owner does not make up for an empty topic: it returns false and adds no third
    // record.
    EXPECT_FALSE(LMHelp::gu_help(owner.GetSafeHwnd(), L"", 1, nullptr));
    owner.DestroyWindow();
    ASSERT_EQ(driver.helpCalls.size(), 2u);
    EXPECT_EQ(driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
    EXPECT_EQ(driver.helpCalls[0].command, 1u);
    EXPECT_EQ(driver.helpCalls[0].window, nullptr); // no main window, no owner
    EXPECT_EQ(driver.helpCalls[1].file, L"lm_native_client/profile.htm#pw");
    // Only checked against null, as the owner has already been destroyed by this point.
    EXPECT_NE(driver.helpCalls[1].window, nullptr);
}

// Covers two unrelated kinds of exception. MFC throws a pointer to a CException object, which a
// handler for std::exception does not catch, so the help call has to deal with both.
TEST(Help, AFailingHelpSystemGivesFalseAndNeverThrows) {
    struct Failing : RecordingUiDriver {
        bool mfc = false;
        void Help(const lumarc::mfc::HelpRequest &) override {
            if (mfc)
                AfxThrowMemoryException();
            throw std::runtime_error("help viewer gone");
        }
    } driver;
    ScopedUiDriver installed(&driver);
    EXPECT_FALSE(LMHelp::LMShowHelp(L"lm_native_client/default_topic.htm"));
    driver.mfc = true;
    EXPECT_FALSE(LMHelp::LMShowHelp(L"lm_native_client/default_topic.htm"));

    // Replaces the failing driver with none until the end of the test; a topic shown without a
    // driver counts as a success.
    ScopedUiDriver none(nullptr);
    EXPECT_TRUE(LMHelp::LMShowHelp(L"lm_native_client/default_topic.htm"));
}

// The string module in the current module state's chain with its Greek localized library as its
// resources, as the start-up of an extension library places it.
class StringLoading : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(lumarc::text::FromUtf8(STRING_MODULE).c_str());
        localized_ = LoadLibraryW(lumarc::text::FromUtf8(LOCALIZED_MODULE).c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_NE(localized_, nullptr);
        // Constructing the object links it into the module state's chain, where string lookups
        // find it; the second handle supplies its resources. The ASSERTs above keep a null module
        // from getting there.
        library_ = new CDynLinkLibrary(module_, localized_);
    }
    void TearDown() override {
        // Unlinked before the libraries are freed, so the chain never holds handles of unloaded
        // modules. If SetUp stopped early, the pointer is still null and the delete does nothing.
        delete library_;
        FreeLibrary(localized_);
        FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    HMODULE localized_ = nullptr;
    CDynLinkLibrary *library_ = nullptr;
};

// The choice falls on the text as a whole: string 1578 is Greek, so page 1252 gets "New Query"
// while 1253 and 65001 get the Greek. A page without a converter, such as 4711, rules nothing out
// and keeps the localized text.
TEST_F(StringLoading, TheLocalizedTextUnlessTheCodePageCannotHoldIt) {
    struct Case {
        UINT id;
        UINT codePage;
        const wchar_t *expected;
    } cases[] = {
        {1578, 1252, L"New Query"}, // Greek in a Western page: the module's own
        {1578, 1253, L"\u039d\u03ad\u03bf \u03b5\u03c1\u03ce\u03c4\u03b7\u03bc\u03b1"},
        {1578, 65001, L"\u039d\u03ad\u03bf \u03b5\u03c1\u03ce\u03c4\u03b7\u03bc\u03b1"},
        {1577, 1252, L"Neuer Ordner"}, // a text the page holds stays localized
        {1577, 20127, L"Neuer Ordner"},
        {1576, 20127, L"New Chart"},
        {1579, 1252, L"New Report"}, // not localized: the module's own
        {1578, 4711,
         L"\u039d\u03ad\u03bf \u03b5\u03c1\u03ce\u03c4\u03b7\u03bc\u03b1"}, // no converter
        {1599, 1252, L""},                                                  // no such string
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " in " << c.codePage);
        // This form returns the string and takes no module; the one below fills a CString and
        // names the module. Both must agree on every row.
        EXPECT_EQ(std::wstring(LoadStringW(c.id, c.codePage).GetString()), c.expected);
        // Fresh for each row, because the filling form leaves a text that is not empty as it is.
        CString filled;
        LoadStringW(filled, c.id, c.codePage, module_);
        EXPECT_EQ(std::wstring(filled.GetString()), c.expected);
    }
}

TEST_F(StringLoading, AGivenTextIsKept) {
    CString text(L"Mine");
    // String 1577 would load as "Neuer Ordner" here, as the table above shows, but the caller's
    // text wins.
    LoadStringW(text, 1577, 1252, module_);
    EXPECT_EQ(text, CString(L"Mine"));
    // Win32's form beside the two: the module's own table, untouched by the chain.
    wchar_t own[64] = {};
    // The result counts characters without the terminator: "New Query" has 9, while the localized
    // text would give 11.
    EXPECT_EQ(LoadStringW(module_, 1578, own, 64), 9);
    EXPECT_STREQ(own, L"New Query");
}

// Both slashes separate folders, and only a dot behind the last separator starts an extension:
// "dir.d/plain" gives "plain", and "Open bugs.v2.qry" loses just ".qry". A name that is all
// extension, a path ending in a separator, and an empty or null path give an empty string.
TEST(FileSystem, TheBaseNameDropsFoldersAndTheLastExtension) {
    struct Case {
        const wchar_t *path;
        const wchar_t *expected;
    } cases[] = {
        {L"C:\\items\\Open bugs.v2.qry", L"Open bugs.v2"},
        {L"/home/lee/exports/Defects.rft", L"Defects"},
        {L"mixed/dir.d\\report.rpt", L"report"},
        {L"dir.d/plain", L"plain"},
        {L"name.", L"name"},
        {L".rft", L""},
        {L"folder\\", L""},
        {L"", L""},
        {nullptr, L""},
    };
    for (const Case &c : cases) {
        // The null row is named by hand, since a std::wstring cannot be built from a null pointer.
        SCOPED_TRACE(c.path == nullptr ? "null" : testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(std::wstring(CPFileSystem::GetBaseFileName(c.path).GetString()), c.expected);
    }
}

} // namespace
