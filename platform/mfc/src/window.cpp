// CWnd: attaching objects to windows, the framework's window procedure, creation through the
// thread's creation hook, command and notification routing with reflection, and the CWnd
// wrappers of the window API.
#include "lumarc/mfc/window.h"

#include "afxres.h"
#include "handle_maps.h"
#include "internal.h"
#include "lumarc/mfc/cmd_ui.h"
#include "lumarc/mfc/dc.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/frame.h"
#include "lumarc/mfc/gdi_objects.h"
#include "lumarc/mfc/menu.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/win_app.h"
#include "lumarc/mfc/window_manager.h"

// Ties CWnd objects to window handles and routes window messages to them. The creation hook or
// SubclassWindow attaches an object and installs AfxWndProc, which looks the object up in the
// permanent map and passes the message on through AfxCallWndProc to WindowProc. There OnWndMsg
// tries the handlers and DefWindowProc takes what is left; WM_COMMAND and WM_NOTIFY are offered to
// the sending control before the parent's OnCmdMsg. The object being created is remembered per
// thread, and the message being handled is kept in the thread state, where Default and the
// reflection code read it back. Many remaining methods just forward to the window API with m_hWnd.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

const CWnd CWnd::wndTop(HWND_TOP);
// These two hold special insertion values for SetWindowPos in place of real window handles, which
// is why the destructor leaves them alone.
const CWnd CWnd::wndBottom(HWND_BOTTOM);

namespace lumarc::mfc::internal {

// The map is allocated once and never deleted, so CWnd objects destroyed during static destruction
// can still use it. The first callback makes a temporary wrapper for a handle that has no object;
// the second takes the handle away from a wrapper.
HandleMap<HWND, CWnd> &WindowMap() {
    static auto *map = new HandleMap<HWND, CWnd>(
        [](HWND handle) {
            CWnd *window = NewTemporaryWindow(handle);
            window->m_hWnd = handle;
            return window;
        },
        [](CWnd *window) { window->m_hWnd = nullptr; });
    return *map;
}

// Runs from the second idle call and from DeleteTempMap. Wrappers that FromHandle made for
// unattached windows become invalid here, and so do the temporary menus, DCs and GDI objects.
void FreeTemporaryObjects() {
    WindowMap().FreeTemporary();
    MenuMap().FreeTemporary();
    DcMap().FreeTemporary();
    GdiObjectMap().FreeTemporary();
}

} // namespace lumarc::mfc::internal

namespace lumarc::mfc::detail {

CWnd *WindowFromHandle(HWND window) { return CWnd::FromHandle(window); }

// Null unless a CScrollBar object is permanently attached; no temporary wrapper is made for the
// question.
CScrollBar *ScrollBarFromHandle(HWND window) {
    return DYNAMIC_DOWNCAST(CScrollBar, CWnd::FromHandlePermanent(window));
}

} // namespace lumarc::mfc::detail

using lumarc::mfc::internal::WindowMap;

namespace {

// The object a CWnd::Create* on this thread is creating a window for; the creation hook attaches
// it to the window before the window's first message.
thread_local CWnd *t_creating = nullptr;
// Installed at the first creation on a thread and then left in place; t_creating decides whether
// the hook has anything to do.
thread_local HHOOK t_creationHook = nullptr;

// Windows calls this before the new window receives its first message, so the object sees
// WM_NCCREATE and WM_CREATE through its own message map.
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_creating != nullptr) {
        CWnd *window = t_creating;
        // Cleared before anything else runs, so that further windows created while this one is
        // being set up are not taken for the same object. The cleared pointer also tells
        // AfxUnhookWindowCreate that the hook has run.
        t_creating = nullptr;
        auto handle = reinterpret_cast<HWND>(wParam);
        if (window->Attach(handle)) {
            window->PreSubclassWindow();
            auto previous = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
            // A window class may already use AfxWndProc. Storing that as the previous procedure
            // would make DefWindowProc call back into the framework without end, so m_pfnSuper
            // then stays null.
            if (previous != &AfxWndProc)
                window->m_pfnSuper = previous;
        }
    }
    // The result matters: a nonzero value from a creation hook would cancel the window.
    return ::CallNextHookEx(t_creationHook, code, wParam, lParam);
}

