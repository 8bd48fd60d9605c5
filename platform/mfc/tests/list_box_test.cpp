// List boxes with several selectable entries: the selection messages and their CListBox members,
// refusals by single-selection list boxes, a person's clicks with control and shift in both
// styles, the notifications they send, and selections that follow rows added and removed; a
// person's double click on an entry and its notifications.
#include <afxwin.h>
#include <lumarc/mfc/user_actions.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a list box by messages, by CListBox members and by simulated clicks, and checks that
// these routes agree on what is selected. The fixture opens a host window, and a test calls Make
// for a list in the style it needs. The list's notifications reach the host as WM_COMMAND, where
// they are stored in order. Clicks add to that record when the list has LBS_NOTIFY, while
// selections made by the program do not. The id below joins the two sides: the list is created
// with it, and the host passes commands with another id to CWnd.
constexpr UINT kListId = 70;

// Records the notifications its list box sends (LBN_SELCHANGE counted apart); may destroy the
// list on a double click, as a dialog that closes on it does.
class CListHost : public CWnd {
public:
    // Not reset within a test, so the expected values are running totals.
    int selChanges = 0;
    std::vector<UINT> notices;
    bool destroyOnDoubleClick = false;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // WM_COMMAND carries the control's id in the low word, the notification code in the high
        // word and the control's window in lParam.
        if (LOWORD(wParam) != kListId)
            return CWnd::OnCommand(wParam, lParam);
        notices.push_back(HIWORD(wParam));
        if (HIWORD(wParam) == LBN_SELCHANGE)
            ++selChanges;
        // The code is stored before the list is destroyed, so the record still shows the double
        // click. The list is at this moment still inside its own handling of the press.
        if (HIWORD(wParam) == LBN_DBLCLK && destroyOnDoubleClick)
            ::DestroyWindow(reinterpret_cast<HWND>(lParam));
        return TRUE;
    }
};

// Googletest builds a new fixture for each test, so records and flags start fresh. The list is
// declared after the host and is therefore destructed first.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        // Destroying the host takes its child list along.
        if (::IsWindow(host.m_hWnd))
            host.DestroyWindow();
    }
    // Fills the list with "item 0", "item 1" and so on; with the default of six, index 6 is the
    // first invalid one. A second call needs the previous list window to be gone. A failed
    // assertion here returns from Make but does not stop the calling test.
    void Make(DWORD style, int items = 6) {
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE | style, CRect(0, 0, 100, 200), &host, kListId));
        for (int i = 0; i < items; ++i)
            list.AddString((L"item " + std::to_wstring(i)).c_str());
    }
    // Reads the selection in three ways and expects them to agree. The buffer has one slot more
    // than there are rows and is filled with -7, so a write past the reported count shows. With
    // rows 1 and 4 of six selected, two of the seven slots are filled and slot 2 must still be -7.
    // An LB_ERR answer is raised to 0 before it serves as an index or a size.
    std::vector<int> Selected() {
        std::vector<int> indexes(static_cast<size_t>(list.GetCount()) + 1, -7);
        const int placed = list.GetSelItems(static_cast<int>(indexes.size()), indexes.data());
        EXPECT_EQ(indexes[static_cast<size_t>(std::max(placed, 0))], -7) << "wrote past the count";
        indexes.resize(static_cast<size_t>(std::max(placed, 0)));
        EXPECT_EQ(list.GetSelCount(), placed);
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(list.GetSel(i) > 0,
                      std::find(indexes.begin(), indexes.end(), i) != indexes.end())
                << "GetSel and GetSelItems agree on item " << i;
        return indexes;
    }
    bool Click(int index, UINT keys = 0) {
        return lumarc::mfc::ClickListBoxItem(list.GetSafeHwnd(), index, keys) != FALSE;
    }

    CListHost host;
    CListBox list;
};

using Indexes = std::vector<int>;

