// The grid engine: dimensions, cells and styles, controls, current cell and selection, the
// viewport, sorting and text export. Input, editing and drawing are in grid_core_input.cpp.
#include "lumarc/grid/grid_core.h"

#include <lumarc/text.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <utility>

namespace {

// Default sizes are pixels at 100 percent zoom. They are stored and compared unzoomed, and
// Zoomed() scales them when the layout is worked out.
constexpr int kRowHeight = 20;
constexpr int kColWidth = 70;
constexpr int kRowHeaderWidth = 35;
constexpr int kCharWidth = 7;
constexpr int kFitMargin = 6;

// A function static, so all grids in the process share one text and it outlives the grid that was
// copied from. The system clipboard is not touched.
CString &Clipboard() {
    static CString text;
    return text;
}

// Both texts are whole numbers (a sign, digits, one point); the value in `number`.
bool ParseNumber(const CString &text, double &number) {
    CString trimmed = text;
    trimmed.Trim();
    // Without this test an empty text would pass as a number, because wcstod would stop at once on
    // the terminating zero that the last line looks for.
    if (trimmed.IsEmpty())
        return false;
    wchar_t *end = nullptr;
    number = std::wcstod(trimmed.GetString(), &end);
    // The whole text has to be used up: "12" passes, while "12a" stops at the "a" and fails,
    // though `number` already holds 12.
    return end != nullptr && *end == L'\0';
}

} // namespace

CGXGridCore::CGXGridCore() = default;

// A parameter object handed over with bMustDelete FALSE belongs to its giver and is left alone.
CGXGridCore::~CGXGridCore() {
    if (m_bOwnParam)
        delete m_pParam;
}

// ---- set-up ----

CGXGridParam *CGXGridCore::CreateDefaultParam() { return new CGXGridParam; }

// Creates the parameter object on first use, so the other methods work before any set-up. The
// const getters cannot do this; they test m_pParam and return a default instead.
CGXGridParam *CGXGridCore::Param() {
    if (m_pParam == nullptr) {
        m_pParam = CreateDefaultParam();
        m_bOwnParam = TRUE;
    }
    return m_pParam;
}

void CGXGridCore::OnGridInitialUpdate() {
    CGXGridParam *param = Param();
    // Only what is absent is filled in, so a styles map, properties or controls supplied before
    // this call are kept.
    if (param->GetStylesMap() == nullptr) {
        auto *map = new CGXStylesMap;
        map->CreateStandardStyles();
        param->SetStylesMap(map, TRUE);
    }
    if (param->GetProperties() == nullptr) {
        auto *properties = new CGXProperties;
        properties->AddDefaultUserProperties();
        param->SetProperties(properties, TRUE);
    }
    // The control is already built when the id is checked, so one that is not needed has to be
    // deleted here.
    auto builtIn = [this](WORD id, CGXControl *control) {
        if (GetRegisteredControl(id) == nullptr)
            RegisterControl(id, control);
        else
            delete control;
    };
    builtIn(GX_IDS_CTRL_STATIC, new CGXStatic(this));
    builtIn(GX_IDS_CTRL_DEFAULT_STATIC, new CGXStatic(this));
    builtIn(GX_IDS_CTRL_EDIT, new CGXEditControl(this));
    builtIn(GX_IDS_CTRL_CBS_DROPDOWNLIST, new CGXChoiceListControl(this));
    builtIn(GX_IDS_CTRL_HEADER, new CGXStatic(this));
}

void CGXGridCore::SetParam(CGXGridParam *pParam, BOOL bMustDelete) {
    // Passing the object already held changes only who owns it; deleting it here would leave
    // m_pParam dangling.
    if (m_bOwnParam && m_pParam != pParam)
        delete m_pParam;
    m_pParam = pParam;
    m_bOwnParam = bMustDelete;
}

void CGXGridCore::SetStylesMap(CGXStylesMap *pStylesMap, BOOL bMustDelete) {
    Param()->SetStylesMap(pStylesMap, bMustDelete);
}

CGXStylesMap *CGXGridCore::GetStylesMap() const {
    return m_pParam == nullptr ? nullptr : m_pParam->GetStylesMap();
}

void CGXGridCore::SetProperties(CGXProperties *pProperties, BOOL bMustDelete) {
    Param()->SetProperties(pProperties, bMustDelete);
}

CGXProperties *CGXGridCore::GetProperties() const {
    return m_pParam == nullptr ? nullptr : m_pParam->GetProperties();
}

BOOL CGXGridCore::LockUpdate(BOOL bLock) {
    // Returns the earlier state so that locks can nest: a caller keeps the result and passes it
    // back at the end. Lifting the lock does not repaint by itself.
    BOOL previous = m_bLockUpdate;
    m_bLockUpdate = bLock;
    return previous;
}

void CGXGridCore::SetScrollBarMode(int nBar, int nMode, BOOL bRedraw) {
    if (nBar == SB_HORZ || nBar == SB_BOTH)
        m_scrollModes[0] = nMode;
    if (nBar == SB_VERT || nBar == SB_BOTH)
        m_scrollModes[1] = nMode;
    if (bRedraw)
        Redraw();
}

int CGXGridCore::GetScrollBarMode(int nBar) const {
    return nBar == SB_HORZ ? m_scrollModes[0] : m_scrollModes[1];
}

// ---- dimensions ----

ROWCOL CGXGridCore::GetRowCount() { return Param()->m_nRows; }

ROWCOL CGXGridCore::GetColCount() { return Param()->m_nCols; }

