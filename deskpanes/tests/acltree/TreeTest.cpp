// The folder tree of the permissions dialog: how it is loaded and labelled, the lines the filters
// show, and what a person's clicks in it do.
#include "AclTreeFixture.h"

#include "DeskpanesStrings.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace acltree::testing {
namespace {

std::string Narrow(const CString &text) {
    return lumarc::text::ToUtf8(static_cast<const wchar_t *>(text));
}

// A press and a release of the left button as a person makes them, at points of the tree's
// client area (the tree actions aim at items; these aim anywhere).
void PressAndRelease(CTreeCtrl &tree, CPoint down, CPoint up) {
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    lumarc::mfc::PumpMessages();
}

CPoint LabelMiddle(CTreeCtrl &tree, HTREEITEM item) {
    tree.EnsureVisible(item);
    CRect rect;
    tree.GetItemRect(item, &rect, TRUE);
    return rect.CenterPoint();
}

using Tree = AclTreeTest;

TEST_F(Tree, ShowsTheFolderWithItsSubfoldersSortedAndPermissionLinesFirst) {
    WithDialog(L"bob", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        EXPECT_EQ(TreeText(tree), FullTree("Read-Only"));
        HTREEITEM root = tree.GetRootItem();
        EXPECT_EQ(tree.GetSelectedItem(), root);
        EXPECT_EQ(tree.GetSelectedFolderItem(), root);
        EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
        // Open folder for the root, closed (open when selected) for the others, the sheet for
        // permission lines; item data: the folder's id, or 2 for a line.
        struct Case {
            HTREEITEM item;
            int image, selected;
            DWORD_PTR data;
        } cases[] = {
            {root, 0, 0, static_cast<DWORD_PTR>(projects_->GetDbId())},
            {FindItem(tree, {L"Projects", L"Beta"}), 1, 0,
             static_cast<DWORD_PTR>(beta_->GetDbId())},
            {FindItem(tree, {L"Projects", L"Beta", L"Deep"}), 1, 0,
             static_cast<DWORD_PTR>(deep_->GetDbId())},
            {FindItem(tree, {L"Projects", L"Zeta", L"QA:No-Access"}), 2, 2,
             CTreeAcl::kPermissionLine},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(Narrow(tree.GetItemText(c.item)));
            int image = -1, selected = -1;
            ASSERT_TRUE(tree.GetItemImage(c.item, image, selected));
            EXPECT_EQ(image, c.image);
            EXPECT_EQ(selected, c.selected);
            EXPECT_EQ(tree.GetItemData(c.item), c.data);
        }
    });
}

TEST_F(Tree, ShowOptionsAddThePersonsEffectivePermissionAndChangeRightToFolderLabels) {
    // bob: Engineering and QA. QA reads and writes below Projects and may change permissions
    // from Beta down; on Zeta only Engineering's read-only access is left.
    struct Case {
        int clicked;
        const char *labels;
    } cases[] = {
        {IDC_ACL_SHOW_EFFECTIVE, "Projects ( Read-Write ) |alpha ( Read-Write ) |"
                                 "Beta ( Read-Write ) |Deep ( Read-Write ) |Zeta ( Read-Only ) |"},
        {IDC_ACL_SHOW_CHANGE,
         "Projects ( Read-Write ) |alpha ( Read-Write ) |"
         "Beta ( Read-Write , Change-Permission ) |Deep ( Read-Write , Change-Permission ) |"
         "Zeta ( Read-Only ) |"},
        {IDC_ACL_SHOW_EFFECTIVE,
         "Projects|alpha|Beta ( Change-Permission ) |Deep ( Change-Permission ) |Zeta|"},
        {IDC_ACL_SHOW_CHANGE, "Projects|alpha|Beta|Deep|Zeta|"},
    };
    WithDialog(L"bob", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        for (const Case &c : cases) {
            ASSERT_TRUE(lumarc::mfc::ClickButton(dialog.GetSafeHwnd(), c.clicked));
            std::string labels;
            std::string text = TreeText(tree);
            for (size_t start = 0; start < text.size();) {
                size_t end = text.find('\n', start);
                std::string line = text.substr(start, end - start);
                std::string label = line.substr(line.find_first_not_of(' '));
                if (label.find(':') == std::string::npos)
                    labels += label + "|";
                start = end + 1;
            }
            EXPECT_EQ(labels, c.labels) << "after a click on " << c.clicked;
            // The permission lines stay as they were.
            EXPECT_EQ(tree.GetItemText(tree.GetChildItem(tree.GetRootItem())),
                      CString(L"Engineering:Read-Only"));
        }
    });
}

