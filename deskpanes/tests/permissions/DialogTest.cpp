// The permissions dialog as a whole: opening (information lines, a database without folder
// security, a deleted folder), Apply and Revert, OK and Cancel with their questions, a failed
// Apply, and the store refusing a commit by someone who may not change permissions.
#include "PermissionsFixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace permissions_test {
namespace {

using lumarc::mfc::ClickButton;
namespace sample = lumarc::store::sample;

// Stored rows of Projects as the fixture leaves them, one "group|kind" per line. The kinds used
// here are 1 No-Access, 2 Read-Only, 3 Read-Write, 4 Read-Limited and 5 the change permission. QA
// therefore has two lines, its access (3) and its right to change permissions (5), and one can go
// while the other stays.
const std::string kProjectsAsSet = "Engineering|2\nQA|3\nQA|5\n";

TEST_F(PermissionsTest, InformationLinesNameThePlainPathAndTheUsersRights) {
    // The folder gets no permissions of its own in this test, and its name holds a character the
    // store has to quote, so one dialog covers both the path line and the lines for a person
    // without rights.
    long percent = MakeFolder(GetPublicTopFolder(admin_)->GetDbId(), L"50%");
    ASSERT_TRUE(LogOn(L"bob"));
    // Filled inside the callback and compared after Open returns, when the dialog's controls can
    // no longer be read.
    CString path, mayChange, effective;
    EXPECT_EQ(Open(percent,
                   [&](AclWkspace &, HWND dialog) {
                       path = TextOf(dialog, IDC_ACL_INFO_PATH);
                       mayChange = TextOf(dialog, IDC_ACL_INFO_MAY_CHANGE);
                       effective = TextOf(dialog, IDC_ACL_INFO_EFFECTIVE);
                       // Nothing has been edited yet, so the three buttons that act on held
                       // changes are off.
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_PREVIEW));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_REVERT));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_USERS));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_GROUPS));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    // The store's own path quotes "%"; a person reads the name.
    EXPECT_EQ(GetBucketPathFromID(Session(), percent), CString(L"Public Queries/50%25"));
    // The name "50%" is stored as "50%25" in the path, and the dialog has to undo that quoting
    // before it shows the line.
    EXPECT_EQ(path, CString(L"Public Queries/50%"));
    EXPECT_EQ(mayChange, CString(L"You can not modify the permission on this folder"));
    // The text stops after "is " because no permission of bob's groups applies here. That differs
    // from an explicit No-Access, which is spelled out, as the test on removing one's own access
    // shows.
    EXPECT_EQ(effective, CString(L"Your Effective Permission is "));

    // bob is in Engineering (read only) and QA (read-write, may change permissions): the more
    // open of the two counts, and QA's right lets him change Projects' permissions.
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &, HWND dialog) {
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_PATH),
                                 CString(L"Public Queries/Projects"));
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_MAY_CHANGE),
                                 CString(L"You can modify the permission on this folder"));
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_EFFECTIVE),
                                 CString(L"Your Effective Permission is Read-Write"));
                       EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
                   }),
              0);
}

TEST_F(PermissionsTest, ADatabaseWithoutFolderSecurityNeverShowsTheDialog) {
    {
        // The database object lives for this block alone, so it is gone before the query below and
        // the logon use the same database.
        lumarc::store::UserDatabase database(
            lumarc::store::testing::DatabaseFile(sample::kDatabase));
        lumarc::store::SetFolderSecurityEnabled(database.Db(), false);
    }
    EXPECT_EQ(Stored("SELECT value FROM db_info WHERE key = 'folder_security';"), "0\n");
    ASSERT_TRUE(LogOn(L"admin"));
    bool shown = false;
    // The -2 tells this refusal apart from the 0 that a dialog returns once it has been shown and
    // closed. The callback merely sets a flag, since it must not run at all.
    EXPECT_EQ(Open(projects_, [&](AclWkspace &, HWND) { shown = true; }), -2);
    EXPECT_FALSE(shown);
    // Checks the same thing from the driver's side: no dialog of any kind was recorded, so no
    // question or notice took the place of the permissions dialog.
    EXPECT_TRUE(m_driver.dialogs.empty());
}

