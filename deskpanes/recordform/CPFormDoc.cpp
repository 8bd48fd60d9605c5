// The record-form document (see CPFormDoc.h).
#include "CPFormDoc.h"

#include "CPFormView.h"

IMPLEMENT_DYNCREATE(CPFormDoc, CGridDoc)

BEGIN_MESSAGE_MAP(CPFormDoc, CGridDoc)
END_MESSAGE_MAP()

// PLACEHOLDER bodies until the document lands.
CPFormDoc::CPFormDoc() = default;
CPFormDoc::~CPFormDoc() = default;
void CPFormDoc::Serialize(CArchive &) {}
BOOL CPFormDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    return CGridDoc::OnOpenDocument(lpszPathName);
}
BOOL CPFormDoc::CanCloseFrame(CFrameWnd *pFrame) { return CGridDoc::CanCloseFrame(pFrame); }
CQueryDoc::ExecuteStatus CPFormDoc::ExecuteQuery(CCmdTarget *item) {
    return CGridDoc::ExecuteQuery(item);
}
BOOL CPFormDoc::DisplayForm(const CString &, const wchar_t *, int) { return 0; }
BOOL CPFormDoc::DisplayReadOnlyForm(const CString &, const wchar_t *) { return 0; }
void CPFormDoc::InstallRegistryValues() {}
int CPFormDoc::SetupFormToLoad() { return SetupFormToLoad(m_record, m_entityDef); }
int CPFormDoc::SetupFormToLoad(AdEntityPtr &, AdEntityDef *&) { return 0; }
CWnd *CPFormDoc::StartForm(AdEntityPtr, AdEntityDef *, CWnd *) { return nullptr; }
int CPFormDoc::OKtoModify(const wchar_t *) { return TRUE; }
int CPFormDoc::ConstructID(CString &full, CString typed) {
    full = typed;
    return 1;
}
void CPFormDoc::SetID() {}
void CPFormDoc::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint) {
    CDocument::UpdateAllViews(pSender, lHint, pHint);
}
int CPFormDoc::DeleteEntity(AdActionDef *, const CString &) { return 0; }
AdEntityDef *CPFormDoc::GetEntityDef() {
    return m_entityDef != nullptr ? m_entityDef : CGridDoc::GetEntityDef();
}
CPFormView *CPFormDoc::GetFormView() {
    return static_cast<CPFormView *>(GetView(RUNTIME_CLASS(CPFormView)));
}
