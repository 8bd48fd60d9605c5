// The state of the headless window manager shared by its sources: window classes, the window
// table (handles are never reused), the per-thread state (queue, focus, activation, capture,
// keys, timers, hooks, dispatch depth and deferred actions) and the helpers every part needs.
#pragma once

#include "lumarc/mfc/drawing.h"
#include "lumarc/mfc/window_manager.h"
#include "winuser.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumarc::mfc::wm {

// The fixed metrics (GetSystemMetrics reports the same).
constexpr int kBorder = 1;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kEdge = 2;
constexpr int kCaption = 19;
constexpr int kMenuBar = 19;
constexpr int kScrollBar = 16;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// A top-level window created with CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The character cell of the system font at screen resolution: what a text is measured by.
constexpr int kCharWidth = 7;
constexpr int kCharHeight = 16;

inline DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
}

struct WindowClass {
    std::wstring name;
    // The case-folded name the lookups compare.
    std::wstring key;
    HINSTANCE instance = nullptr;
    // Built-in and CS_GLOBALCLASS classes are found from every module.
    bool global = false;
    bool builtIn = false;
    WNDCLASSW info{};
    std::wstring menuName;
    bool menuNameIsText = false;
    ATOM atom = 0;
    int windows = 0;
};

struct ScrollBar {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
};

struct ThreadState;

struct Window {
    enum class Stage { Creating, Alive, Destroying };

    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::shared_ptr<ThreadState> thread;
    WNDPROC procedure = nullptr;
    // The parent of a child window; null for a top-level window.
    HWND parent = nullptr;
    HWND owner = nullptr;
    // Z order, topmost first; new children go to the bottom, so this is creation order.
    std::vector<HWND> children;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    // The menu bar of a top-level window.
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    std::wstring text;
    // The window rectangle: in the parent's client coordinates for a child, on the screen for a
    // top-level window.
    RECT rect{};
    LONG_PTR userData = 0;
    std::vector<BYTE> extraBytes;
    Stage stage = Stage::Creating;
    bool hasUpdate = false;
    bool erasePending = false;
    // In client coordinates.
    RECT updateRect{};
    ScrollBar scroll[2];
    // What the last WM_SIZE and WM_MOVE told the window, so that changes are reported once.
    SIZE reportedSize{-1, -1};
    POINT reportedOrigin{-1, -1};
    std::unique_ptr<WindowControlData> controlData;
    std::vector<DrawRecord> drawing;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC callback = nullptr;
    DWORD due = 0;
};

struct Hook {
    HHOOK handle = nullptr;
    int kind = 0;
    HOOKPROC procedure = nullptr;
};

struct DeferredAction {
    const void *key = nullptr;
    std::function<void()> action;
};

struct ThreadState {
    DWORD id = 0;
    // The queue is the only part other threads touch (PostMessage, PostThreadMessage).
    std::mutex queueLock;
    std::condition_variable queueSignal;
    std::deque<MSG> queue;
    bool quitPending = false;
    int quitCode = 0;
    // Grows with every post, quit and clock advance, so a waiting GetMessage sees any of them.
    unsigned long long generation = 0;
    LONG lastMessageTime = 0;

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    BYTE keys[256] = {};
    POINT cursor{};
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;
    std::vector<Hook> hooks;
    int dispatchDepth = 0;
    std::vector<DeferredAction> deferred;
};

ThreadState &Current();
std::shared_ptr<ThreadState> CurrentShared();
std::shared_ptr<ThreadState> ThreadById(DWORD id);
// Wakes a thread waiting for messages (the caller holds no queue lock).
void Signal(ThreadState &thread);
void SignalAllThreads();

// ---- the window table ----
HWND AllocateHandle();
void Insert(const std::shared_ptr<Window> &window);
void Remove(HWND handle);
// The live window, or null (no error set).
std::shared_ptr<Window> Find(HWND handle);
// The live window, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> FindOrFail(HWND handle);
// Live windows in creation order.
std::vector<std::shared_ptr<Window>> AllWindows();
bool IsDesktop(HWND handle);

// ---- classes ----
std::shared_ptr<WindowClass> FindClass(HINSTANCE instance, LPCWSTR name);
// Adds a class every module finds and none can unregister (the system's controls); a second
// registration of the name keeps the first. Returns the class atom.
ATOM RegisterBuiltInClass(const wchar_t *name, WNDPROC procedure, UINT style = CS_DBLCLKS,
                          int windowExtraBytes = 0);

// ---- dispatch ----
// Counts a dispatch on this thread's stack; the outermost one runs the deferred actions when it
// ends.
class DispatchScope {
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope &) = delete;
    DispatchScope &operator=(const DispatchScope &) = delete;

private:
    ThreadState &thread_;
};

// Calls the window's current procedure inside a dispatch scope.
LRESULT Call(const std::shared_ptr<Window> &window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- geometry ----
// The widths of the frame, caption, menu bar and scroll bars around the client area.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menuBar);
RECT NonClientInsets(const Window &window);
SIZE ClientSize(const Window &window);
// The top-left corner of the client area on the screen.
POINT ClientOriginOnScreen(const Window &window);
// The window rectangle on the screen.
RECT WindowRectOnScreen(const Window &window);
// Sends WM_SIZE and WM_MOVE (in that order, or the other with moveFirst) when the client area
// changed since they were last sent.
void ReportGeometry(const std::shared_ptr<Window> &window, bool moveFirst);

// ---- tree ----
bool IsVisibleChain(const Window &window);
// Whether `window` is `ancestor` or lies below it.
bool IsSelfOrDescendant(HWND ancestor, HWND window);
HWND RootOf(HWND window);

// ---- services of the other parts ----
DWORD Clock();
void PurgeQueuedMessages(HWND window);
void KillTimersOf(HWND window);
// Focus, activation and capture leave a window that is hidden, disabled or destroyed.
void MoveFocusOutOf(HWND window);
void ActivateOtherWindow(HWND window);
void ForgetWindow(HWND window);
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);
void DestroyMenuTree(HMENU menu);
void InvalidateClient(const std::shared_ptr<Window> &window, const RECT *rect, bool erase);
void AppendDrawing(HWND window, DrawRecord record);
// The job printed through this printer context is a preview.
void MarkPreview(HDC dc);

} // namespace lumarc::mfc::wm
