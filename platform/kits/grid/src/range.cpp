// Cell, row, column and table ranges and the list of selected ranges.
#include "lumarc/grid/range.h"

#include <algorithm>

// Describes rectangles of cells, with flags that mark whole rows, whole columns or the whole
// table, and searches lists of them. SetCells sorts the corners, so rows 5 and 2 with columns 3
// and 7 become rows 2 to 5, columns 3 to 7. It also clears both flags, which is why the other
// setters call it first and set theirs afterwards. Whole ranges run from 0 to GX_MAXROWCOL until
// ExpandedTo fits a copy to a real grid.
CGXRange &CGXRange::SetCells(ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r) {
    top = std::min(t, b);
    bottom = std::max(t, b);
    left = std::min(l, r);
    right = std::max(l, r);
    m_bRows = m_bCols = FALSE;
    return *this;
}

CGXRange &CGXRange::SetRows(ROWCOL t, ROWCOL b) {
    SetCells(t, 0, b, GX_MAXROWCOL);
    m_bRows = TRUE;
    return *this;
}

CGXRange &CGXRange::SetCols(ROWCOL l, ROWCOL r) {
    SetCells(0, l, GX_MAXROWCOL, r);
    m_bCols = TRUE;
    return *this;
}

CGXRange &CGXRange::SetTable() {
    SetCells(0, 0, GX_MAXROWCOL, GX_MAXROWCOL);
    m_bRows = m_bCols = TRUE;
    return *this;
}

BOOL CGXRange::IsCellInRange(ROWCOL row, ROWCOL col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
}

// In a grid of 10 rows and 6 columns, whole rows 2 to 4 become rows 2 to 4, columns 1 to 6. A
// start beyond the grid is not moved, so top can end up above bottom in number, and IsCellInRange
// then matches no cell.
CGXRange CGXRange::ExpandedTo(ROWCOL rowCount, ROWCOL colCount) const {
    CGXRange result = *this;
    if (result.bottom > rowCount)
        result.bottom = rowCount;
    if (result.right > colCount)
        result.right = colCount;
    // Whole rows start at the first data column (the row header is not part of a row's cells).
    if (m_bRows && !m_bCols && result.left == 0)
        result.left = 1;
    if (m_bCols && !m_bRows && result.top == 0)
        result.top = 1;
    if (m_bRows && m_bCols) {
        result.top = std::max<ROWCOL>(result.top, 1);
        result.left = std::max<ROWCOL>(result.left, 1);
    }
    return result;
}

bool CGXRange::operator==(const CGXRange &other) const {
    return top == other.top && left == other.left && bottom == other.bottom &&
           right == other.right && m_bRows == other.m_bRows && m_bCols == other.m_bCols;
}

BOOL CGXRangeList::RemoveCell(ROWCOL row, ROWCOL col) {
    auto before = m_ranges.size();
    // Drops each range that covers the cell as a whole, its other cells included.
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [&](const CGXRange &r) { return r.IsCellInRange(row, col); }),
                   m_ranges.end());
    return m_ranges.size() != before;
}

BOOL CGXRangeList::IsCellInList(ROWCOL row, ROWCOL col) const {
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [&](const CGXRange &r) { return r.IsCellInRange(row, col); });
}
