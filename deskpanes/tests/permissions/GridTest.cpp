// The permissions grid as a person uses it: its texts and their kinds, which cells open for whom,
// the change-permission values, the context menu and its check marks, the Delete key and the menu's
// remove over selections that reach the empty rows, and a database with more groups than the first
// rows.
#include "PermissionsFixture.h"

#include "lumarc/store/Repository.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace permissions_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::MenuCommandByText;
using lumarc::mfc::PopupMenuRequest;
namespace grid_actions = lumarc::grid;
namespace sample = lumarc::store::sample;

// Whether a person's double click opens the cell for editing (the edit is then left with
// Escape, changing nothing).
bool Opens(CGXGridWndder &grid, ROWCOL row, ROWCOL col) {
    if (!grid_actions::DoubleClickGridCell(grid.GetSafeHwnd(), row, col))
        return false;
    bool open = grid.IsActiveCurrentCell() != FALSE;
    grid_actions::PressGridKey(grid.GetSafeHwnd(), VK_ESCAPE);
    return open;
}

struct Editable {
    const wchar_t *login;
    const wchar_t *group;
    ROWCOL col;
    bool opens;
};

// The grid's texts and the kinds they stand for, both ways: each access kind has its own text,
// read back as that kind; the change permission and unknown kinds have no access text.
TEST_F(PermissionsTest, AccessTextsAndKindsReadBothWays) {
    ASSERT_TRUE(LogOn(L"admin"));
    struct Case {
        int kind;
        const wchar_t *text;
    };
    const Case cases[] = {{1, L"No-Access"},    {2, L"Read-Only"}, {3, L"Read-Write"},
                          {4, L"Read-Limited"}, {5, L""},          {0, L""}};
    AdAccessControlMgr *access = AdAccessControlMgr::Get(Session());
    for (const Case &c : cases) {
        AdPermissionPtr permission = access->BuildPermission();
        permission->SetKind(static_cast<AdPermissionKind_t>(c.kind));
        CString text = L"left over";
        PermissionToText(permission, text);
        EXPECT_EQ(text, CString(c.text)) << c.kind;
        if (c.kind >= 1 && c.kind <= 4) {
            EXPECT_EQ(AclWkspace::PermissionKindFromText(c.text), c.kind) << c.kind;
        }
    }
    CString text = L"left over";
    PermissionToText(AdPermissionPtr(), text);
    EXPECT_TRUE(text.IsEmpty());
    for (const wchar_t *change : {L"Yes", L"No", L"(Yes)"})
        EXPECT_EQ(AclWkspace::PermissionKindFromText(change), 5) << Utf8(change);
    EXPECT_EQ(AclWkspace::PermissionKindFromText(L""), 0);
    EXPECT_EQ(AclWkspace::PermissionKindFromText(L"read-only"), -1);
}

TEST_F(PermissionsTest, CellsOpenOnlyForThoseEntitledToChangeThem) {
    // On Projects: bob may change permissions through QA; alice is a public-folder
    // administrator in Engineering; admin is security administrator. Column 5 of QA shows an
    // applied "Yes" (editable for administrators), of Engineering and Support "No".
    const Editable cases[] = {
        {L"bob", L"Engineering", 3, true},   {L"bob", L"QA", 3, true},
        {L"bob", L"Support", 3, false},      {L"bob", L"Engineering", 5, false},
        {L"bob", L"QA", 5, false},           {L"alice", L"Engineering", 3, true},
        {L"alice", L"Engineering", 5, true}, {L"alice", L"QA", 3, false},
        {L"alice", L"QA", 5, false},         {L"admin", L"Support", 3, true},
        {L"admin", L"QA", 5, true},          {L"admin", L"Support", 5, true},
    };
    for (const wchar_t *login : {L"bob", L"alice", L"admin"}) {
        ASSERT_TRUE(LogOn(login));
        EXPECT_EQ(Open(projects_,
                       [&](AclWkspace &acl, HWND dialog) {
                           CGXGridWndder &grid = acl.GetGrid();
                           for (const Editable &cell : cases) {
                               if (std::wstring(cell.login) != login)
                                   continue;
                               SCOPED_TRACE(testing::Message() << cell.group << " column "
                                                               << cell.col << " for " << login);
                               EXPECT_EQ(Opens(grid, RowOf(grid, cell.group), cell.col),
                                         cell.opens);
                           }
                           // Headers, the name columns and the rows below the groups never.
                           EXPECT_FALSE(Opens(grid, 1, 2));
                           EXPECT_FALSE(Opens(grid, 1, 4));
                           EXPECT_FALSE(Opens(grid, grid.GetGroupCount() + 1, 3));
                           EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));
                           EXPECT_TRUE(ClickButton(dialog, IDOK));
                       }),
                  0);
        m_app->LogOff();
    }
}

