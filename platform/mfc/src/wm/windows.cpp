// Windows: creation and destruction, the parent/child/owner tree, window longs and text,
// visibility and enabling, rectangles with the fixed metrics, scroll bars, the update region,
// SendMessage and the default window procedure.
#include "window_manager.h"

#include <winbase.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>

namespace lumarc::mfc::wm {

namespace {

LONG Width(const RECT &rect) { return rect.right - rect.left; }
LONG Height(const RECT &rect) { return rect.bottom - rect.top; }

// Each ancestor on the way up hears about the original window, not the link just below it: the id
// in wParam and the handle in lParam come from window at every step. The walk also ends when a
// parent is no longer in the table.
void SendParentNotify(const std::shared_ptr<Window> &window, UINT event) {
    // Up the chain of parents, as long as each child asks for it.
    std::shared_ptr<Window> child = window;
    // The test runs on the current link, so a child inside a WS_EX_NOPARENTNOTIFY container
    // notifies that container but not the container's parent.
    while (child != nullptr && (child->style & WS_CHILD) &&
           !(child->exStyle & WS_EX_NOPARENTNOTIFY)) {
        std::shared_ptr<Window> parent = Find(child->parent);
        if (parent == nullptr)
            return;
        Call(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, window->id),
             reinterpret_cast<LPARAM>(window->handle));
        child = parent;
    }
}

// Marks the client area of the window and of its whole subtree for repainting with erasure.
// ShowWindow and SetWindowPos use it when a hidden window becomes visible, since descendants come
// into view with it.
void InvalidateTree(const std::shared_ptr<Window> &window) {
    InvalidateClient(window, nullptr, true);
    for (HWND child : std::vector<HWND>(window->children)) {
        if (std::shared_ptr<Window> found = Find(child))
            InvalidateTree(found);
    }
}

// WM_DESTROY to the window, then to its children (parents first).
void SendDestroy(const std::shared_ptr<Window> &window) {
    // The stage changes before the message goes out, so a WM_DESTROY handler that calls
    // DestroyWindow on the same handle gets FALSE instead of starting a second teardown.
    window->stage = Window::Stage::Destroying;
    Call(window, WM_DESTROY, 0, 0);
    // The loop runs over a copy because a handler may destroy or reparent siblings and so change
    // the real list.
    for (HWND child : std::vector<HWND>(window->children)) {
        std::shared_ptr<Window> found = Find(child);
        // A child whose own destruction is already under way further up the call stack must not
        // get WM_DESTROY twice.
        if (found != nullptr && found->stage != Window::Stage::Destroying)
            SendDestroy(found);
    }
}

// WM_NCDESTROY to the children, then to the window, each leaving the table right after.
void FinishDestroy(const std::shared_ptr<Window> &window) {
    // CreateWindowExW comes here directly when creation is refused, without SendDestroy, so the
    // stage has to be set here as well.
    window->stage = Window::Stage::Destroying;
    // The copy is essential: each child's own FinishDestroy erases its handle from this very list.
    for (HWND child : std::vector<HWND>(window->children)) {
        if (std::shared_ptr<Window> found = Find(child))
            FinishDestroy(found);
    }
    // Queued messages and timers go while the handle is still in the table. The window must also
    // stay there until WM_NCDESTROY has been handled, because its procedure may still look the
    // handle up.
    PurgeQueuedMessages(window->handle);
    KillTimersOf(window->handle);
    Call(window, WM_NCDESTROY, 0, 0);
    if (std::shared_ptr<Window> parent = Find(window->parent)) {
        auto &siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window->handle),
                       siblings.end());
    }
    Remove(window->handle);
    ForgetWindow(window->handle);
    // Only a window without WS_CHILD owns a menu. For a child the menu argument of CreateWindowExW
    // was a control id and went into id.
    if (!(window->style & WS_CHILD) && window->menu != nullptr) {
        DestroyMenuTree(window->menu);
        window->menu = nullptr;
    }
    // Callers such as DestroyWindow still hold a shared_ptr at this point, so the Window object
    // outlives its table entry. Its control data and drawing are released now rather than with the
    // last reference.
    window->controlData.reset();
    window->drawing.clear();
}

// Only x and width are tested for CW_USEDEFAULT, and each decides for its partner: a default x
// also discards y, and a default width also discards height. A child with a default width ends up
// 0 by 0.
void DefaultSize(int &x, int &y, int &width, int &height, DWORD style) {
    bool child = (style & WS_CHILD) != 0;
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
}

// Shows the bar when the range does not fit on one page, and hides it otherwise. With min 0 and
// max 99, a page of 99 gives 99 <= 99 and shows it, while a page of 100 hides it. A page of 0
// means no page was set, so any non-empty range counts. ShowScrollBar can send messages, so
// handlers may have run by the time this returns.
void UpdateScrollBarVisibility(const std::shared_ptr<Window> &window, int bar) {
    const ScrollBar &state = window->scroll[bar];
    bool needed = state.max > state.min &&
                  (state.page == 0 || static_cast<int>(state.page) <= state.max - state.min);
    ShowScrollBar(window->handle, bar, needed ? TRUE : FALSE);
}

// The highest position is the one where the last page ends at max. With max 99 and page 10 that is
// 90, so 95 becomes 90. When the page exceeds the range, as with min 0, max 5 and page 10, highest
// would be -4 and is raised to min. A page of 0 or 1 leaves max reachable.
int ClampScrollPosition(const ScrollBar &state, int pos) {
    int highest = state.max - std::max(static_cast<int>(state.page) - 1, 0);
    return std::max(state.min, std::min(pos, std::max(highest, state.min)));
}

