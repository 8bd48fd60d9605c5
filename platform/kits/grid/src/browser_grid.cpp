// The browser grid: rows are records the program supplies on demand, and the browser view.
#include "lumarc/grid/browser_grid.h"

#include "lumarc/grid/long_operation.h"

#include <algorithm>
#include <set>
#include <utility>

// Maps grid rows onto records that a derived class supplies through virtual hooks. Reading a cell
// starts from the base grid's style, lays the hook's style over it and puts a stored but unflushed
// value back on top. Storing a value reports a modification; leaving the row, or sorting while it
// is current, hands the pending values to the flush hooks and takes them out of the cell map. Rows
// and columns pass through the order arrays of CGXBrowseParam, so a sort rearranges that order and
// not the records. The view attaches the grid to its own window and forwards drawing, printing and
// window messages to it.
IMPLEMENT_DYNCREATE(CGXBrowserView, CGXView)

BEGIN_MESSAGE_MAP(CGXBrowserView, CGXView)
ON_WM_CREATE()
ON_COMMAND(ID_EDIT_FIND, OnFindCommand)
ON_COMMAND(ID_EDIT_REPEAT, OnFindNextCommand)
END_MESSAGE_MAP()

// ---- CGXBrowserGrid ----

CGXBrowseParam *CGXBrowserGrid::GetBrowseParam() const {
    // Null when the grid runs on a plain CGXGridParam, so callers test the result before using it.
    return dynamic_cast<CGXBrowseParam *>(GetParam());
}

CGXGridParam *CGXBrowserGrid::CreateDefaultParam() { return new CGXBrowseParam; }

void CGXBrowserGrid::OnGridInitialUpdate() { CGXGridCore::OnGridInitialUpdate(); }

long CGXBrowserGrid::OnGetRecordCount() {
    CGXBrowseParam *browse = GetBrowseParam();
    if (browse == nullptr)
        return 0;
    // Records count from 0: a last record seen of 9 gives 10 once the end is reached. Before that
    // the open marker is returned, which GetRowCount must not take for a real count.
    return browse->m_bEndReached ? browse->m_nLastRecordSeen + 1 : GX_RECORDCOUNT_OPEN;
}

BOOL CGXBrowserGrid::OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing) {
    (void)nRow;
    (void)nCol;
    (void)style;
    (void)existing;
    // FALSE tells GetStyleRowCol that no record data was given, so the base grid's style stands.
    return FALSE;
}

BOOL CGXBrowserGrid::OnFlushRecord(ROWCOL nRow, CString *ps) {
    (void)ps;
    auto &cells = Param()->m_cells;
    std::vector<std::pair<ROWCOL, CString>> values;
    // The map is ordered by row, then column, so the row's cells lie together from {nRow, 0} on.
    for (auto it = cells.lower_bound({nRow, 0}); it != cells.end() && it->first.first == nRow;) {
        if (it->second.GetIncludeValue()) {
            values.emplace_back(it->first.second, it->second.GetValue());
            // Only the value leaves the cell; a colour or font stored with it stays. A cell left
            // with nothing is erased below, and erase yields the next iterator.
            it->second.SetIncludeValue(FALSE);
        }
        it = it->second.IsEmpty() ? cells.erase(it) : std::next(it);
    }
    // The hook runs after the walk, so an override that changes the cell map cannot invalidate the
    // iterator.
    for (const auto &[col, value] : values)
        OnFlushCellValue(nRow, col, value);
    if (!values.empty())
        SetModifiedFlag(FALSE);
    return TRUE;
}

void CGXBrowserGrid::OnFlushCellValue(ROWCOL nRow, ROWCOL nCol, LPCTSTR value) {
    (void)nRow;
    (void)nCol;
    (void)value;
}

void CGXBrowserGrid::OnFillCache() {}

void CGXBrowserGrid::SetModifiedFlag(BOOL bModified) { (void)bModified; }

ROWCOL CGXBrowserGrid::GetRowCount() {
    long count = OnGetRecordCount();
    // With the count open, the rows are those seen so far: a last record seen of 24 gives 25 rows,
    // and the number grows as records are read.
    if (count >= GX_RECORDCOUNT_OPEN || count < 0) {
        CGXBrowseParam *browse = GetBrowseParam();
        count = browse == nullptr ? 0 : browse->m_nLastRecordSeen + 1;
    }
    return static_cast<ROWCOL>(std::max<long>(count, 0));
}