TEST_F(PermissionsTest, AFolderDeletedMeanwhileShowsNoRows) {
    long gone = MakeFolder(projects_, L"Gone");
    ASSERT_TRUE(LogOn(L"admin"));
    // The bucket is fetched in the dialog's own session before the other session deletes it. The
    // order matters: the dialog must be handed an object that still exists in memory while its row
    // in the store is gone.
    AdBucketPtr item = GetBucket(Session(), gone);
    UnbuildBucket(admin_, GetBucket(admin_, gone));
    ASSERT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(gone) + ";"),
              "0\n");
    // Built directly from the stale object instead of through Open, which is given a folder's id.
    AclWkspace dialog(Session(), item);
    // Queued before DoModal because that call does not return until the dialog has closed. The
    // action runs while the dialog is up and has to close it itself.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &asked) {
        EXPECT_EQ(dialog.GetGrid().GetRowCount(), 0u);
        EXPECT_EQ(dialog.GetTree().GetCount(), 0u);
        EXPECT_TRUE(ClickButton(asked.dialog, IDOK));
    });
    // A vanished folder still gives the ordinary result 0, so the caller cannot learn of the
    // deletion from the return value.
    EXPECT_EQ(dialog.DoModal(), 0);
}

TEST_F(PermissionsTest, ApplyCommitsTheAdministratorsEditsAndClearsTheMarks) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       // These row numbers are used again after Apply, so the test also relies on
                       // the refresh keeping the groups in the same order.
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ROWCOL support = RowOf(grid, L"Support");
                       // A failed ASSERT in here leaves the callback, not the whole test, so the
                       // steps that close the dialog are then skipped as well.
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"Read-Write"));
                       ASSERT_TRUE(Choose(grid, support, 3, L"Read-Limited"));
                       // Column 1 carries the mark of a held change, 2 the group's name, 3 its
                       // access, 4 the computed permission and 5 the change permission.
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 1),
                                 CString(CGXGridWndder::kChangeMark));
                       // The computed column follows the held change at once.
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 4), CString(L"Read-Write"));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_PREVIEW));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_REVERT));
                       // Held, not yet stored.
                       EXPECT_EQ(StoredPermissions(projects_), kProjectsAsSet);

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       // Engineering's line is replaced (2 becomes 3), while Support, which had no
                       // line, gains one with kind 4. QA was not touched and keeps both of its
                       // lines.
                       EXPECT_EQ(StoredPermissions(projects_),
                                 "Engineering|3\nQA|3\nQA|5\nSupport|4\n");
                       EXPECT_TRUE(grid.GetValueRowCol(engineering, 1).IsEmpty());
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Write"));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_PREVIEW));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_REVERT));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    // OK without pending changes asks nothing.
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
}

// How a dialog with one held change (Engineering read-write on Projects) ends.
struct Closing {
    const char *name;
    int button;     // clicked in the permissions dialog
    UINT question;  // the question it asks
    int answer;     // the person's answer
    bool committed; // the change is stored afterwards
};

