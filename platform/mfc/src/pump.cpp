// PumpMessages: the framework's message loop run until the queue is empty, for hosts and tests
// that drive the user interface step by step.
#include "lumarc/mfc/window_manager.h"

#include "lumarc/mfc/win_app.h"

namespace lumarc::mfc {

int PumpMessages() {
    int dispatched = 0;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that owns the thread.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        CWinThread *thread = AfxGetThread();
        if (thread == nullptr || !thread->PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ++dispatched;
    }
    return dispatched;
}

} // namespace lumarc::mfc
