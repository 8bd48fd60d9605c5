// The status pane (see LMStatusBar.h): a tab window filling the bar, its one tab "Status" the
// read-only status text.
#include "LMStatusBar.h"

#include <lumarc/mfc/message_map.h>

namespace {

// The toolkit's tab-window style bit the pane adds to its tab window.
constexpr DWORD kTabWindowStyle = 0x10;
constexpr wchar_t kStatusTabLabel[] = L"Status";

} // namespace

IMPLEMENT_DYNAMIC(LMStatusBar, SECControlBar)

// clang-format off
BEGIN_MESSAGE_MAP(LMStatusBar, SECControlBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()
// clang-format on

LMStatusBar::LMStatusBar() = default;

LMStatusBar::~LMStatusBar() = default;

int LMStatusBar::OnCreate(LPCREATESTRUCT createStruct) {
    if (CControlBar::OnCreate(createStruct) == -1)
        return -1;
    m_tabs.Create(this, WS_CHILD | WS_VISIBLE | kTabWindowStyle, AFX_IDW_PANE_FIRST);
    m_edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                      ES_READONLY | ES_NOHIDESEL,
                  CRect(0, 0, 0, 0), &m_tabs, IDC_STATUS_TEXT);
    m_tabs.AddTab(&m_edit, kStatusTabLabel);
    m_tabs.SetTabIcon(0, IDI_STATUS_TAB, 16, 16);
    m_tabs.ActivateTab(0);
    m_tabs.ScrollToTab(0);
    SetScrollPos(SB_HORZ, 0, TRUE);
    SetScrollPos(SB_VERT, 0, TRUE);
    return 0;
}

void LMStatusBar::OnSize(UINT type, int cx, int cy) {
    if (m_tabs.GetSafeHwnd() != nullptr) {
        CRect inside;
        GetInsideRect(inside);
        m_tabs.SetWindowPos(nullptr, inside.left, inside.top, inside.Width(), inside.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SECControlBar::OnSize(type, cx, cy);
}
