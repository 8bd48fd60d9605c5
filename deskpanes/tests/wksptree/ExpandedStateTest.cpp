// The open folders and the selected entry the workspace tree remembers when it is emptied, per
// database, and finds again at the next logon.
#include "WkspTreeFixture.h"

#include "CPTreeNode.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace wksptree_test {
namespace {

namespace sample = lumarc::store::sample;

// The root's label and the separator after it.
const std::wstring kRoot = L"Workspace: Queries, Charts, Reports\\";

class ExpandedStateTest : public WkspTreeTest {
protected:
    void SetUp() override {
        WkspTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        reports_ = Folder(PersonalId(), L"Reports");
        Query(reports_, L"q");
        Query(PersonalId(), L"top");
        Refill();
    }
    // The value of the sample database of the test's connection set.
    static std::wstring ValueName(const std::wstring &set = L"") {
        return (set.empty() ? lumarc::store::testing::SampleStore().connectionSet : set) + L":=" +
               sample::kDatabase;
    }
    void Click(HTREEITEM entry) {
        ASSERT_NE(entry, nullptr);
        Tree().EnsureVisible(entry);
        ASSERT_TRUE(lumarc::mfc::ClickTreeItem(Tree().GetSafeHwnd(), entry));
        lumarc::mfc::PumpMessages();
    }
    void LogOnAgain(const std::wstring &set = L"") {
        m_app->LogOff();
        ASSERT_TRUE(m_app->LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                 sample::kDatabase, set.c_str()));
    }
    long reports_ = 0;
};

TEST_F(ExpandedStateTest, TheOpenFoldersAndTheSelectionAreWrittenAsOneTextAndFoundAgain) {
    Click(OpenEntry(PersonalLabel() + L"\\Reports\\q"));
    m_app->LogOff();
    EXPECT_EQ(SavedFolders(ValueName()),
              kRoot + PersonalLabel() + L"\\Reports\\q\\\ts\\\tp\\\tp\\\tp\\\tp");

    // The folder was renamed meanwhile: labels are found without case.
    AdSessionPtr other = lumarc::metadata::testing::LogOn(sample::kAlice, sample::kDatabase);
    AdBucketPtr folder = GetBucket(other, reports_);
    folder->SetName(L"REPORTS");
    folder->Update();
    LogOnAgain();
    HTREEITEM q = Shown(PersonalLabel() + L"\\REPORTS\\q");
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(Expanded(Shown(PersonalLabel() + L"\\REPORTS")));
    EXPECT_EQ(Tree().GetSelectedItem(), q);
}

TEST_F(ExpandedStateTest, ASelectedCollapsedFolderIsSelectedAndLeftClosed) {
    HTREEITEM folder = OpenEntry(PersonalLabel() + L"\\Reports");
    Click(folder);
    m_app->LogOff();
    EXPECT_EQ(SavedFolders(ValueName()),
              kRoot + PersonalLabel() + L"\\Reports\\\ts\\\tp\\\tp\\\tp");
    LogOnAgain();
    folder = Shown(PersonalLabel() + L"\\Reports");
    EXPECT_EQ(Tree().GetSelectedItem(), folder);
    EXPECT_FALSE(Expanded(folder));
    // It was read on the way, so it opens at once.
    EXPECT_EQ(ChildLabels(folder), (Labels{L"q"}));
}

TEST_F(ExpandedStateTest, AnEntryShownWithTheModifiedMarkIsNotFoundAgain) {
    HTREEITEM q = OpenEntry(PersonalLabel() + L"\\Reports\\q");
    Click(q);
    Tree().NodeOf(q)->SetModified(1);
    ASSERT_EQ(Label(q), L"q *");
    m_app->LogOff();
    LogOnAgain();
    // The folders above it are open again; the entry is not selected.
    EXPECT_TRUE(Expanded(Shown(PersonalLabel() + L"\\Reports")));
    EXPECT_NE(Tree().GetSelectedItem(), Shown(PersonalLabel() + L"\\Reports\\q"));
}

TEST_F(ExpandedStateTest, EachDatabaseKeepsItsOwnOpenFolders) {
    sample::BuildSecondSite(lumarc::store::testing::SampleStore().connectionSet, L"EASTSET");
    Click(OpenEntry(PersonalLabel() + L"\\Reports\\q"));
    LogOnAgain(L"EASTSET");
    // The second database has remembered nothing yet: its personal folder is opened.
    EXPECT_FALSE(Expanded(Shown(PersonalLabel() + L"\\Reports")));
    Click(Shown(PersonalLabel() + L"\\top"));
    m_app->LogOff();

    EXPECT_EQ(SavedFolders(ValueName()),
              kRoot + PersonalLabel() + L"\\Reports\\q\\\ts\\\tp\\\tp\\\tp\\\tp");
    EXPECT_EQ(SavedFolders(ValueName(L"EASTSET")),
              kRoot + PersonalLabel() + L"\\top\\\ts\\\tp\\\tp\\\tp");
    LogOnAgain();
    EXPECT_EQ(Tree().GetSelectedItem(), Shown(PersonalLabel() + L"\\Reports\\q"));
}

TEST_F(ExpandedStateTest, EmptyingAnEmptiedTreeKeepsWhatWasRemembered) {
    Click(OpenEntry(PersonalLabel() + L"\\Reports\\q"));
    m_app->LogOff();
    const std::wstring saved = SavedFolders(ValueName());
    ASSERT_NE(saved, L"(none)");
    // The frame's own emptying when it goes finds nothing to remember.
    CloseClient();
    EXPECT_EQ(SavedFolders(ValueName()), saved);
}

} // namespace
} // namespace wksptree_test
