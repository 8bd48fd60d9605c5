// The recording host of deskpanes' tests (see TestHost.h).
#include "TestHost.h"

#include "DeskpanesIds.h"

#include <lumarc/mfc/window_manager.h>

#include <gtest/gtest.h>

namespace deskpanes_test {

// Sets up a bare MFC application around one frame window that notes host messages instead of
// acting on them. HostScope initialises MFC before creating that window, arriving messages are
// appended to one list, and TestHostApp picks entries from it by message number, keeping arrival
// order. The window must outlive every query, since the list lives inside it.
LRESULT RecordingMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_SETMESSAGESTRING (0x0362) lies below WM_USER (0x0400), so the range test alone would miss
    // it.
    if (message == WM_SETMESSAGESTRING || message >= WM_USER) {
        HostMessage m{message, wParam, lParam, CString()};
        if (message == WM_SETMESSAGESTRING && lParam != 0)
            m.text = reinterpret_cast<const wchar_t *>(lParam);
        received.push_back(m);
        if (message == UM_FORMMSG && wParam == kFormMsgMayClose && lParam != 0)
            *reinterpret_cast<int *>(lParam) = formMayClose;
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

TestHostApp::TestHostApp() : CWinApp(L"DeskpanesHost") {}

TestHostApp::~TestHostApp() = default;

std::vector<HostMessage> TestHostApp::Received(UINT message) const {
    std::vector<HostMessage> found;
    for (const HostMessage &m : main->received)
        if (m.message == message)
            found.push_back(m);
    return found;
}

HostScope::HostScope() : m_app(std::make_unique<TestHostApp>()) {
    static wchar_t commandLine[1] = {L'\0'};
    AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
    // No matching delete: a CFrameWnd deletes itself once its window is destroyed, which the
    // destructor triggers through DestroyWindow.
    m_app->main = new RecordingMainWindow;
    if (!m_app->main->Create(nullptr, L"Host"))
        ADD_FAILURE() << "the host's main window was not created";
    m_app->m_pMainWnd = m_app->main;
}

HostScope::~HostScope() {
    if (CWnd *main = m_app->m_pMainWnd)
        main->DestroyWindow();
    m_app->m_pMainWnd = nullptr;
    lumarc::mfc::PumpMessages();
    CWnd::DeleteTempMap();
}

} // namespace deskpanes_test
