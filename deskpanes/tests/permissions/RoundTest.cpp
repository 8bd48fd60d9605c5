// Work over the committed permissions while changes are pending (the filters, the show options):
// the folder is reverted for the work and the pending changes are put back afterwards,
// removals included, and also when the work fails; the tree's top folder after Apply.
#include "PermissionsFixture.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>

#include <stdexcept>
#include <vector>

namespace permissions_test {
namespace {

using lumarc::mfc::ClickButton;
namespace grid_actions = lumarc::grid;

// The index of the entry of that text in the combo box (-1 when none).
int EntryOf(HWND dialog, int id, const CString &text) {
    // Starting at -1 searches the whole list, and the entry must match in full, though not in
    // case. CB_ERR is -1, which gives the "none" result.
    return static_cast<int>(::SendMessageW(::GetDlgItem(dialog, id), CB_FINDSTRINGEXACT,
                                           static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.GetString())));
}

// The permission lines right under `item`.
std::vector<CString> LinesUnder(CTreeAcl &tree, HTREEITEM item) {
    std::vector<CString> lines;
    // Walks direct children only and passes over items whose data is not the permission-line mark,
    // so the lines of deeper items do not mix in.
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
        if (tree.GetItemData(child) == CTreeAcl::kPermissionLine)
            lines.push_back(tree.GetItemText(child));
    return lines;
}

// The group must exist, as the lookup result is used unchecked. The id is a database id, so one
// found through admin_ also serves for folders of the client's session.
long GroupId(AdSessionPtr session, const wchar_t *name) {
    return AdAccessControlMgr::Get(session)->GetGroupByName(name)->GetDbId();
}

// Starts from Engineering 2, QA 3 and QA 5. Deleting QA's access and choosing Read-Limited (4) for
// Engineering must survive three rounds over the stored permissions, so that Apply leaves
// Engineering 4 and QA 5.
TEST_F(PermissionsTest, ARemovalPendingWhileAFilterIsChosenIsStillRemovedOnApply) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       // The row numbers are taken once and used to the end: a group whose access
                       // is deleted keeps its row, with an empty access cell.
                       ROWCOL qa = RowOf(grid, L"QA");
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       // The click makes QA's cell the current one, so that the Delete key acts on
                       // that row.
                       ASSERT_TRUE(grid_actions::ClickGridCell(grid.GetSafeHwnd(), qa, 2));
                       grid_actions::PressGridKey(grid.GetSafeHwnd(), VK_DELETE);
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"Read-Limited"));

                       // Group filter, user filter, a show option: each works over the stored
                       // permissions and puts the pending ones back.
                       HWND groups = ::GetDlgItem(dialog, IDC_ACL_GROUPS);
                       EXPECT_TRUE(
                           lumarc::mfc::ChooseItem(groups, EntryOf(dialog, IDC_ACL_GROUPS, L"QA")));
                       // The tree shows what is stored: QA's access is still there.
                       EXPECT_EQ(LinesUnder(acl.GetTree(), acl.GetTree().GetRootItem()),
                                 (std::vector<CString>{L"QA:Change-Permission", L"QA:Read-Write"}));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_FILTER_USER));
                       HWND users = ::GetDlgItem(dialog, IDC_ACL_USERS);
                       EXPECT_TRUE(
                           lumarc::mfc::ChooseItem(users, EntryOf(dialog, IDC_ACL_USERS, L"bob")));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_SHOW_EFFECTIVE));

                       // After the three rounds the grid must still show the pending state: QA
                       // without access but marked as changed, and Engineering with its new level.
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 3).IsEmpty());
                       EXPECT_EQ(grid.GetValueRowCol(qa, 1), CString(CGXGridWndder::kChangeMark));
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Limited"));
                       EXPECT_TRUE(Enabled(dialog, IDC_ACL_APPLY));
                       // The folder object must agree with the grid. A removal put back only on
                       // screen would pass the checks above and fail here.
                       AdFolderPtr folder = acl.GetSelectedFolder();
                       EXPECT_FALSE(
                           folder->LookupAppliedAccessPermForGroup(GroupId(admin_, L"QA")));
                       // The database still holds the starting permissions, which shows that the
                       // rounds did not commit the pending changes.
                       EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nQA|5\n");

                       // Apply stores the changes before OK closes the dialog, and the test queues
                       // no answer to a closing question.
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    // QA keeps 5 because the Delete key took away its access permission (3) and not its right to
    // change permissions.
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|4\nQA|5\n");
}

