// The toolkit's pane and tab window as the workspace uses them: a pane made in a frame from its
// own OnCreate, its inside rectangle, a tab window of two panes with an icon on the first, tab
// activation by the program and by a person's click, and scrolling the strip.
#include "lumarc/kits/toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kTabsId = 59648;
constexpr UINT kStatusId = 33406;

// A workspace pane: its OnCreate builds a tab window with a status edit and a second pane.
class CPane : public SECControlBar {
public:
    SEC3DTabWnd tabs;
    CEdit status;
    CWnd second;
    std::vector<UINT> tabNotices;
    bool failCreate = false;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) {
        if (failCreate || SECControlBar::OnCreate(lpCreateStruct) == -1)
            return -1;
        if (!tabs.Create(this, WS_CHILD | WS_VISIBLE | 0x10, kTabsId))
            return -1;
        status.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 10, 10), &tabs, kStatusId);
        second.Create(nullptr, L"second", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &tabs, 2);
        tabs.AddTab(&status, L"Status");
        tabs.SetTabIcon(0, 155, 16, 16);
        tabs.AddTab(&second, L"Fields");
        tabs.ActivateTab(0);
        tabs.ScrollToTab(0);
        return 0;
    }
    void OnSize(UINT nType, int cx, int cy) {
        SECControlBar::OnSize(nType, cx, cy);
        CRect inside;
        GetInsideRect(inside);
        if (tabs.m_hWnd != nullptr)
            tabs.MoveWindow(inside);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kTabsId) {
            tabNotices.push_back(HIWORD(wParam));
            return TRUE;
        }
        return SECControlBar::OnCommand(wParam, lParam);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPane, SECControlBar)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, L"Main"));
        frame->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    CFrameWnd *frame = nullptr;
};

TEST_F(ToolkitTest, APaneKeepsItsBarStyleAndLaysItsTabsInside) {
    CPane pane;
    ASSERT_TRUE(pane.Create(frame, L"Workspace", WS_CHILD | WS_VISIBLE | CBRS_LEFT));
    EXPECT_TRUE(pane.IsKindOf(RUNTIME_CLASS(CControlBar)));
    EXPECT_EQ(pane.GetBarStyle(), static_cast<DWORD>(CBRS_LEFT));
    EXPECT_EQ(pane.GetStyle() & CBRS_ALIGN_ANY, 0u);
    EXPECT_EQ(pane.GetDockingFrame(), frame);
    EXPECT_EQ(pane.GetDlgCtrlID(), AFX_IDW_CONTROLBAR_FIRST);
    pane.EnableDocking(CBRS_ALIGN_ANY);
    EXPECT_EQ(pane.m_dwDockStyle, static_cast<DWORD>(CBRS_ALIGN_ANY));

    pane.MoveWindow(0, 0, 200, 300);
    CRect inside;
    pane.GetInsideRect(inside);
    EXPECT_EQ(inside, CRect(2, 2, 198, 298));
    CRect tabs;
    pane.tabs.GetWindowRect(&tabs);
    pane.ScreenToClient(&tabs);
    EXPECT_EQ(tabs, inside);
    // The active tab's window fills the tab window above the strip; the other is hidden.
    CRect status;
    pane.status.GetWindowRect(&status);
    pane.tabs.ScreenToClient(&status);
    EXPECT_EQ(status, CRect(0, 0, 196, 296 - kSecTabStripHeight));
    EXPECT_TRUE(pane.status.IsWindowVisible());
    EXPECT_FALSE(pane.second.IsWindowVisible());
    EXPECT_EQ(pane.tabs.GetTabIcon(0), 155u);
    EXPECT_EQ(pane.tabs.GetTabLabel(1), CString(L"Fields"));

    // A pane whose creation fails leaves no window.
    CPane failing;
    failing.failCreate = true;
    EXPECT_FALSE(failing.Create(frame, L"Failing"));
    EXPECT_EQ(failing.m_hWnd, nullptr);
}

TEST_F(ToolkitTest, TabsChangeByProgramAndByClickAndTellTheParent) {
    CPane pane;
    ASSERT_TRUE(pane.Create(frame, L"Workspace"));
    pane.MoveWindow(0, 0, 200, 300);
    pane.tabNotices.clear();
    pane.tabs.ActivateTab(1);
    int active = -1;
    ASSERT_TRUE(pane.tabs.GetActiveTab(active));
    EXPECT_EQ(active, 1);
    EXPECT_EQ(pane.tabs.GetActiveWnd(), &pane.second);
    EXPECT_TRUE(pane.second.IsWindowVisible());
    EXPECT_FALSE(pane.status.IsWindowVisible());
    // Activating the active tab again says nothing.
    pane.tabs.ActivateTab(&pane.second);
    EXPECT_EQ(pane.tabNotices, (std::vector<UINT>{TCN_SELCHANGE & 0xFFFF}));

    // The first tab is 6 characters, an icon and padding wide; a click in it activates it.
    EXPECT_EQ(pane.tabs.GetTabRect(0).Width(), 6 * 7 + 16 + 16);
    ASSERT_TRUE(lumarc::kits::toolkit::ClickTab(pane.tabs.m_hWnd, 0));
    ASSERT_TRUE(pane.tabs.GetActiveTab(active));
    EXPECT_EQ(active, 0);
    EXPECT_EQ(pane.tabNotices.size(), 2u);

    // Scrolled past, the first tab cannot be clicked.
    pane.tabs.ScrollToTab(1);
    EXPECT_EQ(pane.tabs.GetFirstVisibleTab(), 1);
    EXPECT_FALSE(lumarc::kits::toolkit::ClickTab(pane.tabs.m_hWnd, 0));
    EXPECT_EQ(pane.tabs.GetTabRect(1).left, 0);
    EXPECT_FALSE(lumarc::kits::toolkit::ClickTab(pane.tabs.m_hWnd, 5));

    // Removing the active tab activates the one now at its place.
    ASSERT_TRUE(pane.tabs.RemoveTab(0));
    EXPECT_EQ(pane.tabs.GetTabCount(), 1);
    EXPECT_EQ(pane.tabs.GetActiveWnd(), &pane.second);
    EXPECT_FALSE(pane.tabs.RemoveTab(3));
}

} // namespace
