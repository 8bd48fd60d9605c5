// CFrameWnd: creation with its views, command routing through the active view, the menu update
// loop, closing with the document, titles and the status text.
#include "lumarc/mfc/frame.h"

#include "lumarc/mfc/cmd_ui.h"
#include "lumarc/mfc/doc_template.h"
#include "lumarc/mfc/document.h"
#include "lumarc/mfc/resource_strings.h"
#include "lumarc/mfc/view.h"
#include "lumarc/mfc/win_app.h"
#include "lumarc/ui_driver.h"

// Hosts views in a frame window and links them to their document and the application. Creation
// runs from LoadFrame through Create to OnCreate, which makes the view from the creation context
// and fits it into the client area; InitialUpdateFrame then activates and shows it. m_pViewActive
// drives most of the rest: focus, commands, the title and closing all go through the active view
// or its document. The object deletes itself once its window is gone, so it must be allocated with
// new.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// The first "\n"-separated part of a string resource.
CString FirstPart(UINT id) {
    CString text;
    if (!text.LoadString(id))
        return CString();
    // For a resource "App\nDoc\nFile" this yields "App"; a string without a newline is returned
    // whole.
    int newline = text.Find(L'\n');
    return newline < 0 ? text : text.Left(newline);
}

} // namespace

// Window number -1 means unnumbered: the title adds a number only when it is above 0.
CFrameWnd::CFrameWnd()
    : m_bAutoMenuEnable(TRUE), m_nWindow(-1), m_nIDHelp(0), m_nIDLastMessage(0),
      m_hMenuDefault(nullptr), m_pViewActive(nullptr) {}

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                       const RECT &rect, CWnd *pParentWnd, LPCTSTR, DWORD dwExStyle,
                       CCreateContext *pContext) {
    m_strTitle = lpszWindowName;
    // rectDefault's extent is not a number: the whole rectangle is left to the window manager.
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    // Only `left` is tested for the default. A real rectangle is turned into position and size:
    // 10, 20, 110, 70 gives a width of 100 and a height of 50.
    if (rect.left != CW_USEDEFAULT) {
        x = rect.left;
        y = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, width, height,
                    GetSafeHwndOf(pParentWnd), nullptr, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                          CCreateContext *pContext) {
    // One id serves twice: as the string whose first part is the title, and as the help context
    // for OnCommandHelp.
    m_nIDHelp = nIDResource;
    CString title = FirstPart(nIDResource);
    if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext))
        return FALSE;
    m_hMenuDefault = ::GetMenu(m_hWnd);
    // A frame made without a template context gets its initial update at once.
    if (pContext == nullptr)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

void CFrameWnd::SetActiveView(CView *pViewNew, BOOL bNotify) {
    CView *previous = m_pViewActive;
    if (pViewNew == previous)
        return;
    // Cleared before the callback so that a nested SetActiveView can be recognised afterwards by a
    // non-null value.
    m_pViewActive = nullptr;
    if (previous != nullptr && bNotify)
        previous->OnActivateView(FALSE, pViewNew, previous);
    // The old view's deactivation may have chosen another view; that choice stands.
    if (m_pViewActive != nullptr)
        return;
    m_pViewActive = pViewNew;
    if (pViewNew != nullptr && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, previous);
}

CDocument *CFrameWnd::GetActiveDocument() {
    CView *view = GetActiveView();
    return view == nullptr ? nullptr : view->GetDocument();
}

