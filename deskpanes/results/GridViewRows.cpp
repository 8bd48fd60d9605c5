// Grid rows and their records: keys of a row, the row of a record, the current row and the
// selection the host hears of, the record form, keys and mouse, and the activity mark.
#include "CGridView.h"

// PLACEHOLDER (grid-rows): filled by the rows work.
void CGridView::SetActivity(const wchar_t *, const wchar_t *) {}
BOOL CGridView::CanSetCurrentActivity() { return !m_activityField.IsEmpty(); }
BOOL CGridView::RetrieveCurrentActivityValue(CString &) { return FALSE; }
BOOL CGridView::SelectRecord(const wchar_t *, const wchar_t *, int &) { return FALSE; }
BOOL CGridView::FindColumn(const wchar_t *, ROWCOL &) { return FALSE; }
const CString &CGridView::GetIDfromRow(ROWCOL, CString &, const wchar_t *, CString *, ROWCOL *) {
    static const CString none;
    return none;
}
const CString &CGridView::GetDBIDfromRow(ROWCOL, CString &, ROWCOL *) {
    static const CString none;
    return none;
}
long CGridView::GetRowByDBID(const CString &, const wchar_t *) { return -1; }
BOOL CGridView::ShowRowByDBID(const CString &, const wchar_t *) { return FALSE; }
void CGridView::SetCurrentRow(ROWCOL, ROWCOL) {}
CRecordSelectionInfo *CGridView::PrepareSelectionInfo(long) { return nullptr; }
BOOL CGridView::IsMultipleSelection(CDWordArray *) { return FALSE; }
BOOL CGridView::DisplayForm(ROWCOL, int, int) { return FALSE; }
void CGridView::ShowFirst() {}
void CGridView::ShowLast() {}
void CGridView::ShowNext() {}
void CGridView::ShowPrev() {}
BOOL CGridView::IsFirstShown() { return FALSE; }
BOOL CGridView::IsLastShown() { return FALSE; }
CString CGridView::GetValueFromResultSet(long, const wchar_t *) { return CString(); }
void CGridView::UpdateRowFromEntity(AdEntityPtr) {}
BOOL CGridView::PreTranslateMessage(MSG *pMsg) { return CGXBrowserView::PreTranslateMessage(pMsg); }
BOOL CGridView::OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow, ROWCOL nDragCol,
                                   CPoint point, UINT flags, WORD nHitState) {
    return CGXBrowserView::OnLButtonHitRowCol(nHitRow, nHitCol, nDragRow, nDragCol, point, flags,
                                              nHitState);
}
BOOL CGridView::OnLButtonDblClkRowCol(ROWCOL, ROWCOL, UINT, CPoint) { return FALSE; }
LRESULT CGridView::OnDisplayFormMessage(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnFormSetId(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnAfterKey(WPARAM, LPARAM) { return 0; }
void CGridView::OnSetCurrentActivity() {}
void CGridView::OnUpdateSetCurrentActivity(CCmdUI *) {}
BOOL CGridView::OnUpdateRowFromEntityCommand(void *) { return FALSE; }
