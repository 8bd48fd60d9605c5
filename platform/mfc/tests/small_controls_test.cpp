// The up-down control with its buddy edit (range, clamping, reading the buddy back, a person's
// arrow keys that the parent may refuse), the animation control's clip state, the tooltip's
// tools, and the wait cursor's nesting.
#include <afxcmn.h>
#include <lumarc/mfc/user_actions.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kEditId = 50;
constexpr UINT kSpinId = 51;

class CSpinHost : public CWnd {
public:
    // Recorded as the request arrives, before any clamping, so a press at the upper limit still
    // leaves {1000, 1}.
    std::vector<std::pair<int, int>> deltas; // UDN_DELTAPOS: position, delta
    std::vector<UINT> scrolls;               // WM_VSCROLL positions
    // Goes back through pResult; a nonzero answer refuses the step, so the position stays and no
    // WM_VSCROLL follows.
    LRESULT deltaAnswer = 0;

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult) override {
        // Each WM_NOTIFY structure begins with an NMHDR, so hdr.code can be read through this
        // pointer before the type is known; iPos and iDelta mean something only once the code has
        // matched.
        auto *notice = reinterpret_cast<NMUPDOWN *>(lParam);
        if (notice->hdr.code != UDN_DELTAPOS)
            return FALSE;
        deltas.emplace_back(notice->iPos, notice->iDelta);
        *pResult = deltaAnswer;
        return TRUE;
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *) {
        EXPECT_EQ(nSBCode, static_cast<UINT>(SB_THUMBPOSITION));
        scrolls.push_back(nPos);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSpinHost, CWnd)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

class SmallControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        if (::IsWindow(host.m_hWnd))
            host.DestroyWindow();
    }
    // An edit and, created right after it, its auto-buddy up-down.
    void MakeSpin(DWORD extra = 0) {
        // The edit has to come first: UDS_AUTOBUDDY takes the window just before the up-down in
        // Z-order, and UDS_SETBUDDYINT then writes the position into it as text.
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &host, kEditId));
        ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT |
                                    UDS_ALIGNRIGHT | UDS_ARROWKEYS | extra,
                                CRect(60, 0, 76, 20), &host, kSpinId));
        spin.SetRange(1, 1000);
    }
    CString EditText() {
        CString text;
        edit.GetWindowText(text);
        return text;
    }

    CSpinHost host;
    CEdit edit;
    CSpinButtonCtrl spin;
};

TEST_F(SmallControlsTest, AnUpDownKeepsItsPositionInRangeAndInItsBuddy) {
    MakeSpin();
    EXPECT_EQ(spin.GetBuddy(), &edit);
    int lower = 0, upper = 0;
    spin.GetRange(lower, upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1000);
    // The packed form holds the upper limit in the low word and the lower in the high word: 1 *
    // 65536 + 1000 = 66536.
    EXPECT_EQ(spin.GetRange(), static_cast<DWORD>(MAKELONG(1000, 1)));

    // SetPos returns the position it replaces: 0 at first, although the range begins at 1, and
    // then 1000 rather than 5000, since the clamped value is what was kept.
    EXPECT_EQ(spin.SetPos(5000), 0);
    EXPECT_EQ(EditText(), CString(L"1000"));
    EXPECT_EQ(spin.SetPos(-3), 1000);
    EXPECT_EQ(EditText(), CString(L"1"));

    // What a person types into the buddy is the position; text that is no number is an error.
    ASSERT_TRUE(lumarc::mfc::TypeText(edit.m_hWnd, L"42"));
    // The high word is the error flag, so a good read of 42 is exactly MAKELONG(42, 0).
    EXPECT_EQ(spin.GetPos(), MAKELONG(42, 0));
    // Starts as TRUE so that the check below proves GetPos32 cleared it.
    BOOL error = TRUE;
    EXPECT_EQ(spin.GetPos32(&error), 42);
    EXPECT_FALSE(error);
    ASSERT_TRUE(lumarc::mfc::TypeText(edit.m_hWnd, L"4x"));
    EXPECT_NE(HIWORD(spin.GetPos()), 0);
    spin.GetPos32(&error);
    EXPECT_TRUE(error);
}

TEST_F(SmallControlsTest, ArrowKeysStepThePositionUnlessTheParentRefuses) {
    MakeSpin();
    spin.SetPos(999);
    lumarc::mfc::PressKey(spin.m_hWnd, VK_UP);
    EXPECT_EQ(EditText(), CString(L"1000"));
    // At the top the step stops there without wrapping.
    lumarc::mfc::PressKey(spin.m_hWnd, VK_UP);
    EXPECT_EQ(EditText(), CString(L"1000"));
    // The parent is asked before the limit applies, so the second press reports position 1000 with
    // delta 1 and is followed by a scroll to 1000, not 1001.
    EXPECT_EQ(host.deltas, (std::vector<std::pair<int, int>>{{999, 1}, {1000, 1}}));
    EXPECT_EQ(host.scrolls, (std::vector<UINT>{1000, 1000}));

    host.deltaAnswer = 1;
    lumarc::mfc::PressKey(spin.m_hWnd, VK_DOWN);
    EXPECT_EQ(EditText(), CString(L"1000"));
    EXPECT_EQ(host.scrolls.size(), 2u);
    host.deltaAnswer = 0;
    lumarc::mfc::PressKey(spin.m_hWnd, VK_DOWN);
    EXPECT_EQ(EditText(), CString(L"999"));

    // A typed position is where the next step starts.
    ASSERT_TRUE(lumarc::mfc::TypeText(edit.m_hWnd, L"10"));
    lumarc::mfc::PressKey(spin.m_hWnd, VK_DOWN);
    EXPECT_EQ(EditText(), CString(L"9"));
}

