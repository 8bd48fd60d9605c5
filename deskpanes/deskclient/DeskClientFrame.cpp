// The client's main frame (see DeskClientFrame.h).
#include "DeskClientFrame.h"

#include "DeskClientApp.h"
#include "DeskpanesIds.h"

IMPLEMENT_DYNCREATE(CDeskClientFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CDeskClientFrame, CMDIFrameWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

// Control-bar id of the workspace pane.
constexpr UINT kWorkspacePaneId = AFX_IDW_CONTROLBAR_FIRST + 32;

} // namespace

BOOL CDeskClientFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) {
    return CMDIFrameWnd::OnCreateClient(lpcs, pContext) &&
           m_pane.Create(this, L"Workspace", WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0,
                         kWorkspacePaneId);
}

void CDeskClientFrame::EmptyTrees() {
    if (GetTree().GetSafeHwnd() != nullptr)
        GetTree().EmptyTree();
    if (m_emptyItems)
        m_emptyItems();
}

LRESULT CDeskClientFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // The tree's items close their documents while the document windows still exist.
        EmptyTrees();
        break;
    case UM_RECORDCOUNT:
    case UM_RECORDSELECTION:
    case UM_UPDATETOOLBAR:
    case UM_UPDATETITLEBAR:
        m_received.push_back({message, wParam, lParam, CString()});
        return 0;
    case UM_FORMMSG:
        m_received.push_back({message, wParam, lParam, CString()});
        if (wParam == kFormMsgMayClose && lParam != 0)
            *reinterpret_cast<int *>(lParam) = m_formMayClose;
        return 0;
    case UM_NOREPORTFORMATS:
        m_received.push_back({message, wParam, lParam, CString()});
        return m_noReportFormats;
    case UM_EDITQUERYDEF:
        m_received.push_back(
            {message, wParam, lParam,
             CString(wParam != 0 ? reinterpret_cast<const wchar_t *>(wParam) : L"")});
        return m_editQueryAnswer;
    case WM_SETMESSAGESTRING: {
        // The text lives only for the length of the send.
        CString text;
        if (lParam != 0)
            text = reinterpret_cast<LPCTSTR>(lParam);
        else if (wParam != 0)
            GetMessageString(static_cast<UINT>(wParam), text);
        m_received.push_back({message, wParam, lParam, text});
        break;
    }
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CDeskClientFrame::OnClose() {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app != nullptr && app->GetMainFrame() == this && !app->QuerySaveItems())
        return;
    CMDIFrameWnd::OnClose();
}
