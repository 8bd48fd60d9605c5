// The grid engine's side that faces the person: the default callbacks, mouse and keyboard
// input on the grid's window, scrolling, cell editing and drawing the visible cells.
#include "lumarc/grid/grid_core.h"

#include "lumarc/grid/long_operation.h"

#include <lumarc/mfc/print_info.h>

#include <algorithm>

// ---- callbacks ----

BOOL CGXGridCore::OnStartEditing(ROWCOL nRow, ROWCOL nCol) {
    (void)nRow;
    (void)nCol;
    // StartEditing asks here last, after its own checks on the cell; an override that returns
    // FALSE keeps the cell closed.
    return TRUE;
}

// Reached from SetEditTextByPerson for a real change of text, not for the text an edit starts
// with.
void CGXGridCore::OnModifyCell(ROWCOL nRow, ROWCOL nCol) {
    (void)nRow;
    (void)nCol;
}

BOOL CGXGridCore::OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) {
    (void)nRow;
    (void)nCol;
    (void)nNewRow;
    (void)nNewCol;
    return TRUE;
}

void CGXGridCore::OnMovedCurrentCell(ROWCOL nRow, ROWCOL nCol) {
    (void)nRow;
    (void)nCol;
}

// Comes from WM_LBUTTONUP when press and release hit the same cell. PressCell has by then tried to
// make that cell current, so IsCurrentCell fails here if the move was refused. Header clicks never
// open an edit.
BOOL CGXGridCore::OnLButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) {
    (void)nFlags;
    (void)pt;
    WORD activate = Param()->GetActivateCellFlags();
    if (nRow > 0 && nCol > 0 && IsCurrentCell(nRow, nCol) && !m_bEditing &&
        (activate & (GX_CAFOCUS_CLICKINTEXT | GX_CAFOCUS_SETCURRENT)) != 0)
        StartEditing();
    return TRUE;
}

BOOL CGXGridCore::OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) {
    (void)nRow;
    (void)nCol;
    (void)nFlags;
    (void)pt;
    // WM_RBUTTONUP ignores this result, so FALSE changes nothing there.
    return FALSE;
}

BOOL CGXGridCore::OnLButtonDblClkRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) {
    (void)nFlags;
    (void)pt;
    if (nRow == 0 && nCol > 0 && Param()->GetSortRowsOnDblClk()) {
        // Each double click on the same header turns the order round.
        BOOL descending = m_lastSortDescending.count(nCol) != 0 && !m_lastSortDescending[nCol];
        // The map holds at most one column. Double clicks on column 3 sort ascending, descending,
        // ascending; one on column 5 in between forgets column 3, which then starts ascending
        // again.
        m_lastSortDescending.clear();
        m_lastSortDescending[nCol] = descending;
        CGXSortInfoArray info;
        CGXSortInfo key;
        key.nRC = nCol;
        key.sortOrder = descending ? CGXSortInfo::descending : CGXSortInfo::ascending;
        info.Add(key);
        // The range starts at row 1, so the header row stays out of the sort.
        SortRows(CGXRange().SetRows(1, GetRowCount()), info);
        return TRUE;
    }
    if (nRow > 0 && nCol > 0 &&
        (Param()->GetActivateCellFlags() & GX_CAFOCUS_DBLCLICKONCELL) != 0) {
        // If the current cell may not move here, no edit is opened, but the double click still
        // counts as handled.
        if (!IsCurrentCell(nRow, nCol) && !SetCurrentCell(nRow, nCol))
            return TRUE;
        StartEditing();
    }
    return TRUE;
}

// Called in three stages. FALSE at GX_HITSTART cancels the press: no cell is recorded, so later
// moves and the release are ignored. The results at GX_HITMOVE and GX_HITEND are not looked at. At
// GX_HITEND the drag row and column are GX_INVALID if the button came up outside the cells.
BOOL CGXGridCore::OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow,
                                     ROWCOL nDragCol, CPoint point, UINT flags, WORD nHitState) {
    (void)nHitRow;
    (void)nHitCol;
    (void)nDragRow;
    (void)nDragCol;
    (void)point;
    (void)flags;
    (void)nHitState;
    return TRUE;
}

// Called before a move past the last row, before Ctrl+End and before printing. An override can
// make more rows known here, as those callers read GetRowCount() again afterwards.
void CGXGridCore::OnTestGridDimension(ROWCOL nLastRow, ROWCOL nLastCol) {
    (void)nLastRow;
    (void)nLastCol;
}

// ---- selection by a person ----

BOOL CGXGridCore::IsListBoxMode() const {
    return m_pParam != nullptr && m_pParam->GetSpecialMode() != 0;
}

