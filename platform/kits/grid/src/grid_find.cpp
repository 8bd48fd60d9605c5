// Finding text in a grid: the search through the cells' controls, from the current cell on and
// round past the end, and the Find and Find Next commands with the kit's find dialog.
#include "lumarc/grid/grid_core.h"

#include "lumarc/grid/dialogs.h"
#include "lumarc/grid/long_operation.h"

#include <algorithm>

namespace {

// How many rows a search asks a grid for at a time beyond those it knows.
constexpr ROWCOL kRowsAhead = 100;

} // namespace

GX_FR_STATE &CGXGridCore::GetLastFindState() {
    static GX_FR_STATE state;
    return state;
}

BOOL CGXGridCore::FindNextText(GX_FR_STATE *pState) {
    if (pState == nullptr || pState->strFind.IsEmpty())
        return FALSE;
    if (IsActiveCurrentCell())
        EndEditing(TRUE);
    if (!pState->bCase)
        pState->strFindUpper = CString(pState->strFind).MakeUpper();
    const ROWCOL cols = GetColCount();
    if (cols == 0)
        return FALSE;
    const bool down = pState->bNext != FALSE;

    // Searching up starts at the end, which a grid whose rows come from elsewhere must learn.
    if (!down)
        OnTestGridDimension(GX_MAXROWCOL, cols);
    ROWCOL startRow = 0, startCol = 0;
    ROWCOL row = 0, col = 0;
    // Past the end the search goes on from the other end, once.
    bool wrapped = false;
    if (GetCurrentCell(startRow, startCol) && startRow > 0 && startRow <= GetRowCount()) {
        row = startRow;
        col = startCol;
    } else {
        // Without a current cell the search covers the grid once, from one end to the other.
        startRow = startCol = GX_INVALID;
        row = down ? 1 : GetRowCount();
        col = down ? 0 : cols + 1;
        wrapped = true;
    }

    CGXLongOperation operation;
    operation.SetStatusText(L"Searching...");
    // The rows known so far; a browser grid learns more as the search goes down.
    auto rowExists = [&](ROWCOL wanted) {
        if (wanted <= GetRowCount())
            return true;
        OnTestGridDimension(wanted + kRowsAhead - 1, cols);
        return wanted <= GetRowCount();
    };
    auto tryCell = [&](ROWCOL cellRow, ROWCOL cellCol) {
        if (IsColHidden(cellCol))
            return false;
        CGXControl *control = GetControl(cellRow, cellCol);
        return control != nullptr && control->FindText(pState, cellRow, cellCol, 0, TRUE);
    };

    // The cells after the start (before it going up), then from the other end round to the
    // start cell itself.
    for (;;) {
        if (down) {
            if (col < cols) {
                ++col;
            } else if (rowExists(row + 1)) {
                ++row;
                col = 1;
            } else if (!wrapped) {
                wrapped = true;
                row = 1;
                col = 1;
            } else {
                return FALSE;
            }
        } else {
            if (col > 1) {
                --col;
            } else if (row > 1) {
                --row;
                col = cols;
            } else if (!wrapped) {
                wrapped = true;
                row = GetRowCount();
                col = cols;
            } else {
                return FALSE;
            }
        }
        if (row == 0 || row > GetRowCount())
            return FALSE;
        if (tryCell(row, col))
            return TRUE;
        if (wrapped && row == startRow && col == startCol)
            return FALSE;
        BOOL aborted = FALSE;
        if (operation.NeedMessages() && !operation.DoMessages(aborted))
            return FALSE;
    }
}

namespace {

void SayNotFound(const GX_FR_STATE &state) {
    CString text;
    text.Format(L"Cannot find \"%s\".", state.strFind.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

} // namespace

void CGXGridCore::OnEditFind() {
    GX_FR_STATE &state = GetLastFindState();
    GX_FR_STATE asked = state;
    CGXFindDialog dialog(&asked, m_pGridWnd);
    if (dialog.DoModal() != IDOK)
        return;
    state = asked;
    if (!FindNextText(&state))
        SayNotFound(state);
}

void CGXGridCore::OnEditFindNext() {
    GX_FR_STATE &state = GetLastFindState();
    if (state.strFind.IsEmpty()) {
        OnEditFind();
        return;
    }
    if (!FindNextText(&state))
        SayNotFound(state);
}
