// The per-thread message queue: posting, retrieving (posted messages, then WM_QUIT, then
// WM_PAINT, then due timers, as Windows orders them), dispatching, and the timers.
#include "window_manager.h"

#include <winbase.h>

#include <algorithm>

namespace lumarc::mfc::wm {

namespace {

constexpr UINT kMinimumTimerElapse = 10;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

bool ForWindow(HWND messageWindow, HWND filter) {
    if (filter == reinterpret_cast<HWND>(-1))
        return messageWindow == nullptr;
    if (filter == nullptr)
        return true;
    return IsSelfOrDescendant(filter, messageWindow);
}

bool Due(DWORD due) { return static_cast<int32_t>(Clock() - due) >= 0; }

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{window, message, wParam, lParam, Clock(), {}};
    msg.pt = Current().cursor;
    return msg;
}

void Push(ThreadState &thread, const MSG &msg) {
    std::lock_guard<std::mutex> lock(thread.queueLock);
    thread.queue.push_back(msg);
    ++thread.generation;
    thread.queueSignal.notify_all();
}

bool TakePosted(ThreadState &thread, LPMSG msg, HWND filter, UINT filterMin, UINT filterMax,
                bool remove) {
    std::lock_guard<std::mutex> lock(thread.queueLock);
    for (auto it = thread.queue.begin(); it != thread.queue.end();) {
        if (it->hwnd != nullptr && Find(it->hwnd) == nullptr) {
            it = thread.queue.erase(it);
            continue;
        }
        if (InRange(it->message, filterMin, filterMax) && ForWindow(it->hwnd, filter)) {
            *msg = *it;
            if (remove)
                thread.queue.erase(it);
            return true;
        }
        ++it;
    }
    if (thread.quitPending && InRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(thread.quitCode), 0, Clock(), {}};
        if (remove)
            thread.quitPending = false;
        return true;
    }
    return false;
}

bool TakePaint(ThreadState &thread, LPMSG msg, HWND filter, UINT filterMin, UINT filterMax) {
    if (!InRange(WM_PAINT, filterMin, filterMax))
        return false;
    for (const std::shared_ptr<Window> &window : AllWindows()) {
        if (window->thread.get() != &thread || !window->hasUpdate || !IsVisibleChain(*window) ||
            !ForWindow(window->handle, filter))
            continue;
        *msg = MakeMessage(window->handle, WM_PAINT, 0, 0);
        return true;
    }
    return false;
}

bool TakeTimer(ThreadState &thread, LPMSG msg, HWND filter, UINT filterMin, UINT filterMax,
               bool remove) {
    if (!InRange(WM_TIMER, filterMin, filterMax))
        return false;
    for (Timer &timer : thread.timers) {
        if (!Due(timer.due) || !ForWindow(timer.window, filter))
            continue;
        *msg =
            MakeMessage(timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.callback));
        // One WM_TIMER however late the timer is, as on Windows.
        if (remove)
            timer.due = Clock() + timer.elapse;
        return true;
    }
    return false;
}

unsigned long long Generation(ThreadState &thread) {
    std::lock_guard<std::mutex> lock(thread.queueLock);
    return thread.generation;
}

void WaitForChange(ThreadState &thread, unsigned long long seen) {
    std::unique_lock<std::mutex> lock(thread.queueLock);
    thread.queueSignal.wait(lock, [&] { return thread.generation != seen; });
}

} // namespace

void PurgeQueuedMessages(HWND window) {
    ThreadState &thread = Current();
    std::lock_guard<std::mutex> lock(thread.queueLock);
    thread.queue.erase(std::remove_if(thread.queue.begin(), thread.queue.end(),
                                      [window](const MSG &msg) { return msg.hwnd == window; }),
                       thread.queue.end());
}

void KillTimersOf(HWND window) {
    auto &timers = Current().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [window](const Timer &timer) { return timer.window == window; }),
                 timers.end());
}

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

