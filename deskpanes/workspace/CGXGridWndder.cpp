// The permissions grid of the folder permissions dialog (see CGXGridWndder.h): its columns and
// rows, which cells a person may edit, cell edits and the context menu's and the Delete key's
// changes to the selected rows, all applied to the dialog's selected folder through the dialog.
#include "CGXGridWndder.h"

#include "AclWkspace.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"

#include <AdMessageUtil.h>

namespace {

// Row 0 holds the headings and the groups start at row 1. Column 0 is the grid's own row header,
// which SetupColumns gives no width.
enum : ROWCOL {
    kMarkCol = 1,
    kGroupCol = 2,
    kPermissionCol = 3,
    kEffectiveCol = 4,
    kChangeCol = 5,
};

// These values must equal the command ids in the IDR_ACL_GRID_POPUP menu, because both the message
// map and the check marks find the menu items by id.
enum : UINT {
    ID_ACL_REMOVE_PERMISSION = 33415,
    ID_ACL_SET_NO_ACCESS = 33417,
    ID_ACL_SET_READ_LIMITED = 33418,
    ID_ACL_SET_READ_ONLY = 33419,
    ID_ACL_SET_READ_WRITE = 33420,
    ID_ACL_REMOVE_PERMISSION_MENU = 33421,
    ID_ACL_SET_CHANGE_YES = 33422,
    ID_ACL_SET_CHANGE_NO = 33423,
};

CGXFont GridFont() {
    CGXFont font;
    font.SetFaceName(L"Microsoft Sans Serif");
    return font;
}

// The grid takes a choice list as one string with a line feed between the entries. The cells hold
// these same texts, so every comparison of a permission in this class is one of display text.
CString AccessChoices() {
    return DeskpanesText(IDS_ACL_NO_ACCESS) + L"\n" + DeskpanesText(IDS_ACL_READ_ONLY) + L"\n" +
           DeskpanesText(IDS_ACL_READ_WRITE) + L"\n" + DeskpanesText(IDS_ACL_READ_LIMITED);
}

CString ChangeChoices() { return DeskpanesText(IDS_ACL_NO) + L"\n" + DeskpanesText(IDS_ACL_YES); }

// Every column but the change column gets the access texts, so it is meant for the two editable
// columns only.
CString ChoicesOf(ROWCOL col) { return col == kChangeCol ? ChangeChoices() : AccessChoices(); }

} // namespace

// The popup menu is opened with the grid as its owner, so its commands arrive here and not at the
// dialog.
BEGIN_MESSAGE_MAP(CGXGridWndder, CGXGridWnd)
ON_COMMAND(ID_ACL_REMOVE_PERMISSION, OnRemovePermission)
ON_COMMAND(ID_ACL_SET_NO_ACCESS, OnSetNoAccess)
ON_COMMAND(ID_ACL_SET_READ_LIMITED, OnSetReadLimited)
ON_COMMAND(ID_ACL_SET_READ_ONLY, OnSetReadOnly)
ON_COMMAND(ID_ACL_SET_READ_WRITE, OnSetReadWrite)
ON_COMMAND(ID_ACL_REMOVE_PERMISSION_MENU, OnRemovePermissionMenu)
ON_COMMAND(ID_ACL_SET_CHANGE_YES, OnSetChangeYes)
ON_COMMAND(ID_ACL_SET_CHANGE_NO, OnSetChangeNo)
END_MESSAGE_MAP()

CGXGridWndder::CGXGridWndder() = default;

CGXGridWndder::~CGXGridWndder() = default;

// The grid works only as a direct child of the permissions dialog. With any other parent this
// raises an error, so callers use the result without a null test.
AclWkspace *CGXGridWndder::Dialog() const {
    auto *dialog = dynamic_cast<AclWkspace *>(GetParent());
    if (dialog == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"dialog != 0", L"aclgrid", __LINE__);
    return dialog;
}

// The style carries just a value and a font, so a control or choice list given to the cell earlier
// stays in place.
void CGXGridWndder::SetCellText(ROWCOL row, ROWCOL col, const CString &value) {
    CGXStyle style;
    style.SetValue(value).SetFont(GridFont());
    SetStyleRange(CGXRange(row, col), style);
}

