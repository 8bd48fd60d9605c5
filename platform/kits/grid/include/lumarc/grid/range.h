// Row and column numbers of the grid kit, the flags its calls take, and the rectangular ranges
// (cells, whole rows, whole columns, the whole table) that selections, styles and exports use.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include <vector>

typedef ULONG ROWCOL;
typedef CArray<ROWCOL, ROWCOL> CRowColArray;

// "Every row" or "every column" where a row or column number is expected.
constexpr ROWCOL GX_MAXROWCOL = 0xFFFFFFFEu;
constexpr ROWCOL GX_INVALID = 0xFFFFFFFFu;

// Update flags of the changing calls.
constexpr UINT GX_NOUPDATE = 0x00;
constexpr UINT GX_SMART = 0x01;
constexpr UINT GX_UPDATENOW = 0x02;
constexpr UINT GX_INVALIDATE = 0x04;
// SetCurrentCell: bring the cell into view.
constexpr UINT GX_SCROLLINVIEW = 0x08;

// How a style reaches a cell.
enum GXModifyType { gxOverride = 0, gxApplyNew = 1, gxCopy = 2, gxExclude = 3 };

// Selection kinds (CGXGridParam::EnableSelection).
constexpr WORD GX_SELNONE = 0x00;
constexpr WORD GX_SELCELL = 0x01;
constexpr WORD GX_SELTABLE = 0x02;
// 0x04 is not used by this kit.
constexpr WORD GX_SELDRAG = 0x08;
// Shift with a click or an arrow key extends the selection.
constexpr WORD GX_SELSHIFT = 0x10;
constexpr WORD GX_SELROW = 0x20;
constexpr WORD GX_SELCOL = 0x40;
constexpr WORD GX_SELMULTIPLE = 0x80;
constexpr WORD GX_SELFULL = 0xFF;

// Special modes (CGXGridParam::SetSpecialMode): rows behave as the items of a list box.
constexpr WORD GX_MODELBOX_SS = 1;
constexpr WORD GX_MODELBOX_MS = 2;

// When a cell becomes active for editing (CGXGridParam::SetActivateCellFlags).
constexpr WORD GX_CAFOCUS_NONE = 0x00;
constexpr WORD GX_CAFOCUS_CLICKINTEXT = 0x02;
constexpr WORD GX_CAFOCUS_SETCURRENT = 0x04;
constexpr WORD GX_CAFOCUS_DBLCLICKONCELL = 0x08;

// How the current cell is hidden (CGXGridParam::SetHideCurrentCell).
constexpr WORD GX_HIDE_NEVER = 0;
constexpr WORD GX_HIDE_INACTIVEFRAME = 1;
constexpr WORD GX_HIDE_ALLWAYS = 2;

// The phase of OnLButtonHitRowCol.
constexpr WORD GX_HITSTART = 4;
constexpr WORD GX_HITMOVE = 8;
constexpr WORD GX_HITEND = 16;

// Scroll-bar modes (SetScrollBarMode).
constexpr int GX_SBDISABLED = 0x00;
constexpr int GX_SBSHOW = 0x02;
constexpr int GX_SBAUTOHIDE = 0x08;

class CGXRange {
public:
    CGXRange() = default;
    CGXRange(ROWCOL row, ROWCOL col) { SetCells(row, col, row, col); }
    CGXRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right) {
        SetCells(top, left, bottom, right);
    }

    CGXRange &SetCells(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right);
    CGXRange &SetCells(ROWCOL row, ROWCOL col) { return SetCells(row, col, row, col); }
    // Whole rows: every column of rows top to bottom.
    CGXRange &SetRows(ROWCOL top, ROWCOL bottom);
    CGXRange &SetRows(ROWCOL row) { return SetRows(row, row); }
    CGXRange &SetCols(ROWCOL left, ROWCOL right);
    CGXRange &SetCols(ROWCOL col) { return SetCols(col, col); }
    CGXRange &SetTable();

    BOOL IsCells() const { return !m_bRows && !m_bCols; }
    BOOL IsRows() const { return m_bRows && !m_bCols; }
    BOOL IsCols() const { return m_bCols && !m_bRows; }
    BOOL IsTable() const { return m_bRows && m_bCols; }
    BOOL IsValid() const { return top <= bottom && left <= right; }
    BOOL IsCellInRange(ROWCOL row, ROWCOL col) const;
    // The range with "every row/column" cut to the grid's counts (headers excluded: rows and
    // columns from 1, unless the range starts at 0).
    CGXRange ExpandedTo(ROWCOL rowCount, ROWCOL colCount) const;
    ROWCOL GetHeight() const { return bottom - top + 1; }
    ROWCOL GetWidth() const { return right - left + 1; }
    bool operator==(const CGXRange &other) const;

    ROWCOL top = 0;
    ROWCOL left = 0;
    ROWCOL bottom = 0;
    ROWCOL right = 0;
    BOOL m_bRows = FALSE;
    BOOL m_bCols = FALSE;
};

// The selected ranges, oldest first.
class CGXRangeList {
public:
    void Add(const CGXRange &range) { m_ranges.push_back(range); }
    void RemoveAll() { m_ranges.clear(); }
    // Drops every range that holds the cell; TRUE when one did.
    BOOL RemoveCell(ROWCOL row, ROWCOL col);
    int GetCount() const { return static_cast<int>(m_ranges.size()); }
    BOOL IsEmpty() const { return m_ranges.empty(); }
    const CGXRange &GetAt(int index) const { return m_ranges.at(static_cast<size_t>(index)); }
    CGXRange &GetTail() { return m_ranges.back(); }
    BOOL IsCellInList(ROWCOL row, ROWCOL col) const;
    const std::vector<CGXRange> &Ranges() const { return m_ranges; }

private:
    std::vector<CGXRange> m_ranges;
};

// One key of SortRows.
struct CGXSortInfo {
    enum SortOrder { ascending = 0, descending = 1 };
    enum SortType { autodetect = 0, alphanumeric = 1, numeric = 2 };
    ROWCOL nRC = 0;
    SortOrder sortOrder = ascending;
    SortType sortType = autodetect;
    BOOL bCase = FALSE;
};
typedef CArray<CGXSortInfo, const CGXSortInfo &> CGXSortInfoArray;