TEST_F(PermissionsTest, ChangePermissionValuesAddRemoveAndNeverApplyTheInheritedRight) {
    ASSERT_TRUE(LogOn(L"admin"));
    // Alpha inherits QA's right from Projects: shown "(Yes)", closed, and the menu's "Yes"
    // over it changes nothing while it gives Engineering the right.
    EXPECT_EQ(Open(alpha_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ROWCOL qa = RowOf(grid, L"QA");
                       EXPECT_EQ(grid.GetValueRowCol(qa, 5), CString(L"(Yes)"));
                       EXPECT_FALSE(Opens(grid, qa, 5));
                       ASSERT_TRUE(grid_actions::DragGridCells(cells, engineering, 2, qa, 2));
                       m_driver.popupMenuChoices.push_back([](const PopupMenuRequest &menu) {
                           return MenuCommandByText(menu.menu, L"Yes");
                       });
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, qa, 2));
                       lumarc::mfc::PumpMessages();
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 5), CString(L"Yes"));
                       EXPECT_EQ(grid.GetValueRowCol(qa, 5), CString(L"(Yes)"));
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 1).IsEmpty());
                       // The refreshed column keeps "(Yes)" closed and the new right open.
                       EXPECT_FALSE(Opens(grid, qa, 5));
                       EXPECT_TRUE(Opens(grid, engineering, 5));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(alpha_), "Engineering|1\nEngineering|5\n");

    // On Projects, "No" takes QA's applied right away at once (the grid shows it gone before
    // Apply) and "Yes" gives Support one.
    EXPECT_EQ(
        Open(projects_,
             [&](AclWkspace &acl, HWND dialog) {
                 CGXGridWndder &grid = acl.GetGrid();
                 ROWCOL qa = RowOf(grid, L"QA");
                 ROWCOL support = RowOf(grid, L"Support");
                 ASSERT_TRUE(Choose(grid, qa, 5, L"No"));
                 EXPECT_EQ(
                     acl.GetSelectedFolder()->LookupAppliedCPPermForGroup(
                         AdAccessControlMgr::Get(Session())->GetGroupByName(L"QA")->GetDbId()),
                     AdPermissionPtr());
                 ASSERT_TRUE(Choose(grid, support, 5, L"Yes"));
                 EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nQA|5\n");
                 EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                 EXPECT_EQ(grid.GetValueRowCol(qa, 5), CString(L"No"));
                 EXPECT_EQ(grid.GetValueRowCol(support, 5), CString(L"Yes"));
                 EXPECT_TRUE(ClickButton(dialog, IDOK));
             }),
        0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nSupport|5\n");
}

TEST_F(PermissionsTest, ChangePermissionPicksOfOthersThanAdministratorsAreIgnored) {
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, engineering, 2));
                       m_driver.popupMenuAnswers.push_back(33422); // Change Permission > Yes
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, engineering, 2));
                       lumarc::mfc::PumpMessages();
                       EXPECT_EQ(m_driver.popupMenus.size(), 1u);
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 5), CString(L"No"));
                       EXPECT_TRUE(grid.GetValueRowCol(engineering, 1).IsEmpty());
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nQA|5\n");
}

TEST_F(PermissionsTest, TheContextMenuChecksTheRowsValuesAndSetsTheSelectedRows) {
    ASSERT_TRUE(LogOn(L"bob"));
    std::vector<std::pair<UINT, UINT>> states; // (item, MF_CHECKED state) as the menu showed
    auto record = [&](const PopupMenuRequest &menu, UINT pick) {
        for (UINT item : {33417u, 33418u, 33419u, 33420u, 33422u, 33423u})
            states.emplace_back(item, ::GetMenuState(menu.menu, item, MF_BYCOMMAND) & MF_CHECKED);
        return pick;
    };
    auto checked = [&] {
        std::vector<UINT> items;
        for (const auto &[item, state] : states)
            if (state != 0)
                items.push_back(item);
        states.clear();
        return items;
    };
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       ROWCOL qa = RowOf(grid, L"QA");
                       // One row: its permission (Read-Only) and change value (No) checked.
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, engineering, 2));
                       m_driver.popupMenuChoices.push_back([&](const PopupMenuRequest &menu) {
                           return record(menu, MenuCommandByText(menu.menu, L"ReadWrite"));
                       });
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, engineering, 2));
                       lumarc::mfc::PumpMessages();
                       EXPECT_EQ(checked(), (std::vector<UINT>{33419u, 33423u}));
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Write"));
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 1),
                                 CString(CGXGridWndder::kChangeMark));

                       // Two rows: nothing checked; both get the value.
                       ASSERT_TRUE(grid_actions::DragGridCells(cells, engineering, 2, qa, 2));
                       m_driver.popupMenuChoices.push_back([&](const PopupMenuRequest &menu) {
                           return record(menu, MenuCommandByText(menu.menu, L"ReadLimited"));
                       });
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, qa, 2));
                       lumarc::mfc::PumpMessages();
                       EXPECT_TRUE(checked().empty());
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"Read-Limited"));
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Limited"));

                       // A right click on a row outside the selection shows no menu.
                       size_t shown = m_driver.popupMenus.size();
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, engineering, 2));
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, qa, 2));
                       EXPECT_EQ(m_driver.popupMenus.size(), shown);

                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|4\nQA|4\nQA|5\n");
}

