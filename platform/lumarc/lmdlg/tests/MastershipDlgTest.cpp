// The mastership dialog answered as a person would: the database's sites listed with the item's
// master chosen, another site chosen and OK (the store read back with the sqlite3 shell), a
// refused write keeping the dialog open, the read-only dialog and its help.
#include <CChangeMastershipDlg.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/FaultInjection.h>
#include <lumarc/ui_driver.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "DialogText.h"

#include <memory>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// Runs CChangeMastershipDlg against a saved query and checks both what the dialog shows and what
// the store holds afterwards. Each test queues an action in driver_ that works the open dialog,
// then calls DoModal and looks at its result. StoredMaster reads the store separately from the
// item object, so a test can tell a stored change from one made only in memory. The helpers find
// the site list by its control id and need the open dialog.
HWND Sites(HWND dialog) { return ::GetDlgItem(dialog, LMDLG_IDC_MASTERSHIP_SITES); }

std::vector<std::wstring> SiteNames(HWND dialog) { return EntriesOf(Sites(dialog)); }

// The position counts from 0; CB_GETCURSEL gives -1 when no site is chosen.
int ChosenSite(HWND dialog) {
    return static_cast<int>(::SendMessageW(Sites(dialog), CB_GETCURSEL, 0, 0));
}

// Gives every test a new query item in alice_'s personal folder, mastered by the main site at the
// start.
class MastershipDlgTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        item_ = BuildBucket(alice_, alice_->GetSessionUserId(), L"Mastered query",
                            AD_BUCKET_TYPE_QUERY, 0, PersonalTop(alice_), nullptr, nullptr);
    }
    void TearDown() override {
        // An injected fault is cleared before the base is torn down, so that it cannot reach the
        // clean-up or a later test.
        store::ClearInjectedFaults();
        WorkspaceTest::TearDown();
    }

    // The name of the site the store says masters the item.
    std::string StoredMaster() {
        // The item holds only its master's database id, so the join turns that into a site name.
        // The shell ends its line with a newline, which is why the expected texts are written as
        // "SAMPL\n".
        return Stored("SELECT r.name FROM buckets b JOIN replicas r ON r.dbid = "
                      "b.master_replica_dbid WHERE b.dbid = " +
                      std::to_string(item_->GetDbId()) + ";");
    }

    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
    AdBucketPtr item_;
};

TEST_F(MastershipDlgTest, ListsTheSitesAndOkWithAnotherSiteStoresTheNewMaster) {
    ASSERT_EQ(StoredMaster(), "SAMPL\n");
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(request.templateId, LMDLG_IDD_CHANGE_MASTERSHIP);
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_MASTERSHIP_ITEM), L"Mastered query");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_MASTERSHIP_CURRENT), store::sample::kMainSite);
        EXPECT_EQ(SiteNames(dialog), (std::vector<std::wstring>{store::sample::kMainSite,
                                                                store::sample::kSecondSite}));
        // The main site is first in the list and is the item's master, so entry 0 is chosen at the
        // start and entry 1 is the other site.
        EXPECT_EQ(ChosenSite(dialog), 0);
        EXPECT_TRUE(ChooseItem(Sites(dialog), 1));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CChangeMastershipDlg dialog(item_, 1);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    EXPECT_EQ(StoredMaster(), "EAST\n");
    // The item object must follow the store: once EAST is the master, it is no longer mastered
    // here.
    EXPECT_FALSE(item_->IsMasteredHere());
}

TEST_F(MastershipDlgTest, OkWithTheCurrentMasterChangesNothing) {
    driver_.dialogActions.push_back(
        [&](const DialogRequest &request) { EXPECT_TRUE(ClickButton(request.dialog, IDOK)); });
    CChangeMastershipDlg dialog(item_, 1);
    // OK without a change of site gives IDCANCEL, so a caller that acts on IDOK does so only when
    // the master has changed.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(StoredMaster(), "SAMPL\n");
}

TEST_F(MastershipDlgTest, ARefusedWriteIsShownAndTheDialogStaysOpenWithTheOldMaster) {
    bool stayedOpen = false;
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        // Armed inside the action, after SetUp has stored the item, so the failure meets the write
        // that OK starts.
        store::FailOnCall("UpdateBucket", 1);
        EXPECT_TRUE(ChooseItem(Sites(dialog), 1));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        stayedOpen = ::IsWindowVisible(dialog) != FALSE;
        EXPECT_EQ(driver_.messageBoxes.size(), 1u);
        // The refused OK has not ended the dialog, so Cancel is needed for DoModal to return.
        EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    CChangeMastershipDlg dialog(item_, 1);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(StoredMaster(), "SAMPL\n");
    EXPECT_TRUE(item_->IsMasteredHere()) << "the object keeps the master the store holds";
}

TEST_F(MastershipDlgTest, ReadOnlyItOnlyShowsAndHelpIsAtHand) {
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(SiteNames(dialog).size(), 2u);
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_MASTERSHIP_CURRENT), store::sample::kMainSite);
        // The helpers report failure here, which shows that neither the site list nor OK can be
        // used in the read-only dialog.
        EXPECT_FALSE(ChooseItem(Sites(dialog), 1));
        EXPECT_FALSE(ClickButton(dialog, IDOK));
        // F1 and the Help button are two separate ways to the same topic, which is why two help
        // calls are expected below.
        PressKey(dialog, VK_F1);
        EXPECT_TRUE(ClickButton(dialog, ID_HELP));
        EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    CChangeMastershipDlg dialog(item_, 0);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(StoredMaster(), "SAMPL\n");
    ASSERT_EQ(driver_.helpCalls.size(), 2u);
    for (const auto &call : driver_.helpCalls)
        EXPECT_EQ(call.file, CChangeMastershipDlg::kHelpTopic);
}

} // namespace
} // namespace lumarc::userdata::testing