// Tells the framework's window procedure about the message being handled, for Default().
class CurrentMessage {
public:
    // Saves the message recorded so far and puts the new one in its place. A handler that sends
    // another message thus finds its own message again when the inner call returns.
    CurrentMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
        : state_(AfxGetThreadState()), saved_(state_->m_lastSentMsg) {
        MSG &current = state_->m_lastSentMsg;
        current = MSG{hWnd, nMsg, wParam, lParam, static_cast<DWORD>(::GetMessageTime()), {}};
        ::GetCursorPos(&current.pt);
    }
    ~CurrentMessage() { state_->m_lastSentMsg = saved_; }
    CurrentMessage(const CurrentMessage &) = delete;
    CurrentMessage &operator=(const CurrentMessage &) = delete;

private:
    // Must stay declared before saved_, whose initializer reads through this pointer.
    _AFX_THREAD_STATE *state_;
    MSG saved_;
};

// A failure nobody caught in a handler is shown to the user (unless it says the user was
// already told) and the message answers as having failed.
LRESULT ProcessWindowProcException(CException *e, const MSG &msg) {
    // The failed handler may have left the update region invalid, and Windows would then send
    // WM_PAINT again and again, with a new error box each time.
    if (msg.message == WM_PAINT)
        ::ValidateRect(msg.hwnd, nullptr);
    UINT fallback = AFX_IDP_INTERNAL_FAILURE;
    // A zero lParam marks a menu or accelerator command, which gets its own fallback text.
    if (msg.message == WM_COMMAND && msg.lParam == 0)
        fallback = AFX_IDP_COMMAND_FAILURE;
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
        e->ReportError(MB_ICONEXCLAMATION, fallback);
    // For WM_CREATE, -1 makes the window creation fail; 0 would let a half-built window live on.
    return msg.message == WM_CREATE ? -1 : 0;
}

// The CCmdUI of the disabled-command test: it only remembers the enabling.
class EnableProbe : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}

    // Starts out TRUE so that a command without an update handler counts as enabled.
    BOOL enabled = TRUE;
};

// Looks among the direct children first, then depth-first below each child. With bOnlyPerm a
// matching window that has no attached object does not end the search.
CWnd *DescendantWindow(HWND parent, int nID, BOOL bOnlyPerm) {
    if (HWND child = ::GetDlgItem(parent, nID)) {
        CWnd *found = bOnlyPerm ? CWnd::FromHandlePermanent(child) : CWnd::FromHandle(child);
        if (found != nullptr)
            return found;
    }
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (CWnd *found = DescendantWindow(child, nID, bOnlyPerm))
            return found;
    }
    return nullptr;
}

void SendToDescendants(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                       BOOL bOnlyPerm) {
    HWND child = ::GetWindow(parent, GW_CHILD);
    while (child != nullptr) {
        // Read the next sibling first: the message may destroy this one.
        HWND next = ::GetWindow(child, GW_HWNDNEXT);
        // For permanent objects the call goes straight to the object, past the window's installed
        // procedure; otherwise every child gets an ordinary SendMessageW, attached or not.
        if (bOnlyPerm) {
            if (CWnd *window = CWnd::FromHandlePermanent(child))
                AfxCallWndProc(window, child, message, wParam, lParam);
        } else {
            ::SendMessageW(child, message, wParam, lParam);
        }
        // The message may have destroyed the child, so the handle is checked before descending
        // into it.
        if (bDeep && ::IsWindow(child))
            SendToDescendants(child, message, wParam, lParam, bDeep, bOnlyPerm);
        child = next;
    }
}

} // namespace

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Answered without looking up an object, so the query tells whether a window runs this
    // procedure even when nothing is attached to it.
    if (nMsg == WM_QUERYAFXWNDPROC)
        return 1;
    // A temporary wrapper does not count: without a permanently attached object the message gets
    // the default handling.
    CWnd *window = CWnd::FromHandlePermanent(hWnd);
    if (window == nullptr || window->m_hWnd != hWnd)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    // The object may delete itself during this call, as a view does in PostNcDestroy. Afterwards
    // the pointer is therefore only compared with the map's entry, and used only if the map still
    // holds it.
    LRESULT result = AfxCallWndProc(window, hWnd, nMsg, wParam, lParam);
    // A class that handles WM_NCDESTROY without the framework's handler still lets go.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == window)
        window->Detach();
    return result;
}

WNDPROC AFXAPI AfxGetAfxWndProc() { return &AfxWndProc; }