BOOL CGXBrowserGrid::GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt,
                                    int nType) {
    BOOL any = CGXGridCore::GetStyleRowCol(nRow, nCol, style, mt, nType);
    // Row 0 holds column headers and has no record behind it, so the hook is not asked.
    if (nRow == 0)
        return any;
    // A value a person stored but that was not flushed yet wins over the record's.
    LPCTSTR existing = nullptr;
    CString pending;
    auto stored = Param()->m_cells.find({nRow, nCol});
    if (stored != Param()->m_cells.end() && stored->second.GetIncludeValue()) {
        pending = stored->second.GetValue();
        existing = pending.GetString();
    }
    CGXStyle loaded;
    // The hook receives the pending text, or null when there is none, and may take it into
    // account.
    if (OnLoadCellStyle(nRow, nCol, loaded, existing)) {
        style.ChangeStyle(std::move(loaded), gxOverride);
        // The loaded style may carry the record's own value, which has just overridden the pending
        // one, so the pending text is set again.
        if (existing != nullptr)
            style.SetValue(pending);
        any = TRUE;
    }
    return any;
}

BOOL CGXBrowserGrid::StoreStyleRowCol(ROWCOL nRow, ROWCOL nCol, const CGXStyle *pStyle,
                                      GXModifyType mt, int nType) {
    BOOL stored = CGXGridCore::StoreStyleRowCol(nRow, nCol, pStyle, mt, nType);
    if (nRow > 0 && pStyle != nullptr && pStyle->GetIncludeValue())
        SetModifiedFlag(TRUE);
    return stored;
}

long CGXBrowserGrid::GetRecordFromRow(ROWCOL nRow) const {
    if (nRow == 0)
        return -1;
    CGXBrowseParam *browse = GetBrowseParam();
    // The order array is indexed from 0 and may be shorter than the grid. With an order of {4, 0,
    // 2}, row 1 is record 4, while row 4 lies past the array and falls back to record 3.
    if (browse != nullptr && static_cast<INT_PTR>(nRow) <= browse->m_RowOrder.GetSize())
        return static_cast<long>(browse->m_RowOrder[static_cast<INT_PTR>(nRow) - 1]);
    return static_cast<long>(nRow) - 1;
}

int CGXBrowserGrid::GetFieldFromCol(ROWCOL nCol) const {
    // Column 0 is the row header and has no field; other columns follow the same lookup and
    // fallback as GetRecordFromRow.
    if (nCol == 0)
        return -1;
    CGXBrowseParam *browse = GetBrowseParam();
    if (browse != nullptr && static_cast<INT_PTR>(nCol) <= browse->m_ColOrder.GetSize())
        return static_cast<int>(browse->m_ColOrder[static_cast<INT_PTR>(nCol) - 1]);
    return static_cast<int>(nCol) - 1;
}

BOOL CGXBrowserGrid::IsOnFirstRecord() {
    ROWCOL row = 0, col = 0;
    return GetCurrentCell(row, col) && row == 1;
}

BOOL CGXBrowserGrid::IsOnLastRecord() {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col) || row == 0)
        return FALSE;
    CGXBrowseParam *browse = GetBrowseParam();
    long count = OnGetRecordCount();
    // While the end is unknown, GetRowCount gives just the rows seen so far, so standing on the
    // last of them does not prove that no record follows.
    bool endKnown =
        (browse != nullptr && browse->m_bEndReached) || (count >= 0 && count < GX_RECORDCOUNT_OPEN);
    return endKnown && row == GetRowCount();
}

BOOL CGXBrowserGrid::OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) {
    // A refusal by the base grid comes first, so nothing is flushed while the cell cannot be left.
    // Moving within a row keeps its edits pending; on a row change the result of OnFlushRecord
    // becomes this method's answer.
    if (!CGXGridCore::OnLeftCell(nRow, nCol, nNewRow, nNewCol))
        return FALSE;
    // Leaving a row writes its edits back to the record.
    if (nRow != nNewRow && nRow > 0 && nRow != GX_INVALID)
        return OnFlushRecord(nRow, nullptr);
    return TRUE;
}