// Replaces the whole selection with the span from the anchor to the given cell. The anchor itself
// stays put, so a selection can grow, shrink and turn round: with whole rows and the anchor at row
// 5, going to row 8 selects 5 to 8, and then going to row 3 selects 3 to 5.
void CGXGridCore::ExtendSelectionTo(ROWCOL nRow, ROWCOL nCol) {
    CGXGridParam *param = Param();
    // Without an anchor the target becomes one, and the span is that single place.
    if (m_anchorRow == GX_INVALID) {
        m_anchorRow = nRow;
        m_anchorCol = nCol;
    }
    param->m_selection.RemoveAll();
    // An anchor in column 0 came from a row header and gives whole rows; one in row 0 came from a
    // column header and gives whole columns. List box mode is tested first, as it takes whole rows
    // wherever the anchor lies.
    CGXRange range;
    if (IsListBoxMode() || m_anchorCol == 0)
        range.SetRows(std::min(m_anchorRow, nRow), std::max(m_anchorRow, nRow));
    else if (m_anchorRow == 0)
        range.SetCols(std::min(m_anchorCol, nCol), std::max(m_anchorCol, nCol));
    else
        range.SetCells(m_anchorRow, m_anchorCol, nRow, nCol);
    param->m_selection.Add(range);
}

// Turns a left press into a new current cell, selection and anchor. The corner and the column
// headers change the selection alone; every other press first has to get the current cell moved.
void CGXGridCore::PressCell(ROWCOL nRow, ROWCOL nCol, UINT nFlags) {
    CGXGridParam *param = Param();
    WORD allowed = param->GetAllowSelection();
    // A modifier counts only when the grid's selection flags allow it; otherwise the press is
    // treated as a plain one.
    bool shift = (nFlags & MK_SHIFT) != 0 && (allowed & GX_SELSHIFT) != 0;
    bool control = (nFlags & MK_CONTROL) != 0 && (allowed & GX_SELMULTIPLE) != 0;
    // Single-selection list boxes take neither modifier.
    if (param->GetSpecialMode() == GX_MODELBOX_SS)
        shift = control = false;
    if (nRow == 0 && nCol == 0) {
        if (allowed & GX_SELTABLE) {
            param->m_selection.RemoveAll();
            param->m_selection.Add(CGXRange().SetTable());
        }
        Redraw();
        return;
    }
    if (nRow == 0) {
        if ((allowed & GX_SELCOL) == 0)
            return;
        // Shift extends over columns only from an anchor that an earlier column header press set.
        // With an anchor in the rows, the press falls through and starts a new column selection.
        if (shift && m_anchorRow == 0) {
            ExtendSelectionTo(0, nCol);
        } else {
            if (!control)
                param->m_selection.RemoveAll();
            param->m_selection.Add(CGXRange().SetCols(nCol));
            m_anchorRow = 0;
            m_anchorCol = nCol;
        }
        Redraw();
        return;
    }
    ROWCOL targetCol = nCol;
    // A press on a row header keeps the current column, so going down the headers does not jump
    // sideways. Without a usable current column it takes column 1, or 0 if the grid has no
    // columns.
    if (nCol == 0) {
        ROWCOL row = 0, col = 0;
        targetCol = GetCurrentCell(row, col) && col > 0 ? col : std::min<ROWCOL>(1, GetColCount());
    }
    // A refused move leaves both selection and anchor as they were.
    if (!SetCurrentCell(nRow, targetCol, GX_SCROLLINVIEW | GX_UPDATENOW))
        return;
    bool rows = IsListBoxMode() || nCol == 0;
    // The current cell has already moved, so a redraw is due even though no row may be selected.
    if (rows && (allowed & (GX_SELROW | GX_SELCELL)) == 0) {
        Redraw();
        return;
    }
    // An anchor in row 0 belongs to a column selection and cannot be extended to a row; such a
    // press is handled as a control or plain press below.
    if (shift && m_anchorRow != GX_INVALID && m_anchorRow != 0) {
        ExtendSelectionTo(nRow, nCol);
    } else if (control) {
        CGXRange range = rows ? CGXRange().SetRows(nRow) : CGXRange(nRow, nCol);
        // A second control-click takes the row (or cell) out again.
        if (IsSelectedRowCol(nRow, rows ? 1 : nCol))
            SelectRange(rows ? CGXRange(nRow, 0, nRow, GX_MAXROWCOL) : range, FALSE, FALSE);
        else
            param->m_selection.Add(range);
        m_anchorRow = nRow;
        m_anchorCol = nCol;
    } else {
        // A plain press on a single cell leaves the selection empty and just sets the anchor, from
        // which a later Shift press or drag builds the range.
        param->m_selection.RemoveAll();
        if (rows)
            param->m_selection.Add(CGXRange().SetRows(nRow));
        m_anchorRow = nRow;
        m_anchorCol = nCol;
    }
    Redraw();
}