// Shared entry check of the scroll functions: it accepts the null result of a failed lookup and
// turns it into a null state. SB_CTL and SB_BOTH are refused because bar is used directly as an
// index. The pointer leads into the Window, so the caller must keep its shared_ptr while using it.
ScrollBar *ScrollState(const std::shared_ptr<Window> &window, int bar) {
    if (window == nullptr || (bar != SB_HORZ && bar != SB_VERT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &window->scroll[bar];
}

} // namespace

// Computes how far the frame reaches into the window on each side. The result holds four
// thicknesses, not the corners of a rectangle. ClientSize subtracts them and AdjustWindowRectEx
// adds them, so both directions agree.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menuBar) {
    int frame = 0;
    // One basic frame applies, the widest kind named first. WS_CAPTION includes the WS_DLGFRAME
    // bit, so a captioned window without WS_THICKFRAME gets the dialog frame. The edge styles
    // below are added on top of it.
    if (style & WS_THICKFRAME)
        frame = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = kDialogFrame;
    else if (style & WS_BORDER)
        frame = kBorder;
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += kEdge;
    if (exStyle & WS_EX_STATICEDGE)
        frame += kBorder;
    RECT insets{frame, frame, frame, frame};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A plain bit test
    // would give a caption to a window that only has a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += kCaption;
    if (menuBar)
        insets.top += kMenuBar;
    if (style & WS_VSCROLL)
        insets.right += kScrollBar;
    if (style & WS_HSCROLL)
        insets.bottom += kScrollBar;
    return insets;
}

// A menu bar counts only for a window without WS_CHILD that has a menu, so attaching or removing a
// menu changes the client size.
RECT NonClientInsets(const Window &window) {
    return NonClientInsets(window.style, window.exStyle,
                           !(window.style & WS_CHILD) && window.menu != nullptr);
}

// A window smaller than its own frame has an empty client area, never a negative one.
SIZE ClientSize(const Window &window) {
    RECT insets = NonClientInsets(window);
    return SIZE{std::max<LONG>(0, Width(window.rect) - insets.left - insets.right),
                std::max<LONG>(0, Height(window.rect) - insets.top - insets.bottom)};
}

// The stored rect is relative to the parent's client area, or to the screen when there is no
// parent. This function and ClientOriginOnScreen call each other up the chain. A child at (10, 10)
// in a parent at (100, 100) with insets of 4 left and 30 top lands at (114, 140).
RECT WindowRectOnScreen(const Window &window) {
    RECT rect = window.rect;
    if (std::shared_ptr<Window> parent = Find(window.parent)) {
        POINT origin = ClientOriginOnScreen(*parent);
        OffsetRect(&rect, origin.x, origin.y);
    }
    return rect;
}

POINT ClientOriginOnScreen(const Window &window) {
    RECT rect = WindowRectOnScreen(window);
    RECT insets = NonClientInsets(window);
    return POINT{rect.left + insets.left, rect.top + insets.top};
}

