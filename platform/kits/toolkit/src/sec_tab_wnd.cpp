// SEC3DTabWnd: tabs over a strip at the bottom; the active tab's window fills the rest. Tab
// widths are fixed by their label (7 px a character, as the system font) and icon.
#include "lumarc/kits/toolkit.h"

#include <lumarc/mfc/user_actions.h>

// Keeps an ordered list of child windows and shows one of them above the strip. Adding the first
// tab, removing the active one and clicking all go through ActivateTab, which records the index,
// lays out the windows and then tells the parent. Drawn positions are not stored: GetTabRect
// computes them for both the mouse handler and ClickTab. The list holds plain pointers and deletes
// no window, so a window must outlive its tab.
IMPLEMENT_DYNAMIC(SEC3DTabWnd, CWnd)

BEGIN_MESSAGE_MAP(SEC3DTabWnd, CWnd)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {
constexpr int kCharWidth = 7;
constexpr int kTabPadding = 8;
} // namespace

SEC3DTabWnd::SEC3DTabWnd() = default;

BOOL SEC3DTabWnd::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD | WS_CLIPCHILDREN,
                        CRect(0, 0, 200, 150), pParentWnd, nID);
}

void SEC3DTabWnd::AddTab(CWnd *pWnd, LPCTSTR lpszLabel) {
    if (pWnd == nullptr)
        return;
    Tab tab;
    tab.window = pWnd;
    tab.label = lpszLabel != nullptr ? lpszLabel : L"";
    m_tabs.push_back(tab);
    // No active tab means the list was empty, so the new tab is at index 0.
    if (m_active < 0)
        ActivateTab(0);
    else if (pWnd->m_hWnd != nullptr)
        pWnd->ShowWindow(SW_HIDE);
}

BOOL SEC3DTabWnd::RemoveTab(int nIndex) {
    if (nIndex < 0 || nIndex >= GetTabCount())
        return FALSE;
    m_tabs.erase(m_tabs.begin() + nIndex);
    if (m_tabs.empty()) {
        m_active = -1;
    } else if (nIndex == m_active) {
        // Cleared first because the successor may have the same index, which ActivateTab would
        // take as already active. Removing tab 0 of 2 activates index 0 again; removing tab 2 of 3
        // activates index 1.
        m_active = -1;
        ActivateTab(nIndex < GetTabCount() ? nIndex : GetTabCount() - 1);
    } else if (nIndex < m_active) {
        // The same window stays active at its shifted index, so the parent is not told.
        --m_active;
    }
    // The inner max keeps the result at 0 when the list is empty.
    m_firstVisible = std::min(m_firstVisible, std::max(0, GetTabCount() - 1));
    return TRUE;
}

BOOL SEC3DTabWnd::SetTabIcon(int nIndex, UINT nIDIcon, int cx, int cy) {
    if (nIndex < 0 || nIndex >= GetTabCount())
        return FALSE;
    m_tabs[nIndex].icon = nIDIcon;
    m_tabs[nIndex].iconSize = CSize(cx, cy);
    return TRUE;
}

void SEC3DTabWnd::ActivateTab(int nIndex) {
    if (nIndex < 0 || nIndex >= GetTabCount() || nIndex == m_active)
        return;
    m_active = nIndex;
    // Done before the notice, so the parent's handler finds the new window already shown.
    LayOut();
    if (CWnd *parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), TCN_SELCHANGE & 0xFFFF),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void SEC3DTabWnd::ActivateTab(CWnd *pWnd) {
    for (int i = 0; i < GetTabCount(); ++i)
        if (m_tabs[i].window == pWnd)
            ActivateTab(i);
}

void SEC3DTabWnd::ScrollToTab(int nIndex) {
    if (nIndex >= 0 && nIndex < GetTabCount())
        m_firstVisible = nIndex;
}

BOOL SEC3DTabWnd::GetActiveTab(int &nIndex) const {
    if (m_active < 0)
        return FALSE;
    nIndex = m_active;
    return TRUE;
}

CWnd *SEC3DTabWnd::GetActiveWnd() const { return m_active < 0 ? nullptr : m_tabs[m_active].window; }

CString SEC3DTabWnd::GetTabLabel(int nIndex) const {
    return nIndex < 0 || nIndex >= GetTabCount() ? CString() : m_tabs[nIndex].label;
}

CWnd *SEC3DTabWnd::GetTabWnd(int nIndex) const {
    return nIndex < 0 || nIndex >= GetTabCount() ? nullptr : m_tabs[nIndex].window;
}

UINT SEC3DTabWnd::GetTabIcon(int nIndex) const {
    return nIndex < 0 || nIndex >= GetTabCount() ? 0 : m_tabs[nIndex].icon;
}

CRect SEC3DTabWnd::GetTabRect(int nIndex) const {
    if (nIndex < m_firstVisible || nIndex >= GetTabCount() || m_hWnd == nullptr)
        return CRect(0, 0, 0, 0);
    CRect client;
    GetClientRect(&client);
    // Widths add up from the first visible tab: "Status" with a 16 px icon takes 42 + 16 + 16 =
    // 74, so "Fields" without an icon spans 74 to 132.
    int left = 0;
    for (int i = m_firstVisible; i <= nIndex; ++i) {
        const Tab &tab = m_tabs[i];
        const int width = tab.label.GetLength() * kCharWidth + tab.iconSize.cx + 2 * kTabPadding;
        if (i == nIndex)
            return CRect(left, client.bottom - kSecTabStripHeight, left + width, client.bottom);
        left += width;
    }
    return CRect(0, 0, 0, 0);
}

void SEC3DTabWnd::LayOut() {
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // A window shorter than the strip gives a height of zero, not a negative one.
    client.bottom = std::max(client.top, client.bottom - kSecTabStripHeight);
    for (int i = 0; i < GetTabCount(); ++i) {
        CWnd *window = m_tabs[i].window;
        // A tab may be added before its window is created; it is placed by a later layout.
        if (window == nullptr || window->m_hWnd == nullptr)
            continue;
        if (i == m_active) {
            window->SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            window->ShowWindow(SW_HIDE);
        }
    }
}

void SEC3DTabWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    LayOut();
}

void SEC3DTabWnd::OnLButtonDown(UINT, CPoint point) {
    for (int i = m_firstVisible; i < GetTabCount(); ++i) {
        if (GetTabRect(i).PtInRect(point)) {
            ActivateTab(i);
            return;
        }
    }
}

namespace lumarc::kits::toolkit {

BOOL ClickTab(HWND tabWindow, int index) {
    if (!::IsWindow(tabWindow) || !::IsWindowEnabled(tabWindow) || !::IsWindowVisible(tabWindow))
        return FALSE;
    auto *tabs = dynamic_cast<SEC3DTabWnd *>(CWnd::FromHandlePermanent(tabWindow));
    if (tabs == nullptr)
        return FALSE;
    const CRect rect = tabs->GetTabRect(index);
    // Covers a bad index and a tab scrolled past.
    if (rect.IsRectEmpty())
        return FALSE;
    const CPoint middle = rect.CenterPoint();
    ::SendMessageW(tabWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    // The parent's handler may have destroyed the window during the press.
    if (::IsWindow(tabWindow))
        ::SendMessageW(tabWindow, WM_LBUTTONUP, 0, MAKELPARAM(middle.x, middle.y));
    return TRUE;
}

} // namespace lumarc::kits::toolkit