CFrameWnd *CFrameWnd::GetActiveFrame() { return this; }

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 means keep the state where possible: a hidden frame is shown, an iconic one is restored,
    // and for any other -1 remains, so ShowWindow is skipped but the frame is still raised.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1)
        ShowWindow(nCmdShow);
    // These modes hide or minimise the frame or show it without activation, so bringing it to the
    // top would defeat them.
    if (nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWNA &&
        nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINNOACTIVE)
        BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible) {
    CView *view = nullptr;
    // Without an active view, the first pane is taken if it is a view. It is set without
    // notification because its initial update has not run yet; the notification follows once the
    // frame is shown.
    if (GetActiveView() == nullptr) {
        CWnd *pane = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pane != nullptr && pane->IsKindOf(RUNTIME_CLASS(CView))) {
            view = static_cast<CView *>(pane);
            SetActiveView(view, FALSE);
        }
    }
    if (bMakeVisible) {
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        if (view != nullptr)
            view->OnActivateFrame(WA_INACTIVE, this);
        int show = -1;
        CWinApp *app = AfxGetApp();
        // The show mode the application was started with applies to the main window once; it is
        // then reset to -1, so later calls keep the current state.
        if (app != nullptr && app->m_pMainWnd == this) {
            show = app->m_nCmdShow;
            app->m_nCmdShow = -1;
        }
        ActivateFrame(show);
        if (view != nullptr)
            view->OnActivateView(TRUE, view, view);
    }
    if (pDoc != nullptr)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Frames without this style keep whatever title they have.
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument *document = GetActiveDocument();
    if (bAddToTitle && document != nullptr)
        UpdateFrameTitleForDocument(document->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

// Builds the title from the frame's own text and the document's name, or from the frame's text
// alone for null. With title "App", document "Notes" and window number 2, the prefix style gives
// "Notes:2 - App", otherwise "App - Notes:2".
void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName) {
    CString text;
    CString document;
    if (lpszDocName != nullptr) {
        document = lpszDocName;
        if (m_nWindow > 0)
            document.AppendFormat(L":%d", m_nWindow);
    }
    if (GetStyle() & FWS_PREFIXTITLE) {
        if (lpszDocName != nullptr)
            text = document + L" - ";
        text += m_strTitle;
    } else {
        text = m_strTitle;
        if (lpszDocName != nullptr)
            text += L" - " + document;
    }
    CString current;
    GetWindowText(current);
    // Setting an unchanged title would only cause needless messages and repainting.
    if (current != text)
        SetWindowText(text);
}

void CFrameWnd::RecalcLayout(BOOL) {
    CWnd *pane = GetDlgItem(AFX_IDW_PANE_FIRST);
    if (pane == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CRect placed;
    pane->GetWindowRect(&placed);
    // GetWindowRect answers in screen coordinates, so the pane is converted before it is compared
    // with the client area.
    ScreenToClient(&placed);
    if (placed != client)
        pane->MoveWindow(&client, TRUE);
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
    // Sent, not posted, so the text has to stay valid only until this call returns.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID); }

// Text after the first newline is left out, and a missing string gives an empty message.
void CFrameWnd::GetMessageString(UINT nID, CString &rMessage) const { rMessage = FirstPart(nID); }

CWnd *CFrameWnd::CreateView(CCreateContext *pContext, UINT nID) {
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr)
        return nullptr;
    // The class in the context must derive from CWnd, since the cast is not checked.
    auto *view = static_cast<CWnd *>(pContext->m_pNewViewClass->CreateObject());
    if (view == nullptr)
        return nullptr;
    // A view that fails to be created deletes itself (PostNcDestroy).
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID,
                      pContext))
        return nullptr;
    return view;
}

// Offers a command to the active view first, then to the frame itself and last to the application.
// The first to return TRUE ends the search, so a view's handler takes precedence over one in the
// frame.
BOOL CFrameWnd::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    CView *view = GetActiveView();
    if (view != nullptr && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp *app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    // A context without a view class is no error; creation fails only when a view was asked for
    // and could not be made.
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr &&
        CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr)
        return FALSE;
    return TRUE;
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext *pContext) {
    // Returning -1 from here makes the creation of the window fail.
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    // Must come after the client is created, or there would be no pane to fit.
    RecalcLayout();
    // The status bar starts with the idle text once the frame is running.
    PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return 0;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = L"AfxFrameOrView";
    // Frames that show a document name put it before their own title.
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

void CFrameWnd::PostNcDestroy() { delete this; }

BOOL CFrameWnd::PreTranslateMessage(MSG *pMsg) { return CWnd::PreTranslateMessage(pMsg); }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // The creation parameter is the context that Create handed to CreateEx, possibly null. Code
    // that creates this window in another way must pass the same type or null.
    return OnCreateHelper(lpCreateStruct,
                          static_cast<CCreateContext *>(lpCreateStruct->lpCreateParams));
}