BOOL CGXGridCore::SetRowCount(ROWCOL nRows, UINT flags) {
    CGXGridParam *param = Param();
    // Cells beyond the new last row are erased, so growing the grid again does not bring their old
    // contents back. The header cells in row 0 always stay.
    if (nRows < param->m_nRows) {
        for (auto it = param->m_cells.begin(); it != param->m_cells.end();)
            it = it->first.first > nRows ? param->m_cells.erase(it) : std::next(it);
    }
    param->m_nRows = nRows;
    if (param->m_nCurrentRow != GX_INVALID && param->m_nCurrentRow > nRows) {
        // Row and column are cleared together because GetCurrentCell looks only at the row to tell
        // whether there is a current cell.
        param->m_nCurrentRow = GX_INVALID;
        param->m_nCurrentCol = GX_INVALID;
    }
    // The top row never falls below 1, even with no rows. With the top at row 50, a cut to 20 rows
    // moves it to 20.
    if (param->m_nTopRow > std::max<ROWCOL>(nRows, 1))
        param->m_nTopRow = std::max<ROWCOL>(nRows, 1);
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetColCount(ROWCOL nCols, UINT flags) {
    CGXGridParam *param = Param();
    if (nCols < param->m_nCols) {
        for (auto it = param->m_cells.begin(); it != param->m_cells.end();)
            it = it->first.second > nCols ? param->m_cells.erase(it) : std::next(it);
    }
    param->m_nCols = nCols;
    if (param->m_nCurrentCol != GX_INVALID && param->m_nCurrentCol > nCols) {
        // The row is cleared too, although only the column went out of range, since GetCurrentCell
        // tests the row alone.
        param->m_nCurrentRow = GX_INVALID;
        param->m_nCurrentCol = GX_INVALID;
    }
    if (param->m_nLeftCol > std::max<ROWCOL>(nCols, 1))
        param->m_nLeftCol = std::max<ROWCOL>(nCols, 1);
    UpdateWindowNow(flags);
    return TRUE;
}

int CGXGridCore::GetColWidth(ROWCOL nCol) {
    CGXGridParam *param = Param();
    // Tested before the stored width, so hiding a column leaves its width in m_colWidths, ready
    // for when it is shown again.
    if (param->m_hiddenCols.count(nCol) != 0)
        return 0;
    auto found = param->m_colWidths.find(nCol);
    if (found != param->m_colWidths.end())
        return found->second;
    return nCol == 0 ? kRowHeaderWidth : kColWidth;
}

int CGXGridCore::GetRowHeight(ROWCOL nRow) {
    auto found = Param()->m_rowHeights.find(nRow);
    return found != Param()->m_rowHeights.end() ? found->second : kRowHeight;
}

BOOL CGXGridCore::SetColWidth(ROWCOL nFromCol, ROWCOL nToCol, int nWidth, int *anWidthArray,
                              UINT flags) {
    if (nFromCol > nToCol)
        return FALSE;
    for (ROWCOL col = nFromCol; col <= nToCol; ++col) {
        // The array is indexed from nFromCol, so for columns 3 to 5 it needs three entries and
        // column 5 reads entry 2. When given, it takes the place of nWidth.
        int width = anWidthArray != nullptr ? anWidthArray[col - nFromCol] : nWidth;
        // A negative width is stored as 0. A width of 0 does not touch the hidden mark, so a
        // hidden column stays hidden.
        Param()->m_colWidths[col] = std::max(width, 0);
        // A width given to a hidden column shows it again, as dragging its edge would.
        if (width > 0)
            Param()->m_hiddenCols.erase(col);
    }
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetRowHeight(ROWCOL nFromRow, ROWCOL nToRow, int nHeight, int *anHeightArray,
                               UINT flags) {
    if (nFromRow > nToRow)
        return FALSE;
    for (ROWCOL row = nFromRow; row <= nToRow; ++row)
        Param()->m_rowHeights[row] =
            std::max(anHeightArray != nullptr ? anHeightArray[row - nFromRow] : nHeight, 0);
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::HideCols(ROWCOL nFromCol, ROWCOL nToCol, BOOL bHide, BOOL *abHideArray,
                           UINT flags) {
    if (nFromCol > nToCol)
        return FALSE;
    for (ROWCOL col = nFromCol; col <= nToCol; ++col) {
        // As with widths, the array starts at nFromCol and overrides bHide for each column.
        BOOL hide = abHideArray != nullptr ? abHideArray[col - nFromCol] : bHide;
        if (hide)
            Param()->m_hiddenCols.insert(col);
        else
            Param()->m_hiddenCols.erase(col);
    }
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::IsColHidden(ROWCOL nCol) const {
    return m_pParam != nullptr && m_pParam->m_hiddenCols.count(nCol) != 0;
}

int CGXGridCore::CalcSumOfColWidths(ROWCOL nFromCol, ROWCOL nToCol) {
    int sum = 0;
    // A range that ends before it starts sums to 0. Callers rely on this: with no frozen columns
    // they may ask for 1 to 0.
    for (ROWCOL col = nFromCol; col <= nToCol && col != GX_INVALID; ++col)
        sum += GetColWidth(col);
    return sum;
}

int CGXGridCore::CalcSumOfRowHeights(ROWCOL nFromRow, ROWCOL nToRow) {
    int sum = 0;
    for (ROWCOL row = nFromRow; row <= nToRow && row != GX_INVALID; ++row)
        sum += GetRowHeight(row);
    return sum;
}

BOOL CGXGridCore::ResizeColWidthsToFit(const CGXRange &range, BOOL bCanShrink, UINT flags) {
    CGXRange cells = range.ExpandedTo(GetRowCount(), GetColCount());
    // Whole-column and whole-table ranges take in row 0, so the header text counts towards the
    // width as well.
    if (range.IsCols() || range.IsTable())
        cells.top = 0;
    if (!cells.IsValid())
        return FALSE;
    for (ROWCOL col = cells.left; col <= cells.right; ++col) {
        // A hidden column keeps its stored width, which applies again when it is shown.
        if (IsColHidden(col))
            continue;
        int widest = 0;
        // Width is estimated from the number of characters, not measured with the font. Ten
        // characters give 70 pixels, and the margin makes the column 76.
        for (ROWCOL row = cells.top; row <= cells.bottom; ++row)
            widest = std::max(widest, GetValueRowCol(row, col).GetLength() * kCharWidth);
        int width = widest + kFitMargin;
        // Without bCanShrink a column can only grow: 76 replaces the default 70, while 41 for five
        // characters is ignored.
        if (bCanShrink || width > GetColWidth(col))
            Param()->m_colWidths[col] = width;
    }
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::ResizeRowHeightsToFit(const CGXRange &range, UINT flags) {
    CGXRange cells = range.ExpandedTo(GetRowCount(), GetColCount());
    if (range.IsRows() || range.IsTable())
        cells.left = 0;
    if (!cells.IsValid())
        return FALSE;
    for (ROWCOL row = cells.top; row <= cells.bottom; ++row) {
        int highest = 0;
        for (ROWCOL col = cells.left; col <= cells.right; ++col) {
            CGXStyle style;
            ComposeStyleRowCol(row, col, &style);
            // Only the font of each cell counts, not its text or the number of lines. A tallest
            // font of 16 pixels gives a row of 20.
            highest = std::max(highest, style.GetFont().GetPixelHeight());
        }
        Param()->m_rowHeights[row] = highest + 4;
    }
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetFrozenRows(ROWCOL nFrozenRows, ROWCOL nHeaderRows, UINT flags) {
    (void)nHeaderRows;
    Param()->m_nFrozenRows = nFrozenRows;
    // The scrolling part has to start below the frozen rows: freezing 2 rows with the top at 1
    // moves the top to 3. Lowering the count does not move the top back.
    Param()->m_nTopRow = std::max(Param()->m_nTopRow, nFrozenRows + 1);
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetFrozenCols(ROWCOL nFrozenCols, ROWCOL nHeaderCols, UINT flags) {
    (void)nHeaderCols;
    Param()->m_nFrozenCols = nFrozenCols;
    Param()->m_nLeftCol = std::max(Param()->m_nLeftCol, nFrozenCols + 1);
    UpdateWindowNow(flags);
    return TRUE;
}

ROWCOL CGXGridCore::GetFrozenRows() const {
    return m_pParam == nullptr ? 0 : m_pParam->m_nFrozenRows;
}

ROWCOL CGXGridCore::GetFrozenCols() const {
    return m_pParam == nullptr ? 0 : m_pParam->m_nFrozenCols;
}

BOOL CGXGridCore::CanFreezeCols() {
    ROWCOL row = 0, col = 0;
    // The current column must lie beyond the columns already frozen and leave at least one to
    // scroll: in a grid of five columns, column 5 is refused.
    return GetCurrentCell(row, col) && col >= 1 && col > GetFrozenCols() && col < GetColCount();
}

BOOL CGXGridCore::CanUnfreezeCols() { return GetFrozenCols() > 0; }

int CGXGridCore::GetZoom() const { return m_pParam == nullptr ? 100 : m_pParam->m_nZoom; }

void CGXGridCore::SetZoom(int nZoom, UINT flags) {
    // Percent, held between 40 and 300, so Zoomed() never multiplies by zero or a negative value.
    Param()->m_nZoom = std::clamp(nZoom, 40, 300);
    UpdateWindowNow(flags);
}

int CGXGridCore::GetFontHeight() { return Zoomed(StandardStyle().GetFont().GetPixelHeight()); }

// Multiplies before dividing, and the division drops the fraction: 35 pixels at 150 percent give
// 52.
int CGXGridCore::Zoomed(int pixels) const { return pixels * GetZoom() / 100; }

// ---- cells ----

BOOL CGXGridCore::SetStyleRange(const CGXRange &range, const CGXStyle &style, GXModifyType mt,
                                int nType, UINT flags) {
    CGXRange cells = range.ExpandedTo(GetRowCount(), GetColCount());
    // Whole columns include their header cell in row 0, and whole rows theirs in column 0.
    if (range.IsCols())
        cells.top = 0;
    if (range.IsRows())
        cells.left = 0;
    if (!cells.IsValid())
        return FALSE;
    // The style is handed on cell by cell for the rows and columns that exist now, so rows added
    // later do not receive it.
    for (ROWCOL row = cells.top; row <= cells.bottom; ++row)
        for (ROWCOL col = cells.left; col <= cells.right; ++col)
            StoreStyleRowCol(row, col, &style, mt, nType);
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetValueRange(const CGXRange &range, LPCTSTR value, GXModifyType mt, int nType,
                                UINT flags) {
    CGXStyle style;
    style.SetValue(value);
    // A copy would replace the cell's whole stored style with one that holds only a value. Turning
    // it into an override keeps the font, control and other settings.
    return SetStyleRange(range, style, mt == gxCopy ? gxOverride : mt, nType, flags);
}

BOOL CGXGridCore::StoreStyleRowCol(ROWCOL nRow, ROWCOL nCol, const CGXStyle *pStyle,
                                   GXModifyType mt, int nType) {
    (void)nType;
    auto &cells = Param()->m_cells;
    auto key = std::make_pair(nRow, nCol);
    // With no style given, gxExclude and gxCopy remove the stored cell. Other modes change
    // nothing, and the result is TRUE either way.
    if (pStyle == nullptr) {
        if (mt == gxExclude || mt == gxCopy)
            cells.erase(key);
        return TRUE;
    }
    CGXStyle &cell = cells[key];
    cell.ChangeStyle(*pStyle, mt);
    // The lookup above creates an entry when there is none. Removing it while it is empty keeps
    // m_cells down to cells that have something of their own.
    if (cell.IsEmpty())
        cells.erase(key);
    return TRUE;
}

BOOL CGXGridCore::GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt,
                                 int nType) {
    (void)nType;
    auto found = Param()->m_cells.find(std::make_pair(nRow, nCol));
    // FALSE means the cell has no style of its own. `style` is then left as the caller passed it.
    if (found == Param()->m_cells.end())
        return FALSE;
    style.ChangeStyle(found->second, mt);
    return TRUE;
}

// Styles are layered from general to particular: standard, then header, then the cell's own. Each
// later layer overrides what it sets and lets the rest show through.
void CGXGridCore::ComposeStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle *pStyle) {
    *pStyle = StandardStyle();
    // Row 0 is tested first, so the corner cell at row 0, column 0 gets the column header style.
    if (nRow == 0)
        pStyle->ChangeStyle(ColHeaderStyle(), gxOverride);
    else if (nCol == 0)
        pStyle->ChangeStyle(RowHeaderStyle(), gxOverride);
    // The cell's own style is asked for in a style of its own, so that an override of
    // GetStyleRowCol may replace or merge as it likes.
    CGXStyle cell;
    if (GetStyleRowCol(nRow, nCol, cell, gxCopy, 0))
        pStyle->ChangeStyle(std::move(cell), gxOverride);
}

CString CGXGridCore::GetValueRowCol(ROWCOL nRow, ROWCOL nCol) {
    // The text comes from the composed style, not straight from m_cells. Fitting, copying, export
    // and sorting all read through here, so they agree on what a cell holds.
    CGXStyle style;
    ComposeStyleRowCol(nRow, nCol, &style);
    return style.TakeValue();
}

CGXStyle &CGXGridCore::StandardStyle() {
    // Builds the styles map when it is missing, so a cell can be composed before
    // OnGridInitialUpdate has run.
    if (Param()->GetStylesMap() == nullptr) {
        auto *map = new CGXStylesMap;
        map->CreateStandardStyles();
        Param()->SetStylesMap(map, TRUE);
    }
    CGXStylesMap *map = Param()->GetStylesMap();
    CGXStyle *style = map->LookupStyle(GX_IDS_STYLE_STANDARD);
    return style != nullptr ? *style : *map->RegisterStyle(GX_IDS_STYLE_STANDARD, L"Standard");
}

CGXStyle &CGXGridCore::RowHeaderStyle() {
    // Called for its side effect: it makes sure the styles map exists before the next lines use
    // it.
    StandardStyle();
    CGXStylesMap *map = Param()->GetStylesMap();
    CGXStyle *style = map->LookupStyle(GX_IDS_STYLE_ROWHEADER);
    return style != nullptr ? *style : *map->RegisterStyle(GX_IDS_STYLE_ROWHEADER, L"Row Header");
}

CGXStyle &CGXGridCore::ColHeaderStyle() {
    StandardStyle();
    CGXStylesMap *map = Param()->GetStylesMap();
    CGXStyle *style = map->LookupStyle(GX_IDS_STYLE_COLHEADER);
    return style != nullptr ? *style
                            : *map->RegisterStyle(GX_IDS_STYLE_COLHEADER, L"Column Header");
}

// ---- controls ----

void CGXGridCore::RegisterControl(WORD nID, CGXControl *pControl, BOOL bDefault, BOOL bCanDelete) {
    // If the cell being edited uses the control registered under this id, editing has to end
    // first, because the erase below may destroy that control.
    if (m_bEditing && GetCurrentCellControl() == GetRegisteredControl(nID))
        EndEditing(FALSE);
    // The id is cleared from both maps, so it is never in both at once. A null pControl therefore
    // just unregisters the id.
    m_controls.erase(nID);
    m_unownedControls.erase(nID);
    if (pControl != nullptr) {
        if (bCanDelete)
            m_controls[nID].reset(pControl);
        else
            m_unownedControls[nID] = pControl;
    }
    if (bDefault)
        m_defaultControl = nID;
}

CGXControl *CGXGridCore::GetRegisteredControl(WORD nID) const {
    auto owned = m_controls.find(nID);
    if (owned != m_controls.end())
        return owned->second.get();
    auto unowned = m_unownedControls.find(nID);
    return unowned != m_unownedControls.end() ? unowned->second : nullptr;
}

CGXControl *CGXGridCore::GetControl(ROWCOL nRow, ROWCOL nCol) {
    CGXStyle style;
    ComposeStyleRowCol(nRow, nCol, &style);
    CGXControl *control = nullptr;
    // The choice falls back step by step: the cell's own control, the default one, the static one,
    // and at last a new static control. The caller always gets a control.
    if (style.GetIncludeControl())
        control = GetRegisteredControl(style.GetControl());
    if (control == nullptr)
        control = GetRegisteredControl(m_defaultControl);
    if (control == nullptr)
        control = GetRegisteredControl(GX_IDS_CTRL_STATIC);
    if (control == nullptr) {
        RegisterControl(GX_IDS_CTRL_STATIC, new CGXStatic(this));
        control = GetRegisteredControl(GX_IDS_CTRL_STATIC);
    }
    return control;
}

CGXControl *CGXGridCore::GetCurrentCellControl() {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col))
        return nullptr;
    return GetControl(row, col);
}

// ---- current cell and selection ----

BOOL CGXGridCore::SetCurrentCell(ROWCOL nRow, ROWCOL nCol, UINT flags) {
    CGXGridParam *param = Param();
    // Editing ends while the old cell is still the current one, and before the tests below, so it
    // ends even if the move is then refused.
    if (m_bEditing)
        EndEditing(TRUE);
    // A row past the end gives OnTestGridDimension the chance to add rows. That is why the count
    // is read again for the range check that follows.
    if (nRow != 0 && nRow > GetRowCount())
        OnTestGridDimension(nRow, GetColCount());
    if (nRow > GetRowCount() || nCol > GetColCount())
        return FALSE;
    ROWCOL oldRow = param->m_nCurrentRow, oldCol = param->m_nCurrentCol;
    // Moving to the same cell can still scroll, but it calls neither OnLeftCell nor
    // OnMovedCurrentCell.
    if (oldRow == nRow && oldCol == nCol) {
        if (flags & GX_SCROLLINVIEW)
            ScrollCellInView(nRow, nCol, flags);
        return TRUE;
    }
    // OnLeftCell can veto the move. Nothing has been stored yet, so the old cell simply stays
    // current. With no current cell there is nothing to leave and it is not asked.
    if (oldRow != GX_INVALID && !OnLeftCell(oldRow, oldCol, nRow, nCol))
        return FALSE;
    param->m_nCurrentRow = nRow;
    param->m_nCurrentCol = nCol;
    if (flags & GX_SCROLLINVIEW)
        ScrollCellInView(nRow, nCol, flags & ~GX_SCROLLINVIEW);
    // Called after the new position is stored and scrolled to, so a handler that asks for the
    // current cell gets the new one.
    OnMovedCurrentCell(nRow, nCol);
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::GetCurrentCell(ROWCOL &nRow, ROWCOL &nCol) const {
    // On FALSE the two references keep the values they came in with.
    if (m_pParam == nullptr || m_pParam->m_nCurrentRow == GX_INVALID)
        return FALSE;
    nRow = m_pParam->m_nCurrentRow;
    nCol = m_pParam->m_nCurrentCol;
    return TRUE;
}

BOOL CGXGridCore::GetCurrentCell(ROWCOL *pRow, ROWCOL *pCol) const {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col))
        return FALSE;
    if (pRow != nullptr)
        *pRow = row;
    if (pCol != nullptr)
        *pCol = col;
    return TRUE;
}

BOOL CGXGridCore::IsCurrentCell(ROWCOL nRow, ROWCOL nCol) const {
    ROWCOL row = 0, col = 0;
    return GetCurrentCell(row, col) && row == nRow && col == nCol;
}

ROWCOL CGXGridCore::GetSelectedRows(CRowColArray &awRows, BOOL bRangeRowsOnly,
                                    BOOL bSelectCurrentCell) {
    // A set, so overlapping ranges count once and the result is in rising order: rows 2 to 5 and 4
    // to 6 give the five rows 2 to 6.
    std::set<ROWCOL> rows;
    ROWCOL rowCount = GetRowCount();
    for (const CGXRange &range : Param()->m_selection.Ranges()) {
        if (bRangeRowsOnly && !range.IsRows() && !range.IsTable())
            continue;
        CGXRange cells = range.ExpandedTo(rowCount, GetColCount());
        // Starts at 1 at the earliest, so the header row is never reported as selected.
        for (ROWCOL row = std::max<ROWCOL>(cells.top, 1); row <= cells.bottom; ++row)
            rows.insert(row);
    }
    ROWCOL row = 0, col = 0;
    // The current cell stands in only when the ranges gave no row at all, and never when it lies
    // in the header row.
    if (rows.empty() && bSelectCurrentCell && GetCurrentCell(row, col) && row > 0)
        rows.insert(row);
    awRows.RemoveAll();
    for (ROWCOL selected : rows)
        awRows.Add(selected);
    return static_cast<ROWCOL>(rows.size());
}

void CGXGridCore::SelectRange(const CGXRange &range, BOOL bSelect, BOOL bUpdate) {
    CGXRangeList &list = Param()->m_selection;
    if (bSelect) {
        list.Add(range);
    } else {
        // Every selected range loses the cells of `range`; what is left of it stays, cut to
        // the grid so that nothing beyond the last row or column counts as selected.
        ROWCOL rowCount = GetRowCount(), colCount = GetColCount();
        // Up to four pieces remain of each overlapped range. Taking rows and columns 2 to 3 out of
        // a block of rows and columns 1 to 5 leaves row 1, rows 4 to 5, and from rows 2 to 3 the
        // cells in column 1 and in columns 4 to 5.
        CGXRange cut = range;
        std::vector<CGXRange> kept;
        for (const CGXRange &r : list.Ranges()) {
            bool overlaps = r.top <= cut.bottom && cut.top <= r.bottom && r.left <= cut.right &&
                            cut.left <= r.right;
            if (!overlaps) {
                kept.push_back(r);
                continue;
            }
            auto keep = [&](ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL rt, bool wholeRows) {
                // Drops a piece that is empty or that starts past the last row or column.
                if (t > b || l > rt || t > rowCount || l > colCount)
                    return;
                // What is left above or below a row range is stored as a row range again, so
                // GetSelectedRows still counts it when asked for whole rows only. Side pieces are
                // plain cells.
                CGXRange piece;
                if (wholeRows)
                    piece.SetRows(t, b);
                else
                    piece.SetCells(t, l, b, rt);
                kept.push_back(piece);
            };
            if (r.top < cut.top)
                keep(r.top, r.left, cut.top - 1, r.right, r.IsRows() != FALSE);
            if (r.bottom > cut.bottom)
                keep(cut.bottom + 1, r.left, r.bottom, r.right, r.IsRows() != FALSE);
            // The side pieces cover only the rows both ranges share, so they do not overlap the
            // pieces above and below.
            ROWCOL midTop = std::max(r.top, cut.top), midBottom = std::min(r.bottom, cut.bottom);
            if (r.left < cut.left)
                keep(midTop, r.left, midBottom, cut.left - 1, false);
            if (r.right > cut.right)
                keep(midTop, cut.right + 1, midBottom, r.right, false);
        }
        // The list is rebuilt only after the loop, since it must not change while its ranges are
        // being walked.
        list.RemoveAll();
        for (const CGXRange &r : kept)
            list.Add(r);
    }
    if (bUpdate)
        Redraw();
}

void CGXGridCore::SetSelection(POSITION pos) {
    // Only a null position has an effect: it clears the whole selection.
    if (pos == nullptr) {
        Param()->m_selection.RemoveAll();
        Redraw();
    }
}

BOOL CGXGridCore::IsSelectedRowCol(ROWCOL nRow, ROWCOL nCol) const {
    return m_pParam != nullptr && m_pParam->m_selection.IsCellInList(nRow, nCol);
}

// ---- view ----

CRect CGXGridCore::ClientRect() const {
    CRect rect;
    // Without a window the rectangle stays empty, and the layout methods then see a client area of
    // zero size.
    if (CWnd::GetSafeHwndOf(m_pGridWnd) != nullptr)
        m_pGridWnd->GetClientRect(&rect);
    return rect;
}

ROWCOL CGXGridCore::GetTopRow() const { return m_pParam == nullptr ? 1 : m_pParam->m_nTopRow; }

ROWCOL CGXGridCore::GetLeftCol() const { return m_pParam == nullptr ? 1 : m_pParam->m_nLeftCol; }

ROWCOL CGXGridCore::RowsPerPage() {
    CRect client = ClientRect();
    // The space left under the header and the frozen rows. A client height of 110 with 20-pixel
    // rows and nothing frozen leaves 90, which holds four whole rows; the fifth does not fit and
    // is not counted.
    int space =
        client.Height() - Zoomed(GetRowHeight(0)) - Zoomed(CalcSumOfRowHeights(1, GetFrozenRows()));
    ROWCOL rows = 0;
    // Not limited by the row count, so the result is what the window can hold even when the grid
    // has fewer rows.
    for (ROWCOL row = GetTopRow(); space > 0; ++row) {
        int height = Zoomed(GetRowHeight(row));
        if (height > space)
            break;
        space -= height;
        ++rows;
        // Rows of zero height use up no space, so a long run of them needs this limit to end the
        // loop.
        if (height == 0 && rows > 100000)
            break;
    }
    // At least 1, so paging always moves on, even in a window too small for one row.
    return std::max<ROWCOL>(rows, 1);
}

void CGXGridCore::PrepareViewport() {
    // Asks for rows up to one page beyond the top row, so that a grid which adds rows on demand
    // has them before they are shown.
    OnTestGridDimension(GetTopRow() + RowsPerPage(), GetColCount());
}

BOOL CGXGridCore::SetTopRow(ROWCOL nRow, UINT flags) {
    ROWCOL first = GetFrozenRows() + 1;
    ROWCOL page = RowsPerPage();
    // GX_MAXROWCOL stands for the very end and is passed on as it is; the page is added only to
    // ordinary row numbers.
    if (nRow == GX_MAXROWCOL || nRow + page > GetRowCount())
        OnTestGridDimension(nRow == GX_MAXROWCOL ? GX_MAXROWCOL : nRow + page, GetColCount());
    ROWCOL count = GetRowCount();
    // Read after the growth above. The last allowed top row still fills the page: with 100 rows, a
    // page of 10 and nothing frozen it is 91. A grid with no more than one page stays at the first
    // row.
    ROWCOL last = count >= first + page ? count - page + 1 : first;
    Param()->m_nTopRow = std::clamp(nRow, first, std::max(first, last));
    UpdateWindowNow(flags);
    return TRUE;
}

BOOL CGXGridCore::SetLeftCol(ROWCOL nCol, UINT flags) {
    ROWCOL first = GetFrozenCols() + 1;
    // The upper limit is raised to `first` when all columns are frozen, because std::clamp needs
    // limits in order.
    Param()->m_nLeftCol = std::clamp(nCol, first, std::max(first, GetColCount()));
    UpdateWindowNow(flags);
    return TRUE;
}

// Lists the rows from top to bottom as header, frozen rows, then rows from the top row on, each
// with its zoomed start and size. CalcRectFromRowCol and HitTest both use it, so they agree on
// where a row lies.
std::vector<CGXGridCore::Span> CGXGridCore::VisibleRowSpans() {
    std::vector<Span> spans;
    int height = ClientRect().Height();
    ROWCOL count = GetRowCount();
    int y = 0;
    auto add = [&](ROWCOL row) {
        int size = Zoomed(GetRowHeight(row));
        spans.push_back(Span{row, y, size});
        y += size;
    };
    // The header is added whatever the height, so the list is never empty.
    add(0);
    for (ROWCOL row = 1; row <= GetFrozenRows() && row <= count && y < height; ++row)
        add(row);
    // Starting after the frozen rows keeps any of them from being listed twice. The last row added
    // may stick out below the window.
    for (ROWCOL row = std::max(GetTopRow(), GetFrozenRows() + 1); row <= count && y < height; ++row)
        add(row);
    return spans;
}

std::vector<CGXGridCore::Span> CGXGridCore::VisibleColSpans() {
    std::vector<Span> spans;
    int width = ClientRect().Width();
    ROWCOL count = GetColCount();
    int x = 0;
    auto add = [&](ROWCOL col) {
        // A hidden column is still listed, with size 0. It takes up no room and no point can hit
        // it.
        int size = Zoomed(GetColWidth(col));
        spans.push_back(Span{col, x, size});
        x += size;
    };
    add(0);
    for (ROWCOL col = 1; col <= GetFrozenCols() && col <= count && x < width; ++col)
        add(col);
    for (ROWCOL col = std::max(GetLeftCol(), GetFrozenCols() + 1); col <= count && x < width; ++col)
        add(col);
    return spans;
}

ROWCOL CGXGridCore::GetLastVisibleRow() {
    auto spans = VisibleRowSpans();
    // back() is valid because the header is always in the list. With no other row to show, the
    // result is 0, and the last row may be only partly visible.
    return spans.back().index;
}

ROWCOL CGXGridCore::GetLastVisibleCol() {
    auto spans = VisibleColSpans();
    return spans.back().index;
}

BOOL CGXGridCore::ScrollCellInView(ROWCOL nRow, ROWCOL nCol, UINT flags) {
    // Frozen rows are always in place and need no scrolling; the same goes for frozen columns
    // below.
    if (nRow > GetFrozenRows()) {
        // Scrolls by as little as needed: a row above the view becomes the top row, and one below
        // it becomes the last of the page. For row 30 with a page of 10, the top becomes 21. The
        // inner calls do not repaint; that is left to the end.
        ROWCOL page = RowsPerPage();
        if (nRow < GetTopRow())
            SetTopRow(nRow, GX_NOUPDATE);
        else if (nRow >= GetTopRow() + page)
            SetTopRow(nRow - page + 1, GX_NOUPDATE);
    }
    if (nCol > GetFrozenCols()) {
        if (nCol < GetLeftCol()) {
            SetLeftCol(nCol, GX_NOUPDATE);
        } else {
            // Moves the left column right until the cell's right edge is inside the window.
            int width = ClientRect().Width();
            // With a width of 200, a header of 35 and 70-pixel columns, bringing column 4 into
            // view needs 315, then 245, then 175, so the left column stops at 3. A column wider
            // than the window ends up as the left column itself.
            while (GetLeftCol() < nCol) {
                int right = Zoomed(CalcSumOfColWidths(0, GetFrozenCols())) +
                            Zoomed(CalcSumOfColWidths(GetLeftCol(), nCol));
                if (right <= width)
                    break;
                Param()->m_nLeftCol++;
            }
        }
    }
    UpdateWindowNow(flags);
    return TRUE;
}

// Gives the full rectangle, even where it runs past the window edge, and an empty one for a cell
// that is not laid out at present.
CRect CGXGridCore::CalcRectFromRowCol(ROWCOL nRow, ROWCOL nCol) {
    for (const Span &row : VisibleRowSpans()) {
        if (row.index != nRow)
            continue;
        for (const Span &col : VisibleColSpans())
            if (col.index == nCol)
                return CRect(col.start, row.start, col.start + col.size, row.start + row.size);
    }
    return CRect();
}

BOOL CGXGridCore::HitTest(CPoint point, ROWCOL &nRow, ROWCOL &nCol) {
    // Each part is looked up on its own, so on FALSE one of them may still hold a valid index
    // while the other stays GX_INVALID.
    nRow = nCol = GX_INVALID;
    // The start belongs to the row and the end does not, so a pixel on a border hits one row only.
    for (const Span &row : VisibleRowSpans())
        if (point.y >= row.start && point.y < row.start + row.size)
            nRow = row.index;
    for (const Span &col : VisibleColSpans())
        if (point.x >= col.start && point.x < col.start + col.size)
            nCol = col.index;
    return nRow != GX_INVALID && nCol != GX_INVALID;
}

void CGXGridCore::UpdateWindowNow(UINT flags) {
    // Lets a caller make several changes with GX_NOUPDATE and repaint once at the end.
    if (flags != GX_NOUPDATE)
        Redraw(flags);
}

void CGXGridCore::Redraw(UINT flags) {
    (void)flags;
    // A repaint asked for while locked is dropped, not remembered, so whoever lifts the lock has
    // to ask for one.
    if (m_bLockUpdate || CWnd::GetSafeHwndOf(m_pGridWnd) == nullptr)
        return;
    // Marks the whole client area without erasing the background; the painting happens later, when
    // the window handles its paint message.
    m_pGridWnd->Invalidate(FALSE);
}

void CGXGridCore::RedrawRowCol(const CGXRange &range, UINT flags) {
    (void)range;
    // The range is not used: the whole grid is repainted.
    Redraw(flags);
}

// ---- text out ----

BOOL CGXGridCore::CopyTextToFile(CFile &file, const CGXRange &range) {
    // Gives the grid the chance to add the rows asked for before the range is cut to the row
    // count. Otherwise rows not yet added would be left out of the file.
    OnTestGridDimension(range.bottom >= GX_MAXROWCOL ? GX_MAXROWCOL : range.bottom, GetColCount());
    CGXRange cells = range;
    if (cells.bottom > GetRowCount())
        cells.bottom = GetRowCount();
    if (cells.right > GetColCount())
        cells.right = GetColCount();
    if (!cells.IsValid())
        return FALSE;
    // Taken from the parameter object, unlike Copy, which always puts a tab between cells.
    const CString &separator = Param()->GetTextSeparator();
    for (ROWCOL row = cells.top; row <= cells.bottom; ++row) {
        CString line;
        for (ROWCOL col = cells.left; col <= cells.right; ++col) {
            if (col != cells.left)
                line += separator;
            line += GetValueRowCol(row, col);
        }
        // Every line ends this way, the last one included.
        line += L"\r\n";
        std::u16string units = lumarc::text::ToUtf16(line.GetString());
        std::string bytes;
        bytes.reserve(units.size() * 2);
        for (char16_t unit : units) {
            // Low byte first, as UTF-16 little endian: "A" is written as 41 00 and the euro sign
            // as AC 20. No byte order mark is written here.
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    return TRUE;
}

BOOL CGXGridCore::CanCopy() {
    ROWCOL row = 0, col = 0;
    return !Param()->m_selection.IsEmpty() || GetCurrentCell(row, col);
}

BOOL CGXGridCore::Copy() {
    ROWCOL rowCount = GetRowCount(), colCount = GetColCount();
    // The smallest rectangle around all selected ranges. Cell (2,2) together with cell (4,5) gives
    // rows 2 to 4 and columns 2 to 5.
    CGXRange bounds;
    bool any = false;
    for (const CGXRange &range : Param()->m_selection.Ranges()) {
        CGXRange cells = range.ExpandedTo(rowCount, colCount);
        if (!cells.IsValid())
            continue;
        if (!any) {
            bounds = cells;
            any = true;
        } else {
            bounds.SetCells(std::min(bounds.top, cells.top), std::min(bounds.left, cells.left),
                            std::max(bounds.bottom, cells.bottom),
                            std::max(bounds.right, cells.right));
        }
    }
    ROWCOL row = 0, col = 0;
    // The current cell is used only when no selected range holds a cell of the grid.
    if (!any && GetCurrentCell(row, col)) {
        bounds.SetCells(row, col);
        any = true;
    }
    // Returns before the shared text is replaced, so a copy with nothing to take keeps the earlier
    // text.
    if (!any)
        return FALSE;
    CString text;
    for (ROWCOL r = bounds.top; r <= bounds.bottom; ++r) {
        for (ROWCOL c = bounds.left; c <= bounds.right; ++c) {
            if (c != bounds.left)
                text += L'\t';
            // A cell inside the rectangle but outside the selection is left blank. Its tab is
            // still written, so the columns keep their places.
            if (Param()->m_selection.IsEmpty() || IsSelectedRowCol(r, c))
                text += GetValueRowCol(r, c);
        }
        text += L"\r\n";
    }
    Clipboard() = text;
    return TRUE;
}

CString CGXGridCore::GetClipboardText() { return Clipboard(); }

// ---- sorting ----

void CGXGridCore::ResolveSortTypes(CGXSortInfoArray &sortInfo,
                                   const std::vector<std::vector<CString>> &keys) {
    // A column sorts by number only when every key is a number, so that the order is one order.
    for (INT_PTR k = 0; k < sortInfo.GetSize(); ++k) {
        // A type the caller has chosen is kept; only autodetect is worked out from the keys.
        if (sortInfo[k].sortType != CGXSortInfo::autodetect)
            continue;
        bool numbers = true;
        double ignored = 0;
        // One key that is not a number, an empty one included, turns the column to text order. The
        // keys 9, 10 and a blank then sort as blank, 10, 9.
        for (const auto &rowKeys : keys)
            if (!ParseNumber(rowKeys[static_cast<size_t>(k)], ignored)) {
                numbers = false;
                break;
            }
        sortInfo[k].sortType = numbers ? CGXSortInfo::numeric : CGXSortInfo::alphanumeric;
    }
}

BOOL CGXGridCore::CompareSortKeys(const CString &a, const CString &b, const CGXSortInfo &info,
                                  int &result) {
    // Both start at 0, so an empty key counts as 0 when the caller has asked for numeric order. A
    // key such as "12a" counts as 12, since ParseNumber stores the value before it rejects the
    // text.
    double x = 0, y = 0;
    if (info.sortType == CGXSortInfo::numeric) {
        ParseNumber(a, x);
        ParseNumber(b, y);
        result = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        result = info.bCase ? a.Compare(b) : a.CompareNoCase(b);
    }
    // Only the sign is turned round, so equal keys stay equal and the next key still decides.
    if (info.sortOrder == CGXSortInfo::descending)
        result = -result;
    return result != 0;
}

void CGXGridCore::SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo, UINT flags) {
    // An open edit is ended first, before the keys are read and the stored cells move.
    if (m_bEditing)
        EndEditing(TRUE);
    CGXRange cells = sortRange.ExpandedTo(GetRowCount(), GetColCount());
    // The header row never takes part, even when the range covers the whole table.
    ROWCOL top = std::max<ROWCOL>(cells.top, 1);
    if (top > cells.bottom || sortInfo.GetSize() == 0)
        return;
    std::vector<ROWCOL> order;
    std::vector<std::vector<CString>> keys;
    for (ROWCOL row = top; row <= cells.bottom; ++row) {
        order.push_back(row);
        std::vector<CString> rowKeys;
        // nRC is the column that gives the k-th key. The texts are read once here, so the
        // comparisons need not compose cell styles again and again.
        for (INT_PTR k = 0; k < sortInfo.GetSize(); ++k)
            rowKeys.push_back(GetValueRowCol(row, sortInfo[k].nRC));
        keys.push_back(std::move(rowKeys));
    }
    // Types are resolved in a copy, so the caller's autodetect entries stay and the next sort
    // decides anew.
    CGXSortInfoArray resolved;
    resolved.Copy(sortInfo);
    ResolveSortTypes(resolved, keys);
    // Positions are sorted, not the rows themselves: index[target] tells which row goes there. For
    // rows 1 to 3 with keys 30, 10, 20 it becomes 1, 2, 0, so rows 2, 3 and 1 move to rows 1, 2
    // and 3.
    std::vector<size_t> index(order.size());
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    // The first key that differs decides. Rows equal in all keys compare as not less, and the
    // stable sort leaves them in their present order.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        for (INT_PTR k = 0; k < resolved.GetSize(); ++k) {
            int result = 0;
            if (CompareSortKeys(keys[a][static_cast<size_t>(k)], keys[b][static_cast<size_t>(k)],
                                resolved[k], result))
                return result < 0;
        }
        return false;
    });
    // The rows' stored cells move with their rows; rows outside the range keep theirs.
    auto &stored = Param()->m_cells;
    // Gathered in a separate map because source and target rows overlap; writing straight into
    // m_cells would overwrite rows not read yet.
    std::map<std::pair<ROWCOL, ROWCOL>, CGXStyle> moved;
    for (size_t target = 0; target < index.size(); ++target) {
        ROWCOL from = order[index[target]];
        ROWCOL to = top + static_cast<ROWCOL>(target);
        // The map is ordered by row and then column, so a row's cells lie side by side from column
        // 0 on. The whole row moves, its header cell and columns outside the sort range included.
        for (auto it = stored.lower_bound({from, 0}); it != stored.end() && it->first.first == from;
             ++it)
            moved[{to, it->first.second}] = it->second;
    }
    // The old cells have to go first. Otherwise, where the incoming row has nothing stored in a
    // column, the cell of the row that was there before would remain.
    for (auto it = stored.lower_bound({top, 0});
         it != stored.end() && it->first.first <= cells.bottom;)
        it = stored.erase(it);
    for (auto &[key, style] : moved)
        stored[key] = style;
    // Only the stored cells have moved. Row heights, the selection and the current cell stay with
    // their row numbers.
    UpdateWindowNow(flags);
}
