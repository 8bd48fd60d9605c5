// The result grid's window side: set-up, document updates, the title, column widths kept across
// runs, zoom, freezing, popup menus, the kit's settings dialogs and command routing.
#include "CGridView.h"

// PLACEHOLDER (grid-data): filled by the grid's set-up work.
AdSessionPtr CGridView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : AdSessionPtr();
}
void CGridView::SaveGridAttributes(CString *) {}
void CGridView::LoadAndSetGridAttributes(const CString &) {}
CString CGridView::GetFrameUniqueName() { return CString(); }
void CGridView::AdjustColumnWidth(ROWCOL) {}
BOOL CGridView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CGXBrowserView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CGridView::OnInitialUpdate() { CGXBrowserView::OnInitialUpdate(); }
void CGridView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CGXBrowserView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}
void CGridView::OnUpdate(CView *, LPARAM, CObject *) {}
void CGridView::OnDraw(CDC *pDC) { CGXBrowserView::OnDraw(pDC); }
BOOL CGridView::OnPreparePrinting(CPrintInfo *pInfo) {
    return CGXBrowserView::OnPreparePrinting(pInfo);
}
void CGridView::OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) {
    CGXBrowserView::OnBeginPrinting(pDC, pInfo);
}
void CGridView::OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) {
    CGXBrowserView::OnEndPrinting(pDC, pInfo);
}
BOOL CGridView::OnRButtonClickedRowCol(ROWCOL, ROWCOL, UINT, CPoint) { return FALSE; }
void CGridView::ApplyBrowseMode() {}
LRESULT CGridView::OnUpdateTitleMessage(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnSetGridFont(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
void CGridView::OnSetFocus(CWnd *pOldWnd) { CGXBrowserView::OnSetFocus(pOldWnd); }
void CGridView::OnPaint() { CGXBrowserView::OnPaint(); }
void CGridView::OnUpdateOpenForm(CCmdUI *) {}
void CGridView::OnPageSetup() {}
void CGridView::OnUpdateAlwaysEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }
void CGridView::OnHeaderFooter() {}
void CGridView::OnZoomIn() {}
void CGridView::OnUpdateZoomIn(CCmdUI *) {}
void CGridView::OnZoomOut() {}
void CGridView::OnUpdateZoomOut(CCmdUI *) {}
void CGridView::OnResetZoom() {}
void CGridView::OnFreeze() {}
void CGridView::OnUpdateFreeze(CCmdUI *) {}
void CGridView::OnResetAllWidths() {}
void CGridView::OnResetColumnWidth() {}
void CGridView::OnEditCopy() {}
void CGridView::OnEditRefused() {}
void CGridView::OnUpdateEditRefused(CCmdUI *) {}
void CGridView::OnBrowseMode() {}
void CGridView::OnUpdateFileExport(CCmdUI *) {}
void CGridView::OnUpdateFileCRPrintrecords(CCmdUI *) {}
void CGridView::OnFilePrint() {}
void CGridView::OnUpdateFilePrint(CCmdUI *) {}
void CGridView::OnFilePrintPreview() {}
void CGridView::OnPrintRecord() {}
void CGridView::OnUpdatePrintRecord(CCmdUI *) {}
void CGridView::OnDisplaySettings() {}
void CGridView::OnReadProperties() {}
BOOL CGridView::OnCanEditCopy(void *) { return FALSE; }
BOOL CGridView::OnCanAlways(void *) { return FALSE; }
BOOL CGridView::OnCanGenerateReport(void *) { return FALSE; }