TEST_F(ListBoxTest, SelectionMessagesSetAndReadSeveralEntries) {
    Make(LBS_MULTIPLESEL);
    EXPECT_EQ(Selected(), Indexes{});
    EXPECT_EQ(list.SetSel(1), 0);
    EXPECT_EQ(list.SetSel(4, TRUE), 0);
    EXPECT_EQ(Selected(), (Indexes{1, 4}));
    EXPECT_EQ(list.SetSel(1, FALSE), 0);
    EXPECT_EQ(list.SetSel(6), LB_ERR);
    EXPECT_EQ(list.GetSel(6), LB_ERR);
    EXPECT_EQ(Selected(), Indexes{4});
    // -1 stands for every entry.
    EXPECT_EQ(list.SetSel(-1, TRUE), 0);
    EXPECT_EQ(list.GetSelCount(), 6);
    EXPECT_EQ(list.SetSel(-1, FALSE), 0);
    EXPECT_EQ(Selected(), Indexes{});

    // Ranges: LB_SELITEMRANGE in either order, LB_SELITEMRANGEEX deselecting when first > last.
    EXPECT_EQ(list.SendMessage(LB_SELITEMRANGE, TRUE, MAKELPARAM(4, 2)), 0);
    EXPECT_EQ(Selected(), (Indexes{2, 3, 4}));
    // This message takes the first row in wParam and the last in lParam. Rows 0 and 1 join 2 to 4;
    // the next call, 3 down to 1, takes rows 1 to 3 away and leaves 0 and 4.
    EXPECT_EQ(list.SendMessage(LB_SELITEMRANGEEX, 0, 1), 0);
    EXPECT_EQ(Selected(), (Indexes{0, 1, 2, 3, 4}));
    EXPECT_EQ(list.SendMessage(LB_SELITEMRANGEEX, 3, 1), 0);
    EXPECT_EQ(Selected(), (Indexes{0, 4}));
    EXPECT_EQ(list.SelItemRange(TRUE, 5, 3), 0);
    EXPECT_EQ(Selected(), (Indexes{0, 3, 4, 5}));
    // LB_SELITEMRANGEEX tells selecting from deselecting by the order of its bounds, and equal
    // bounds select. The member therefore cannot use it to deselect a single row.
    EXPECT_EQ(list.SelItemRange(FALSE, 4, 4), 0) << "one entry taken away, not selected";
    EXPECT_EQ(list.SelItemRange(FALSE, 0, 0), 0);
    EXPECT_EQ(Selected(), (Indexes{3, 5}));
    EXPECT_EQ(list.SelItemRange(TRUE, 4, 99), 0) << "a range past the end stops at the end";
    EXPECT_EQ(Selected(), (Indexes{3, 4, 5}));

    // GetSelItems fills no more than its room.
    int two[2] = {-1, -1};
    EXPECT_EQ(list.GetSelItems(2, two), 2);
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[1], 4);

    // There is no single current selection: SetCurSel is refused, GetCurSel gives the focus row.
    EXPECT_EQ(list.SetCurSel(2), LB_ERR);
    EXPECT_EQ(list.SetCaretIndex(2), 0);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.GetCaretIndex(), 2);
    EXPECT_EQ(list.SetCaretIndex(9), LB_ERR);
    EXPECT_EQ(list.SelectString(-1, L"item 1"), 1) << "adds to the selection";
    EXPECT_EQ(Selected(), (Indexes{1, 3, 4, 5}));
    EXPECT_EQ(list.GetCaretIndex(), 1);
    EXPECT_EQ(host.selChanges, 0) << "the program's changes do not notify";
}