// Moves the current cell by a distance, keeping it inside the data cells, and then either extends
// the selection from the anchor or starts afresh at the new cell. Callers may pass huge distances
// to mean "as far as it goes".
void CGXGridCore::MoveCurrentCellBy(int dRows, int dCols, BOOL bExtend) {
    ROWCOL row = 0, col = 0;
    // With no current cell, any movement key just goes to cell 1,1; the distance asked for is
    // dropped.
    if (!GetCurrentCell(row, col)) {
        row = 1;
        col = 1;
        dRows = dCols = 0;
    }
    // The sum is made in long long so that a large negative step cannot wrap round: from row 3, a
    // step of -0x7FFFFFFF ends at row 1.
    auto step = [](ROWCOL value, int delta, ROWCOL low) {
        long long moved = static_cast<long long>(value) + delta;
        return static_cast<ROWCOL>(std::max<long long>(moved, low));
    };
    ROWCOL newRow = step(row, dRows, 1);
    ROWCOL newCol = step(col, dCols, 1);
    // Rows beyond the known end are asked for before the target is cut back, so the cut below uses
    // the count as it stands after the callback.
    if (dRows > 0 && newRow > GetRowCount())
        OnTestGridDimension(newRow, GetColCount());
    newRow = std::min(newRow, GetRowCount());
    newCol = std::min(newCol, GetColCount());
    // Hidden columns are stepped over in the direction of the move.
    while (dCols != 0 && newCol > 1 && newCol < GetColCount() && IsColHidden(newCol))
        newCol = dCols > 0 ? newCol + 1 : newCol - 1;
    // The cut gives 0 when the grid has no rows or no columns, and there is then no cell to go to.
    if (newRow == 0 || newCol == 0)
        return;
    bool extend = bExtend && (Param()->GetAllowSelection() & GX_SELSHIFT) != 0;
    // The anchor is the cell being left, so it must be set before the move: Shift+Down from row 5
    // covers rows 5 and 6.
    if (extend && m_anchorRow == GX_INVALID) {
        m_anchorRow = row;
        m_anchorCol = col;
    }
    if (!SetCurrentCell(newRow, newCol))
        return;
    if (extend) {
        ExtendSelectionTo(newRow, newCol);
    } else {
        // A plain move drops the old selection; a list box selects the row it arrives at instead.
        // The anchor follows, so the next Shift move starts from here.
        Param()->m_selection.RemoveAll();
        if (IsListBoxMode())
            Param()->m_selection.Add(CGXRange().SetRows(newRow));
        m_anchorRow = newRow;
        m_anchorCol = newCol;
    }
    Redraw();
}

// ---- editing ----

BOOL CGXGridCore::IsActiveCurrentCell() const { return m_bEditing; }

// Opens the current cell for editing and returns FALSE if it is already open, is a header or may
// not be changed. A null initialText starts from the cell's own value; an empty string starts from
// nothing.
BOOL CGXGridCore::StartEditing(const CString *initialText) {
    ROWCOL row = 0, col = 0;
    if (m_bEditing || !GetCurrentCell(row, col) || row == 0 || col == 0)
        return FALSE;
    CGXStyle style;
    ComposeStyleRowCol(row, col, &style);
    CGXControl *control = GetControl(row, col);
    if (control->IsReadOnly() || !style.GetEnabled() || style.GetReadOnly())
        return FALSE;
    if (!OnStartEditing(row, col))
        return FALSE;
    // The text to start from is not yet a change: the program hears of what is typed next.
    control->SetActive(TRUE, initialText != nullptr ? *initialText : style.GetValue());
    m_bEditing = TRUE;
    Redraw();
    return TRUE;
}

// Typing, Backspace and list choices all pass through here. The new text goes into the control
// alone; the cell gets it in EndEditing(TRUE). Setting the same text again does nothing, so
// OnModifyCell hears of real changes only.
void CGXGridCore::SetEditTextByPerson(const CString &text) {
    CGXControl *control = GetCurrentCellControl();
    if (!m_bEditing || control == nullptr || control->GetEditText() == text)
        return;
    control->SetEditText(text);
    ROWCOL row = 0, col = 0;
    GetCurrentCell(row, col);
    // The program hears of the change while the cell still holds its old value.
    OnModifyCell(row, col);
}