// Whether the cell gets a drop-down list or plain text is decided by OnStartEditing, which reads
// the group name from the same row. The group cell must therefore be filled first, and
// m_groupCount must already cover the row, or the cell becomes plain text.
void CGXGridWndder::SetCellChoices(ROWCOL row, ROWCOL col, const CString &choices) {
    CGXStyle style;
    if (OnStartEditing(row, col))
        style.SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST).SetChoiceList(choices);
    else
        style.SetControl(GX_IDS_CTRL_STATIC);
    SetStyleRange(CGXRange(row, col), style);
}

void CGXGridWndder::SetupColumns() {
    SetColWidth(0, 0, 0, nullptr, GX_UPDATENOW);
    SetColWidth(kMarkCol, kMarkCol, 25, nullptr, GX_UPDATENOW);
    SetColWidth(kGroupCol, kGroupCol, 80, nullptr, GX_UPDATENOW);
    SetColWidth(kPermissionCol, kPermissionCol, 100, nullptr, GX_UPDATENOW);
    SetColWidth(kEffectiveCol, kEffectiveCol, 140, nullptr, GX_UPDATENOW);
    SetColWidth(kEffectiveCol, kChangeCol, 140, nullptr, GX_UPDATENOW);
    SetCellText(0, kMarkCol, kChangeMark);
    SetCellText(0, kGroupCol, DeskpanesText(IDS_ACL_COL_GROUPS));
    SetCellText(0, kPermissionCol, DeskpanesText(IDS_ACL_COL_PERMISSIONS));
    SetCellText(0, kEffectiveCol, DeskpanesText(IDS_ACL_COL_EFFECTIVE));
    SetCellText(0, kChangeCol, DeskpanesText(IDS_ACL_COL_CHANGE));
}

void CGXGridWndder::AddGroupRow(int index, CString group, CString permission, CString effective,
                                CString change) {
    auto row = static_cast<ROWCOL>(index + 1);
    // Rows are added when needed and otherwise reused. With a capacity of 3, index 3 gives row 4,
    // so the grid grows to 4 rows and the capacity follows. As the capacity rises by one each
    // time, indexes must come in ascending order without gaps.
    if (static_cast<long long>(row) > m_rowCapacity) {
        SetRowCount(row, GX_UPDATENOW);
        ++m_rowCapacity;
    }
    // A reused row may still carry the mark of an earlier change, which GetPendingChanges would
    // report again.
    SetCellText(row, kMarkCol, L"");
    SetCellText(row, kGroupCol, group);
    SetCellText(row, kPermissionCol, permission);
    SetCellText(row, kEffectiveCol, effective);
    SetCellText(row, kChangeCol, change);
    SetCellChoices(row, kChangeCol, ChangeChoices());
    SetCellChoices(row, kPermissionCol, AccessChoices());
}

// The grid asks this before an edit, and the class uses the same answer to choose cell controls
// and to filter the rows of menu commands and the Delete key. Rows outside 1 to m_groupCount and
// the other columns are refused before the dialog or the session is asked.
BOOL CGXGridWndder::OnStartEditing(ROWCOL nRow, ROWCOL nCol) {
    if (nRow < 1 || nRow > m_groupCount || (nCol != kPermissionCol && nCol != kChangeCol))
        return FALSE;
    AclWkspace *dialog = Dialog();
    if (!dialog->IsFolderMastered() || !dialog->IsEditEnabled())
        return FALSE;
    BOOL canChange = dialog->CanChangePermissions();
    AdSessionPtr session = dialog->GetSession();
    // The group is found by the name in the cell and not by row number, so the answer stays right
    // after the rows are sorted.
    CString group = GetValueRowCol(nRow, kGroupCol);
    const CStringArray &groups = session->GetSessionUserGroups();
    bool member = false;
    for (INT_PTR i = 0; i < groups.GetSize() && !member; ++i)
        member = groups[i] == group;
    // A security admin needs no membership, while a public folder admin counts only for groups
    // they belong to. A public folder admin outside the group is thus refused in both columns.
    bool admin = session->IsSecurityAdmin() || (member && session->IsPublicFolderAdmin());
    if (nCol == kPermissionCol)
        return (member || admin) && canChange;
    if (!admin)
        return FALSE;
    // The right comes from elsewhere ("(Yes)"): nothing here to change.
    long id = AdAccessControlMgr::Get(session)->GetGroupByName(group)->GetDbId();
    // A group that has no such right at all passes this test, so that it can be given one.
    if (!dialog->LookupAppliedCPPermForGroup(id) && dialog->CanGroupChangePermissions(id))
        return FALSE;
    return TRUE;
}