// Asks before it destroys anything, then takes one of three ways: the main window closes all
// documents, the last frame of a document closes that document, and any other frame destroys only
// itself.
void CFrameWnd::OnClose() {
    CDocument *document = GetActiveDocument();
    if (document != nullptr && !document->CanCloseFrame(this))
        return;
    CWinApp *app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        // With an active document CanCloseFrame has already been asked; without one the
        // application must ask about unsaved documents.
        if (document == nullptr && !app->SaveAllModified())
            return;
        app->HideApplication();
        app->CloseAllDocuments(FALSE);
        // Closing the documents may have taken the main window with them.
        if (app->m_pMainWnd == nullptr) {
            ::PostQuitMessage(0);
            return;
        }
        // The documents have just been closed, so the pointer may no longer be valid; null skips
        // the block below.
        document = nullptr;
    }
    if (document != nullptr && document->m_bAutoDelete) {
        // The last frame of the document closes the document (which destroys this frame).
        bool otherFrame = false;
        // Looks for a view of the document that sits in another frame. One is enough to keep the
        // document open.
        POSITION pos = document->GetFirstViewPosition();
        while (pos != nullptr && !otherFrame)
            otherFrame = document->GetNextView(pos)->GetParentFrame() != this;
        if (!otherFrame) {
            document->OnCloseDocument();
            // Closing the document may have deleted this object, so nothing may be touched after
            // it.
            return;
        }
        document->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A minimised frame has no useful client area, and fitting the pane to it would shrink the
    // view to nothing.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd *pOldWnd) {
    // Keyboard input belongs in the view, so the frame passes the focus on while the view has a
    // window.
    if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    CFrameWnd *frame = GetActiveFrame();
    CView *view = frame == nullptr ? nullptr : frame->GetActiveView();
    if (view == nullptr)
        return;
    // The view is told to become active only when the frame gains activation and is not minimised;
    // OnActivateFrame below is called for losing it as well.
    if (nState != WA_INACTIVE && !bMinimized)
        view->OnActivateView(TRUE, view, view);
    view->OnActivateFrame(nState, frame);
}

void CFrameWnd::OnInitMenuPopup(CMenu *pPopupMenu, UINT, BOOL bSysMenu) {
    // The system menu holds window commands, not ones routed through OnCmdMsg, so it is left
    // alone.
    if (bSysMenu || pPopupMenu == nullptr)
        return;
    lumarc::mfc::UpdateMenuPopup(this, pPopupMenu, m_bAutoMenuEnable);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    // A child frame's status text belongs to the frame that has the status bar.
    CFrameWnd *top = GetTopLevelFrame();
    if (top != nullptr && top != this)
        return top->SendMessage(WM_SETMESSAGESTRING, wParam, lParam);
    UINT previous = m_nIDLastMessage;
    CString text;
    // A text wins over an id, and with both zero the status text is cleared.
    if (lParam != 0)
        text = reinterpret_cast<LPCTSTR>(lParam);
    else if (wParam != 0)
        GetMessageString(static_cast<UINT>(wParam), text);
    // A text sent without an id records 0. If id 5 was shown before, this call returns 5 and the
    // next one returns 0.
    m_nIDLastMessage = static_cast<UINT>(wParam);
    lumarc::mfc::ReportStatusText(m_hWnd, text.GetString());
    return previous;
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
    // Without an explicit context the frame's own resource id is used: id 128 asks for
    // HID_BASE_RESOURCE + 128. If that is missing too, FALSE reports that no help was found.
    if (lParam == 0 && m_nIDHelp != 0)
        lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
    if (lParam == 0)
        return FALSE;
    if (CWinApp *app = AfxGetApp())
        app->WinHelp(static_cast<DWORD_PTR>(lParam));
    return TRUE;
}
