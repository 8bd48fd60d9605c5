// The toolkit's docking pane and tab window. SECControlBar is a control bar whose inside (the
// client area less its border) holds the pane's own windows; docking and floating are the host
// frame's business and do nothing headless. SEC3DTabWnd shows one of several child windows at a
// time above a strip of tabs, each with a label and an optional icon.
#pragma once

#include <afxwin.h>

#include <vector>

// The pane's border on each side of its inside rectangle.
constexpr int kSecControlBarBorder = 2;
// The height of the tab strip at the bottom of a tab window.
constexpr int kSecTabStripHeight = 20;

class SECControlBar : public CControlBar {
    DECLARE_DYNAMIC(SECControlBar)
public:
    SECControlBar();

    BOOL Create(CWnd *pParentWnd, LPCTSTR lpszWindowName,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_LEFT, DWORD dwExStyle = 0,
                UINT nID = AFX_IDW_CONTROLBAR_FIRST);
    using CWnd::Create;
    // The client area less the border: where the pane lays out its windows.
    void GetInsideRect(CRect &rect) const;
    // Docking is the host's; kept as data only.
    void EnableDocking(DWORD dwDockStyle) { CControlBar::EnableDocking(dwDockStyle); }

    afx_msg void OnSize(UINT nType, int cx, int cy);

protected:
    DECLARE_MESSAGE_MAP()
};

class SEC3DTabWnd : public CWnd {
    DECLARE_DYNAMIC(SEC3DTabWnd)
public:
    SEC3DTabWnd();

    BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                UINT nID = AFX_IDW_PANE_FIRST);
    using CWnd::Create;

    // Adds a tab for a child window of this tab window; the first tab added becomes active.
    void AddTab(CWnd *pWnd, LPCTSTR lpszLabel);
    BOOL RemoveTab(int nIndex);
    // The icon resource and its size shown on a tab (headless: kept as data).
    BOOL SetTabIcon(int nIndex, UINT nIDIcon, int cx = 16, int cy = 16);
    // Shows the tab's window over the tab window's client area (less the strip), hides the
    // others, and tells the parent with WM_COMMAND (this window's id, TCN_SELCHANGE code).
    void ActivateTab(int nIndex);
    void ActivateTab(CWnd *pWnd);
    void ScrollToTab(int nIndex);

    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    BOOL GetActiveTab(int &nIndex) const;
    CWnd *GetActiveWnd() const;
    CString GetTabLabel(int nIndex) const;
    CWnd *GetTabWnd(int nIndex) const;
    UINT GetTabIcon(int nIndex) const;
    int GetFirstVisibleTab() const { return m_firstVisible; }
    // The tab's rectangle in the strip, in client coordinates (empty for a bad index).
    CRect GetTabRect(int nIndex) const;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);

protected:
    DECLARE_MESSAGE_MAP()

private:
    struct Tab {
        CWnd *window = nullptr;
        CString label;
        UINT icon = 0;
        CSize iconSize{0, 0};
    };
    void LayOut();

    std::vector<Tab> m_tabs;
    int m_active = -1;
    int m_firstVisible = 0;
};

// The notification code the tab window sends its parent when the active tab changes.
#define TCN_SELCHANGE (0U - 551U)

namespace lumarc::kits::toolkit {

// A person clicks tab `index` of the tab window. FALSE when the window is not usable or there
// is no such tab.
BOOL ClickTab(HWND tabWindow, int index);

} // namespace lumarc::kits::toolkit