TEST_F(PermissionsTest, ChoosingTheValueACellHasChangesNothing) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(alpha_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       ROWCOL engineering = RowOf(grid, L"Engineering");
                       // "No-Access" is the only entry beginning with N: the list stays on it.
                       ASSERT_TRUE(
                           grid_actions::DoubleClickGridCell(grid.GetSafeHwnd(), engineering, 3));
                       grid_actions::TypeGridText(grid.GetSafeHwnd(), L"N");
                       grid_actions::PressGridKey(grid.GetSafeHwnd(), VK_RETURN);
                       EXPECT_EQ(grid.GetValueRowCol(engineering, 3), CString(L"No-Access"));
                       EXPECT_TRUE(grid.GetValueRowCol(engineering, 1).IsEmpty());
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_PREVIEW));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
}

TEST_F(PermissionsTest, TheDeleteKeyStopsAtTheEmptyRowsAndTheMenuNeedsReadWrite) {
    Grant(projects_, {{L"Support", 4}});
    // admin may change permissions anywhere but belongs to no group: no effective permission
    // of his own, so the menu's remove does nothing for him, while the Delete key removes.
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL groups = grid.GetGroupCount();
                       ROWCOL qa = RowOf(grid, L"QA");
                       ROWCOL support = RowOf(grid, L"Support");
                       ASSERT_EQ(support, groups);
                       ASSERT_TRUE(grid_actions::DragGridCells(cells, qa, 2, groups + 2, 2));
                       // The selection reaches the empty rows: no menu.
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, qa, 2));
                       EXPECT_TRUE(m_driver.popupMenus.empty());

                       // The command itself (no menu item offers it) skips the empty rows, but
                       // needs read-write access of the person's own.
                       grid.SendMessage(WM_COMMAND, 33415);
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Write"));

                       grid_actions::PressGridKey(cells, VK_DELETE);
                       EXPECT_TRUE(grid.GetValueRowCol(qa, 3).IsEmpty());
                       EXPECT_TRUE(grid.GetValueRowCol(support, 3).IsEmpty());
                       EXPECT_EQ(grid.GetValueRowCol(support, 1),
                                 CString(CGXGridWndder::kChangeMark));
                       EXPECT_TRUE(grid.GetValueRowCol(groups + 1, 1).IsEmpty());
                       EXPECT_EQ(grid.GetValueRowCol(RowOf(grid, L"Engineering"), 3),
                                 CString(L"Read-Only"));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    // Only the access permissions went; QA's change permission is of the other class.
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|5\n");

    // bob reads and writes Projects through QA: the same command removes what he may edit
    // and skips the empty rows.
    Grant(projects_, {{L"QA", 3}, {L"Support", 4}});
    m_app->LogOff();
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL groups = grid.GetGroupCount();
                       ASSERT_TRUE(grid_actions::DragGridCells(cells, 1, 2, groups + 2, 2));
                       grid.SendMessage(WM_COMMAND, 33415);
                       EXPECT_TRUE(grid.GetValueRowCol(RowOf(grid, L"Engineering"), 3).IsEmpty());
                       EXPECT_TRUE(grid.GetValueRowCol(RowOf(grid, L"QA"), 3).IsEmpty());
                       // Support is not bob's group: not his to remove.
                       EXPECT_EQ(grid.GetValueRowCol(RowOf(grid, L"Support"), 3),
                                 CString(L"Read-Limited"));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "QA|5\nSupport|4\n");
}