// Sends WM_SIZE and WM_MOVE, each only if the value differs from the one last reported. Creation
// asks for the size first, the default handling of WM_WINDOWPOSCHANGED for the move first. Both
// values are taken on entry, so the second message carries the geometry from before the first
// handler ran.
void ReportGeometry(const std::shared_ptr<Window> &window, bool moveFirst) {
    SIZE size = ClientSize(*window);
    RECT insets = NonClientInsets(*window);
    // The origin is that of the client area, in the same coordinates as the window's rect, so a
    // change of frame alone can cause a WM_MOVE.
    POINT origin{window->rect.left + insets.left, window->rect.top + insets.top};
    auto reportSize = [&] {
        if (size.cx == window->reportedSize.cx && size.cy == window->reportedSize.cy)
            return;
        // Recorded before the call, so that a handler that moves or sizes the window again
        // compares against the new value and does not get the same report twice.
        window->reportedSize = size;
        WPARAM kind = (window->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (window->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                      : SIZE_RESTORED;
        Call(window, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
    };
    auto reportMove = [&] {
        if (origin.x == window->reportedOrigin.x && origin.y == window->reportedOrigin.y)
            return;
        window->reportedOrigin = origin;
        Call(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    };
    if (moveFirst) {
        reportMove();
        reportSize();
    } else {
        reportSize();
        reportMove();
    }
}

// A window shows only if it and every ancestor up to the first non-child window have WS_VISIBLE. A
// child whose parent cannot be found counts as hidden.
bool IsVisibleChain(const Window &window) {
    if (!(window.style & WS_VISIBLE))
        return false;
    if (!(window.style & WS_CHILD))
        return true;
    std::shared_ptr<Window> parent = Find(window.parent);
    return parent != nullptr && IsVisibleChain(*parent);
}

// True for the window itself too. The climb ends at the first window without WS_CHILD, so an owned
// popup is not a descendant of its owner. An unknown handle gives false.
bool IsSelfOrDescendant(HWND ancestor, HWND handle) {
    if (ancestor == nullptr)
        return false;
    for (std::shared_ptr<Window> window = Find(handle); window != nullptr;
         window = Find(window->parent)) {
        if (window->handle == ancestor)
            return true;
        if (!(window->style & WS_CHILD))
            break;
    }
    return false;
}

// Follows parent links while the window is a child. An unknown handle gives null, and a child
// whose parent is gone is its own root.
HWND RootOf(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    while (window != nullptr && (window->style & WS_CHILD)) {
        std::shared_ptr<Window> parent = Find(window->parent);
        if (parent == nullptr)
            break;
        window = parent;
    }
    return window == nullptr ? nullptr : window->handle;
}

// Adds an area, clipped to the client rectangle, to the pending update; a null rect means the
// whole client area. If nothing remains after clipping, neither the region nor the erase flag
// changes. No message is sent here.
void InvalidateClient(const std::shared_ptr<Window> &window, const RECT *rect, bool erase) {
    SIZE size = ClientSize(*window);
    RECT client{0, 0, size.cx, size.cy};
    RECT area = client;
    if (rect != nullptr && !IntersectRect(&area, rect, &client))
        return;
    if (IsRectEmpty(&area))
        return;
    // The region is a single bounding rectangle, so it can grow beyond what was asked: (0,0,10,10)
    // joined with (90,90,100,100) becomes (0,0,100,100).
    if (window->hasUpdate)
        UnionRect(&window->updateRect, &window->updateRect, &area);
    else
        window->updateRect = area;
    window->hasUpdate = true;
    // Once an erase has been requested, a later call with erase false does not cancel it.
    window->erasePending = window->erasePending || erase;
}

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

extern "C" {

// Checks the arguments, puts the window into the table, then asks the CBT hooks, sends WM_NCCREATE
// and WM_CREATE, reports size and position, notifies the parents and finally shows the window.
// Hooks and handlers may destroy the window at any of these points, so the handle is looked up
// again between them. The local shared_ptr keeps the object valid but does not prove that the
// window still exists.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    std::shared_ptr<WindowClass> windowClass = FindClass(instance, className);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // The desktop as parent is treated as no parent, so a WS_CHILD window on the desktop fails
    // below.
    HWND parentHandle = IsDesktop(parent) ? nullptr : parent;
    std::shared_ptr<Window> parentWindow;
    if (parentHandle != nullptr && (parentWindow = FindOrFail(parentHandle)) == nullptr)
        return nullptr;
    if ((style & WS_CHILD) && parentWindow == nullptr) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // The check is skipped for children, whose menu argument is a control id and not a handle.
    if (!(style & WS_CHILD) && menu != nullptr && !IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    // The caller's own style is kept apart: CREATESTRUCT passes it on without the bits added
    // below, and the last step reads WS_VISIBLE from it.
    DWORD requestedStyle = style;
    // Overlapped windows always have a caption, as on Windows.
    if (!(style & (WS_CHILD | WS_POPUP)))
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    DefaultSize(x, y, width, height, style);

    auto window = std::make_shared<Window>();
    window->handle = AllocateHandle();
    window->windowClass = windowClass;
    window->thread = CurrentShared();
    // The procedure is copied from the class into the window, so SetWindowLongPtrW can replace it
    // for this window alone.
    window->procedure = windowClass->info.lpfnWndProc;
    // WS_VISIBLE is held back during creation. The closing ShowWindow then finds a hidden window,
    // sends WM_SHOWWINDOW and invalidates the tree.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->instance = instance;
    // A negative width or height becomes 0, which keeps the rectangle from being inverted.
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->extraBytes.resize(static_cast<size_t>(windowClass->info.cbWndExtra));
    if (style & WS_CHILD) {
        window->parent = parentHandle;
        window->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
        // The owner is always a root window: if a control inside a dialog is passed as parent, the
        // dialog's top-level window becomes the owner.
        window->owner = parentHandle == nullptr ? nullptr : RootOf(parentHandle);
        window->menu = menu;
    }
    // The window enters the table and its parent's list before the first message, since
    // DefWindowProcW and the other functions find it by handle.
    Insert(window);
    if (parentWindow != nullptr)
        parentWindow->children.push_back(window->handle);
    HWND handle = window->handle;

    DispatchScope scope;
    // CREATESTRUCT lists its members in the reverse order of the parameters, hence height before
    // width and y before x. The position and size already have their defaults filled in.
    CREATESTRUCTW create{param,      instance,  menu,
                         parent,     height,    width,
                         y,          x,         static_cast<LONG>(requestedStyle),
                         windowName, className, exStyle};
    CBT_CREATEWNDW cbt{&create, HWND_TOP};
    // A nonzero answer from a hook refuses the window. It has not seen WM_CREATE yet, so it is
    // taken down without WM_DESTROY, just as after a refused WM_NCCREATE.
    if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(handle),
                     reinterpret_cast<LPARAM>(&cbt)) != 0) {
        FinishDestroy(window);
        return nullptr;
    }
    if (Find(handle) == nullptr)
        return nullptr;
    if (!Call(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        if (Find(handle) != nullptr)
            FinishDestroy(window);
        return nullptr;
    }
    if (Find(handle) == nullptr)
        return nullptr;
    // An answer of -1 to WM_CREATE refuses the window. It now takes the full DestroyWindow route,
    // which includes WM_DESTROY.
    if (Call(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (Find(handle) == nullptr)
        return nullptr;
    window->stage = Window::Stage::Alive;
    ReportGeometry(window, false);
    SendParentNotify(window, WM_CREATE);
    if ((requestedStyle & WS_VISIBLE) && Find(handle) != nullptr)
        ShowWindow(handle, SW_SHOW);
    // The last steps also run handlers, so the handle is returned only if the window survived
    // them.
    return Find(handle) != nullptr ? handle : nullptr;
}

// Tears a window down in a fixed order: hooks, owned windows, parent notice, hiding, focus,
// activation and capture, then WM_DESTROY downwards and WM_NCDESTROY upwards. A call made while
// the window is already being destroyed returns FALSE.
BOOL WINAPI DestroyWindow(HWND handle) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || window->stage == Window::Stage::Destroying)
        return FALSE;
    // Only the thread that created the window may destroy it. The focus, active and capture state
    // read further down through Current() therefore belongs to the window's own thread.
    if (window->thread != CurrentShared()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DispatchScope scope;
    // A nonzero answer from a hook keeps the window as it is; nothing has been changed yet.
    if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(handle), 0) != 0)
        return FALSE;
    // Windows it owns go first, wholly.
    for (const std::shared_ptr<Window> &other : AllWindows()) {
        // The recursive call also deals with windows owned by the owned window. The stage test
        // skips one whose destruction is already in progress.
        if (other->owner == handle && other->stage != Window::Stage::Destroying)
            DestroyWindow(other->handle);
    }
    // A handler may have destroyed this window in the meantime. The caller's aim is then met, so
    // the answer is TRUE; the same check follows each group of callouts.
    if (Find(handle) == nullptr || window->stage == Window::Stage::Destroying)
        return TRUE;
    bool child = (window->style & WS_CHILD) != 0;
    if (child)
        SendParentNotify(window, WM_DESTROY);
    if (window->style & WS_VISIBLE) {
        // Only child windows hear WM_SHOWWINDOW here, as on Windows.
        if (child) {
            ShowWindow(handle, SW_HIDE);
        } else {
            window->style &= ~static_cast<DWORD>(WS_VISIBLE);
            MoveFocusOutOf(handle);
        }
    }
    if (Find(handle) == nullptr || window->stage == Window::Stage::Destroying)
        return TRUE;
    MoveFocusOutOf(handle);
    ThreadState &thread = Current();
    if (thread.active == handle)
        ActivateOtherWindow(handle);
    // The capture may be held by a descendant, so the whole subtree is checked and not just this
    // handle.
    if (IsSelfOrDescendant(handle, thread.capture))
        ReleaseCapture();
    if (Find(handle) == nullptr || window->stage == Window::Stage::Destroying)
        return TRUE;
    SendDestroy(window);
    // A WM_DESTROY handler may already have caused the removal, and a second FinishDestroy would
    // repeat WM_NCDESTROY.
    if (Find(handle) != nullptr)
        FinishDestroy(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) { return IsDesktop(handle) || Find(handle) != nullptr; }

// A window is not its own child, though IsSelfOrDescendant would say yes, so equal handles are
// ruled out first.
BOOL WINAPI IsChild(HWND parent, HWND handle) {
    return parent != handle && IsSelfOrDescendant(parent, handle);
}

// Answers with the parent for a child and the owner for a popup. An overlapped window gets null
// even if it has an owner; GetWindow with GW_OWNER reports that one.
HWND WINAPI GetParent(HWND handle) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return nullptr;
    if (window->style & WS_CHILD)
        return window->parent;
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

// Moves the window from one list of children to the end of another. Style, owner and rect stay as
// they are and no message is sent, so the same rect is from now on read relative to the new
// parent.
HWND WINAPI SetParent(HWND child, HWND newParent) {
    std::shared_ptr<Window> window = FindOrFail(child);
    if (window == nullptr)
        return nullptr;
    if (IsDesktop(newParent))
        newParent = nullptr;
    std::shared_ptr<Window> target;
    if (newParent != nullptr && (target = FindOrFail(newParent)) == nullptr)
        return nullptr;
    // Making a window the child of itself or of a descendant would close a loop in the parent
    // links, and the upward walks would not come out of it.
    if (newParent != nullptr && IsSelfOrDescendant(child, newParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND previous = window->parent;
    if (std::shared_ptr<Window> old = Find(previous)) {
        auto &siblings = old->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    window->parent = newParent;
    if (target != nullptr)
        target->children.push_back(child);
    // A window that had no parent reports the desktop, which keeps null free to mean failure.
    return previous == nullptr ? GetDesktopWindow() : previous;
}

HWND WINAPI GetAncestor(HWND handle, UINT flags) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return (window->style & WS_CHILD) ? window->parent : GetDesktopWindow();
    case GA_ROOT:
        return RootOf(handle);
    case GA_ROOTOWNER: {
        HWND root = RootOf(handle);
        // From the root the walk follows owner links, not parent links, until it reaches a window
        // without an owner.
        for (std::shared_ptr<Window> top = Find(root); top != nullptr && top->owner != nullptr;
             top = Find(top->owner))
            root = top->owner;
        return root;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// Owner and first child are answered directly. The other commands need the list of siblings and
// the window's place in it; at either end of the list the answer is null.
HWND WINAPI GetWindow(HWND handle, UINT command) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return nullptr;
    if (command == GW_OWNER)
        return (window->style & WS_CHILD) ? nullptr : window->owner;
    if (command == GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    std::vector<HWND> siblings;
    if (std::shared_ptr<Window> parent = Find(window->parent)) {
        siblings = parent->children;
    } else {
        // Windows without a parent have no list of their own, so their siblings are collected from
        // the table, in the order AllWindows gives.
        for (const auto &other : AllWindows()) {
            if (!(other->style & WS_CHILD))
                siblings.push_back(other->handle);
        }
    }
    auto position = std::find(siblings.begin(), siblings.end(), handle);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return position == siblings.end() || position + 1 == siblings.end() ? nullptr
                                                                            : *(position + 1);
    case GW_HWNDPREV:
        return position == siblings.end() || position == siblings.begin() ? nullptr
                                                                          : *(position - 1);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// Without a window, or for the desktop, the answer is the first entry in the active window's
// sibling list.
HWND WINAPI GetTopWindow(HWND handle) {
    if (handle == nullptr || IsDesktop(handle))
        return GetWindow(GetActiveWindow(), GW_HWNDFIRST);
    return GetWindow(handle, GW_CHILD);
}

HWND WINAPI GetLastActivePopup(HWND handle) { return IsWindow(handle) ? handle : nullptr; }

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM data) {
    std::shared_ptr<Window> window = FindOrFail(parent);
    if (window == nullptr || callback == nullptr)
        return FALSE;
    // Depth first, each child before its own children; the callback's FALSE stops the walk.
    std::function<bool(HWND)> visit = [&](HWND handle) {
        std::shared_ptr<Window> current = Find(handle);
        if (current == nullptr)
            return true;
        // The callback may create, destroy or reparent windows, so the walk uses a copy of the
        // list and skips handles that have since gone. If the callback destroys the child it was
        // given, visit finds nothing there and the walk goes on.
        for (HWND child : std::vector<HWND>(current->children)) {
            if (Find(child) == nullptr)
                continue;
            if (!callback(child, data) || !visit(child))
                return false;
        }
        return true;
    };
    return visit(parent) ? TRUE : FALSE;
}

// Searches direct children only, not deeper levels. If several share an id, the first in the list
// wins, and SetWindowPos can change that order.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
    std::shared_ptr<Window> window = FindOrFail(dialog);
    if (window == nullptr)
        return nullptr;
    for (HWND child : window->children) {
        std::shared_ptr<Window> found = Find(child);
        // The stored id is pointer-sized and is cut to int for the comparison, so a control
        // created with id -1 is found by -1.
        if (found != nullptr && static_cast<int>(found->id) == id)
            return child;
    }
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND handle) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || !(window->style & WS_CHILD))
        return 0;
    return static_cast<int>(window->id);
}

// A missing control yields 0, which cannot be told apart from a control that answers 0.
LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item == nullptr ? 0 : SendMessageW(item, message, wParam, lParam);
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr && SetWindowTextW(item, text);
}

UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // Callers often read the buffer without checking the result, so a missing control still
        // leaves an empty string.
        if (text != nullptr && maxCount > 0)
            text[0] = L'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

// The flag decides how the same bits are written: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" otherwise.
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    wchar_t text[32];
    if (isSigned)
        std::swprintf(text, 32, L"%d", static_cast<int>(value));
    else
        std::swprintf(text, 32, L"%u", value);
    return SetDlgItemTextW(dialog, id, text);
}

// Reads a decimal number that may have spaces around it. A failure returns 0, and so does the text
// "0"; translated tells them apart, since it starts as FALSE and turns TRUE only at the end.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
    wchar_t text[64];
    if (translated != nullptr)
        *translated = FALSE;
    if (GetDlgItem(dialog, id) == nullptr)
        return 0;
    GetDlgItemTextW(dialog, id, text, 64);
    const wchar_t *start = text;
    while (*start == L' ')
        ++start;
    wchar_t *end = nullptr;
    // Parsing in 64 bits lets the full unsigned range through to the check below. A number too
    // large even for that is pinned by wcstoll to its limit and fails the same check.
    long long value = std::wcstoll(start, &end, 10);
    while (end != nullptr && *end == L' ')
        ++end;
    // The number must be the whole text: " 42 " gives 42, while "42px" stops at the p and fails.
    // Empty text fails because the parser did not advance.
    if (end == start || (end != nullptr && *end != L'\0'))
        return 0;
    // "-1" passes as signed and comes back as 0xFFFFFFFF, but is refused as unsigned. "3000000000"
    // is the opposite case.
    bool fits = isSigned ? value >= INT32_MIN && value <= INT32_MAX
                         : value >= 0 && value <= static_cast<long long>(UINT32_MAX);
    if (!fits)
        return 0;
    if (translated != nullptr)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
        return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// Sends BM_SETCHECK to every id from first to last, checking one and clearing the rest. Ids
// without a control are passed over, and a check value outside the range clears the whole group.
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (FindOrFail(dialog) == nullptr)
        return FALSE;
    for (int id = first; id <= last; ++id)
        SendDlgItemMessageW(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Negative indexes name fixed fields of the window; the rest are byte offsets into the extra bytes
// the class asked for through cbWndExtra.
LONG_PTR WINAPI GetWindowLongPtrW(HWND handle, int index) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) ? window->parent
                                                                     : window->owner);
    case GWLP_ID:
        return static_cast<LONG_PTR>(window->id);
    case GWL_STYLE:
        // Going through LONG sign-extends the value, so a style with the WS_POPUP bit, 0x80000000,
        // comes out negative, as it would from a 32-bit call.
        return static_cast<LONG_PTR>(static_cast<LONG>(window->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(window->exStyle));
    case GWLP_USERDATA:
        return window->userData;
    default:
        break;
    }
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // number. The whole value has to fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is
    // accepted and 9 is not.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extraBytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR value = 0;
    // The offset need not be aligned for a LONG_PTR, so the bytes are copied instead of read
    // through a pointer.
    std::memcpy(&value, window->extraBytes.data() + index, sizeof value);
    return value;
}

// Returns the earlier value, read through GetWindowLongPtrW so that both functions share one
// meaning for each index. A subclassing caller keeps the old procedure from here and passes
// messages on with CallWindowProcW.
LONG_PTR WINAPI SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return 0;
    LONG_PTR previous = GetWindowLongPtrW(handle, index);
    switch (index) {
    case GWLP_WNDPROC:
        window->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_HINSTANCE:
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    case GWLP_HWNDPARENT:
        // For a child the value is ignored; its parent changes only through SetParent.
        if (!(window->style & WS_CHILD))
            window->owner = reinterpret_cast<HWND>(value);
        return previous;
    case GWLP_ID:
        window->id = static_cast<UINT_PTR>(value);
        return previous;
    case GWL_STYLE:
        // The bits are stored as given, with no message and no repaint. If they change the frame,
        // the new client size is reported with the next SetWindowPos.
        window->style = static_cast<DWORD>(value);
        return previous;
    case GWL_EXSTYLE:
        window->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWLP_USERDATA:
        window->userData = value;
        return previous;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extraBytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(window->extraBytes.data() + index, &value, sizeof value);
    return previous;
}

// Keeps the low 32 bits, so on a 64-bit build a pointer or handle must be read with
// GetWindowLongPtrW.
LONG WINAPI GetWindowLongW(HWND handle, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(handle, index));
}

