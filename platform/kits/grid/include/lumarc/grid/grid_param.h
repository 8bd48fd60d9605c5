// The state of a grid that outlives its window and may be shared: behaviour switches, the
// styles map and properties (owned or not), dimensions, widths, heights, hidden and frozen
// columns, the stored cells, the selection and the current cell. CGXBrowseParam adds what a
// browser grid knows of its records: the last record seen, whether the end was reached, and
// the row and column orders (display row or column to record or field). CGXGridHint marks the
// document updates the grid sends to its own views.
#pragma once

#include "lumarc/grid/properties.h"
#include "lumarc/grid/range.h"
#include "lumarc/grid/styles_map.h"

#include <map>
#include <set>

class CGXGridParam : public CObject {
    DECLARE_DYNAMIC(CGXGridParam)
public:
    CGXGridParam();
    ~CGXGridParam() override;
    CGXGridParam(const CGXGridParam &) = delete;
    CGXGridParam &operator=(const CGXGridParam &) = delete;

    // Undo is recorded nowhere in this kit; the switch is kept for callers that read it back.
    void EnableUndo(BOOL enable) { m_bUndoEnabled = enable; }
    BOOL IsEnableUndo() const { return m_bUndoEnabled; }
    void EnableSelection(WORD flags = GX_SELFULL) { m_wAllowSelection = flags; }
    WORD GetAllowSelection() const { return m_wAllowSelection; }
    void SetActivateCellFlags(WORD flags) { m_wActivateCell = flags; }
    WORD GetActivateCellFlags() const { return m_wActivateCell; }
    void SetSpecialMode(WORD mode) { m_wSpecialMode = mode; }
    WORD GetSpecialMode() const { return m_wSpecialMode; }
    void SetHideCurrentCell(WORD mode) { m_wHideCurrentCell = mode; }
    WORD GetHideCurrentCell() const { return m_wHideCurrentCell; }
    void SetSortRowsOnDblClk(BOOL sort) { m_bSortOnDblClk = sort; }
    BOOL GetSortRowsOnDblClk() const { return m_bSortOnDblClk; }
    void EnableTrackRowHeight(BOOL enable) { m_bTrackRowHeight = enable; }
    BOOL IsEnableTrackRowHeight() const { return m_bTrackRowHeight; }
    void EnableMoveRows(BOOL enable) { m_bMoveRows = enable; }
    void EnableMoveCols(BOOL enable) { m_bMoveCols = enable; }
    BOOL IsEnableMoveRows() const { return m_bMoveRows; }
    BOOL IsEnableMoveCols() const { return m_bMoveCols; }
    // The separator CopyTextToFile puts between the cells of a row ("\t" by default).
    void SetTextSeparator(LPCTSTR separator) { m_textSeparator = separator; }
    const CString &GetTextSeparator() const { return m_textSeparator; }

    // The map and properties; with bMustDelete the parameter object deletes them.
    void SetStylesMap(CGXStylesMap *pStylesMap, BOOL bMustDelete = FALSE);
    CGXStylesMap *GetStylesMap() const { return m_pStylesMap; }
    void SetProperties(CGXProperties *pProperties, BOOL bMustDelete = FALSE);
    CGXProperties *GetProperties() const { return m_pProperties; }

    CGXRangeList *GetRangeList() { return &m_selection; }

    // ---- the grid's data (kept here so that a parameter object carries a grid) ----
    ROWCOL m_nRows = 0;
    ROWCOL m_nCols = 0;
    ROWCOL m_nFrozenRows = 0;
    ROWCOL m_nFrozenCols = 0;
    std::map<ROWCOL, int> m_colWidths;
    std::map<ROWCOL, int> m_rowHeights;
    std::set<ROWCOL> m_hiddenCols;
    std::map<std::pair<ROWCOL, ROWCOL>, CGXStyle> m_cells;
    CGXRangeList m_selection;
    // No current cell while both are GX_INVALID.
    ROWCOL m_nCurrentRow = GX_INVALID;
    ROWCOL m_nCurrentCol = GX_INVALID;
    ROWCOL m_nTopRow = 1;
    ROWCOL m_nLeftCol = 1;
    int m_nZoom = 100;

private:
    BOOL m_bUndoEnabled = TRUE;
    WORD m_wAllowSelection = GX_SELFULL;
    WORD m_wActivateCell = GX_CAFOCUS_DBLCLICKONCELL;
    WORD m_wSpecialMode = 0;
    WORD m_wHideCurrentCell = GX_HIDE_NEVER;
    BOOL m_bSortOnDblClk = FALSE;
    BOOL m_bTrackRowHeight = TRUE;
    BOOL m_bMoveRows = FALSE;
    BOOL m_bMoveCols = FALSE;
    CString m_textSeparator = L"\t";
    CGXStylesMap *m_pStylesMap = nullptr;
    BOOL m_bOwnStylesMap = FALSE;
    CGXProperties *m_pProperties = nullptr;
    BOOL m_bOwnProperties = FALSE;
};

class CGXBrowseParam : public CGXGridParam {
    DECLARE_DYNAMIC(CGXBrowseParam)
public:
    CGXBrowseParam() = default;

    // Zero-based index of the last record the grid knows of; -1 before the first fetch.
    long m_nLastRecordSeen = -1;
    // Set once the record source said there are no more records.
    BOOL m_bEndReached = FALSE;
    // Display row n (from 1) shows record m_RowOrder[n - 1]; rows beyond it show record n - 1.
    CRowColArray m_RowOrder;
    // Display column n (from 1) shows field m_ColOrder[n - 1]; beyond it field n - 1.
    CRowColArray m_ColOrder;
    // The row that last became current.
    ROWCOL m_nCurrentRecordRow = 0;
};

// The hint object of the updates the grid kit sends through a document to its views.
class CGXGridHint : public CObject {
    DECLARE_DYNAMIC(CGXGridHint)
public:
    CGXGridHint() = default;
    CGXGridHint(UINT id, int viewId) : m_id(id), m_nViewID(viewId) {}
    UINT m_id = 0;
    int m_nViewID = 0;
};