TEST_F(PermissionsTest, APermissionLineChosenInTheTreeShowsItsFolderReadOnly) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CTreeAcl &tree = acl.GetTree();
                       HTREEITEM line = nullptr;
                       for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item;
                            item = tree.GetNextSiblingItem(item))
                           if (tree.GetItemText(item) == CString(L"QA:Read-Write"))
                               line = item;
                       ASSERT_NE(line, nullptr);
                       ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.GetSafeHwnd(), line));
                       EXPECT_EQ(acl.IsEditEnabled(), 0);
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL qa = RowOf(grid, L"QA");
                       EXPECT_FALSE(Opens(grid, qa, 3));
                       EXPECT_FALSE(Opens(grid, qa, 5));
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, qa, 2));
                       grid_actions::PressGridKey(cells, VK_DELETE);
                       EXPECT_TRUE(grid_actions::RightClickGridCell(cells, qa, 2));
                       EXPECT_TRUE(m_driver.popupMenus.empty());
                       EXPECT_EQ(grid.GetValueRowCol(qa, 3), CString(L"Read-Write"));
                       EXPECT_FALSE(Enabled(dialog, IDC_ACL_APPLY));

                       // Choosing the folder again opens the grid for editing.
                       ASSERT_TRUE(
                           lumarc::mfc::ClickTreeItem(tree.GetSafeHwnd(), tree.GetRootItem()));
                       EXPECT_EQ(acl.IsEditEnabled(), 1);
                       EXPECT_TRUE(Opens(grid, qa, 3));
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nQA|5\n");
}

TEST_F(PermissionsTest, RowsBelowTheGroupsStayEmptyAndAClickThereClearsTheSelection) {
    ASSERT_TRUE(LogOn(L"admin"));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ROWCOL groups = grid.GetGroupCount();
                       ASSERT_LT(groups, 16u);
                       EXPECT_EQ(grid.GetRowCount(), 16u);
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, 1, 2));
                       CRowColArray rows;
                       EXPECT_EQ(grid.GetSelectedRows(rows, FALSE, FALSE), 1u);
                       ASSERT_TRUE(grid_actions::ClickGridCell(cells, groups + 1, 2));
                       EXPECT_EQ(grid.GetSelectedRows(rows, FALSE, FALSE), 0u);
                       // Sorting by group name, descending, moves the group rows only.
                       ASSERT_TRUE(grid_actions::DoubleClickGridCell(cells, 0, 2));
                       ASSERT_TRUE(grid_actions::DoubleClickGridCell(cells, 0, 2));
                       EXPECT_EQ(grid.GetValueRowCol(1, 2), CString(L"Support"));
                       EXPECT_EQ(grid.GetValueRowCol(groups, 2), CString(L"Engineering"));
                       EXPECT_TRUE(grid.GetValueRowCol(groups + 1, 2).IsEmpty());
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
}

TEST_F(PermissionsTest, MoreGroupsThanTheFirstRowsGrowTheGridOneRowAtATime) {
    // Eighteen more groups, and erin, a security administrator whose first logon brings every
    // group of the repository into the database.
    const std::wstring password = L"erin-secret";
    {
        lumarc::store::Repository repository(lumarc::store::testing::RepositoryFile());
        for (int i = 1; i <= 18; ++i)
            repository.AddGroup(L"Team " + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i));
        lumarc::store::UserAccount erin{0, L"erin", L"Erin Ember", L"erin@example.com", L""};
        erin.securityAdmin = true;
        long erinId = repository.AddUser(erin, password);
        repository.AddUserToGroup(erinId, repository.FindGroup(L"Engineering")->dbid);
    }
    ASSERT_TRUE(m_app->LogOn(L"erin", password.c_str(), sample::kDatabase, L""));
    EXPECT_EQ(Open(projects_,
                   [&](AclWkspace &acl, HWND dialog) {
                       CGXGridWndder &grid = acl.GetGrid();
                       HWND cells = grid.GetSafeHwnd();
                       ASSERT_EQ(grid.GetGroupCount(), 21u);
                       EXPECT_EQ(grid.GetRowCount(), 21u);
                       EXPECT_EQ(grid.GetRowCapacity(), 21);
                       EXPECT_EQ(grid.GetValueRowCol(21, 2), CString(L"Team 18"));
                       grid_actions::ScrollGrid(cells, SB_BOTTOM);
                       ASSERT_TRUE(Choose(grid, 21, 3, L"Read-Only"));
                       EXPECT_TRUE(ClickButton(dialog, IDC_ACL_APPLY));
                       EXPECT_EQ(grid.GetRowCount(), 21u);
                       EXPECT_TRUE(ClickButton(dialog, IDOK));
                   }),
              0);
    EXPECT_EQ(StoredPermissions(projects_), "Engineering|2\nQA|3\nQA|5\nTeam 18|2\n");
}

} // namespace
} // namespace permissions_test