TEST_F(Tree, FiltersShowTheCommittedLinesOfOneGroupOrOneUser) {
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        HWND window = dialog.GetSafeHwnd();
        // A pending change of Engineering on Projects: the lines still show what is stored.
        SetPermissionInGrid(dialog, L"Engineering", kSetReadWrite);
        ASSERT_TRUE(dialog.HasPendingChanges());

        // Engineering's lines, which are also those of alice (in Engineering only).
        const char *engineering = "Projects\n"
                                  "  Engineering:Read-Only\n"
                                  "  alpha\n"
                                  "  Beta\n"
                                  "    Engineering:No-Access\n"
                                  "    Deep\n"
                                  "  Zeta\n";
        HWND groups = dialog.GetDlgItem(IDC_ACL_GROUPS)->GetSafeHwnd();
        ASSERT_TRUE(
            lumarc::mfc::ChooseItem(groups, EntryIndex(dialog, IDC_ACL_GROUPS, L"Engineering")));
        EXPECT_EQ(TreeText(tree), engineering);

        ASSERT_TRUE(lumarc::mfc::ClickButton(window, IDC_ACL_FILTER_USER));
        HWND users = dialog.GetDlgItem(IDC_ACL_USERS)->GetSafeHwnd();
        ASSERT_TRUE(lumarc::mfc::ChooseItem(users, EntryIndex(dialog, IDC_ACL_USERS, L"alice")));
        EXPECT_EQ(TreeText(tree), engineering);
        // bob: Engineering's and QA's lines.
        ASSERT_TRUE(lumarc::mfc::ChooseItem(users, EntryIndex(dialog, IDC_ACL_USERS, L"bob")));
        EXPECT_EQ(TreeText(tree), "Projects\n"
                                  "  Engineering:Read-Only\n"
                                  "  QA:Read-Write\n"
                                  "  alpha\n"
                                  "  Beta\n"
                                  "    Engineering:No-Access\n"
                                  "    QA:Change-Permission\n"
                                  "    Deep\n"
                                  "  Zeta\n"
                                  "    QA:No-Access\n");

        // The pending change is still held and marked in the grid.
        ROWCOL row = GroupRow(dialog, L"Engineering");
        EXPECT_EQ(dialog.GetGrid().GetValueRowCol(row, 3), CString(L"Read-Write"));
        EXPECT_EQ(dialog.GetGrid().GetValueRowCol(row, 1), CString(CGXGridWndder::kChangeMark));
        AdPermissionPtr held =
            dialog.GetSelectedFolder()->LookupAppliedAccessPermForGroup(GroupId(L"Engineering"));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->GetKind(), AD_PERMISSION_READ_WRITE);
        EXPECT_TRUE(dialog.HasPendingChanges());
    });
    EXPECT_EQ(StoredKinds(projects_, L"Engineering"), "2\n");
}

TEST_F(Tree, ClicksOnEmptySpaceOrReleasedOverAnotherItemDoNothing) {
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        HTREEITEM zeta = FindItem(tree, {L"Projects", L"Zeta"});
        HTREEITEM alpha = FindItem(tree, {L"Projects", L"alpha"});
        CRect client;
        tree.GetClientRect(&client);
        // Beside Zeta's label on its row, and below the last row.
        const CPoint besideZeta(client.right - 2, LabelMiddle(tree, zeta).y);
        ASSERT_EQ(tree.HitTest(besideZeta), zeta) << "the point must be on Zeta's row";
        const CPoint belowAll(10, client.bottom - 2);
        ASSERT_EQ(tree.HitTest(belowAll), nullptr) << "the tree must end above the point";
        for (CPoint empty : {besideZeta, belowAll}) {
            PressAndRelease(tree, empty, empty);
            EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
            EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), projects_->GetDbId());
        }

        // Pressed on Zeta (the tree selects it), released on alpha: the dialog keeps its folder.
        PressAndRelease(tree, LabelMiddle(tree, zeta), LabelMiddle(tree, alpha));
        EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), projects_->GetDbId());
        EXPECT_EQ(tree.GetSelectedFolderItem(), tree.GetRootItem());
        EXPECT_EQ(dialog.GetGrid().GetValueRowCol(GroupRow(dialog, L"QA"), 3),
                  CString(L"Read-Write"));
        EXPECT_TRUE(Boxes().empty());
    });
}

