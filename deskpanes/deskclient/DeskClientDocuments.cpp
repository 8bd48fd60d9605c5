// The client's stand-in result windows (see DeskClientDocuments.h).
#include "DeskClientDocuments.h"

#include "DeskClientApp.h"
#include "DeskpanesIds.h"

IMPLEMENT_DYNCREATE(CDeskClientDoc, CDocument)
IMPLEMENT_DYNCREATE(CDeskClientView, CView)
IMPLEMENT_DYNCREATE(CDeskClientChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CDeskClientFormFrame, CDeskClientChildFrame)

CDeskClientDoc::CDeskClientDoc() = default;

CDeskClientDoc::~CDeskClientDoc() {
    if (m_item == nullptr)
        return;
    // A grid document tells the host through its item that its title bar changes; every
    // document lets its item go last, after which it never touches it again.
    if (m_kind == IDR_DESKCLIENT_GRID)
        m_item->OnCmdMsg(UM_UPDATETITLEBAR, 0, nullptr, nullptr);
    m_item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr);
}

BOOL CDeskClientDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    m_item = reinterpret_cast<CCmdTarget *>(const_cast<wchar_t *>(lpszPathName));
    m_kind = GetDocTemplate() != nullptr ? GetDocTemplate()->m_nIDResource : 0;
    if (m_item == nullptr)
        return FALSE;
    m_runAnswer = m_kind == IDR_DESKCLIENT_REPORT || m_item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr);
    CString name;
    m_item->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
    SetTitle(name);
    return TRUE;
}

void CDeskClientDoc::SetPathName(LPCTSTR, BOOL) {}

void CDeskClientView::OnDraw(CDC *pDC) {
    if (CDeskClientDoc *document = GetDocument())
        pDC->TextOut(0, 0, document->GetTitle());
}

BOOL CDeskClientFormFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    CWnd *grid = CreateView(pContext, AFX_IDW_PANE_FIRST);
    if (grid == nullptr)
        return FALSE;
    CCreateContext form = *pContext;
    form.m_pLastView = static_cast<CView *>(grid);
    return CreateView(&form, AFX_IDW_PANE_FIRST + 1) != nullptr;
}