TEST_F(PermissionsTest, ClosingWithPendingChangesAsksAndCommitsOrDrops) {
    // The questions answer with IDOK for Yes and IDCANCEL for No. The fourth pairing, Cancel
    // answered No, is left out because it does not close the dialog; the next test covers it.
    const Closing closings[] = {
        {"OK, Yes", IDOK, IDD_ACL_ON_OK, IDOK, true},
        {"OK, No", IDOK, IDD_ACL_ON_OK, IDCANCEL, false},
        {"Cancel, Yes", IDCANCEL, IDD_ACL_ON_CANCEL, IDOK, false},
    };
    ASSERT_TRUE(LogOn(L"admin"));
    for (const Closing &closing : closings) {
        SCOPED_TRACE(closing.name);
        // The first round commits Engineering as 3. Without putting 2 back, the next round would
        // choose the value the cell already has, nothing would be pending and no question would
        // come.
        Grant(projects_, {{L"Engineering", 2}});
        // The driver's list grows from round to round, and the check for exactly two dialogs below
        // counts this round alone.
        m_driver.dialogs.clear();
        bool closed = false;
        int result = Open(projects_, [&](AclWkspace &acl, HWND dialog) {
            CGXGridWndder &grid = acl.GetGrid();
            ASSERT_TRUE(Choose(grid, RowOf(grid, L"Engineering"), 3, L"Read-Write"));
            // Set up before the click, because the question comes up while the click is being
            // handled.
            AnswerQuestion(closing.question, closing.answer);
            EXPECT_TRUE(ClickButton(dialog, closing.button));
            // Read inside the callback, right after the click, to show that the answer itself
            // closed the dialog.
            closed = !::IsWindowVisible(dialog);
        });
        EXPECT_TRUE(closed);
        // The result is 0 for all three endings, so it does not say whether anything was
        // committed; the stored rows have to be checked for that.
        EXPECT_EQ(result, 0);
        // Entry 0 is the permissions dialog and entry 1 its question. This is an ASSERT because
        // the next line indexes entry 1.
        ASSERT_EQ(m_driver.dialogs.size(), 2u);
        EXPECT_EQ(m_driver.dialogs[1].templateId, closing.question);
        EXPECT_EQ(StoredPermissions(projects_),
                  closing.committed ? "Engineering|3\nQA|3\nQA|5\n" : kProjectsAsSet);
    }
}

TEST_F(PermissionsTest, CancelAnsweredNoKeepsTheDialogOpenWithTheChangesPending) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"No-Access"));
                       AnswerQuestion(IDD_ACL_ON_CANCEL, IDCANCEL);
                       EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
                       // An ASSERT, since the remaining steps read and click controls of this
                       // dialog.
                       ASSERT_TRUE(::IsWindowVisible(dialog));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"No-Access"));
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 1),
                                 CString(CGXGridWndder::kChangeMark));
                       // Still held: Apply stores it.
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       // No-Access is stored as a line of its own, kind 1 in place of 2; it does
                       // not delete Engineering's line.
                       EXPECT_EQ(StoredPermissions(projects_), "Engineering|1\nQA|3\nQA|5\n");
                       EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
                   }),
              0);
    // The second Cancel had nothing pending to ask about.
    EXPECT_EQ(m_driver.dialogs.size(), 2u);
}

TEST_F(PermissionsTest, RevertDropsTheHeldChangesAndShowsTheStoredOnes) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ROWCOL qa = RowOf(grid, L"QA");
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"No-Access"));
                       // Clicking the name column selects the row, and the Delete key acts on the
                       // selected rows. Together with the choice above, this holds one replaced
                       // and one removed permission.
                       ASSERT_TRUE(lumarc::grid::ClickGridCell(grid.GetSafeHwnd(), qa, 2));
                       lumarc::grid::PressGridKey(grid.GetSafeHwnd(), VK_DELETE);
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 3).IsEmpty());

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_REVERT));
                       // The same rows as before Revert now show the stored kinds again: 2 as
                       // Read-Only for Engineering and 3 as Read-Write for QA.
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Only"));
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Write"));
                       EXPECT_TRUE(grid.GetValueRowCol(engineering, 1).IsEmpty());
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 1).IsEmpty());
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), kProjectsAsSet);
    // Neither Revert nor the OK after it asked a question: Revert drops the changes at once and
    // leaves nothing pending.
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
}