// The tree draws the top folder from the dialog's root folder: after Apply it must show what
// was stored, also when a round over the committed permissions or an earlier Apply came first.
TEST_F(PermissionsTest, TheTreeShowsWhatEachApplyStoredOnTheTopFolder) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       CTreeAcl &tree = acl.GetTree();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"Read-Limited"));
                       // Forces a round over the committed permissions while Read-Limited is
                       // pending, so the Apply after it works on a folder that was reverted and
                       // restored.
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_SHOW_EFFECTIVE));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       // QA's lines come in the order of their texts, Change-Permission before
                       // Read-Write, whereas StoredPermissions orders by kind and gives 3 before
                       // 5. The root item is asked for again after each Apply, so the check does
                       // not rely on an old handle.
                       EXPECT_EQ(LinesUnder(tree, tree.GetRootItem()),
                                 (std::vector<CString>{L"Engineering:Read-Limited",
                                                       L"QA:Change-Permission", L"QA:Read-Write"}));

                       // The second change starts from what the first Apply stored, taking
                       // Engineering from 4 to 1. A tree still drawn from an earlier copy of the
                       // folder would go on showing Read-Limited.
                       ASSERT_TRUE(Choose(grid, engineering, 3, L"No-Access"));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(LinesUnder(tree, tree.GetRootItem()),
                                 (std::vector<CString>{L"Engineering:No-Access",
                                                       L"QA:Change-Permission", L"QA:Read-Write"}));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|1\nQA|3\nQA|5\n");
}

// Calls WithCommittedPermissions directly with work that throws. The work must see the stored
// permissions, the exception must reach the caller, and the pending changes must be back
// afterwards and still be applied.
TEST_F(PermissionsTest, PendingChangesComeBackWhenTheWorkOverCommittedPermissionsFails) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       long qa = GroupId(admin_, L"QA");
                       long engineering = GroupId(admin_, L"Engineering");
                       ASSERT_TRUE(
                           grid_actions::ClickGridCell(grid.GetSafeHwnd(), RowOf(grid, L"QA"), 2));
                       grid_actions::PressGridKey(grid.GetSafeHwnd(), VK_DELETE);
                       ASSERT_TRUE(Choose(grid, RowOf(grid, L"Engineering"), 3, L"No-Access"));

                       // Zero is none of the kinds set up here, so a value left at zero would show
                       // that the work did not get as far as reading it.
                       int seenQa = 0, seenEngineering = 0;
                       EXPECT_THROW(acl.WithCommittedPermissions([&] {
                           // The folder is fetched inside the work, and again after it, so that
                           // each check reads the state of its own moment.
                           AdFolderPtr committed = acl.GetSelectedFolder();
                           seenQa = committed->LookupAppliedAccessPermForGroup(qa)->GetKind();
                           seenEngineering =
                               committed->LookupAppliedAccessPermForGroup(engineering)->GetKind();
                           // Thrown after both reads, so one run checks what the work saw as well
                           // as what follows its failure.
                           throw std::runtime_error("the work failed");
                       }),
                                    std::runtime_error);
                       // These are the stored kinds, 3 and 2, although at this point QA's removal
                       // and Engineering's No-Access are pending.
                       EXPECT_EQ(seenQa, 3);
                       EXPECT_EQ(seenEngineering, 2);
                       AdFolderPtr pending = acl.GetSelectedFolder();
                       // Both sorts of change are back: the removal, seen as no access entry for
                       // QA, and the replacement, seen as kind 1 for Engineering.
                       EXPECT_FALSE(pending->LookupAppliedAccessPermForGroup(qa));
                       EXPECT_EQ(pending->LookupAppliedAccessPermForGroup(engineering)->GetKind(),
                                 1);
                       // The right to change permissions has its own lookup and must not be lost
                       // along with QA's access.
                       EXPECT_TRUE(pending->LookupAppliedCPPermForGroup(qa));

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    // Engineering went from 2 to 1 and QA's 3 is gone, so the failed work did not stop the later
    // Apply from storing both changes.
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|1\nQA|5\n");
}

} // namespace
} // namespace permissions_test