TEST_F(ListBoxTest, SingleSelectionListBoxesRefuseTheSeveralEntryMessages) {
    Make(LBS_NOTIFY);
    ASSERT_EQ(list.SetCurSel(2), 2);
    int room[4] = {};
    EXPECT_EQ(list.SetSel(1), LB_ERR);
    EXPECT_EQ(list.GetSelCount(), LB_ERR);
    EXPECT_EQ(list.GetSelItems(4, room), LB_ERR);
    EXPECT_EQ(list.SelItemRange(TRUE, 0, 3), LB_ERR);
    EXPECT_EQ(list.SendMessage(LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 3)), LB_ERR);
    EXPECT_EQ(list.GetAnchorIndex(), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), 2) << "nothing changed";
    EXPECT_GT(list.GetSel(2), 0);
    EXPECT_EQ(list.GetSel(1), 0);
    EXPECT_EQ(list.GetCaretIndex(), 2);

    // A person's click selects the one entry and notifies, as choosing it does.
    EXPECT_TRUE(Click(4, MK_CONTROL));
    EXPECT_EQ(list.GetCurSel(), 4);
    EXPECT_TRUE(lumarc::mfc::ChooseItem(list.GetSafeHwnd(), 1));
    EXPECT_EQ(list.GetCurSel(), 1);
    // The click and the choice make two; the SetCurSel at the start is not counted although the
    // list has LBS_NOTIFY.
    EXPECT_EQ(host.selChanges, 2);
    EXPECT_FALSE(Click(6));
}

TEST_F(ListBoxTest, AClickTogglesAnEntryOfAMultipleSelectionList) {
    Make(LBS_MULTIPLESEL | LBS_NOTIFY);
    EXPECT_TRUE(Click(1));
    EXPECT_TRUE(Click(3));
    EXPECT_TRUE(Click(5, MK_SHIFT)) << "keys change nothing here";
    EXPECT_EQ(Selected(), (Indexes{1, 3, 5}));
    EXPECT_TRUE(Click(3));
    EXPECT_EQ(Selected(), (Indexes{1, 5}));
    EXPECT_EQ(list.GetCaretIndex(), 3) << "the clicked entry has the focus even when deselected";
    EXPECT_TRUE(lumarc::mfc::ChooseItem(list.GetSafeHwnd(), 0)) << "a plain click";
    EXPECT_EQ(Selected(), (Indexes{0, 1, 5}));
    // Clicks on 1, 3, 5 and 3 again, then the choice of 0: taking a selection away notifies as
    // well.
    EXPECT_EQ(host.selChanges, 5);

    // Without LBS_NOTIFY the parent hears nothing; a hidden or disabled list refuses clicks.
    list.DestroyWindow();
    Make(LBS_MULTIPLESEL);
    EXPECT_TRUE(Click(2));
    EXPECT_EQ(Selected(), Indexes{2});
    EXPECT_EQ(host.selChanges, 5);
    list.EnableWindow(FALSE);
    EXPECT_FALSE(Click(3));
    // Enabled again before it is hidden, so that the second refusal has hiding as its one cause.
    list.EnableWindow(TRUE);
    list.ShowWindow(SW_HIDE);
    EXPECT_FALSE(Click(3));
    EXPECT_EQ(Selected(), Indexes{2});
}

TEST_F(ListBoxTest, ExtendedSelectionFollowsControlAndShift) {
    Make(LBS_EXTENDEDSEL | LBS_NOTIFY, 8);
    struct Step {
        int index;
        UINT keys;
        Indexes selected;
        const char *what;
    };
    // The steps build on each other and on the anchor, so their order matters. Control on 5 leaves
    // {1} but puts the anchor at 5, so shift on 4 gives 4 to 5 and drops 1. Control on 7 moves the
    // anchor there; control with shift on 6 adds 6 to 7 without moving it, and shift on 0 then
    // spans 0 to 7.
    const Step steps[] = {
        {2, 0, {2}, "a plain click selects one entry"},
        {5, 0, {5}, "and drops the others"},
        {1, MK_CONTROL, {1, 5}, "control adds an entry"},
        {5, MK_CONTROL, {1}, "and takes a selected one away"},
        {4, MK_SHIFT, {4, 5}, "shift selects from the anchor (the last entry clicked) only"},
        {2, MK_SHIFT, {2, 3, 4, 5}, "the anchor stays where it was"},
        {7, MK_CONTROL, {2, 3, 4, 5, 7}, "control moves the anchor"},
        {6, MK_CONTROL | MK_SHIFT, {2, 3, 4, 5, 6, 7}, "both add the range to the selection"},
        {0, MK_SHIFT, {0, 1, 2, 3, 4, 5, 6, 7}, "a range upwards"},
        {3, 0, {3}, "a plain click starts again"},
    };
    int notices = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(Click(step.index, step.keys));
        EXPECT_EQ(Selected(), step.selected);
        EXPECT_EQ(list.GetCaretIndex(), step.index);
        EXPECT_EQ(host.selChanges, ++notices);
    }
    EXPECT_EQ(list.GetAnchorIndex(), 3);
    EXPECT_EQ(list.SetSel(6), 0) << "the program may select in this style too";
    EXPECT_EQ(Selected(), (Indexes{3, 6}));
}

