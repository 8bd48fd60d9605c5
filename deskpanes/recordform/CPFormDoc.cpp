// The record-form document and view until the record form lands (see CPFormDoc.h, CPFormView.h).
#include "CPFormDoc.h"
#include "CPFormView.h"

IMPLEMENT_DYNCREATE(CPFormDoc, CGridDoc)
IMPLEMENT_DYNCREATE(CPFormView, CView)

CPFormDoc::CPFormDoc() = default;
CPFormDoc::~CPFormDoc() = default;
BOOL CPFormDoc::DisplayForm(CString, const wchar_t *, int) { return FALSE; }
BOOL CPFormDoc::DisplayReadOnlyForm(CString, const wchar_t *) { return FALSE; }

CPFormView::CPFormView() = default;
CPFormView::~CPFormView() = default;
CPFormView::ViewState CPFormView::GetViewState() { return NoForm; }
BOOL CPFormView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CPFormView::GetCurrentEntityInfo(CString &, CString &, CString &, const wchar_t *) {
    return FALSE;
}
BOOL CPFormView::PromptSaveForm() { return TRUE; }
void CPFormView::OnDraw(CDC *) {}
