// A small host for deskpanes' tests: an application object whose main window records every
// message the library sends or posts it, with the text of a status-line message copied while it
// is still valid. The real desktop host is deskclient; these tests need only a main window.
#pragma once

#include <afxwin.h>

#include <memory>
#include <vector>

namespace deskpanes_test {

struct HostMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    CString text; // WM_SETMESSAGESTRING: the text lParam pointed to
};

class RecordingMainWindow : public CFrameWnd {
public:
    std::vector<HostMessage> received;
    // What the window sets into the int* of UM_FORMMSG code 118.
    int formMayClose = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class TestHostApp : public CWinApp {
public:
    TestHostApp();
    ~TestHostApp() override;
    RecordingMainWindow *main = nullptr;
    // Messages of one kind the main window received, in order.
    std::vector<HostMessage> Received(UINT message) const;
};

// Creates the application and its main window for one test; destroys both at the end.
class HostScope {
public:
    HostScope();
    ~HostScope();
    HostScope(const HostScope &) = delete;
    HostScope &operator=(const HostScope &) = delete;
    TestHostApp &app() { return *m_app; }
    RecordingMainWindow &main() { return *m_app->main; }

private:
    std::unique_ptr<TestHostApp> m_app;
};

} // namespace deskpanes_test
