// SECControlBar: a docking pane made as a child of its frame; its inside excludes the border.
#include "lumarc/kits/toolkit.h"

IMPLEMENT_DYNAMIC(SECControlBar, CControlBar)

BEGIN_MESSAGE_MAP(SECControlBar, CControlBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

SECControlBar::SECControlBar() = default;

BOOL SECControlBar::Create(CWnd *pParentWnd, LPCTSTR lpszWindowName, DWORD dwStyle, DWORD dwExStyle,
                           UINT nID) {
    // The CBRS_ bits live in the bar, not in the window style.
    m_dwStyle = dwStyle &
                (CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    const DWORD windowStyle = (dwStyle & ~m_dwStyle) | WS_CHILD | WS_CLIPCHILDREN;
    return CWnd::CreateEx(dwExStyle, L"AfxControlBar", lpszWindowName, windowStyle, 0, 0, 200, 150,
                          CWnd::GetSafeHwndOf(pParentWnd),
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

void SECControlBar::GetInsideRect(CRect &rect) const {
    GetClientRect(&rect);
    rect.DeflateRect(kSecControlBarBorder, kSecControlBarBorder);
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
}

void SECControlBar::OnSize(UINT nType, int cx, int cy) { CControlBar::OnSize(nType, cx, cy); }
