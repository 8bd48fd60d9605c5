// What a host or a test holds of the headless window manager beyond the Windows API: pumping the
// thread's queue, the key state and cursor that a person would set, the message clock that timers
// run on, the per-window slot where a built-in control keeps its data, and the deferral of work
// to the end of the outermost message dispatch (how window objects outlive the sends still on
// the stack when their window is destroyed).
#pragma once

#include "winuser.h"

#include <functional>
#include <memory>

namespace lumarc::mfc {

// Dispatches the calling thread's posted messages, then WM_PAINT and due timers, until none are
// left; every message first goes through the application thread's PreTranslateMessage, as the
// framework's own loop does. A WM_QUIT met on the way stays pending and ends the pump. Returns
// the number of messages dispatched.
int PumpMessages();

// Sets the state GetKeyState reports: down sets the high bit; each press toggles the low bit.
// Shift, control and menu follow their left-hand keys.
void SetKeyState(int virtualKey, bool down);
// All keys up and untoggled.
void ResetKeyState();

// The message clock in milliseconds: the time of queued messages and the clock timers are due
// on. It stands still until a host or test advances it, so timers fire deterministically.
DWORD GetMessageClock();
void AdvanceMessageClock(DWORD milliseconds);

// Data a built-in window procedure keeps with its window; freed after the window's
// WM_NCDESTROY.
class WindowControlData {
public:
    virtual ~WindowControlData() = default;
};

// FALSE for a dead handle. Replaces (and frees) earlier data.
BOOL SetWindowControlData(HWND window, std::unique_ptr<WindowControlData> data);
WindowControlData *GetWindowControlData(HWND window);
template <typename T> T *GetWindowControlData(HWND window) {
    return dynamic_cast<T *>(GetWindowControlData(window));
}

// Runs `action` when the outermost message dispatch of this thread (SendMessage,
// DispatchMessage, CreateWindowEx or DestroyWindow called from outside any other) returns; at
// once when no dispatch is running. `key` identifies the action for CancelDeferred.
void DeferUntilDispatchEnds(const void *key, std::function<void()> action);
void CancelDeferred(const void *key);
// How many dispatches are on this thread's stack.
int DispatchDepth();

} // namespace lumarc::mfc