// A choice is applied as soon as it is made, not when the person leaves the cell. The control's
// text is compared with the stored value, so picking the same entry again applies nothing.
void CGXGridWndder::OnModifyCell(ROWCOL nRow, ROWCOL nCol) {
    if (nCol == kPermissionCol || nCol == kChangeCol) {
        CString shown;
        GetControl(nRow, nCol)->GetValue(shown);
        if (shown != GetValueRowCol(nRow, nCol)) {
            // The edit ends first, so the cell holds the new value before the refresh of the
            // computed columns may give it another control.
            EndEditing(TRUE);
            // The lists pair a group with a new text and do not name the column, so the text alone
            // tells a permission from a change right.
            CStringArray groups, values;
            groups.Add(GetValueRowCol(nRow, kGroupCol));
            values.Add(shown);
            Dialog()->ApplyGridChanges(groups, values, 1);
            // SendMessage returns only after the dialog has handled the message, so the mark below
            // is written last.
            GetParent()->SendMessage(UM_ACLCHANGED, 0, UM_ACLCHANGED);
            SetCellText(nRow, kMarkCol, kChangeMark);
        }
    }
    if (CWnd *preview = Dialog()->GetDlgItem(IDC_ACL_PREVIEW))
        preview->SetFocus();
}

// Rows that already show the value or may not be edited are skipped. With three rows selected and
// one already at the value, two are applied, and the dialog is told once after the loop.
void CGXGridWndder::SetSelectedRowsValue(CString value, int column) {
    auto col = static_cast<ROWCOL>(column);
    CRowColArray rows;
    GetSelectedRows(rows, FALSE, TRUE);
    bool changed = false;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        ROWCOL row = rows[i];
        if (GetValueRowCol(row, col) == value || !OnStartEditing(row, col))
            continue;
        CStringArray groups, values;
        groups.Add(GetValueRowCol(row, kGroupCol));
        values.Add(value);
        Dialog()->ApplyGridChanges(groups, values, 1);
        SetCellText(row, kMarkCol, kChangeMark);
        // The control is chosen again after the change is applied, since the change itself can
        // alter whether the cell may be edited.
        SetCellChoices(row, col, ChoicesOf(col));
        SetCellText(row, col, value);
        changed = true;
    }
    if (changed)
        GetParent()->SendMessage(UM_ACLCHANGED, 0, UM_ACLCHANGED);
}

// The old permission text is handed over with the group, so it must be read before the cell is
// cleared. An empty cell means no entry for the group, which differs from the "no access" choice.
void CGXGridWndder::RemoveRowPermission(ROWCOL row) {
    CStringArray groups, values;
    groups.Add(GetValueRowCol(row, kGroupCol));
    values.Add(GetValueRowCol(row, kPermissionCol));
    Dialog()->RemoveGroupPermissions(groups, values);
    SetCellText(row, kPermissionCol, L"");
    SetCellText(row, kMarkCol, kChangeMark);
    GetParent()->SendMessage(UM_ACLCHANGED, 0, UM_ACLCHANGED);
}

// This tests the folder as a whole. Each row must still pass OnStartEditing before it is changed.
BOOL CGXGridWndder::MayChangeHere() {
    AclWkspace *dialog = Dialog();
    return dialog->IsFolderMastered() && dialog->IsEditEnabled() && dialog->CanChangePermissions();
}