void CGXGridCore::TypeCharacter(wchar_t ch) {
    CGXControl *control = GetCurrentCellControl();
    if (control == nullptr)
        return;
    if (control->IsKindOf(RUNTIME_CLASS(CGXChoiceListControl))) {
        // A drop-down list moves to the next item starting with the letter, as a list box does.
        ROWCOL row = 0, col = 0;
        GetCurrentCell(row, col);
        CGXStyle style;
        ComposeStyleRowCol(row, col, &style);
        std::vector<CString> items;
        const CString &list = style.GetChoiceList();
        // Splits the list at line feeds. For "A\nB", of length 3, the pieces start at 0 and 2, and
        // the next start, 4, ends the loop. The test is <= so that an empty last piece is counted
        // too.
        for (int start = 0; start <= list.GetLength();) {
            int end = list.Find(L'\n', start);
            if (end < 0)
                end = list.GetLength();
            items.push_back(list.Mid(start, end - start));
            start = end + 1;
        }
        size_t current = items.size();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == control->GetEditText())
                current = i;
        CString letter(ch);
        // The search begins after the current item and wraps round, reaching the current one last.
        // With Ada, Ben, Bob and Ben current, "b" goes to Bob, and a second "b" passes Ada and
        // returns to Ben.
        for (size_t step = 1; step <= items.size(); ++step) {
            size_t i = (current + step) % items.size();
            if (!items[i].IsEmpty() && items[i].Left(1).CompareNoCase(letter) == 0) {
                SetEditTextByPerson(items[i]);
                break;
            }
        }
        return;
    }
    // There is no caret position here: characters are added at the end, just as Backspace in
    // WM_KEYDOWN takes them from the end.
    SetEditTextByPerson(control->GetEditText() + ch);
}

// Closes the edit and, if bSave is set, stores the text. FALSE comes back when ValidateText
// refuses the text; the edit is closed by then, and the cell keeps its old value. With no edit
// open it returns TRUE at once.
BOOL CGXGridCore::EndEditing(BOOL bSave) {
    if (!m_bEditing)
        return TRUE;
    ROWCOL row = 0, col = 0;
    GetCurrentCell(row, col);
    CGXControl *control = GetControl(row, col);
    // The text is read before the control is deactivated, so it does not depend on what
    // SetActive(FALSE) leaves behind.
    CString text = control->GetEditText();
    control->SetActive(FALSE);
    // Cleared before anything is stored, so a second EndEditing set off by the store, say through
    // a lost focus, returns at once.
    m_bEditing = FALSE;
    BOOL stored = TRUE;
    if (bSave) {
        CGXStyle style;
        ComposeStyleRowCol(row, col, &style);
        // Unchanged text is neither validated nor written.
        if (text != style.GetValue()) {
            if (control->ValidateText(text, style)) {
                // This style carries the value alone, so the cell's composed look is not written
                // back into it.
                CGXStyle value;
                value.SetValue(text);
                StoreStyleRowCol(row, col, &value, gxOverride);
            } else {
                stored = FALSE;
            }
        }
    }
    Redraw();
    return stored;
}

// ---- messages ----

