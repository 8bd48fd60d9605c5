// CMDIFrameWnd and CMDIChildWnd over the built-in MDI client window.
#include "lumarc/mfc/mdi.h"

#include "lumarc/mfc/document.h"
#include "lumarc/mfc/view.h"
#include "lumarc/mfc/win_app.h"

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_MDIACTIVATE()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() : m_hWndMDIClient(nullptr) {}

CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *pbMaximized) const {
    auto active = reinterpret_cast<HWND>(
        ::SendMessageW(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(pbMaximized)));
    return DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(active));
}

void CMDIFrameWnd::MDIActivate(CWnd *pWndActivate) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE,
                   reinterpret_cast<WPARAM>(GetSafeHwndOf(pWndActivate)), 0);
}

void CMDIFrameWnd::MDINext() { ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 0); }

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu *) {
    CLIENTCREATESTRUCT client{nullptr, AFX_IDW_PANE_FIRST + 1};
    m_hWndMDIClient = ::CreateWindowExW(
        0, L"MDIClient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
        0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
        AfxGetInstanceHandle(), &client);
    return m_hWndMDIClient != nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra,
                            AFX_CMDHANDLERINFO *pHandlerInfo) {
    CMDIChildWnd *child = MDIGetActive();
    if (child != nullptr && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd *child = MDIGetActive();
    return child != nullptr ? static_cast<CFrameWnd *>(child) : this;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CMDIChildWnd *child = MDIGetActive();
    CDocument *document = child != nullptr ? child->GetActiveDocument() : nullptr;
    if (bAddToTitle && document != nullptr) {
        CString name = document->GetTitle();
        if (child->m_nWindow > 0)
            name.AppendFormat(L":%d", child->m_nWindow);
        UpdateFrameTitleForDocument(name);
    } else {
        UpdateFrameTitleForDocument(nullptr);
    }
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *) {
    return CreateClient(lpcs, nullptr);
}

BOOL CMDIFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = L"AfxMDIFrame";
    return CFrameWnd::PreCreateWindow(cs);
}

CMDIChildWnd::CMDIChildWnd() = default;

BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT &rect, CMDIFrameWnd *pParentWnd, CCreateContext *pContext) {
    if (pParentWnd == nullptr) {
        CWinThread *thread = AfxGetThread();
        pParentWnd =
            DYNAMIC_DOWNCAST(CMDIFrameWnd, thread == nullptr ? nullptr : thread->m_pMainWnd);
    }
    if (pParentWnd == nullptr || pParentWnd->m_hWndMDIClient == nullptr) {
        PostNcDestroy();
        return FALSE;
    }
    m_strTitle = lpszWindowName;
    int x = 0;
    int y = 0;
    // A child placed by default takes three quarters of the client area.
    CRect client;
    ::GetClientRect(pParentWnd->m_hWndMDIClient, &client);
    int width = client.Width() * 3 / 4;
    int height = client.Height() * 3 / 4;
    if (rect.left != CW_USEDEFAULT) {
        x = rect.left;
        y = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    DWORD style = (dwStyle | WS_CHILD) & ~static_cast<DWORD>(WS_VISIBLE | WS_POPUP | WS_MAXIMIZE);
    HWND clientWindow = pParentWnd->m_hWndMDIClient;
    if (!CreateEx(WS_EX_MDICHILD, lpszClassName, lpszWindowName, style, x, y, width, height,
                  clientWindow, nullptr, pContext))
        return FALSE;
    // Children are always created hidden; showing one makes it the active one.
    if (dwStyle & WS_VISIBLE) {
        ::BringWindowToTop(m_hWnd);
        ShowWindow((dwStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        pParentWnd->MDIActivate(this);
    }
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
    m_nIDHelp = nIDResource;
    CString title;
    if (title.LoadString(nIDResource)) {
        int newline = title.Find(L'\n');
        if (newline >= 0)
            title = title.Left(newline);
    }
    return Create(nullptr, title, dwDefaultStyle, rectDefault,
                  DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd), pContext);
}

CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
    HWND client = ::GetParent(m_hWnd);
    return DYNAMIC_DOWNCAST(CMDIFrameWnd, CWnd::FromHandlePermanent(::GetParent(client)));
}

void CMDIChildWnd::MDIActivate() {
    CMDIFrameWnd *frame = GetMDIFrame();
    if (frame != nullptr)
        frame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() {
    CMDIFrameWnd *frame = GetMDIFrame();
    if (frame != nullptr)
        ::SendMessageW(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
    else
        ::DestroyWindow(m_hWnd);
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    CMDIFrameWnd *frame = GetMDIFrame();
    HWND frameWindow = GetSafeHwndOf(frame);
    // The main frame keeps its title still while the child goes, then shows the next one's.
    DWORD style = static_cast<DWORD>(::GetWindowLongW(frameWindow, GWL_STYLE));
    if (frameWindow != nullptr)
        ::SetWindowLongW(frameWindow, GWL_STYLE, static_cast<LONG>(style & ~FWS_ADDTOTITLE));
    MDIDestroy();
    // This object may be gone now; only the main frame is used from here on.
    if (frameWindow != nullptr && ::IsWindow(frameWindow)) {
        ::SetWindowLongW(frameWindow, GWL_STYLE, static_cast<LONG>(style));
        frame->OnUpdateFrameTitle(TRUE);
    }
    return TRUE;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    CFrameWnd::ActivateFrame(nCmdShow);
    CMDIFrameWnd *frame = GetMDIFrame();
    if (frame != nullptr && IsWindowVisible() && frame->MDIGetActive() != this)
        frame->MDIActivate(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (CMDIFrameWnd *frame = GetMDIFrame())
        frame->OnUpdateFrameTitle(bAddToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument *document = GetActiveDocument();
    if (!bAddToTitle || document == nullptr)
        return;
    CString title = document->GetTitle();
    if (m_nWindow > 0)
        title.AppendFormat(L":%d", m_nWindow);
    CString current;
    GetWindowText(current);
    if (current != title)
        SetWindowText(title);
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *) {
    CView *view = GetActiveView();
    if (!bActivate && view != nullptr)
        view->OnActivateView(FALSE, view, view);
    OnUpdateFrameTitle(bActivate || pActivateWnd != nullptr);
    CMDIFrameWnd *frame = GetMDIFrame();
    if (bActivate && view != nullptr && frame != nullptr && ::GetActiveWindow() == frame->m_hWnd)
        view->OnActivateView(TRUE, view, view);
}

int CMDIChildWnd::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
    int result = CFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (result != MA_NOACTIVATE && result != MA_NOACTIVATEANDEAT)
        MDIActivate();
    return result;
}