// The menu command goes on only if the dialog's permission reads as read/write. The Delete key
// does not come through here; it tests MayChangeHere instead.
void CGXGridWndder::OnRemovePermission() {
    CString own;
    PermissionToText(Dialog()->GetPermission(), own);
    if (own != DeskpanesText(IDS_ACL_READ_WRITE))
        return;
    RemoveSelectedRowPermissions();
}

void CGXGridWndder::RemoveSelectedRowPermissions() {
    CRowColArray rows;
    GetSelectedRows(rows, FALSE, TRUE);
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        ROWCOL row = rows[i];
        // A row with an empty permission is skipped, so a second Delete on the same rows neither
        // calls the dialog nor notifies it.
        if (row >= 1 && row <= m_groupCount && !GetValueRowCol(row, kPermissionCol).IsEmpty() &&
            OnStartEditing(row, kPermissionCol))
            RemoveRowPermission(row);
    }
}

void CGXGridWndder::OnRemovePermissionMenu() { OnRemovePermission(); }

// This and the following handlers differ only in text and column. They need no test of their own,
// because SetSelectedRowsValue skips the rows that may not change.
void CGXGridWndder::OnSetNoAccess() {
    SetSelectedRowsValue(DeskpanesText(IDS_ACL_NO_ACCESS), kPermissionCol);
}

void CGXGridWndder::OnSetReadLimited() {
    SetSelectedRowsValue(DeskpanesText(IDS_ACL_READ_LIMITED), kPermissionCol);
}

void CGXGridWndder::OnSetReadOnly() {
    SetSelectedRowsValue(DeskpanesText(IDS_ACL_READ_ONLY), kPermissionCol);
}

void CGXGridWndder::OnSetReadWrite() {
    SetSelectedRowsValue(DeskpanesText(IDS_ACL_READ_WRITE), kPermissionCol);
}

void CGXGridWndder::OnSetChangeYes() {
    SetSelectedRowsValue(DeskpanesText(IDS_ACL_YES), kChangeCol);
}

void CGXGridWndder::OnSetChangeNo() { SetSelectedRowsValue(DeskpanesText(IDS_ACL_NO), kChangeCol); }

// Key messages for controls inside the grid also pass through here, so the Delete key never
// reaches a cell's editor.
BOOL CGXGridWndder::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_DELETE)
        return CGXGridWnd::PreTranslateMessage(pMsg);
    // The Delete key is the grid's own, whatever it does.
    if (MayChangeHere())
        RemoveSelectedRowPermissions();
    return TRUE;
}

BOOL CGXGridWndder::OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) {
    if (nRow == 0 || !MayChangeHere())
        return TRUE;
    // The base class handles the click first, and the selection is read only afterwards, so the
    // menu works on the selection as the click left it.
    BOOL result = CGXGridWnd::OnRButtonClickedRowCol(nRow, nCol, nFlags, pt);
    CRowColArray rows;
    GetSelectedRows(rows, FALSE, TRUE);
    // Looking at the last entry relies on the rows being listed in ascending order. A selection
    // that reaches past the last group gets no menu.
    if (rows.GetSize() == 0 || rows[rows.GetSize() - 1] > m_groupCount)
        return result;
    // The current values are checked in the menu only for a single row, as several rows may
    // differ. A permission text of no known kind leaves permissionItem at 0 and nothing is
    // checked.
    UINT permissionItem = 0, changeItem = 0;
    if (rows.GetSize() == 1) {
        switch (AclWkspace::PermissionKindFromText(GetValueRowCol(rows[0], kPermissionCol))) {
        case 1:
            permissionItem = ID_ACL_SET_NO_ACCESS;
            break;
        case 2:
            permissionItem = ID_ACL_SET_READ_ONLY;
            break;
        case 3:
            permissionItem = ID_ACL_SET_READ_WRITE;
            break;
        case 4:
            permissionItem = ID_ACL_SET_READ_LIMITED;
            break;
        default:
            break;
        }
        // Only the exact "No" text checks the No item, so a right shown as "(Yes)" checks Yes.
        changeItem = GetValueRowCol(rows[0], kChangeCol) == DeskpanesText(IDS_ACL_NO)
                         ? ID_ACL_SET_CHANGE_NO
                         : ID_ACL_SET_CHANGE_YES;
    }
    // The commands act on the selected rows, not on the clicked one. With rows 2 and 3 selected, a
    // click on row 5 opens no menu, as its commands would change rows 2 and 3.
    bool clickedSelected = false;
    for (INT_PTR i = 0; i < rows.GetSize() && !clickedSelected; ++i)
        clickedSelected = rows[i] == nRow;
    if (!clickedSelected)
        return result;
    CMenu menu;
    if (!menu.LoadMenu(IDR_ACL_GRID_POPUP))
        return result;
    CMenu *popup = menu.GetSubMenu(0);
    if (popup == nullptr)
        return result;
    // The submenus are found by position, permissions first and change right second, so the order
    // in the menu resource matters.
    if (rows.GetSize() == 1) {
        if (CMenu *permissions = popup->GetSubMenu(0); permissions && permissionItem != 0)
            permissions->CheckMenuItem(permissionItem, MF_BYCOMMAND | MF_CHECKED);
        if (CMenu *change = popup->GetSubMenu(1))
            change->CheckMenuItem(changeItem, MF_BYCOMMAND | MF_CHECKED);
    }
    // The menu is placed in screen coordinates, while the click comes in the grid's own.
    CPoint screen = pt;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    return result;
}