TEST_F(SmallControlsTest, AWrappingUpDownGoesRoundTheRange) {
    MakeSpin(UDS_WRAP);
    // Replaces the 1 to 1000 that MakeSpin set, so that one step crosses an end: 3 + 1 becomes 1,
    // and 1 - 1 becomes 3.
    spin.SetRange(1, 3);
    spin.SetPos(3);
    lumarc::mfc::PressKey(spin.m_hWnd, VK_UP);
    EXPECT_EQ(EditText(), CString(L"1"));
    lumarc::mfc::PressKey(spin.m_hWnd, VK_DOWN);
    EXPECT_EQ(EditText(), CString(L"3"));
}

TEST_F(SmallControlsTest, AnAnimationPlaysOnlyAnOpenClip) {
    CAnimateCtrl animate;
    ASSERT_TRUE(
        animate.Create(WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, CRect(0, 0, 40, 40), &host, 52));
    // From frame 0 to the last (0xFFFF), repeating until stopped (-1); with no clip open there is
    // nothing to play.
    EXPECT_FALSE(animate.Play(0, 0xFFFF, static_cast<UINT>(-1)));
    ASSERT_TRUE(animate.Open(139));
    EXPECT_FALSE(animate.IsPlaying());
    ASSERT_TRUE(animate.Play(0, 0xFFFF, static_cast<UINT>(-1)));
    EXPECT_TRUE(animate.IsPlaying());
    animate.Stop();
    EXPECT_FALSE(animate.IsPlaying());
    animate.Play(0, 0xFFFF, static_cast<UINT>(-1));
    // Close answers FALSE although a clip was open, so its effect is read from the two checks that
    // follow.
    EXPECT_FALSE(animate.Close());
    EXPECT_FALSE(animate.IsPlaying());
    EXPECT_FALSE(animate.Play(0, 0xFFFF, 1));
    EXPECT_NE(dynamic_cast<CAnimateCtrl *>(CWnd::FromHandle(animate.m_hWnd)), nullptr);
}

TEST_F(SmallControlsTest, ATooltipKeepsItsToolsAndTheEventsRelayedWhileActive) {
    MakeSpin();
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&host));
    EXPECT_EQ(::GetWindow(tip.m_hWnd, GW_OWNER), host.m_hWnd);
    EXPECT_EQ(::GetWindowLongW(tip.m_hWnd, GWL_STYLE) & WS_CHILD, 0);
    ASSERT_TRUE(tip.AddTool(&edit, 5002)); // "Sample" in the test's strings
    ASSERT_TRUE(tip.AddTool(&spin, L"Step"));
    EXPECT_FALSE(tip.AddTool(&edit, 4998, nullptr, 7));
    EXPECT_EQ(tip.GetToolCount(), 2);
    CString text;
    tip.GetText(text, &edit);
    EXPECT_EQ(text, CString(L"Sample"));
    tip.UpdateTipText(L"Count", &spin);
    tip.GetText(text, &spin);
    EXPECT_EQ(text, CString(L"Count"));
    tip.DelTool(&edit);
    // text still holds "Count" here, so an empty result shows that GetText cleared it.
    tip.GetText(text, &edit);
    EXPECT_EQ(text, CString());

    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    tip.RelayEvent(&msg);
    tip.Activate(FALSE);
    msg.message = WM_LBUTTONDOWN;
    tip.RelayEvent(&msg);
    EXPECT_EQ(tip.RelayedMessages(), (std::vector<UINT>{WM_MOUSEMOVE}));
}

TEST(WaitCursor, NestsAndCountsRestores) {
    EXPECT_EQ(lumarc::mfc::WaitCursorDepth(), 0);
    // May already be above zero from earlier use, so the last check is relative to this value.
    const int restores = lumarc::mfc::WaitCursorRestores();
    {
        CWaitCursor outer;
        {
            CWaitCursor inner;
            EXPECT_EQ(lumarc::mfc::WaitCursorDepth(), 2);
            // Restore adds to the count but leaves the depth alone; the destructors lower the
            // depth and add no restore.
            inner.Restore();
        }
        EXPECT_EQ(lumarc::mfc::WaitCursorDepth(), 1);
    }
    EXPECT_EQ(lumarc::mfc::WaitCursorDepth(), 0);
    EXPECT_EQ(lumarc::mfc::WaitCursorRestores(), restores + 1);
}

} // namespace
