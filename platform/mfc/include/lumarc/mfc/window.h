// CWnd: a C++ object attached to a window of the window manager. Messages reach it through the
// framework's window procedure (AfxWndProc), which catches a CException leaving a handler,
// reports it (MB_ICONEXCLAMATION) and deletes it; the message then answers 0 (WM_CREATE -1).
// WindowProc looks the message up in the class's message map and passes what no entry handles
// to the window's previous procedure (Default). When the window is destroyed the object is
// detached at WM_NCDESTROY; its PostNcDestroy (where frames and views delete themselves) runs
// once the outermost message dispatch of the thread has returned, so handlers still on the stack
// may use their object.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/cmd_target.h"
#include "lumarc/mfc/geometry.h"

class CDC;
class CMenu;
class CFrameWnd;
class CScrollBar;
class CDataExchange;
struct CCreateContext;

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;
    // The procedure the window had before the framework's (the class's or a subclass's);
    // Default() and DefWindowProc pass messages to it.
    WNDPROC m_pfnSuper;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // GetSafeHwnd for a pointer that may be null.
    static HWND PASCAL GetSafeHwndOf(const CWnd *window) {
        return window == nullptr ? nullptr : window->m_hWnd;
    }

    // The attached object, or a temporary one (freed when the thread is idle); null for null.
    static CWnd *PASCAL FromHandle(HWND hWnd);
    static CWnd *PASCAL FromHandlePermanent(HWND hWnd);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attaches and installs the framework's procedure in front of the window's own.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
    HWND UnsubclassWindow();

    // ---- creation and destruction ----
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT &rect, CWnd *pParentWnd, UINT nID,
                        CCreateContext *pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                          DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                          HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                          DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID,
                          LPVOID lpParam = nullptr);
    // The object may be gone when this returns (a frame or view deleting itself, when no other
    // dispatch is running).
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT &cs);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();

    // ---- messages ----
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: a menu or accelerator command is first updated and dropped when the update
    // disabled it; a control's notification is first offered to the control (reflection).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    // A notification of this control offered back to it by its parent.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    // Offers the message being handled to the attached object of `hWndChild`.
    static BOOL PASCAL ReflectLastMsg(HWND hWndChild, LRESULT *pResult = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT *pResult = nullptr);
    // The message being handled on this thread, passed to the previous procedure.
    LRESULT Default();
    static const MSG *PASCAL GetCurrentMessage();
    // Calls PreTranslateMessage of the message's window and its parents up to hWndStop.
    static BOOL PASCAL WalkPreTranslateTree(HWND hWndStop, MSG *pMsg);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL bDeep = TRUE, BOOL bOnlyPerm = FALSE);

    // ---- the window tree ----
    CWnd *GetParent() const;
    CWnd *SetParent(CWnd *pWndNewParent);
    CWnd *GetOwner() const;
    // The nearest parent that is a frame window, or null.
    CFrameWnd *GetParentFrame() const;
    CFrameWnd *GetTopLevelFrame() const;
    CWnd *GetTopLevelParent() const;
    CWnd *GetParentOwner() const;
    CWnd *GetWindow(UINT nCmd) const;
    CWnd *GetTopWindow() const;
    CWnd *GetNextWindow(UINT nFlag = GW_HWNDNEXT) const;
    CWnd *GetLastActivePopup() const;
    BOOL IsChild(const CWnd *pWnd) const;
    CWnd *GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    CWnd *GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;

    // ---- state ----
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void BringWindowToTop();
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString &rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString &rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

    // ---- data exchange (lumarc/mfc/data_exchange.h) ----
    // Runs DoDataExchange loading the controls (FALSE) or saving and validating them (TRUE).
    // FALSE when an exchange failed: the person was told, the failing control has the focus.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange *pDX);

    static CWnd *PASCAL GetFocus();
    CWnd *SetFocus();
    static CWnd *PASCAL GetActiveWindow();
    CWnd *SetActiveWindow();
    static CWnd *PASCAL GetCapture();
    CWnd *SetCapture();
    static CWnd *PASCAL GetDesktopWindow();

    // ---- geometry ----
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);

    // ---- painting ----
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    // A temporary CDC of the window; give it back with ReleaseDC.
    CDC *GetDC();
    CDC *GetWindowDC();
    int ReleaseDC(CDC *pDC);

    // ---- scroll bars, timers, menus, help ----
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, int *lpMinPos, int *lpMaxPos) const;
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    int GetScrollLimit(int nBar);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse,
                      void(CALLBACK *lpfnTimer)(HWND, UINT, UINT_PTR, DWORD) = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CMenu *GetMenu() const;
    BOOL SetMenu(CMenu *pMenu);
    void DrawMenuBar();
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    // The help command (ID_HELP): WM_COMMANDHELP goes to the capture window and its parents,
    // then to the focus window and its parents, then to the active window, until one answers;
    // otherwise the default help command (ID_DEFAULT_HELP) is sent to this window.
    afx_msg void OnHelp();

    static const CWnd wndTop;
    static const CWnd wndBottom;

protected:
    // The defaults of the message handlers: each passes its message on with Default().
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    // Detaches the object and schedules PostNcDestroy (see the file comment).
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg void OnKillFocus(CWnd *pNewWnd);
    afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
    afx_msg int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnContextMenu(CWnd *pWnd, CPoint point);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnCaptureChanged(CWnd *pWnd);
    afx_msg void OnWindowPosChanged(WINDOWPOS *lpwndpos);
    afx_msg void OnWindowPosChanging(WINDOWPOS *lpwndpos);
    afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    afx_msg void OnCancelMode();

    DECLARE_MESSAGE_MAP()

private:
    // wndTop and wndBottom: objects standing for HWND_TOP and HWND_BOTTOM.
    explicit CWnd(HWND placeholder);
};

// A scroll-bar control; the window's own scroll bars are reached through CWnd.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
};

// The framework's window procedure, installed on every window a CWnd creates or subclasses.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
WNDPROC AFXAPI AfxGetAfxWndProc();
// Calls pWnd->WindowProc as the message handler of hWnd: keeps the thread's current message and
// turns a CException leaving a handler into a report.
LRESULT AFXAPI AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam = 0,
                              LPARAM lParam = 0);
// The parent or owner that is not a child window (AfxGetParentOwner).
HWND AFXAPI AfxGetParentOwner(HWND hWnd);
// Window objects created from now on in this thread attach to their windows as they are made.
void AFXAPI AfxHookWindowCreate(CWnd *pWnd);
BOOL AFXAPI AfxUnhookWindowCreate();
