// Input state of a thread: focus, activation, mouse capture, key state and cursor; the fixed
// system metrics and colours; the creation hook; beeps and help calls for the UiDriver.
#include "window_manager.h"

#include "lumarc/ui_driver.h"

#include <winbase.h>

#include <algorithm>
#include <atomic>

namespace lumarc::mfc::wm {

namespace {

// Hook records are kept per thread but draw handles from this one process-wide counter, so it is
// atomic and two threads cannot get the same handle.
std::atomic<uintptr_t> g_nextHook{0x30000000};

// The new focus is stored before any message goes out, so GetFocus inside a WM_KILLFOCUS handler
// already answers the target. Setting the focus to its current holder sends nothing.
void ChangeFocus(ThreadState &thread, HWND target) {
    HWND previous = thread.focus;
    if (previous == target)
        return;
    thread.focus = target;
    if (std::shared_ptr<Window> old = Find(previous))
        Call(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
    // A WM_KILLFOCUS handler may call SetFocus itself. If A loses the focus to B and A's handler
    // moves it on to C, the nested call has finished with C, and telling B that it gained the
    // focus would be false.
    if (thread.focus != target)
        return;
    if (std::shared_ptr<Window> now = Find(target))
        Call(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

// Walks from the window up through its parents and refuses if it or an ancestor is disabled or
// minimized. The walk ends at the first window without WS_CHILD, so the state of an owner does not
// count. Visibility is not tested.
bool CanTakeFocus(const std::shared_ptr<Window> &window) {
    for (std::shared_ptr<Window> current = window; current != nullptr;
         current = Find(current->parent)) {
        if (current->style & (WS_DISABLED | WS_MINIMIZE))
            return false;
        if (!(current->style & WS_CHILD))
            break;
    }
    return true;
}

// The wParam of WM_ACTIVATE: the state in the low word, a minimized flag in the high word.
// WA_ACTIVE for a minimized window gives 0x00010001.
WPARAM ActivationState(const std::shared_ptr<Window> &window, WORD state) {
    return MAKEWPARAM(state, (window->style & WS_MINIMIZE) ? 1 : 0);
}

// The combined key is down while either side is down, but keeps its own toggle bit. With both =
// 0x01, left = 0x81 and right = 0x00 the result is 0x81.
void MirrorSideKeys(BYTE *keys, int both, int left, int right) {
    keys[both] = static_cast<BYTE>((keys[both] & 1) | ((keys[left] | keys[right]) & 0x80));
}

} // namespace

// Does nothing unless the focus is on the window or inside it. A child offers the focus to its
// parent; a top-level window has no parent to offer it to, so the focus is cleared.
void MoveFocusOutOf(HWND handle) {
    ThreadState &thread = Current();
    if (!IsSelfOrDescendant(handle, thread.focus))
        return;
    std::shared_ptr<Window> window = Find(handle);
    HWND parent = window != nullptr && (window->style & WS_CHILD) ? window->parent : nullptr;
    if (parent == nullptr || SetFocus(parent) == nullptr) {
        // SetFocus may have run handlers that moved the focus elsewhere, so it is cleared only if
        // it is still inside the window.
        if (IsSelfOrDescendant(handle, thread.focus))
            ChangeFocus(thread, nullptr);
    }
}

// Prefers the owner, then the first usable window in the order of AllWindows. Usable means another
// visible, enabled top-level window of this thread that is not being destroyed.
void ActivateOtherWindow(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    auto usable = [&](const std::shared_ptr<Window> &candidate) {
        return candidate != nullptr && candidate->handle != handle &&
               !(candidate->style & WS_CHILD) && (candidate->style & WS_VISIBLE) &&
               !(candidate->style & WS_DISABLED) && candidate->stage != Window::Stage::Destroying &&
               candidate->thread.get() == &Current();
    };
    HWND next = nullptr;
    if (window != nullptr && usable(Find(window->owner))) {
        next = window->owner;
    } else {
        for (const std::shared_ptr<Window> &candidate : AllWindows()) {
            if (usable(candidate)) {
                next = candidate->handle;
                break;
            }
        }
    }
    // With no candidate this passes null, which leaves the thread without an active window.
    SetActiveWindow(next);
}

// Drops the handle from the thread's state without sending any message, so the getters stop
// returning it.
void ForgetWindow(HWND handle) {
    ThreadState &thread = Current();
    if (thread.focus == handle)
        thread.focus = nullptr;
    if (thread.active == handle)
        thread.active = nullptr;
    if (thread.capture == handle)
        thread.capture = nullptr;
}

// Hooks are stored oldest first, so the reverse walk finds the newest. Only that one runs here;
// older ones are reached when it calls CallNextHookEx. The iterator is not used after the call, so
// the procedure may change the hook list. With no hook the answer is 0, which lets the operation
// go on.
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState &thread = Current();
    for (auto it = thread.hooks.rbegin(); it != thread.hooks.rend(); ++it) {
        if (it->kind == WH_CBT)
            return it->procedure(code, wParam, lParam);
    }
    return 0;
}

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

namespace lumarc::mfc {

void SetKeyState(int virtualKey, bool down) {
    if (virtualKey <= 0 || virtualKey > 0xFF)
        return;
    BYTE *keys = Current().keys;
    // The toggle bit flips only when the key goes from up to down, so a repeated press leaves it
    // alone. From 0x00: down gives 0x81, down again 0x81, up 0x01, and the next down 0x80.
    auto set = [keys, down](int key) {
        bool wasDown = (keys[key] & 0x80) != 0;
        BYTE toggled = static_cast<BYTE>(keys[key] & 1);
        if (down && !wasDown)
            toggled ^= 1;
        keys[key] = static_cast<BYTE>((down ? 0x80 : 0) | toggled);
    };
    set(virtualKey);
    // A modifier given without a side counts as its left key, so code asking for VK_LSHIFT sees it
    // as well.
    if (virtualKey == VK_SHIFT)
        set(VK_LSHIFT);
    if (virtualKey == VK_CONTROL)
        set(VK_LCONTROL);
    if (virtualKey == VK_MENU)
        set(VK_LMENU);
    // Must follow the calls to set. If VK_SHIFT is released while VK_RSHIFT is still down, set
    // clears the combined key and this puts its down bit back.
    MirrorSideKeys(keys, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    MirrorSideKeys(keys, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    MirrorSideKeys(keys, VK_MENU, VK_LMENU, VK_RMENU);
}

void ResetKeyState() { std::fill(std::begin(Current().keys), std::end(Current().keys), 0); }

} // namespace lumarc::mfc

extern "C" {

// Activates the top-level window first, then moves the focus within it. The result is the focus
// held before either step; null can mean a refusal or that nothing had the focus.
HWND WINAPI SetFocus(HWND handle) {
    ThreadState &thread = Current();
    HWND previous = thread.focus;
    DispatchScope scope;
    if (handle == nullptr) {
        ChangeFocus(thread, nullptr);
        return previous;
    }
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return nullptr;
    if (window->thread.get() != &thread) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!CanTakeFocus(window))
        return nullptr;
    HWND root = RootOf(handle);
    if (thread.active != root) {
        SetActiveWindow(root);
        // The activation handlers may have destroyed the window, so it is looked up again before
        // it gets the focus.
        if (Find(handle) == nullptr)
            return nullptr;
    }
    ChangeFocus(thread, handle);
    return previous;
}

HWND WINAPI GetFocus() { return Current().focus; }

// A child handle activates its top-level window. The old window gets WM_NCACTIVATE and WM_ACTIVATE
// before the new one does, and the return value is the window that was active before the call.
HWND WINAPI SetActiveWindow(HWND handle) {
    ThreadState &thread = Current();
    HWND top = nullptr;
    if (handle != nullptr) {
        if (FindOrFail(handle) == nullptr)
            return nullptr;
        top = RootOf(handle);
    }
    HWND previous = thread.active;
    if (previous == top)
        return previous;
    DispatchScope scope;
    // Stored before the messages, so handlers that ask for the active window see the new one.
    thread.active = top;
    if (std::shared_ptr<Window> old = Find(previous)) {
        Call(old, WM_NCACTIVATE, FALSE, 0);
        Call(old, WM_ACTIVATE, ActivationState(old, WA_INACTIVE), reinterpret_cast<LPARAM>(top));
    }
    // A handler of the old window may have activated yet another window; that later choice stands
    // and this call stops.
    if (thread.active != top)
        return previous;
    if (std::shared_ptr<Window> now = Find(top)) {
        Call(now, WM_NCACTIVATE, TRUE, 0);
        Call(now, WM_ACTIVATE, ActivationState(now, WA_ACTIVE), reinterpret_cast<LPARAM>(previous));
    }
    // The focus follows the activation unless the activated window already placed it inside.
    if (thread.active == top && !IsSelfOrDescendant(top, thread.focus)) {
        // Looked up again because the handlers above may have destroyed it. A window that is gone,
        // disabled or minimized leaves the thread with no focus.
        std::shared_ptr<Window> now = Find(top);
        ChangeFocus(thread, now != nullptr && CanTakeFocus(now) ? top : nullptr);
    }
    return previous;
}

HWND WINAPI GetActiveWindow() { return Current().active; }

// Foreground and active window are the same thing here, kept per thread.
BOOL WINAPI SetForegroundWindow(HWND handle) {
    if (FindOrFail(handle) == nullptr)
        return FALSE;
    SetActiveWindow(handle);
    return TRUE;
}

HWND WINAPI GetForegroundWindow() { return Current().active; }

// A null handle gives the capture up. The new holder is stored before the old one gets
// WM_CAPTURECHANGED, and a window that already has the capture is not told again.
HWND WINAPI SetCapture(HWND handle) {
    ThreadState &thread = Current();
    HWND previous = thread.capture;
    if (handle != nullptr && FindOrFail(handle) == nullptr)
        return nullptr;
    if (previous == handle)
        return previous;
    DispatchScope scope;
    thread.capture = handle;
    if (std::shared_ptr<Window> old = Find(previous))
        Call(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return previous;
}

BOOL WINAPI ReleaseCapture() {
    ThreadState &thread = Current();
    HWND previous = thread.capture;
    if (previous == nullptr)
        return TRUE;
    DispatchScope scope;
    // Cleared before the message, so a ReleaseCapture made from the WM_CAPTURECHANGED handler
    // finds nothing to release and returns at once.
    thread.capture = nullptr;
    if (std::shared_ptr<Window> old = Find(previous))
        Call(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() { return Current().capture; }

SHORT WINAPI GetKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 0xFF)
        return 0;
    BYTE state = Current().keys[virtualKey];
    // A key that is down gives a negative SHORT, as callers test for: 0x81 becomes 0xFF81, while
    // 0x01, up but toggled, becomes 1.
    return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 1));
}

// Reads the same table as GetKeyState and keeps the down bit only, so 0xFF81 becomes 0x8000 and
// the toggle never shows.
SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    return static_cast<SHORT>(GetKeyState(virtualKey) & 0x8000);
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (point == nullptr)
        return FALSE;
    *point = Current().cursor;
    return TRUE;
}

// Only records the position: no mouse message is sent and the point is not limited to the screen.
BOOL WINAPI SetCursorPos(int x, int y) {
    Current().cursor = POINT{x, y};
    return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED:
        return kScreenHeight;
    case SM_CYFULLSCREEN:
        return kScreenHeight - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CXSMICON:
    case SM_CYSMICON:
        return kScrollBar;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CYMENU:
        return kMenuBar;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kSizingFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return kCaption - 1;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    // An index not listed above answers 0.
    default:
        return 0;
    }
}

DWORD WINAPI GetSysColor(int index) {
    // The classic scheme, so that colour keys such as the button face (0xC0C0C0) hold.
    static const COLORREF colours[] = {
        RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
        RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
        RGB(255, 255, 225)};
    if (index < 0 || index >= static_cast<int>(sizeof colours / sizeof colours[0]))
        return 0;
    return colours[index];
}

// Hooks apply to the calling thread alone, and a thread id of 0 means that thread too. Appending
// keeps the list ordered by age, which CallCbtHooks and CallNextHookEx rely on.
HHOOK WINAPI SetWindowsHookExW(int hookId, HOOKPROC procedure, HINSTANCE, DWORD threadId) {
    if (procedure == nullptr || (threadId != 0 && threadId != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto handle = reinterpret_cast<HHOOK>(g_nextHook.fetch_add(4));
    Current().hooks.push_back(Hook{handle, hookId, procedure});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    auto &hooks = Current().hooks;
    auto found = std::find_if(hooks.begin(), hooks.end(),
                              [hook](const Hook &entry) { return entry.handle == hook; });
    if (found == hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    hooks.erase(found);
    return TRUE;
}

// The reverse iterator made from the found entry starts at the one before it. With A (WH_CBT), B
// (another kind) and C (WH_CBT), a call from C skips B and runs A. A hook that is no longer
// registered ends the chain with 0.
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto &hooks = Current().hooks;
    auto found = std::find_if(hooks.begin(), hooks.end(),
                              [hook](const Hook &entry) { return entry.handle == hook; });
    if (found == hooks.end())
        return 0;
    int kind = found->kind;
    // The next older hook of the same kind.
    for (auto it = std::make_reverse_iterator(found); it != hooks.rend(); ++it) {
        if (it->kind == kind)
            return it->procedure(code, wParam, lParam);
    }
    return 0;
}

BOOL WINAPI MessageBeep(UINT type) {
    lumarc::mfc::ReportBeep(type);
    return TRUE;
}

BOOL WINAPI WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
    lumarc::mfc::HelpRequest request;
    request.window = window;
    // A null file name is legal for WinHelp and is reported as empty text.
    request.file = helpFile == nullptr ? L"" : helpFile;
    request.command = command;
    request.data = data;
    lumarc::mfc::ReportHelp(request);
    return TRUE;
}

} // extern "C"
