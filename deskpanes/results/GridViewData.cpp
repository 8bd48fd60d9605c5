// The result grid's data: loading a result, the column headers, the lazy fetch, cell texts and
// styles, and the counts the item hears of.
#include "CGridView.h"

// PLACEHOLDER (grid-data): filled by the grid's data work.
CGridView::CGridView() = default;
CGridView::~CGridView() = default;
long CGridView::OnGetRecordCount() { return 0; }
void CGridView::OnTestGridDimension(ROWCOL, ROWCOL) {}
ROWCOL CGridView::GetRowCount() { return CGXBrowserView::GetRowCount(); }
BOOL CGridView::OnLoadCellStyle(ROWCOL, ROWCOL, CGXStyle &, LPCTSTR) { return FALSE; }
BOOL CGridView::GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt,
                               int nType) {
    return CGXBrowserView::GetStyleRowCol(nRow, nCol, style, mt, nType);
}
BOOL CGridView::OnFlushRecord(ROWCOL, CString *) { return TRUE; }
void CGridView::OnFlushCellValue(ROWCOL, ROWCOL, LPCTSTR) {}
void CGridView::OnFillCache() {}
void CGridView::SetModifiedFlag(BOOL) {}
BOOL CGridView::OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) {
    return CGXBrowserView::OnLeftCell(nRow, nCol, nNewRow, nNewCol);
}
void CGridView::OnMovedCurrentCell(ROWCOL nRow, ROWCOL nCol) {
    CGXBrowserView::OnMovedCurrentCell(nRow, nCol);
}
void CGridView::AddDataToGrid() {}
ROWCOL CGridView::AddColumnHeaders() { return 0; }
LRESULT CGridView::OnSetCounts(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnGetRowCountMessage(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnClearRowSel(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnUpdateRow(WPARAM, LPARAM) { return 0; }
void CGridView::OnDestroy() { CGXBrowserView::OnDestroy(); }