TEST_F(PermissionsTest, AFailedApplyIsShownAndKeepsTheChangesPending) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ROWCOL qa = RowOf(grid, L"QA");
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"No-Access"));
                       ASSERT_TRUE(lumarc::grid::ClickGridCell(grid.GetSafeHwnd(), qa, 2));
                       lumarc::grid::PressGridKey(grid.GetSafeHwnd(), VK_DELETE);

                       // Arms a single failure of the commit. It is armed again for the second
                       // attempt below, and the third attempt goes through without being disarmed.
                       lumarc::store::FailOnCall("CommitPermissions", 1);
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
                       // Neither the replacement nor the removal reached the store, so a failed
                       // Apply leaves no half-written set.
                       EXPECT_EQ(StoredPermissions(projects_), kProjectsAsSet);
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"No-Access"));
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 3).IsEmpty());
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 1),
                                 CString(CGXGridWndder::kChangeMark));
                       EXPECT_EQ(grid.GetValueRowCol(qa, 1), CString(CGXGridWndder::kChangeMark));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_PREVIEW));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_REVERT));

                       // OK answered Yes meets the same refusal and stays open.
                       lumarc::store::FailOnCall("CommitPermissions", 1);
                       // Yes makes OK try the commit first, and the dialog may close only if that
                       // succeeds.
                       AnswerQuestion(IDD_ACL_ON_OK, IDOK);
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                       ASSERT_TRUE(::IsWindowVisible(dialog));
                       // The count runs over the whole test: one message from Apply and one from
                       // OK.
                       EXPECT_EQ(m_driver.messageBoxes.size(), 2u);
                       EXPECT_EQ(StoredPermissions(projects_), kProjectsAsSet);

                       // Nothing was lost: the next Apply stores both changes.
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(StoredPermissions(projects_), "Engineering|1\nQA|5\n");
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
}

TEST_F(PermissionsTest, ApplyAfterTheRightWasTakenElsewhereIsRefusedAndKept) {
    // bob may change Projects' permissions through QA's change permission; while he edits,
    // admin takes it away, so his Apply is refused by the folder, which checks again.
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"Read-Write"));
                       AdFolderPtr folder = GetWorkspaceMgr(admin_)->LookupFolder(projects_);
                       // Clears whatever this session's folder object still holds, so that the
                       // commit below carries just the removal of QA's change permission.
                       folder->RevertPermissions();
                       folder->RemovePermissions(
                           lumarc::userdata::testing::PermissionSet(admin_, folder, {{L"QA", 5}}));
                       folder->CommitPermissions();
                       // Makes sure the right is really gone before bob applies. QA keeps its 3,
                       // so bob still has read-write access and lacks only the right to change
                       // permissions.
                       ASSERT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\n");

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
                       EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\n");
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Write"));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));
                       // The refused change is still held, so Cancel asks. Without a Yes here the
                       // dialog would stay open.
                       AnswerQuestion(IDD_ACL_ON_CANCEL, IDOK);
                       EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\n");
}

TEST_F(PermissionsTest, SomeoneWhoMayNotChangePermissionsCanEditNothingAndTheStoreRefuses) {
    // bob (Engineering, QA) has no right to change a public folder outside Projects.
    long closed = MakeFolder(GetPublicTopFolder(admin_)->GetDbId(), L"Closed");
    Grant(closed, {{L"QA", 2}});
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Open(closed,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL qa = RowOf(grid, L"QA");
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_MAY_CHANGE),
                                 CString(L"You can not modify the permission on this folder"));
                       // Choose returns false when the cell does not take the value, which is the
                       // expected result for both the access and the change-permission column.
                       EXPECT_FALSE(Choose(grid, qa, 3, L"Read-Write"));
                       EXPECT_FALSE(Choose(grid, qa, 5, L"Yes"));
                       ASSERT_TRUE(lumarc::grid::ClickGridCell(cells, qa, 2));
                       lumarc::grid::PressGridKey(cells, VK_DELETE);
                       // The right click itself reports success even though no menu appears, so
                       // the driver's list of menus is what proves the point.
                       EXPECT_TRUE(lumarc::grid::RightClickGridCell(cells, qa, 2));
                       EXPECT_TRUE(m_driver.popupMenus.empty());
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Only"));
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 1).IsEmpty());
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));

                       // A change that went round the grid is refused where it is kept.
                       AdFolderPtr folder = acl.GetSelectedFolder();
                       // A change permission of his own group, only held, grants nothing.
                       folder->AddPermissions(lumarc::userdata::testing::PermissionSet(
                           acl.GetSession(), folder, {{L"QA", 3}, {L"QA", 5}}));
                       // The held QA kind 5 would entitle bob, a member of QA, if held permissions
                       // counted. The commit must judge by the stored ones, and its refusal is
                       // recognised by the message text.
                       EXPECT_EQ(lumarc::metadata::testing::MessageOf(
                                     [&] { folder->CommitPermissions(); }),
                                 lumarc::store::msg::kNoPermissionChange);
                       // Drops the additions again, so that OK finds nothing pending; no answer to
                       // a question has been prepared.
                       folder->RevertPermissions();
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(closed), "QA|2\n");
}