// Records the message for the length of the call and keeps framework exceptions from leaving the
// window procedure, where they would have to pass through the system's own frames.
LRESULT AFXAPI AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CurrentMessage current(hWnd, nMsg, wParam, lParam);
    try {
        return pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException *e) {
        // The record was made outside the try block, so it still describes this message while the
        // exception is handled.
        LRESULT result = ProcessWindowProcException(e, *CWnd::GetCurrentMessage());
        // The exception ends here, so this is the place to dispose of it, after its last use.
        e->Delete();
        return result;
    }
}

// A child window leads to its parent, a top-level window to its owner, or to null when it has
// none. Loops that climb with this function therefore cross from a dialog to the window that owns
// it.
HWND AFXAPI AfxGetParentOwner(HWND hWnd) {
    if (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD)
        return ::GetParent(hWnd);
    return ::GetWindow(hWnd, GW_OWNER);
}

void AFXAPI AfxHookWindowCreate(CWnd *pWnd) {
    if (t_creationHook == nullptr)
        t_creationHook =
            ::SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, ::GetCurrentThreadId());
    // Arms the hook for the next window created on this thread, so the creation call must follow
    // at once.
    t_creating = pWnd;
}

// FALSE means the hook never picked the object up. The pointer is cleared then, so a later,
// unrelated window is not attached to it.
BOOL AFXAPI AfxUnhookWindowCreate() {
    if (t_creating != nullptr) {
        t_creating = nullptr;
        return FALSE;
    }
    return TRUE;
}

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr) {}

CWnd::CWnd(HWND placeholder) : m_hWnd(placeholder), m_pfnSuper(nullptr) {}

CWnd::~CWnd() {
    // Their handle fields are not windows of their own, so there is nothing to destroy or detach.
    if (this == &wndTop || this == &wndBottom)
        return;
    // A creation still pending must not attach a window to a destroyed object.
    if (t_creating == this)
        t_creating = nullptr;
    // Only the permanently attached object takes its window along; deleting a temporary wrapper
    // leaves the window alone.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
        // The object goes before its window: the window goes with it, its last messages
        // reaching only what is left of the object (CWnd's own handlers).
        ::DestroyWindow(m_hWnd);
        if (m_hWnd != nullptr)
            Detach();
    }
    lumarc::mfc::CancelDeferred(this);
}

// Also answers for windows without an attached object, through a temporary wrapper that lasts
// until the next cleanup. Use FromHandlePermanent where just a real object will do, or where the
// pointer is to be kept.
CWnd *PASCAL CWnd::FromHandle(HWND hWnd) { return WindowMap().FromHandle(hWnd); }

CWnd *PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd == nullptr ? nullptr : WindowMap().LookupPermanent(hWnd);
}

void PASCAL CWnd::DeleteTempMap() { lumarc::mfc::internal::FreeTemporaryObjects(); }

