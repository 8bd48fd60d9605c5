// The two docking panes of the client as a person sees them: the workspace pane keeps its tree
// filling its inside area and shows the client's help topic; the status pane's one tab holds a
// read-only text that keeps its selection shown and fills the bar when it is resized.
#include "WkspTreeFixture.h"

#include "CWkspWnd.h"
#include "LMStatusBar.h"

#include <lumarc/kits/toolkit.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace wksptree_test {
namespace {

class PanesTest : public WkspTreeTest {
protected:
    // The window's rectangle in its parent's client coordinates.
    static CRect InParent(CWnd &window) {
        CRect rect;
        window.GetWindowRect(rect);
        window.GetParent()->ScreenToClient(rect);
        return rect;
    }
};

TEST_F(PanesTest, TheWorkspacePaneKeepsItsTreeFillingItsInsideArea) {
    CWkspWnd &pane = Frame().GetPane();
    CWkspTree &tree = pane.GetTree();
    ASSERT_NE(tree.GetSafeHwnd(), nullptr);
    EXPECT_EQ(tree.GetParent(), &pane);
    EXPECT_EQ(tree.GetDlgCtrlID(), static_cast<int>(IDC_WORKSPACE_TREE));
    const DWORD wanted =
        WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS;
    EXPECT_EQ(tree.GetStyle() & wanted, wanted);

    for (const CSize size : {CSize(220, 500), CSize(90, 40)}) {
        pane.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        CRect inside;
        pane.GetInsideRect(inside);
        EXPECT_EQ(InParent(tree), inside);
        EXPECT_FALSE(inside.IsRectEmpty());
    }
}

TEST_F(PanesTest, HelpOnTheWorkspacePaneShowsTheClientsTopic) {
    Frame().GetPane().SendMessage(WM_COMMANDHELP, 0, 0);
    ASSERT_EQ(m_driver.helpCalls.size(), 1U);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
}

TEST_F(PanesTest, TheStatusPaneShowsOneReadOnlyStatusTabFillingTheBar) {
    LMStatusBar bar;
    ASSERT_TRUE(bar.Create(&Frame(), L"Status", WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0,
                           AFX_IDW_CONTROLBAR_FIRST + 40));
    auto *tabs = DYNAMIC_DOWNCAST(SEC3DTabWnd, bar.GetDlgItem(AFX_IDW_PANE_FIRST));
    ASSERT_NE(tabs, nullptr);
    CWnd *text = tabs->GetDlgItem(IDC_STATUS_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(tabs->GetTabCount(), 1);
    EXPECT_EQ(tabs->GetTabLabel(0), CString(L"Status"));
    EXPECT_EQ(tabs->GetTabWnd(0), text);
    EXPECT_EQ(tabs->GetActiveWnd(), text);
    EXPECT_EQ(tabs->GetTabIcon(0), IDI_STATUS_TAB);
    SIZE icon{};
    EXPECT_TRUE(lumarc::mfc::FindIconResource(tabs->GetTabIcon(0), icon));
    EXPECT_EQ(icon.cx, 16);
    EXPECT_EQ(icon.cy, 16);

    // The client writes into it; a person cannot type, and the selection stays shown.
    text->SetWindowText(L"3 records\r\nready");
    EXPECT_FALSE(lumarc::mfc::TypeText(text->GetSafeHwnd(), L"typed"));
    EXPECT_EQ(text->GetWindowTextLength(), CString(L"3 records\r\nready").GetLength());
    const DWORD style = text->GetStyle();
    for (DWORD bit : {DWORD(ES_READONLY), DWORD(ES_NOHIDESEL), DWORD(ES_MULTILINE),
                      DWORD(ES_AUTOVSCROLL), DWORD(ES_AUTOHSCROLL)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;

    for (const CSize size : {CSize(600, 120), CSize(300, 60)}) {
        bar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        CRect inside;
        bar.GetInsideRect(inside);
        EXPECT_EQ(InParent(*tabs), inside);
    }
    bar.DestroyWindow();
}

} // namespace
} // namespace wksptree_test