void CGXBrowserGrid::SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo, UINT flags) {
    (void)sortRange;
    // The open edit is ended and the current row flushed before any key is read. Both happen even
    // when there turn out to be no sort keys.
    if (IsActiveCurrentCell())
        EndEditing(TRUE);
    ROWCOL current = 0, currentCol = 0;
    if (GetCurrentCell(current, currentCol) && current > 0)
        OnFlushRecord(current, nullptr);
    CGXBrowseParam *browse = GetBrowseParam();
    if (browse == nullptr || sortInfo.GetSize() == 0)
        return;
    CGXLongOperation operation;
    operation.SetStatusText(L"Sorting...");
    // This must precede GetRowCount, which counts only the records seen so far while the end is
    // unknown.
    OnTestGridDimension(GX_MAXROWCOL, GetColCount());
    ROWCOL count = GetRowCount();
    std::vector<ROWCOL> records(count);
    std::vector<std::vector<CString>> keys(count);
    BOOL aborted = FALSE;
    for (ROWCOL row = 1; row <= count; ++row) {
        // Records are taken through the present order, so sorting an already sorted grid starts
        // from what is on screen.
        records[row - 1] = static_cast<ROWCOL>(GetRecordFromRow(row));
        for (INT_PTR k = 0; k < sortInfo.GetSize(); ++k)
            keys[row - 1].push_back(GetValueRowCol(row, sortInfo[k].nRC));
        // Leaving here keeps the old row order, since m_RowOrder is not touched until the sort is
        // complete.
        if (operation.NeedMessages() && !operation.DoMessages(aborted))
            return;
    }
    CGXSortInfoArray resolved;
    // Sort types are resolved on a copy, which leaves the caller's array as it was passed.
    resolved.Copy(sortInfo);
    ResolveSortTypes(resolved, keys);
    std::vector<size_t> index(count);
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    // Positions are sorted rather than keys. The first key that decides settles the order, and the
    // stable sort keeps rows with equal keys in their previous sequence.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        for (INT_PTR k = 0; k < resolved.GetSize(); ++k) {
            int result = 0;
            if (CompareSortKeys(keys[a][static_cast<size_t>(k)], keys[b][static_cast<size_t>(k)],
                                resolved[k], result))
                return result < 0;
        }
        return false;
    });
    // With records {0, 1, 2} and keys b, a, c, the index becomes {1, 0, 2}, so row 1 now shows
    // record 1.
    browse->m_RowOrder.RemoveAll();
    for (size_t i : index)
        browse->m_RowOrder.Add(records[i]);
    UpdateWindowNow(flags);
}

// ---- CGXBrowserView ----

CGXBrowserView::CGXBrowserView() = default;

CGXBrowserView::~CGXBrowserView() = default;

int CGXBrowserView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CGXView::OnCreate(lpCreateStruct) == -1)
        return -1;
    AttachGridWnd(this);
    return 0;
}

void CGXBrowserView::OnInitialUpdate() {
    // Attached again here, so the grid has its window before OnGridInitialUpdate runs, which in
    // turn comes before the base view's first update.
    AttachGridWnd(this);
    OnGridInitialUpdate();
    CGXView::OnInitialUpdate();
}

void CGXBrowserView::OnDraw(CDC *pDC) { OnGridDraw(pDC); }

BOOL CGXBrowserView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }

void CGXBrowserView::OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) {
    OnGridBeginPrinting(pDC, pInfo);
}

void CGXBrowserView::OnPrint(CDC *pDC, CPrintInfo *pInfo) { OnGridPrint(pDC, pInfo); }

void CGXBrowserView::OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) { OnGridEndPrinting(pDC, pInfo); }

LRESULT CGXBrowserView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The grid sees a message before the default handling, and its result is returned if it took
    // the message. WM_PAINT is held back so that painting stays with the view and reaches the grid
    // through OnDraw.
    if (message != WM_PAINT && m_hWnd != nullptr && OnGridWndMsg(message, wParam, lParam, &result))
        return result;
    return CGXView::DefWindowProc(message, wParam, lParam);
}
