// CGXGridWndder: the permissions grid of the folder permissions dialog (AclWkspace). One row per
// group known to the database shows, for the dialog's selected folder, the permission applied to
// the folder, the group's effective permission and whether the group may change permissions.
// Cells the person may change offer a drop-down list; a change goes to the selected folder's held
// permissions at once (through the dialog), the row gets the change mark "  * " and the dialog
// hears UM_ACLCHANGED. A context menu and the Delete key change or remove the permissions of
// several selected rows at once. The grid reaches the dialog as its parent window.
#pragma once

#include "DeskpanesApi.h"

#include <afxcoll.h>
#include <gridkit.h>

class AclWkspace;

class DESKPANES_API CGXGridWndder : public CGXGridWnd {
public:
    // The change mark of column 1.
    static constexpr const wchar_t *kChangeMark = L"  * ";

    CGXGridWndder();
    ~CGXGridWndder() override;

    // Set-up by the dialog: the column widths and header captions.
    void SetupColumns();
    // The number of rows that hold a group (set before the rows are added).
    void SetGroupCount(unsigned long count) { m_groupCount = count; }
    unsigned long GetGroupCount() const { return m_groupCount; }
    // The rows the grid has been given so far.
    void SetRowCapacity(int rows) { m_rowCapacity = rows; }
    int GetRowCapacity() const { return m_rowCapacity; }
    // Writes the row of group `index` (row index + 1), growing the grid when needed.
    void AddGroupRow(int index, CString group, CString permission, CString effective,
                     CString change);
    // The (group, permission) and (group, change) pairs of every changed row; ends any edit.
    void GetPendingChanges(CStringArray *groups, CStringArray *values, int *count);
    // Moves the current cell to the top left header, which ends any edit in progress.
    void LeaveCurrentCell();
    // Columns 4 and 5 of every group row read again from the selected folder.
    void RefreshComputedColumns();
    // Gives every selected group row `value` in `column` (3 or 5) where it differs and may be
    // edited; one UM_ACLCHANGED when any row changed.
    void SetSelectedRowsValue(CString value, int column);

    // The grid core's operations it refines.
    void SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo,
                  UINT flags = GX_UPDATENOW) override;
    BOOL OnStartEditing(ROWCOL nRow, ROWCOL nCol) override;
    void OnModifyCell(ROWCOL nRow, ROWCOL nCol) override;
    BOOL OnLButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) override;
    BOOL OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    afx_msg void OnRemovePermission();
    afx_msg void OnSetNoAccess();
    afx_msg void OnSetReadLimited();
    afx_msg void OnSetReadOnly();
    afx_msg void OnSetReadWrite();
    afx_msg void OnRemovePermissionMenu();
    afx_msg void OnSetChangeYes();
    afx_msg void OnSetChangeNo();

    DECLARE_MESSAGE_MAP()

private:
    AclWkspace *Dialog() const;
    // Writes a cell's value in the grid's font.
    void SetCellText(ROWCOL row, ROWCOL col, const CString &value);
    // Gives the cell the drop-down list `choices` when it may be edited, else a plain text.
    void SetCellChoices(ROWCOL row, ROWCOL col, const CString &choices);
    // Removes the row's access permission (column 3) from the folder, empties the cell, marks
    // the row and tells the dialog.
    void RemoveRowPermission(ROWCOL row);
    // RemoveRowPermission for each selected group row with a permission the person may remove
    // (the kit hands the rows in ascending order, never row 0; rows beyond the groups are left).
    void RemoveSelectedRowPermissions();
    // Whether the selected folder is mastered here, editing is on and the person may change
    // its permissions.
    BOOL MayChangeHere();

    unsigned long m_groupCount = 0;
    int m_rowCapacity = 0;
};