BOOL CGXGridCore::OnGridWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    *pResult = 0;
    // The halves are signed: a point just left of the window has x = -1, which would read as 65535
    // without the cast to short.
    CPoint point(static_cast<int>(static_cast<short>(LOWORD(lParam))),
                 static_cast<int>(static_cast<short>(HIWORD(lParam))));
    UINT flags = static_cast<UINT>(wParam);
    ROWCOL row = GX_INVALID, col = GX_INVALID;
    // TRUE means the grid has dealt with the message and *pResult holds the answer; FALSE leaves
    // it to the caller.
    switch (message) {
    case WM_PAINT: {
        // CPaintDC also marks the window as painted. It is made even when OnGridDraw returns
        // early, as otherwise Windows would keep sending WM_PAINT.
        CPaintDC dc(m_pGridWnd);
        OnGridDraw(&dc);
        return TRUE;
    }
    // A nonzero result tells Windows the background is dealt with, so it is not filled before the
    // cells are drawn, which would flicker.
    case WM_ERASEBKGND:
        *pResult = 1;
        return TRUE;
    // In a dialog this lets the arrows, Tab, Enter and Escape reach the grid instead of moving
    // between controls or closing the dialog.
    case WM_GETDLGCODE:
        *pResult = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
        return TRUE;
    // Leaving the window saves the open edit. FALSE lets the usual handling of the message go on.
    case WM_KILLFOCUS:
        if (m_bEditing)
            EndEditing(TRUE);
        return FALSE;
    case WM_LBUTTONDOWN:
        if (CWnd::GetSafeHwndOf(m_pGridWnd) != nullptr && ::GetFocus() != m_pGridWnd->m_hWnd)
            m_pGridWnd->SetFocus();
        // Forgotten before the hit test, so a press outside the cells cannot leave an old press
        // for the move and release to act on.
        m_pressRow = m_pressCol = GX_INVALID;
        if (!HitTest(point, row, col))
            return TRUE;
        // A press inside the cell being edited keeps the edit open; one elsewhere saves it before
        // the callback and PressCell run.
        if (m_bEditing && !IsCurrentCell(row, col))
            EndEditing(TRUE);
        if (!OnLButtonHitRowCol(row, col, row, col, point, flags, GX_HITSTART))
            return TRUE;
        m_pressRow = row;
        m_pressCol = col;
        PressCell(row, col, flags);
        return TRUE;
    case WM_MOUSEMOVE:
        // Moves matter only while the left button is down and a press was accepted.
        if ((flags & MK_LBUTTON) == 0 || m_pressRow == GX_INVALID || !HitTest(point, row, col))
            return TRUE;
        OnLButtonHitRowCol(m_pressRow, m_pressCol, row, col, point, flags, GX_HITMOVE);
        // A drag that began on a column header is reported to the callback but does not extend the
        // selection.
        if ((Param()->GetAllowSelection() & GX_SELDRAG) != 0 && m_pressRow != 0 &&
            (row != m_pressRow || col != m_pressCol)) {
            ExtendSelectionTo(row, col);
            Redraw();
        }
        return TRUE;
    case WM_LBUTTONUP: {
        // The press is copied and cleared before the callbacks run, so a message handled inside
        // them finds no press still under way.
        ROWCOL pressRow = m_pressRow, pressCol = m_pressCol;
        m_pressRow = m_pressCol = GX_INVALID;
        if (pressRow == GX_INVALID)
            return TRUE;
        // A release outside the cells still ends the drag with GX_HITEND. GX_INVALID can't equal
        // the pressed cell, so it never counts as a click.
        if (!HitTest(point, row, col))
            row = col = GX_INVALID;
        OnLButtonHitRowCol(pressRow, pressCol, row, col, point, flags, GX_HITEND);
        if (row == pressRow && col == pressCol)
            OnLButtonClickedRowCol(row, col, flags, point);
        return TRUE;
    }
    // Windows sends this in place of the second WM_LBUTTONDOWN. No press is recorded, so the
    // release that follows does nothing.
    case WM_LBUTTONDBLCLK:
        if (HitTest(point, row, col))
            OnLButtonDblClkRowCol(row, col, flags, point);
        return TRUE;
    // The right button takes the focus but moves neither the current cell nor the selection.
    case WM_RBUTTONDOWN:
        if (CWnd::GetSafeHwndOf(m_pGridWnd) != nullptr && ::GetFocus() != m_pGridWnd->m_hWnd)
            m_pGridWnd->SetFocus();
        return TRUE;
    case WM_RBUTTONUP:
        if (HitTest(point, row, col))
            OnRButtonClickedRowCol(row, col, flags, point);
        return TRUE;
    case WM_KEYDOWN: {
        UINT key = static_cast<UINT>(wParam);
        // F1 asks for help as in any window (WM_HELP up to the dialog).
        if (key == VK_F1)
            return FALSE;
        bool shift = GetKeyState(VK_SHIFT) < 0;
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        // Tested before editing, so Escape stops a running operation and leaves an open edit
        // alone.
        if (key == VK_ESCAPE && CGXLongOperation::IsRunning()) {
            CGXLongOperation::NotifyEscapePressed();
            return TRUE;
        }
        // While a cell is edited, keys without a branch here, such as Left and Right, are
        // swallowed and do not move the current cell.
        if (m_bEditing) {
            CGXControl *control = GetCurrentCellControl();
            if (key == VK_RETURN || key == VK_TAB) {
                EndEditing(TRUE);
            } else if (key == VK_ESCAPE) {
                EndEditing(FALSE);
            } else if (key == VK_BACK && control != nullptr &&
                       !control->IsKindOf(RUNTIME_CLASS(CGXChoiceListControl))) {
                // Backspace is handled here because WM_CHAR drops everything below 0x20, its code
                // 8 included. A choice list has no text to shorten.
                CString text = control->GetEditText();
                if (!text.IsEmpty())
                    SetEditTextByPerson(text.Left(text.GetLength() - 1));
            } else if (key == VK_UP || key == VK_DOWN) {
                // The edit must end first: it belongs to the current cell, which the next call
                // moves.
                EndEditing(TRUE);
                MoveCurrentCellBy(key == VK_UP ? -1 : 1, 0, FALSE);
            }
            return TRUE;
        }
        // Shift is passed on as the wish to extend; MoveCurrentCellBy checks whether the grid
        // allows it.
        switch (key) {
        case VK_UP:
            MoveCurrentCellBy(-1, 0, shift);
            break;
        case VK_DOWN:
            MoveCurrentCellBy(1, 0, shift);
            break;
        case VK_LEFT:
            MoveCurrentCellBy(0, -1, shift);
            break;
        case VK_RIGHT:
            MoveCurrentCellBy(0, 1, shift);
            break;
        case VK_PRIOR:
            MoveCurrentCellBy(-static_cast<int>(RowsPerPage()), 0, shift);
            break;
        case VK_NEXT:
            MoveCurrentCellBy(static_cast<int>(RowsPerPage()), 0, shift);
            break;
        // The step goes far past the edge, and MoveCurrentCellBy cuts it back to row or column 1.
        case VK_HOME:
            if (ctrl)
                MoveCurrentCellBy(-0x7FFFFFFF, 0, shift);
            else
                MoveCurrentCellBy(0, -0x7FFFFFFF, shift);
            break;
        case VK_END:
            if (ctrl) {
                // The last row needs every record. The move then goes to the last row known,
                // so a fetch the person cancelled is not asked for a second time.
                OnTestGridDimension(GX_MAXROWCOL, GetColCount());
                ROWCOL row = 0, col = 0;
                GetCurrentCell(row, col);
                // From row 10 of 250 the step is 240, landing exactly on the last row. The cap
                // keeps the difference within an int.
                MoveCurrentCellBy(static_cast<int>(std::min<long long>(
                                      static_cast<long long>(GetRowCount()) - row, 0x7FFFFFFF)),
                                  0, shift);
            } else {
                MoveCurrentCellBy(0, 0x7FFFFFFF, shift);
            }
            break;
        case VK_F2:
            StartEditing();
            break;
        case VK_F3:
            OnEditFindNext();
            break;
        // Letter keys arrive here as their capital. Without Ctrl nothing happens, and the letter
        // comes again as WM_CHAR to be typed.
        case 'C':
            if (ctrl)
                Copy();
            break;
        default:
            break;
        }
        return TRUE;
    }
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wParam);
        // Control characters such as Enter, Tab, Escape and Ctrl+C are not text; the keys that
        // matter were handled in WM_KEYDOWN.
        if (ch < 0x20)
            return TRUE;
        if (!m_bEditing) {
            ROWCOL current = 0, currentCol = 0;
            if (!GetCurrentCell(current, currentCol))
                return TRUE;
            bool list =
                GetControl(current, currentCol)->IsKindOf(RUNTIME_CLASS(CGXChoiceListControl));
            CString empty;
            // Typing replaces an edit's text; a list keeps its item until the letter moves it.
            if (!StartEditing(list ? nullptr : &empty))
                return TRUE;
        }
        TypeCharacter(ch);
        return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        bool vertical = message == WM_VSCROLL;
        ROWCOL position = vertical ? GetTopRow() : GetLeftCol();
        ROWCOL page = vertical ? RowsPerPage() : 1;
        // Scrolling begins after the frozen part: with two frozen rows the first row to scroll to
        // is 3.
        ROWCOL first = vertical ? GetFrozenRows() + 1 : GetFrozenCols() + 1;
        ROWCOL target = position;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            target = position > first ? position - 1 : first;
            break;
        case SB_LINEDOWN:
            target = position + 1;
            break;
        case SB_PAGEUP:
            // Compared before subtracting, so the position can't fall below zero and wrap: at
            // position 5 with first 1 and page 10, 5 is not above 11 and the target is 1.
            target = position > first + page ? position - page : first;
            break;
        case SB_PAGEDOWN:
            target = position + page;
            break;
        case SB_TOP:
            target = first;
            break;
        case SB_BOTTOM:
            // Stands for "the end". For columns it is replaced by the column count below; for rows
            // it is passed to SetTopRow as it is.
            target = GX_MAXROWCOL;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = std::max<ROWCOL>(HIWORD(wParam), first);
            break;
        default:
            return TRUE;
        }
        if (vertical)
            SetTopRow(target);
        else
            SetLeftCol(target == GX_MAXROWCOL ? GetColCount() : target);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- drawing ----