// The tree's item of that label among the children of `parent` (the root when null).
HTREEITEM ChildLabelled(CTreeCtrl &tree, HTREEITEM parent, const CString &label) {
    // Walks one level only and does not descend into the items it passes.
    for (HTREEITEM item = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); item;
         item = tree.GetNextSiblingItem(item)) {
        // The label must match in full, because a folder's permission lines, such as
        // "QA:Read-Write", sit among the same children as its subfolders.
        if (tree.GetItemText(item) == label)
            return item;
    }
    return nullptr;
}

TEST_F(PermissionsTest, RemovingOnesOwnAccessKeepsTheFolderWhichTheStoreStillLists) {
    // bob reads and writes Projects through QA and reads it through Engineering; he takes
    // both away. The store lists a folder whatever one's access, so it stays selected.
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ASSERT_TRUE(Choose(grid, RowOf(grid, L"Engineering"), 3, L"No-Access"));
                       ASSERT_TRUE(
                           lumarc::grid::ClickGridCell(grid.GetSafeHwnd(), RowOf(grid, L"QA"), 2));
                       lumarc::grid::PressGridKey(grid.GetSafeHwnd(), VK_DELETE);
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(m_driver.messageBoxes.empty());
                       EXPECT_EQ(acl.GetSelectedFolder()->GetDbId(), projects_);
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_PATH),
                                 CString(L"Public Queries/Projects"));
                       // With QA's access line gone, Engineering's No-Access is the one left that
                       // applies to bob.
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_EFFECTIVE),
                                 CString(L"Your Effective Permission is No-Access"));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|1\nQA|5\n");
}

TEST_F(PermissionsTest, AChosenFolderThatVanishedIsRefusedOnApplyAndRevertFallsBackToItsParent) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CTreeAcl &tree = acl.GetTree();
                       HTREEITEM alpha = ChildLabelled(tree, tree.GetRootItem(), L"Alpha");
                       ASSERT_NE(alpha, nullptr);
                       // The click needs the item to be on screen, so it is scrolled into view
                       // first.
                       tree.EnsureVisible(alpha);
                       ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.GetSafeHwnd(), alpha));
                       ASSERT_EQ(acl.GetSelectedFolder()->GetDbId(), alpha_);
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_PATH),
                                 CString(L"Public Queries/Projects/Alpha"));
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL qa = RowOf(grid, L"QA");
                       ASSERT_TRUE(Choose(grid, qa, 3, L"Read-Only"));

                       // Deleted through another session while this dialog holds an unsaved change
                       // for the folder.
                       UnbuildBucket(admin_, GetBucket(admin_, alpha_));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Only"));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_REVERT));
                       EXPECT_EQ(acl.GetSelectedFolder()->GetDbId(), projects_);
                       EXPECT_EQ(TextOf(dialog, IDC_ACL_INFO_PATH),
                                 CString(L"Public Queries/Projects"));
                       // The row now shows Projects' stored value for QA, not the Read-Only that
                       // was held for Alpha.
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Write"));
                       EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), CString(L"Projects"));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    // The refused Apply must not leave permission rows behind for a folder that no longer exists.
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(alpha_) + ";"),
              "0\n");
    // The change held for Alpha was dropped with it and did not pass to Projects when the dialog
    // fell back there.
    EXPECT_EQ(StoredPermissions(projects_), kProjectsAsSet);
}

TEST_F(PermissionsTest, HelpShowsTheDialogsTopic) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_HELP));
                       // The key goes to the grid's window, not the dialog's, so this also checks
                       // that F1 is answered while a child control receives it.
                       lumarc::mfc::PressKey(acl.GetGrid().GetSafeHwnd(), VK_F1);
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    // One call from the button and one from the key; both must name the same topic.
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, std::wstring(AclWkspace::kHelpTopic));
}

} // namespace
} // namespace permissions_test