TEST_F(Tree, AFolderBecomesTheSelectedFolderAndAPermissionLineShowsItsFolderReadOnly) {
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        CGXGridWndder &grid = dialog.GetGrid();
        HTREEITEM beta = FindItem(tree, {L"Projects", L"Beta"});
        Click(tree, beta);
        EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), beta_->GetDbId());
        EXPECT_EQ(dialog.IsEditEnabled(), 1);
        EXPECT_EQ(tree.GetSelectedFolderItem(), beta);
        EXPECT_EQ(grid.GetValueRowCol(GroupRow(dialog, L"Engineering"), 3), CString(L"No-Access"));
        CString path;
        dialog.GetDlgItem(IDC_ACL_INFO_PATH)->GetWindowText(path);
        EXPECT_EQ(path, CString(L"Public Queries/Projects/Beta"));

        // A permission line of Projects: the grid shows Projects, read only; the tree keeps
        // Beta as its folder item.
        Click(tree, FindItem(tree, {L"Projects", L"QA:Read-Write"}));
        EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), projects_->GetDbId());
        EXPECT_EQ(dialog.IsEditEnabled(), 0);
        EXPECT_EQ(tree.GetSelectedFolderItem(), beta);
        EXPECT_EQ(grid.GetValueRowCol(GroupRow(dialog, L"Engineering"), 3), CString(L"Read-Only"));
        dialog.GetDlgItem(IDC_ACL_INFO_PATH)->GetWindowText(path);
        EXPECT_EQ(path, CString(L"Public Queries/Projects"));
        // Read only: the context menu offers nothing, so nothing becomes pending.
        m_driver.popupMenuAnswers.push_back(kSetReadWrite);
        lumarc::grid::RightClickGridCell(grid.GetSafeHwnd(), GroupRow(dialog, L"Support"), 2);
        lumarc::mfc::PumpMessages();
        m_driver.popupMenuAnswers.clear();
        EXPECT_FALSE(dialog.HasPendingChanges());

        // A folder again: editable again.
        Click(tree, FindItem(tree, {L"Projects", L"Zeta"}));
        EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), zeta_->GetDbId());
        EXPECT_EQ(dialog.IsEditEnabled(), 1);
        EXPECT_TRUE(Boxes().empty());
    });
}

TEST_F(Tree, ChoosingAnotherFolderOrLineWhileChangesArePendingIsRefused) {
    WithDialog(L"admin", [&](AclWkspace &dialog) {
        CTreeAcl &tree = dialog.GetTree();
        HTREEITEM zeta = FindItem(tree, {L"Projects", L"Zeta"});
        Click(tree, zeta);
        SetPermissionInGrid(dialog, L"Support", kSetReadOnly);
        ASSERT_TRUE(dialog.HasPendingChanges());

        for (HTREEITEM chosen : {FindItem(tree, {L"Projects", L"Beta", L"Deep"}),
                                 FindItem(tree, {L"Projects", L"Zeta", L"QA:No-Access"})}) {
            SCOPED_TRACE(Narrow(tree.GetItemText(chosen)));
            m_driver.messageBoxes.clear();
            Click(tree, chosen);
            ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
            EXPECT_EQ(m_driver.messageBoxes[0].stringId, IDS_ACLTREE_APPLY_FIRST);
            EXPECT_EQ(m_driver.messageBoxes[0].text,
                      L"Permissions have to be applied before selecting another folder");
            EXPECT_EQ(tree.GetSelectedItem(), zeta);
            EXPECT_EQ(dialog.GetSelectedFolder()->GetDbId(), zeta_->GetDbId());
            EXPECT_EQ(dialog.IsEditEnabled(), 1);
            EXPECT_TRUE(dialog.HasPendingChanges());
            ROWCOL row = GroupRow(dialog, L"Support");
            EXPECT_EQ(dialog.GetGrid().GetValueRowCol(row, 3), CString(L"Read-Only"));
            EXPECT_EQ(dialog.GetGrid().GetValueRowCol(row, 1), CString(CGXGridWndder::kChangeMark));
        }
    });
    // Closing discarded the change.
    EXPECT_EQ(StoredKinds(zeta_, L"Support"), "");
    EXPECT_EQ(StoredKinds(zeta_, L"QA"), "1\n");
}

} // namespace
} // namespace acltree::testing
