// The client's stand-in result windows (see DeskClientDocuments.h).
#include "DeskClientDocuments.h"

#include "DeskClientApp.h"
#include "DeskpanesIds.h"

IMPLEMENT_DYNCREATE(CDeskClientDoc, CQueryDoc)
IMPLEMENT_DYNCREATE(CDeskClientView, CView)
IMPLEMENT_DYNCREATE(CDeskClientChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CDeskClientFormFrame, CDeskClientChildFrame)

void TitleFromItem(CQueryDoc &document) {
    CString name;
    document.GetTreeQuery()->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
    document.SetTitle(name);
}

CDeskClientDoc::CDeskClientDoc() = default;

CDeskClientDoc::~CDeskClientDoc() {
    // A grid document tells the host through its item that its title bar changes; the base
    // then lets the item go.
    if (m_pTreeQuery != nullptr && m_kind == IDR_DESKCLIENT_GRID)
        m_pTreeQuery->OnCmdMsg(UM_UPDATETITLEBAR, 0, nullptr, nullptr);
}

BOOL CDeskClientDoc::RunsWhenOpened() const { return m_kind != IDR_DESKCLIENT_REPORT; }

BOOL CDeskClientDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    m_kind = GetDocTemplate() != nullptr ? GetDocTemplate()->m_nIDResource : 0;
    if (!CQueryDoc::OnOpenDocument(lpszPathName))
        return FALSE;
    TitleFromItem(*this);
    return TRUE;
}

void CDeskClientView::OnDraw(CDC *pDC) {
    if (CDeskClientDoc *document = GetDocument())
        pDC->TextOut(0, 0, document->GetTitle());
}

void CDeskClientView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    m_hints.push_back(lHint);
    CView::OnUpdate(pSender, lHint, pHint);
}

BOOL CDeskClientView::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCommandRevertSkipAll) {
        if (auto *frame = dynamic_cast<CDeskClientFrame *>(AfxGetMainWnd()))
            frame->m_received.push_back(
                {WM_COMMAND, wParam, reinterpret_cast<LPARAM>(GetSafeHwnd()), CString()});
        return TRUE;
    }
    return CView::OnCommand(wParam, lParam);
}

BOOL CDeskClientFormFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    CWnd *grid = CreateView(pContext, AFX_IDW_PANE_FIRST);
    if (grid == nullptr)
        return FALSE;
    CCreateContext form = *pContext;
    form.m_pLastView = static_cast<CView *>(grid);
    return CreateView(&form, AFX_IDW_PANE_FIRST + 1) != nullptr;
}
