// CWnd's own message map and the default message handlers, each of which passes its message to
// the window's previous procedure; WM_NCDESTROY also detaches the object.
#include "lumarc/mfc/window.h"

#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/win_app.h"
#include "lumarc/mfc/window_manager.h"

// Handlers reached through CWnd's message map, or called as the base version by a derived class's
// override. Most hand the message on with Default() and return its result where the message has
// one. OnNcDestroy does more: it settles the thread's main window, lets the previous procedure
// finish, puts that procedure back, and only then detaches the object from its handle.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

void CWnd::OnNcDestroy() {
    CWinThread *thread = AfxGetThread();
    if (thread != nullptr && thread->m_pMainWnd == this) {
        // An application ends with its main window; a library's window ends nothing.
        if (!AfxGetModuleState()->m_bDLL)
            ::PostQuitMessage(0);
        // Cleared in a library too, so the thread does not keep a pointer to an object that is
        // about to go.
        thread->m_pMainWnd = nullptr;
    }
    // Read before Default(), because the previous procedure may itself change the window's
    // procedure during this message. The test below restores m_pfnSuper only if the value is still
    // this one, so such a change is not overwritten.
    auto ours = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    Default();
    if (m_pfnSuper != nullptr &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == ours)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // Must follow the calls above, which still need m_hWnd.
    Detach();
    // Handlers further up the stack may still use this object; it goes once they have returned.
    lumarc::mfc::DeferUntilDispatchEnds(this, [this] { PostNcDestroy(); });
}

// The parameters are unnamed here and below because Default() takes none. An override that calls
// the base handler with altered arguments therefore changes nothing in what the previous procedure
// receives.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd *, UINT, UINT) { return static_cast<int>(Default()); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO *) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnInitMenuPopup(CMenu *, UINT, BOOL) { Default(); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCaptureChanged(CWnd *) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS *) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS *) { Default(); }
// The result must be passed back: TRUE tells Windows that the cursor is settled and stops further
// handling.
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnParentNotify(UINT, LPARAM) { Default(); }
void CWnd::OnCancelMode() { Default(); }