// AddGroupRow never takes rows away, so the grid can have more rows than groups. A click on such a
// spare row clears the selection instead of selecting it.
BOOL CGXGridWndder::OnLButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) {
    if (nRow > m_groupCount)
        SetSelection(nullptr);
    else
        CGXGridWnd::OnLButtonClickedRowCol(nRow, nCol, nFlags, pt);
    return TRUE;
}

void CGXGridWndder::SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo, UINT flags) {
    (void)sortRange;
    // The requested range is replaced by the group rows. With 5 groups in 8 rows, only rows 1 to 5
    // are sorted and the spare ones stay at the bottom.
    CGXGridWnd::SortRows(CGXRange().SetRows(1, m_groupCount), sortInfo, flags);
    LeaveCurrentCell();
}

// Moving to the header cell, which cannot be edited, ends an edit in progress.
void CGXGridWndder::LeaveCurrentCell() { SetCurrentCell(0, 0, GX_UPDATENOW | GX_SCROLLINVIEW); }

// Each marked row adds two pairs under the same group name, first its permission and then its
// change text, so one marked row gives a count of 2. A removed permission is passed as an empty
// text. The lists are appended to and the count is their whole size, so callers should pass them
// empty. The marks stay set.
void CGXGridWndder::GetPendingChanges(CStringArray *groups, CStringArray *values, int *count) {
    LeaveCurrentCell();
    for (ROWCOL row = 1; row <= m_groupCount; ++row) {
        if (GetValueRowCol(row, kMarkCol).IsEmpty())
            continue;
        CString group = GetValueRowCol(row, kGroupCol);
        groups->Add(group);
        values->Add(GetValueRowCol(row, kPermissionCol));
        groups->Add(group);
        values->Add(GetValueRowCol(row, kChangeCol));
    }
    *count = static_cast<int>(groups->GetSize());
}

// Recomputes what follows from the applied permissions, the effective permission and the change
// right, for each group. The permission texts and the marks are left alone, so pending changes
// survive.
void CGXGridWndder::RefreshComputedColumns() {
    AclWkspace *dialog = Dialog();
    AdAccessControlMgr *access = AdAccessControlMgr::Get(dialog->GetSession());
    for (ROWCOL row = 1; row <= m_groupCount; ++row) {
        long id = access->GetGroupByName(GetValueRowCol(row, kGroupCol))->GetDbId();
        CString effective;
        PermissionToText(dialog->GetPermissionForGroup(id), effective);
        SetCellText(row, kEffectiveCol, effective);
        // "(Yes)" is never editable, so the cell gets a plain text for it.
        SetCellChoices(row, kChangeCol, ChangeChoices());
        SetCellText(row, kChangeCol, dialog->ChangeTextForGroup(id));
    }
}