// Pairs one object with one live window. Null, a dead handle, an object that already has a window
// and an entry the map refuses all return FALSE with the object unchanged. Messages are not routed
// by this alone; that takes AfxWndProc, which the creation hook and SubclassWindow install.
BOOL CWnd::Attach(HWND hWndNew) {
    if (hWndNew == nullptr || m_hWnd != nullptr || !::IsWindow(hWndNew))
        return FALSE;
    if (!WindowMap().AddPermanent(hWndNew, this))
        return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

// The window lives on and belongs to the caller again. Its window procedure is not changed, so if
// that is AfxWndProc, further messages get the default handling.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr)
        WindowMap().RemovePermanent(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd))
        return FALSE;
    // Runs with the handle attached but the old procedure still in place.
    PreSubclassWindow();
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // The old procedure is kept so that unhandled messages still reach the control's original
    // behaviour. When it is already AfxWndProc, keeping it would lead to endless recursion.
    if (previous != &AfxWndProc)
        m_pfnSuper = previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent) {
    HWND item = ::GetDlgItem(GetSafeHwndOf(pParent), static_cast<int>(nID));
    return item != nullptr && SubclassWindow(item);
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == nullptr)
        return nullptr;
    // The procedure has to be put back before Detach, which clears m_hWnd.
    if (m_pfnSuper != nullptr)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, CCreateContext *pContext) {
    // WS_CHILD is added whatever the caller's style says, and for a child window Windows reads the
    // menu argument as the control ID. The rectangle's edges become a size: left 10 and right 110
    // give a width of 100.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, GetSafeHwndOf(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, GetSafeHwndOf(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    // The values follow the declaration order of CREATESTRUCT, where height comes before width and
    // y before x.
    CREATESTRUCT cs{
        lpParam, AfxGetInstanceHandle(),     nIDorHMenu,     hWndParent,    nHeight,  nWidth, y,
        x,       static_cast<LONG>(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) {
        // Classes that delete themselves in PostNcDestroy, as CView does, must be cleaned up even
        // though no window ever existed. The object may be gone after this call, so no member is
        // touched any more.
        PostNcDestroy();
        return FALSE;
    }
    // Placed right before the creation, after PreCreateWindow, because a window made there would
    // otherwise take the object.
    AfxHookWindowCreate(this);
    // Uses the values in cs, which PreCreateWindow may have changed, and not the original
    // arguments.
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                  static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // The hook never ran: no window was made, so nothing else will clean up after the object.
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    // Looks at the local handle and not at m_hWnd, as the object may already be deleted. A window
    // that fails in WM_CREATE has a null handle here too, but it was attached, so its own
    // destruction did the cleanup.
    return hWnd != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = L"AfxWnd";
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// The place for an object to delete itself. The base does nothing, so a plain CWnd can live on the
// stack or as a member.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

// A FALSE from OnWndMsg means no handler took the message; the result then comes from the previous
// or default procedure.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Commands and notifications have routes of their own; other messages are looked up in the message
// map by number. When FALSE is returned, *pResult has not been set here, except by what OnNotify
// may have written through the local result.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        result = 1;
    } else if (message == WM_NOTIFY) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        // Without a header or a sending window there is nobody to reflect to, so the message goes
        // to the default handling.
        if (header == nullptr || header->hwndFrom == nullptr || !OnNotify(wParam, lParam, &result))
            return FALSE;
    } else {
        const AFX_MSGMAP_ENTRY *entry = lumarc::mfc::FindMessageEntry(this, message, 0, 0);
        if (entry == nullptr)
            return FALSE;
        lumarc::mfc::MessageArgs args;
        args.message = message;
        args.wParam = wParam;
        args.lParam = lParam;
        result = entry->pfn(this, args);
    }
    if (pResult != nullptr)
        *pResult = result;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control gets its original procedure back for what the object does not handle.
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Splits wParam into the ID (low word) and the notification code (high word); lParam names the
// sending control, or is zero for a menu or accelerator. FALSE leaves the message to
// DefWindowProc.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    INT_PTR nCode = HIWORD(wParam);
    if (control == nullptr) {
        if (nID == 0)
            return FALSE;
        // A menu or accelerator command that its update now disables is dropped.
        EnableProbe probe;
        probe.m_nID = nID;
        // Runs the command's update handler at the moment of use, so an accelerator cannot trigger
        // a command that the menu would show as disabled.
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        if (!probe.enabled)
            return FALSE;
        // The high word is 0 from a menu and 1 from an accelerator, and both must find the same
        // handler. For example, wParam 0x00010064 is accelerator command 100, and its code 1 is
        // replaced here.
        nCode = CN_COMMAND;
    } else {
        // The control itself may handle its notification first; the parent's handlers run only if
        // it did not.
        if (ReflectLastMsg(control))
            return TRUE;
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult) {
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    HWND control = header->hwndFrom;
    // A live window is asked for its ID; the header's own field serves when the handle is no
    // longer a window.
    UINT nID = ::IsWindow(control) ? static_cast<UINT>(::GetDlgCtrlID(control))
                                   : static_cast<UINT>(header->idFrom);
    if (ReflectLastMsg(control, pResult))
        return TRUE;
    AFX_NOTIFY notify{pResult, header};
    // The code goes into the low word and the message into the high word, which keeps these
    // entries apart from WM_COMMAND codes. NM_CLICK, which is -2, becomes 0x004EFFFE.
    return OnCmdMsg(nID, MAKELONG(header->code, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT ignored = 0;
    // Lets the code below store a result even when the caller wants none.
    if (pResult == nullptr)
        pResult = &ignored;
    switch (message) {
    case WM_COMMAND:
        // Names CCmdTarget explicitly to bypass overrides of OnCmdMsg, so a reflected message is
        // looked up on the control alone and not routed on to other objects. The ID is 0 because
        // the control handles its own message, and the reflect base keeps these entries apart from
        // ordinary commands.
        if (CCmdTarget::OnCmdMsg(0, MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND), nullptr,
                                 nullptr)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        AFX_NOTIFY notify{pResult, header};
        return CCmdTarget::OnCmdMsg(0, MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY), &notify,
                                    nullptr);
    }
    default:
        // Other messages are not reflected, and the parent carries on with them.
        return FALSE;
    }
}

BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT *pResult) {
    // A control without an attached object has no handlers to ask, so the answer is FALSE.
    CWnd *child = FromHandlePermanent(hWndChild);
    return child != nullptr && child->SendChildNotifyLastMsg(pResult);
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT *pResult) {
    // Takes the message from the thread state, so this works only while the parent is still
    // handling the notification. The reference points at shared storage, but its values are copied
    // when OnChildNotify is called.
    const MSG &last = AfxGetThreadState()->m_lastSentMsg;
    return OnChildNotify(last.message, last.wParam, last.lParam, pResult);
}

// Passes on the message as it arrived: changes a handler made to its own parameters have no effect
// here. It must be called during that handling, because afterwards the record holds another
// message.
LRESULT CWnd::Default() {
    const MSG &last = AfxGetThreadState()->m_lastSentMsg;
    return DefWindowProc(last.message, last.wParam, last.lParam);
}

// The pointer leads into the thread state, whose content changes during nested messages; copy the
// MSG if it has to last.
const MSG *PASCAL CWnd::GetCurrentMessage() { return &AfxGetThreadState()->m_lastSentMsg; }

// Starts at the target and climbs through the parents until one returns TRUE. The window hWndStop
// is still asked before the walk ends; if it is null or not among the parents, the climb goes to
// the top.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG *pMsg) {
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        CWnd *window = FromHandlePermanent(hWnd);
        if (window != nullptr && window->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm) {
    SendToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd *CWnd::SetParent(CWnd *pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, GetSafeHwndOf(pWndNewParent)));
}

// A window without an owner, such as a child, answers with its parent instead.
CWnd *CWnd::GetOwner() const {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    return FromHandle(owner != nullptr ? owner : ::GetParent(m_hWnd));
}

CFrameWnd *CWnd::GetParentFrame() const {
    // Begins with the parent, so a frame asking for its parent frame does not get itself.
    for (CWnd *parent = GetParent(); parent != nullptr; parent = parent->GetParent()) {
        if (parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd *>(parent);
    }
    return nullptr;
}

// Starts with this window if it is a frame and climbs to the outermost one; null when there is no
// frame above.
CFrameWnd *CWnd::GetTopLevelFrame() const {
    CFrameWnd *frame = IsKindOf(RUNTIME_CLASS(CFrameWnd))
                           ? static_cast<CFrameWnd *>(const_cast<CWnd *>(this))
                           : GetParentFrame();
    while (frame != nullptr) {
        CFrameWnd *outer = frame->GetParentFrame();
        if (outer == nullptr)
            break;
        frame = outer;
    }
    return frame;
}

CWnd *CWnd::GetTopLevelParent() const {
    HWND top = m_hWnd;
    // Follows owners as well as parents, so a dialog owned by the main window answers with the
    // main window.
    for (HWND next = top; next != nullptr; next = AfxGetParentOwner(next))
        top = next;
    return FromHandle(top);
}

CWnd *CWnd::GetParentOwner() const { return FromHandle(AfxGetParentOwner(m_hWnd)); }

CWnd *CWnd::GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }

CWnd *CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }

CWnd *CWnd::GetNextWindow(UINT nFlag) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }

CWnd *CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }

BOOL CWnd::IsChild(const CWnd *pWnd) const { return ::IsChild(m_hWnd, GetSafeHwndOf(pWnd)); }

CWnd *CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the previous ID, as SetWindowLongPtrW does.
int CWnd::SetDlgCtrlID(int nID) {
    return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID));
}

CWnd *CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const {
    return DescendantWindow(m_hWnd, nID, bOnlyPerm);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }

void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }

DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    // Removal comes first, so a bit named in both arguments ends up set. Style 0x6 with dwRemove
    // 0x2 and dwAdd 0x1 gives 0x5.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    // FALSE means that nothing had to change; no repositioning takes place then, even if nFlags
    // was given.
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    // Windows caches frame data, so a change to borders or caption shows only after a call with
    // SWP_FRAMECHANGED, which the caller passes in nFlags. Size, position and order stay as they
    // are.
    if (nFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

// Works like ModifyStyle, on the extended style bits.
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetExStyle();
    DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
    if (nFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

void CWnd::SetWindowText(LPCTSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString &rString) const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    ::GetWindowTextW(m_hWnd, rString.GetBuffer(length + 1), length + 1);
    // The extra character above is for the terminator; this call sets the string's length from
    // where the terminator ended up.
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    ::SetDlgItemTextW(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString &rString) const {
    // Emptied first, so a missing control leaves an empty string to match the returned 0.
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (item == nullptr)
        return 0;
    FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL *lpTrans, BOOL bSigned) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

CWnd *PASCAL CWnd::GetFocus() { return FromHandle(::GetFocus()); }

CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd *PASCAL CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

CWnd *CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }

CWnd *PASCAL CWnd::GetCapture() { return FromHandle(::GetCapture()); }

CWnd *CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

CWnd *PASCAL CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }

// A RECT has the layout of two POINTs, left/top and right/bottom, so its corners are converted one
// after the other.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }

void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, GetSafeHwndOf(pwndTo), lpPoint, nCount);
}

// Passes the rectangle as exactly two points, a count for which Windows keeps left and right in
// order between mirrored windows.
void CWnd::MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, GetSafeHwndOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}

// Accepts &wndTop and &wndBottom as well as a real window; a null pointer has the same effect as
// wndTop, since HWND_TOP is zero.
BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, GetSafeHwndOf(pWndInsertAfter), x, y, cx, cy, nFlags);
}

void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }

void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }

void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase) {
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}

// The DC must be given back with ReleaseDC. The CDC comes from FromHandle and may be a temporary,
// so it should not be kept beyond the current message.
CDC *CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC *CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC *pDC) {
    return pDC == nullptr ? 0 : ::ReleaseDC(m_hWnd, pDC->GetSafeHdc());
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

int CWnd::GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

void CWnd::GetScrollRange(int nBar, int *lpMinPos, int *lpMaxPos) const {
    ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) {
    ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // The API returns the scroll box position, where 0 is a valid answer, so its value is not used
    // as a success flag.
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
    // Sets the mask but not cbSize, which the caller must have filled in.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

int CWnd::GetScrollLimit(int nBar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, nBar, &info))
        return 0;
    // The highest position the scroll box can reach: a range of 0 to 99 with page 10 gives 99 - 9
    // = 90. A page of 0 gives 99, because the cast to int turns 0 - 1 into -1 and max raises it to
    // 0.
    return info.nMax - std::max(static_cast<int>(info.nPage) - 1, 0);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse,
                        void(CALLBACK *lpfnTimer)(HWND, UINT, UINT_PTR, DWORD)) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

CMenu *CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu *pMenu) {
    // A null menu removes the window's current one.
    return ::SetMenu(m_hWnd, pMenu == nullptr ? nullptr : pMenu->m_hMenu);
}

void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    CWinApp *app = AfxGetApp();
    CWnd *top = GetTopLevelParent();
    ::WinHelpW(GetSafeHwndOf(top), app != nullptr ? app->m_pszHelpFilePath : nullptr, nCmd, dwData);
}

void CWnd::OnHelp() {
    // Whoever tracks the mouse, then whoever has the focus, then the active window, each with
    // its parents and owners, may answer the help request.
    for (HWND hWnd = ::GetCapture(); hWnd != nullptr; hWnd = AfxGetParentOwner(hWnd)) {
        // A nonzero answer means the request was handled and ends the search.
        if (::SendMessageW(hWnd, WM_COMMANDHELP, 0, 0))
            return;
    }
    for (HWND hWnd = ::GetFocus(); hWnd != nullptr; hWnd = AfxGetParentOwner(hWnd)) {
        if (::SendMessageW(hWnd, WM_COMMANDHELP, 0, 0))
            return;
    }
    CWnd *top = GetTopLevelParent();
    // Begins with the popup used last, so an open dialog is asked before the window that owns it.
    for (HWND hWnd = ::GetLastActivePopup(GetSafeHwndOf(top)); hWnd != nullptr;
         hWnd = AfxGetParentOwner(hWnd)) {
        if (::SendMessageW(hWnd, WM_COMMANDHELP, 0, 0))
            return;
    }
    // Nobody answered, so the default help command goes through this window's ordinary command
    // routing.
    SendMessage(WM_COMMAND, ID_DEFAULT_HELP);
}