extern "C" {

BOOL WINAPI PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (handle == nullptr)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    Push(*window->thread, MakeMessage(handle, message, wParam, lParam));
    return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadState> thread = ThreadById(threadId);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    Push(*thread, MakeMessage(nullptr, message, wParam, lParam));
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    ThreadState &thread = Current();
    {
        std::lock_guard<std::mutex> lock(thread.queueLock);
        thread.quitPending = true;
        thread.quitCode = exitCode;
    }
    Signal(thread);
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax, UINT remove) {
    if (msg == nullptr)
        return FALSE;
    ThreadState &thread = Current();
    bool removing = (remove & PM_REMOVE) != 0;
    bool found = TakePosted(thread, msg, filter, filterMin, filterMax, removing) ||
                 TakePaint(thread, msg, filter, filterMin, filterMax) ||
                 TakeTimer(thread, msg, filter, filterMin, filterMax, removing);
    if (found)
        thread.lastMessageTime = static_cast<LONG>(msg->time);
    return found ? TRUE : FALSE;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax) {
    if (filter != nullptr && filter != reinterpret_cast<HWND>(-1) && FindOrFail(filter) == nullptr)
        return -1;
    ThreadState &thread = Current();
    for (;;) {
        unsigned long long seen = Generation(thread);
        if (PeekMessageW(msg, filter, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForChange(thread, seen);
    }
}

BOOL WINAPI WaitMessage() {
    ThreadState &thread = Current();
    unsigned long long seen = Generation(thread);
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        return TRUE;
    WaitForChange(thread, seen);
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG *msg) {
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        DispatchScope scope;
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    std::shared_ptr<Window> window = FindOrFail(msg->hwnd);
    if (window == nullptr)
        return 0;
    LRESULT result = Call(window, msg->message, msg->wParam, msg->lParam);
    // A procedure that leaves the update region alone would be asked to paint for ever; the
    // region counts as painted once WM_PAINT has been dispatched.
    if (msg->message == WM_PAINT && Find(msg->hwnd) != nullptr && window->hasUpdate)
        ValidateRect(msg->hwnd, nullptr);
    return result;
}

BOOL WINAPI TranslateMessage(const MSG *msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    WPARAM key = msg->wParam;
    wchar_t ch = 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool capitals = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (key >= 'A' && key <= 'Z')
        ch = (shift != capitals) ? static_cast<wchar_t>(key) : static_cast<wchar_t>(key + 32);
    else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN ||
             key == VK_ESCAPE || key == VK_BACK || key == VK_TAB)
        ch = static_cast<wchar_t>(key);
    if (ch == 0)
        return FALSE;
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return PostMessageW(msg->hwnd, charMessage, ch, msg->lParam);
}

LONG WINAPI GetMessageTime() { return Current().lastMessageTime; }

UINT_PTR WINAPI SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC callback) {
    ThreadState &thread = Current();
    if (handle != nullptr) {
        std::shared_ptr<Window> window = FindOrFail(handle);
        if (window == nullptr)
            return 0;
        if (window->thread.get() != &thread) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapse = std::max(elapse, kMinimumTimerElapse);
    for (Timer &timer : thread.timers) {
        if (timer.window == handle && timer.id == id && (handle != nullptr || id != 0)) {
            timer.elapse = elapse;
            timer.callback = callback;
            timer.due = Clock() + elapse;
            return handle != nullptr && id == 0 ? 1 : id;
        }
    }
    if (handle == nullptr)
        id = thread.nextTimerId++;
    thread.timers.push_back(Timer{handle, id, elapse, callback, Clock() + elapse});
    return handle != nullptr && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND handle, UINT_PTR id) {
    auto &timers = Current().timers;
    auto found = std::find_if(timers.begin(), timers.end(), [&](const Timer &timer) {
        return timer.window == handle && timer.id == id;
    });
    if (found == timers.end())
        return FALSE;
    timers.erase(found);
    return TRUE;
}

} // extern "C"