TEST_F(ListBoxTest, SelectionsMoveWithTheirRows) {
    Make(LBS_MULTIPLESEL);
    list.SetSel(1);
    list.SetSel(4);
    list.SetCaretIndex(4);
    // The row inserted at the top moves selections 1 and 4 to 2 and 5, and the focus from 4 to 5.
    ASSERT_EQ(list.InsertString(0, L"new"), 0);
    EXPECT_EQ(Selected(), (Indexes{2, 5}));
    EXPECT_EQ(list.GetCaretIndex(), 5);
    EXPECT_EQ(list.GetSel(0), 0) << "a new row is not selected";
    // DeleteString returns the number of rows left, here 6 of 7. The selected row 2 goes, and the
    // other selection moves from 5 to 4.
    ASSERT_EQ(list.DeleteString(2), 6);
    EXPECT_EQ(Selected(), Indexes{4});
    ASSERT_EQ(list.DeleteString(6), LB_ERR);
    CString text;
    list.GetText(4, text);
    // The same text as when it was selected: the insertion moved it to row 5 and the deletion back
    // to 4.
    EXPECT_EQ(text, L"item 4");
    list.ResetContent();
    EXPECT_EQ(Selected(), Indexes{});
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    list.AddString(L"again");
    EXPECT_EQ(list.GetSel(0), 0) << "nothing left over from before";
    EXPECT_EQ(list.GetAnchorIndex(), -1);
}

TEST_F(ListBoxTest, ADoubleClickSelectsTheEntryAndNotifiesBothPresses) {
    using Notices = std::vector<UINT>;
    Make(LBS_NOTIFY | LBS_SORT);
    ASSERT_TRUE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 3));
    EXPECT_EQ(list.GetCurSel(), 3);
    // The first press selects and the second sends the double click, without a second selection
    // notice.
    EXPECT_EQ(host.notices, (Notices{LBN_SELCHANGE, LBN_DBLCLK}));

    // Refused where a person could not double-click: no such entry, a disabled or hidden list.
    host.notices.clear();
    EXPECT_FALSE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 6));
    EXPECT_FALSE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), -1));
    list.EnableWindow(FALSE);
    EXPECT_FALSE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 1));
    list.EnableWindow(TRUE);
    list.ShowWindow(SW_HIDE);
    EXPECT_FALSE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 1));
    list.ShowWindow(SW_SHOW);
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_TRUE(host.notices.empty());

    // A parent that closes on the double click takes the list away before the button is let go.
    host.destroyOnDoubleClick = true;
    EXPECT_TRUE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 0));
    EXPECT_FALSE(::IsWindow(list.GetSafeHwnd()));
    EXPECT_EQ(host.notices, (Notices{LBN_SELCHANGE, LBN_DBLCLK}));

    // Without LBS_NOTIFY the entry is selected and the parent hears nothing.
    host.notices.clear();
    // The host would still destroy the list on a double click, but without LBS_NOTIFY it is not
    // told of one.
    Make(0);
    EXPECT_TRUE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 2));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(ListBoxTest, ADoubleClickTogglesAMultipleSelectionEntryOnce) {
    using Notices = std::vector<UINT>;
    Make(LBS_MULTIPLESEL | LBS_NOTIFY);
    ASSERT_TRUE(lumarc::mfc::DoubleClickListBoxItem(list.GetSafeHwnd(), 4));
    // If the second press toggled as well, the entry would end up unselected.
    EXPECT_EQ(Selected(), Indexes{4});
    EXPECT_EQ(host.notices, (Notices{LBN_SELCHANGE, LBN_DBLCLK}));
}

} // namespace