LONG WINAPI SetWindowLongW(HWND handle, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(handle, index, value));
}

BOOL WINAPI SetWindowTextW(HWND handle, LPCWSTR text) {
    if (FindOrFail(handle) == nullptr)
        return FALSE;
    // The text travels as a message so that the window's procedure can react to it or store it
    // elsewhere; DefWindowProcW keeps it in the window.
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int WINAPI GetWindowTextW(HWND handle, LPWSTR text, int maxCount) {
    // The buffer is emptied first, so it holds a valid string even when the window is unknown.
    if (text != nullptr && maxCount > 0)
        text[0] = L'\0';
    if (FindOrFail(handle) == nullptr || text == nullptr || maxCount <= 0)
        return 0;
    return static_cast<int>(SendMessageW(handle, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthW(HWND handle) {
    if (FindOrFail(handle) == nullptr)
        return 0;
    return static_cast<int>(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
}

// The result tells whether the window was visible before, not whether the call succeeded. Hiding
// an already hidden window does nothing and sends nothing.
BOOL WINAPI ShowWindow(HWND handle, int command) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    DispatchScope scope;
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    bool child = (window->style & WS_CHILD) != 0;
    if (command == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        // The message goes out before the bit is cleared, so the handler still finds the window
        // visible. Focus and activation move on afterwards, when it no longer is.
        Call(window, WM_SHOWWINDOW, FALSE, 0);
        window->style &= ~static_cast<DWORD>(WS_VISIBLE);
        MoveFocusOutOf(handle);
        if (!child && Current().active == handle)
            ActivateOtherWindow(handle);
        return TRUE;
    }
    // Commands not listed below, such as SW_SHOW and SW_SHOWNA, keep the present minimized or
    // maximized state. Only the style bits change in this function; the rect stays the same.
    DWORD sizing = window->style & (WS_MINIMIZE | WS_MAXIMIZE);
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        sizing = WS_MINIMIZE;
        break;
    case SW_SHOWMAXIMIZED:
        sizing = WS_MAXIMIZE;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        sizing = 0;
        break;
    default:
        break;
    }
    window->style = (window->style & ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE)) | sizing;
    if (!wasVisible) {
        Call(window, WM_SHOWWINDOW, TRUE, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window, and a destroyed one must not be
        // marked visible or activated.
        if (Find(handle) == nullptr)
            return FALSE;
        window->style |= WS_VISIBLE;
        InvalidateTree(window);
    }
    // The commands that show without activating are listed here. A child is never activated,
    // whatever the command.
    bool activates = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                     command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (!child && activates)
        SetActiveWindow(handle);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window != nullptr && IsVisibleChain(*window);
}

// Returns whether the window was disabled before the call. If the state does not change, no
// message is sent.
BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    DispatchScope scope;
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        window->style &= ~static_cast<DWORD>(WS_DISABLED);
        Call(window, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        // WM_CANCELMODE goes first, while the window is still enabled, so that it can end a drag
        // or similar mode; the default procedure releases the capture there.
        Call(window, WM_CANCELMODE, 0, 0);
        window->style |= WS_DISABLED;
        ThreadState &thread = Current();
        // A disabled window can hold neither the focus nor the mouse.
        if (IsSelfOrDescendant(handle, thread.focus))
            SetFocus(nullptr);
        if (IsSelfOrDescendant(handle, thread.capture))
            ReleaseCapture();
        Call(window, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window != nullptr && !(window->style & WS_DISABLED);
}

BOOL WINAPI IsIconic(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window != nullptr && (window->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window != nullptr && (window->style & WS_MAXIMIZE);
}

// SWP_NOACTIVATE is left out on purpose of the flags: a visible top-level window is also
// activated, while a child only moves to the front of its parent's list.
BOOL WINAPI BringWindowToTop(HWND handle) {
    return SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    if (rect == nullptr)
        return FALSE;
    if (IsDesktop(handle)) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    *rect = WindowRectOnScreen(*window);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    if (rect == nullptr)
        return FALSE;
    if (IsDesktop(handle)) {
        *rect = RECT{0, 0, kScreenWidth, kScreenHeight};
        return TRUE;
    }
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    SIZE size = ClientSize(*window);
    *rect = RECT{0, 0, size.cx, size.cy};
    return TRUE;
}

// The desktop's client area starts at the screen origin, so its points need no change.
BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
    if (point == nullptr)
        return FALSE;
    if (IsDesktop(handle))
        return TRUE;
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    POINT origin = ClientOriginOnScreen(*window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
    if (point == nullptr)
        return FALSE;
    if (IsDesktop(handle))
        return TRUE;
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    POINT origin = ClientOriginOnScreen(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Both windows are taken to the screen and the difference of their client origins is added to each
// point. From an origin of (104, 130) to one of (10, 20), points move by (94, 110). Null or the
// desktop counts as (0, 0).
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT offset{0, 0};
    if (from != nullptr && !IsDesktop(from)) {
        std::shared_ptr<Window> window = FindOrFail(from);
        if (window == nullptr)
            return 0;
        POINT origin = ClientOriginOnScreen(*window);
        offset.x += origin.x;
        offset.y += origin.y;
    }
    if (to != nullptr && !IsDesktop(to)) {
        std::shared_ptr<Window> window = FindOrFail(to);
        if (window == nullptr)
            return 0;
        POINT origin = ClientOriginOnScreen(*window);
        offset.x -= origin.x;
        offset.y -= origin.y;
    }
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    // An offset of (0, 0) also returns 0, so the last error is cleared to let the caller tell this
    // from a failure.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y));
}

// The z-order and the activation stay untouched, and repaint FALSE becomes SWP_NOREDRAW.
BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Lets the window adjust the request, applies rect, order and visibility, then sends
// WM_WINDOWPOSCHANGED. WM_SIZE and WM_MOVE are not sent from here: DefWindowProcW derives them
// from that message, so a procedure that keeps it to itself must do their work there.
BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    DispatchScope scope;
    WINDOWPOS position{handle, insertAfter, x, y, cx, cy, flags};
    // Current values replace the ignored arguments, so the handler sees real numbers and the new
    // rect can be computed without special cases.
    if (flags & SWP_NOMOVE) {
        position.x = window->rect.left;
        position.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        position.cx = window->rect.right - window->rect.left;
        position.cy = window->rect.bottom - window->rect.top;
    }
    // The handler may rewrite position, flags included, so the code after this reads position and
    // no longer the parameters.
    if (!(flags & SWP_NOSENDCHANGING))
        Call(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    if (Find(handle) == nullptr)
        return FALSE;
    SIZE oldClient = ClientSize(*window);
    window->rect = RECT{position.x, position.y, position.x + std::max(position.cx, 0),
                        position.y + std::max(position.cy, 0)};
    if (!(position.flags & SWP_NOZORDER)) {
        // Only windows with a parent are reordered; the front of the list is the top. The handle
        // is removed before the search, so the insertion point is right for the shortened list.
        // With A, B, C, placing C after A gives A, C, B. HWND_TOP, or a handle that is not a
        // sibling, puts it at the front.
        if (std::shared_ptr<Window> parent = Find(window->parent)) {
            auto &siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
            auto after = std::find(siblings.begin(), siblings.end(), position.hwndInsertAfter);
            if (position.hwndInsertAfter == HWND_BOTTOM)
                siblings.push_back(handle);
            else if (after != siblings.end())
                siblings.insert(after + 1, handle);
            else
                siblings.insert(siblings.begin(), handle);
        }
    }
    if ((position.flags & SWP_SHOWWINDOW) && !(window->style & WS_VISIBLE)) {
        window->style |= WS_VISIBLE;
        InvalidateTree(window);
    } else if ((position.flags & SWP_HIDEWINDOW) && (window->style & WS_VISIBLE)) {
        window->style &= ~static_cast<DWORD>(WS_VISIBLE);
        MoveFocusOutOf(handle);
    }
    SIZE newClient = ClientSize(*window);
    RECT insets = NonClientInsets(*window);
    POINT origin{window->rect.left + insets.left, window->rect.top + insets.top};
    // The comparison is with what was last reported, not with the old rect. ShowScrollBar changes
    // the frame bits before it calls here, and this way the window still gets its WM_SIZE although
    // its rect is the same.
    UINT changed = position.flags;
    if (newClient.cx == window->reportedSize.cx && newClient.cy == window->reportedSize.cy)
        changed |= SWP_NOCLIENTSIZE;
    if (origin.x == window->reportedOrigin.x && origin.y == window->reportedOrigin.y)
        changed |= SWP_NOCLIENTMOVE;
    if (!(changed & SWP_NOREDRAW) && (oldClient.cx != newClient.cx || oldClient.cy != newClient.cy))
        InvalidateClient(window, nullptr, true);
    if (!(position.flags & SWP_NOACTIVATE) && !(window->style & WS_CHILD) &&
        (window->style & WS_VISIBLE))
        SetActiveWindow(handle);
    WINDOWPOS changedPosition = position;
    changedPosition.flags = changed;
    // Activation runs handlers that may destroy the window, so it is looked up once more.
    if (Find(handle) != nullptr)
        Call(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changedPosition));
    return TRUE;
}

// Grows a client rectangle to the window rectangle that would enclose it, using the insets of
// ClientSize in reverse.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (rect == nullptr)
        return FALSE;
    RECT insets = NonClientInsets(style, exStyle, menu != FALSE);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND handle, const RECT *rect, BOOL erase) {
    if (handle == nullptr)
        return TRUE;
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    InvalidateClient(window, rect, erase != FALSE);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND handle, const RECT *rect) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    if (!window->hasUpdate)
        return TRUE;
    // With a region of (0,0,100,100), validating (0,0,100,40) leaves (0,40,100,100). Validating
    // only the corner (0,0,40,40) leaves no rectangle, so all of it stays pending.
    RECT remaining{};
    // The update region is kept as one rectangle: a part left uncovered keeps all of it.
    if (rect == nullptr || !SubtractRect(&remaining, &window->updateRect, rect) ||
        IsRectEmpty(&remaining)) {
        window->hasUpdate = false;
        window->erasePending = false;
        window->updateRect = RECT{};
    } else {
        window->updateRect = remaining;
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND handle, LPRECT rect, BOOL) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    if (rect != nullptr)
        *rect = window->hasUpdate ? window->updateRect : RECT{};
    return window->hasUpdate ? TRUE : FALSE;
}

// Paints at once, the window before its children, by calling the procedure directly. Children are
// visited even if the window itself has nothing to paint.
BOOL WINAPI UpdateWindow(HWND handle) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    if (window->hasUpdate && IsVisibleChain(*window)) {
        Call(window, WM_PAINT, 0, 0);
        // A WM_PAINT handler that never validates would leave the region pending and be asked to
        // paint again and again, so what is left is cleared here.
        if (Find(handle) != nullptr && window->hasUpdate)
            ValidateRect(handle, nullptr);
    }
    for (HWND child : std::vector<HWND>(window->children)) {
        if (Find(child) != nullptr)
            UpdateWindow(child);
    }
    return TRUE;
}

int WINAPI SetScrollInfo(HWND handle, int bar, LPCSCROLLINFO info, BOOL) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    if (state == nullptr || info == nullptr)
        return 0;
    if (info->fMask & SIF_RANGE) {
        state->min = info->nMin;
        state->max = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        state->page = info->nPage;
    if (info->fMask & SIF_POS)
        state->pos = info->nPos;
    // Clamping comes after range, page and position are all stored, so a smaller range or larger
    // page also pulls in a position that was set earlier.
    state->pos = ClampScrollPosition(*state, state->pos);
    // Taken before the bar is shown or hidden, because that can send WM_SIZE to a handler that
    // scrolls or destroys the window.
    int pos = state->pos;
    // Only a new range or page can change whether the bar is needed. SIF_DISABLENOSCROLL asks for
    // the bar to stay, so its visibility is then left alone.
    if ((info->fMask & (SIF_RANGE | SIF_PAGE)) && !(info->fMask & SIF_DISABLENOSCROLL))
        UpdateScrollBarVisibility(window, bar);
    return pos;
}

BOOL WINAPI GetScrollInfo(HWND handle, int bar, LPSCROLLINFO info) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    if (state == nullptr || info == nullptr)
        return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = state->min;
        info->nMax = state->max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = state->page;
    if (info->fMask & SIF_POS)
        info->nPos = state->pos;
    // No separate drag position is kept, so the track position equals the current one.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = state->pos;
    return TRUE;
}

// Returns the position before the call, not the clamped new one, and leaves the bar's visibility
// as it is.
int WINAPI SetScrollPos(HWND handle, int bar, int pos, BOOL) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    if (state == nullptr)
        return 0;
    int previous = state->pos;
    state->pos = ClampScrollPosition(*state, pos);
    return previous;
}