void CGXGridCore::DrawCell(CDC *pDC, const CRect &rect, ROWCOL nRow, ROWCOL nCol) {
    // Serves both screen and printer. The style is a local copy, so the highlight colours set
    // below never reach the cell.
    CGXStyle style;
    ComposeStyleRowCol(nRow, nCol, &style);
    // Headers are not highlighted, and neither is anything on paper, where the selection has no
    // place.
    if (!m_bPrinting && nRow > 0 && nCol > 0 && IsSelectedRowCol(nRow, nCol)) {
        style.SetInterior(GetSysColor(COLOR_HIGHLIGHT));
        style.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // A control named in the style comes first; GetControl is the fallback when none is named or
    // the name is not registered.
    CGXControl *control = nullptr;
    if (style.GetIncludeControl())
        control = GetRegisteredControl(style.GetControl());
    if (control == nullptr)
        control = GetControl(nRow, nCol);
    control->Draw(pDC, rect, nRow, nCol, style, &StandardStyle());
}

void CGXGridCore::OnGridDraw(CDC *pDC) {
    // Nothing is drawn while updates are locked, nor when a call made during drawing leads back
    // here.
    if (m_bLockUpdate || m_bDrawing)
        return;
    m_bDrawing = TRUE;
    // Has to come before the spans are taken, so that they describe the prepared viewport.
    PrepareViewport();
    std::vector<Span> rows = VisibleRowSpans();
    std::vector<Span> cols = VisibleColSpans();
    CGXProperties *properties = GetProperties();
    COLORREF lines =
        properties != nullptr ? properties->GetColor(GX_COLOR_GRIDLINES) : RGB(192, 192, 192);
    for (const Span &row : rows) {
        for (const Span &col : cols) {
            if (col.size == 0 || row.size == 0)
                continue;
            CRect rect(col.start, row.start, col.start + col.size, row.start + row.size);
            DrawCell(pDC, rect, row.index, col.index);
        }
    }
    // Lines are drawn after all cells, as the cells would cover them otherwise. Each takes the
    // last pixel of its span: a row starting at 20 with size 18 has its line at 37.
    if (!rows.empty() && !cols.empty()) {
        int right = cols.back().start + cols.back().size;
        int bottom = rows.back().start + rows.back().size;
        if (properties == nullptr || properties->GetDisplayHorzLines())
            for (const Span &row : rows) {
                CRect line(0, row.start + row.size - 1, right, row.start + row.size);
                pDC->FillSolidRect(&line, lines);
            }
        if (properties == nullptr || properties->GetDisplayVertLines())
            for (const Span &col : cols) {
                // A column of size 0 would put its line at start - 1, on top of its neighbour's
                // last pixel.
                if (col.size == 0)
                    continue;
                CRect line(col.start + col.size - 1, 0, col.start + col.size, bottom);
                pDC->FillSolidRect(&line, lines);
            }
    }
    ROWCOL currentRow = 0, currentCol = 0;
    // The frame comes last so that it lies over the grid lines. An empty rectangle means there is
    // nothing of the cell to frame.
    if (GetCurrentCell(currentRow, currentCol) && Param()->GetHideCurrentCell() == GX_HIDE_NEVER) {
        CRect cell = CalcRectFromRowCol(currentRow, currentCol);
        if (!cell.IsRectEmpty()) {
            pDC->MoveTo(cell.left, cell.top);
            // Right and bottom of a CRect lie just outside it, hence the - 1.
            pDC->LineTo(cell.right - 1, cell.top);
            pDC->LineTo(cell.right - 1, cell.bottom - 1);
            pDC->LineTo(cell.left, cell.bottom - 1);
            pDC->LineTo(cell.left, cell.top);
        }
    }
    m_bDrawing = FALSE;
}

// ---- printing ----

namespace {

// 96-dpi pixels and points on the printer.
int ToDevice(CDC *pDC, int pixels) { return pixels * pDC->GetDeviceCaps(LOGPIXELSY) / 96; }
// At 600 dpi, 72 points and 96 pixels both come to 600 device units, one inch.
int PointsToDevice(CDC *pDC, int points) { return points * pDC->GetDeviceCaps(LOGPIXELSY) / 72; }

} // namespace

// Prepares a print job: it works out the first row of every page, which OnGridPrint relies on. An
// open edit is saved first so that the pages show its text.
void CGXGridCore::OnGridBeginPrinting(CDC *pDC, CPrintInfo *pInfo) {
    if (m_bEditing)
        EndEditing(TRUE);
    // Stays set until OnGridEndPrinting and keeps the selection colours off the paper.
    m_bPrinting = TRUE;
    // The page count depends on every row, so all of them are asked for before GetRowCount() is
    // read.
    OnTestGridDimension(GX_MAXROWCOL, GetColCount());
    CGXProperties *properties = GetProperties();
    int top = 72, left = 72, bottom = 72, right = 72;
    if (properties != nullptr)
        properties->GetMargins(top, left, bottom, right);
    // Besides the margins, two bands as high as row 0 are kept free for the page header and
    // footer. OnGridPrint lays out the same bands, so the two must change together.
    int pageHeight = pDC->GetDeviceCaps(VERTRES) - PointsToDevice(pDC, top) -
                     PointsToDevice(pDC, bottom) - 2 * ToDevice(pDC, GetRowHeight(0));
    if (properties == nullptr || properties->GetPrintColHeaders())
        pageHeight -= ToDevice(pDC, GetRowHeight(0));
    m_pageFirstRows.clear();
    ROWCOL count = GetRowCount();
    int used = 0;
    for (ROWCOL row = 1; row <= count; ++row) {
        int height = ToDevice(pDC, GetRowHeight(row));
        // With a page height of 1000 and rows of 300, rows 1 to 3 use 900, and row 4 would make
        // 1200, so it opens page 2. The used > 0 test stops a row taller than the page from
        // leaving an empty page before it.
        if (m_pageFirstRows.empty() || (used + height > pageHeight && used > 0)) {
            m_pageFirstRows.push_back(row);
            used = 0;
        }
        used += height;
    }
    // A grid without rows still prints one page, with its headers and footer.
    if (m_pageFirstRows.empty())
        m_pageFirstRows.push_back(1);
    pInfo->SetMaxPage(static_cast<UINT>(m_pageFirstRows.size()));
}

void CGXGridCore::OnGridPrint(CDC *pDC, CPrintInfo *pInfo) {
    // Pages count from 1. Outside a print job the table is empty, so nothing is drawn.
    if (pInfo->m_nCurPage < 1 || pInfo->m_nCurPage > m_pageFirstRows.size())
        return;
    CGXProperties *properties = GetProperties();
    int top = 72, left = 72, bottom = 72, right = 72;
    if (properties != nullptr)
        properties->GetMargins(top, left, bottom, right);
    const int x0 = PointsToDevice(pDC, left);
    const int pageWidth = pDC->GetDeviceCaps(HORZRES) - x0 - PointsToDevice(pDC, right);
    const int line = ToDevice(pDC, GetRowHeight(0));
    int y = PointsToDevice(pDC, top);
    const int footerY = pDC->GetDeviceCaps(VERTRES) - PointsToDevice(pDC, bottom) - line;
    // Draws the page header or footer: columns 1 to 3 of the data's first row go left, centre and
    // right, all within one rectangle across the page width.
    auto drawBand = [&](const CGXData &data, int bandY) {
        const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
        for (ROWCOL col = 1; col <= 3; ++col) {
            CString text = data.GetValueRowCol(1, col);
            if (text.IsEmpty())
                continue;
            CRect rect(x0, bandY, x0 + pageWidth, bandY + line);
            pDC->DrawText(text, &rect, DT_SINGLELINE | DT_NOPREFIX | align[col - 1]);
        }
    };
    if (properties != nullptr)
        drawBand(properties->GetDataHeader(), y);
    // The header's space is skipped even when there are no properties, since the page height was
    // reckoned with it.
    y += line;
    ROWCOL first = m_pageFirstRows[pInfo->m_nCurPage - 1];
    // A page ends just before the next one begins: with first rows 1 and 4, page 1 prints rows 1
    // to 3 and page 2 runs from 4 to the last row.
    ROWCOL last = pInfo->m_nCurPage < m_pageFirstRows.size()
                      ? m_pageFirstRows[pInfo->m_nCurPage] - 1
                      : GetRowCount();
    std::vector<ROWCOL> rows;
    // Row 0 is put before the data rows, so the column headers are repeated on each page.
    if (properties == nullptr || properties->GetPrintColHeaders())
        rows.push_back(0);
    for (ROWCOL row = first; row <= last && last != 0; ++row)
        rows.push_back(row);
    ROWCOL firstCol = properties == nullptr || properties->GetPrintRowHeaders() ? 0 : 1;
    for (ROWCOL row : rows) {
        int height = ToDevice(pDC, GetRowHeight(row));
        int x = x0;
        for (ROWCOL col = firstCol; col <= GetColCount(); ++col) {
            int width = ToDevice(pDC, GetColWidth(col));
            // Columns with no width are left out and take no space.
            if (width == 0)
                continue;
            DrawCell(pDC, CRect(x, y, x + width, y + height), row, col);
            x += width;
        }
        y += height;
    }
    if (properties != nullptr)
        drawBand(properties->GetDataFooter(), footerY);
}

void CGXGridCore::OnGridEndPrinting(CDC *pDC, CPrintInfo *pInfo) {
    (void)pDC;
    (void)pInfo;
    // The screen shows the selection again, and the page table is dropped, as it fits only the
    // printer and rows it was made for.
    m_bPrinting = FALSE;
    m_pageFirstRows.clear();
}