int WINAPI GetScrollPos(HWND handle, int bar) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    return state == nullptr ? 0 : state->pos;
}

BOOL WINAPI SetScrollRange(HWND handle, int bar, int minPos, int maxPos, BOOL) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    if (state == nullptr)
        return FALSE;
    state->min = minPos;
    state->max = maxPos;
    // The old position may lie outside the new range. The page size is kept and takes part in the
    // clamping.
    state->pos = ClampScrollPosition(*state, state->pos);
    UpdateScrollBarVisibility(window, bar);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND handle, int bar, int *minPos, int *maxPos) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    ScrollBar *state = ScrollState(window, bar);
    if (state == nullptr)
        return FALSE;
    if (minPos != nullptr)
        *minPos = state->min;
    if (maxPos != nullptr)
        *maxPos = state->max;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND handle, int bar, BOOL show) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                 : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                  : 0;
    if (bits == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD style = show ? (window->style | bits) : (window->style & ~bits);
    // Stopping here when nothing changes also ends a loop: a WM_SIZE handler commonly sets the
    // scroll range again, which leads back to this function.
    if (style == window->style)
        return TRUE;
    window->style = style;
    // The client area changed: the window hears WM_SIZE as after any frame change.
    return SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT WINAPI SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return 0;
    return Call(window, message, wParam, lParam);
}

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND handle, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    if (procedure == nullptr)
        return 0;
    return procedure(handle, message, wParam, lParam);
}

// Gives the standard answer to messages a procedure does not handle itself. Text, closing, size
// and move reports and the F1 key depend on it, so a procedure that drops these messages loses
// that behaviour. Some messages from a child are passed to its parent, which may do the same in
// turn.
LRESULT WINAPI DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> window = Find(handle);
    if (window == nullptr)
        return 0;
    bool child = (window->style & WS_CHILD) != 0;
    switch (message) {
    case WM_NCCREATE: {
        auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        // A name below 0x10000 is an integer resource id packed into a pointer and must not be
        // read as a string. The TRUE returned afterwards is what lets CreateWindowExW go on.
        if (create != nullptr && create->lpszName != nullptr &&
            reinterpret_cast<uintptr_t>(create->lpszName) >= 0x10000)
            window->text = create->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        window->text = lParam == 0 ? L"" : reinterpret_cast<LPCWSTR>(lParam);
        return TRUE;
    case WM_GETTEXT: {
        auto *buffer = reinterpret_cast<LPWSTR>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        // One place is kept for the terminator: "Hello" with room for 4 copies "Hel" and returns
        // 3.
        size_t length = std::min<size_t>(window->text.size(), wParam - 1);
        std::wmemcpy(buffer, window->text.c_str(), length);
        buffer[length] = L'\0';
        return static_cast<LRESULT>(length);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_PAINT: {
        // Nothing is drawn, but the BeginPaint and EndPaint pair takes care of the pending region
        // of a window that does not paint itself.
        PAINTSTRUCT paint;
        if (BeginPaint(handle, &paint) != nullptr)
            EndPaint(handle, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = window->windowClass->info.hbrBackground;
        // Returning 0 says that the background was not erased, which is the case without a class
        // brush or a device context.
        if (brush == nullptr || wParam == 0)
            return 0;
        SIZE size = ClientSize(*window);
        RECT client{0, 0, size.cx, size.cy};
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_ACTIVATE:
        // An activated window takes the focus itself unless it is minimized. The low word holds
        // the kind of activation, so the high word has to be masked off.
        if (LOWORD(wParam) != WA_INACTIVE && !(window->style & WS_MINIMIZE))
            SetFocus(handle);
        return 0;
    case WM_MOUSEACTIVATE:
        if (child) {
            // The parent is asked first, and a nonzero answer from it decides; otherwise the click
            // activates the window.
            LRESULT answer = SendMessageW(window->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (answer != 0)
                return answer;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR:
        if (child)
            return SendMessageW(window->parent, WM_SETCURSOR, wParam, lParam);
        return FALSE;
    case WM_WINDOWPOSCHANGED: {
        auto *position = reinterpret_cast<const WINDOWPOS *>(lParam);
        // Both flags set means that neither client size nor origin changed since the last report,
        // so there is nothing to send.
        if (position != nullptr && (position->flags & (SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE)) !=
                                       (SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE))
            ReportGeometry(window, true);
        return 0;
    }
    case WM_HELP:
        if (child)
            return SendMessageW(window->parent, WM_HELP, wParam, lParam);
        return 0;
    case WM_CONTEXTMENU:
        if (child)
            return SendMessageW(window->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        // F1 is sent to the window itself as WM_HELP. Unhandled, it climbs from child to parent
        // through the WM_HELP case above, still naming the window where the key was pressed.
        if (wParam == VK_F1) {
            HELPINFO help{
                sizeof(HELPINFO), HELPINFO_WINDOW, static_cast<int>(window->id), handle, 0, {}};
            GetCursorPos(&help.MousePos);
            SendMessageW(handle, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        }
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a system command internally, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_CANCELMODE:
        if (Current().capture == handle)
            ReleaseCapture();
        return 0;
    case WM_NCHITTEST:
        // The whole window counts as client area by default, so the frame and caption are not told
        // apart here.
        return HTCLIENT;
    case WM_NCACTIVATE:
    // TRUE lets the change of activation, or the end of the session, go ahead.
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

} // extern "C"
