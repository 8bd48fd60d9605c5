// The list control in report view as its callers use it: columns, items and subitem texts,
// selection with its change notifications (which the parent may refuse), single selection,
// sorting with callbacks, finding, deletion notices, and a person's clicks and keys.
#include <afxcmn.h>
#include <lumarc/mfc/user_actions.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives a report-view list whose parent logs the notifications and can answer them, so a test
// checks both the state of the list and what the parent was told, in order. Make builds three
// columns and four rows and then clears the log; tests clear it again before a step whose notices
// they compare. An answer put in the host's map becomes the result of that notification, which
// lets a test refuse a state change or silence the notices per deleted item. Simulated clicks and
// keys depend on the list's height, header, scroll position and enabled state.
constexpr UINT kListCtrlId = 41;

// One notification reduced to the fields that tests compare. It stays an aggregate so that
// expected notices can be written in braces in member order: {LVN_ITEMCHANGED, 1, 0,
// LVIS_SELECTED, 0, 20} is row 1, subitem 0, newly selected, with item data 20.
struct ListNotice {
    UINT code;
    int item;
    int subItem;
    UINT newState;
    UINT oldState;
    LPARAM data;
    bool operator==(const ListNotice &o) const {
        return code == o.code && item == o.item && subItem == o.subItem && newState == o.newState &&
               oldState == o.oldState && data == o.data;
    }
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListNotice. The code is printed signed because list view codes are negative numbers held in a
// UINT.
void PrintTo(const ListNotice &s, std::ostream *out) {
    *out << "{" << static_cast<int>(s.code) << ", " << s.item << ", " << s.subItem << ", "
         << s.newState << ", " << s.oldState << ", " << s.data << "}";
}

// A parent that records the list's notifications and answers some as a test tells it.
class CListCtrlHost : public CWnd {
public:
    std::vector<ListNotice> seen;
    // Results by notification code; a code without an entry is answered with 0.
    std::map<UINT, LRESULT> answers;
    std::vector<POINT> contextMenus;

    // For tests that care about which notices came and in what order, but not about their fields.
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const ListNotice &one : seen)
            codes.push_back(one.code);
        return codes;
    }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult) override {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        // The -2 marks a notice from which no item was read, apart from the -1 that the list
        // itself sends for "no item".
        ListNotice one{header->code, -2, 0, 0, 0, 0};
        // What lParam points to depends on the code, so the cast must follow it. The mouse notices
        // carry NMITEMACTIVATE, LVN_KEYDOWN has no item to copy, and the remaining codes are read
        // as NMLISTVIEW.
        if (header->code == NM_CLICK || header->code == NM_DBLCLK || header->code == NM_RCLICK) {
            auto *notice = reinterpret_cast<NMITEMACTIVATE *>(lParam);
            one.item = notice->iItem;
            one.subItem = notice->iSubItem;
        } else if (header->code != LVN_KEYDOWN) {
            auto *notice = reinterpret_cast<NMLISTVIEW *>(lParam);
            one = ListNotice{header->code,      notice->iItem,     notice->iSubItem,
                             notice->uNewState, notice->uOldState, notice->lParam};
        }
        seen.push_back(one);
        auto answer = answers.find(header->code);
        *pResult = answer == answers.end() ? 0 : answer->second;
        // TRUE marks the notification as handled, so the value in pResult is what the list
        // receives.
        return TRUE;
    }
    void OnContextMenu(CWnd *, CPoint point) { contextMenus.push_back(point); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListCtrlHost, CWnd)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

using Names = std::vector<std::wstring>;

// Gives each test its own host and list, with an empty log and no answers set. The tests create
// the list window themselves, because style and height differ between them.
class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        if (::IsWindow(host.m_hWnd))
            host.DestroyWindow();
    }

    // Columns Name (100), Size (60), Kind (80); rows alpha/beta/gamma/delta with data 10..40.
    void Make(DWORD style = 0, int height = 200) {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | style,
                                CRect(0, 0, 300, height), &host, kListCtrlId));
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, L"Kind", LVCFMT_LEFT, 80);
        // Inserted at 1, this pushes Kind to column 2, yet it shows subitem 2 while Kind shows
        // subitem 1. Column positions and subitem numbers thus differ, and a mix-up of the two is
        // noticed.
        list.InsertColumn(1, L"Size", LVCFMT_RIGHT, 60, 2);
        const wchar_t *names[] = {L"alpha", L"beta", L"gamma", L"delta"};
        for (int i = 0; i < 4; ++i) {
            int at = list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, names[i], 0, 0, 0, (i + 1) * 10);
            // Subitem 2 gets the sizes 100, 99, 98 and 97; subitem 1 alternates between "even" and
            // "odd", starting with "even".
            list.SetItemText(at, 2, std::to_wstring(100 - i).c_str());
            list.SetItemText(at, 1, i % 2 ? L"odd" : L"even");
        }
        // Drops the notices of the insertions above, so a test starts with an empty log.
        host.seen.clear();
    }

    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> names;
        for (int i = 0; i < list.GetItemCount(); ++i)
            names.push_back(static_cast<LPCWSTR>(list.GetItemText(i, 0)));
        return names;
    }

    CListCtrlHost host;
    CListCtrl list;
};

TEST_F(ListCtrlTest, ColumnsItemsAndSubitemsKeepWhatTheyAreGiven) {
    Make();
    LVCOLUMN column{};
    wchar_t heading[16];
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.pszText = heading;
    // The list writes the heading into the caller's buffer, and this bounds how much it may write.
    column.cchTextMax = 16;
    ASSERT_TRUE(list.GetColumn(1, &column));
    EXPECT_STREQ(heading, L"Size");
    EXPECT_EQ(column.cx, 60);
    EXPECT_EQ(column.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(column.iSubItem, 2);
    EXPECT_EQ(list.GetColumnWidth(2), 80);
    EXPECT_FALSE(list.GetColumn(3, &column));

    EXPECT_EQ(Texts(), (Names{L"alpha", L"beta", L"gamma", L"delta"}));
    EXPECT_EQ(list.GetItemText(1, 2), CString(L"99"));
    EXPECT_EQ(list.GetItemText(1, 1), CString(L"odd"));
    // A subitem without text and a row that does not exist both read as an empty string.
    EXPECT_EQ(list.GetItemText(1, 5), CString());
    EXPECT_EQ(list.GetItemText(9, 0), CString());
    EXPECT_EQ(list.GetItemData(2), 30u);
    ASSERT_TRUE(list.SetItemData(2, 31));
    EXPECT_EQ(list.GetItemData(2), 31u);
    EXPECT_FALSE(list.SetItemText(9, 0, L"x"));

    // A long text comes back whole; a short buffer gets what fits.
    const std::wstring long_text(700, L'x');
    list.SetItemText(0, 1, long_text.c_str());
    EXPECT_EQ(list.GetItemText(0, 1).GetLength(), 700);
    wchar_t small[4];
    // The room of 4 includes the terminator, so three characters are copied and counted.
    EXPECT_EQ(list.GetItemText(0, 0, small, 4), 3);
    EXPECT_STREQ(small, L"alp");

    // Insertion past the end appends; in the middle it moves the rest down.
    EXPECT_EQ(list.InsertItem(99, L"omega"), 4);
    // The rows are now alpha, between, beta, gamma, delta and omega; the searches below rely on
    // this order.
    EXPECT_EQ(list.InsertItem(1, L"between"), 1);
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_INSERTITEM, 4, 0, 0, 0, 0},
                                                  {LVN_INSERTITEM, 1, 0, 0, 0, 0}}));
    // Subitems move with their item.
    EXPECT_EQ(list.GetItemText(2, 2), CString(L"99"));

    // Auto sizing fits the longest text of the column (7 px a character and a margin).
    ASSERT_TRUE(list.SetColumnWidth(1, LVSCW_AUTOSIZE));
    // Column 1 shows subitem 2, whose longest text is "100". The four letters of the heading
    // "Size" do not count.
    EXPECT_EQ(list.GetColumnWidth(1), 3 * 7 + 12);
    ASSERT_TRUE(list.SetColumnWidth(2, LVSCW_AUTOSIZE));
    // Column 2 shows subitem 1, where row 0 holds the text of 700 characters.
    EXPECT_EQ(list.GetColumnWidth(2), 700 * 7 + 12);
    ASSERT_TRUE(list.DeleteColumn(0));
    // With column 0 gone, Size moves to index 0 and keeps its width of 33.
    EXPECT_EQ(list.GetColumnWidth(0), 3 * 7 + 12);

    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = 40;
    EXPECT_EQ(list.FindItem(&find), 4);
    find.flags = LVFI_STRING;
    find.psz = L"GAMMA";
    EXPECT_EQ(list.FindItem(&find), 3);
    // The search starts after the given row, so gamma at row 3 is not found again.
    EXPECT_EQ(list.FindItem(&find, 3), -1);
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = L"Be";
    // Partial matching compares the beginning of the text without regard to case: "Be" finds
    // "between" first and then, from row 1 on, "beta".
    EXPECT_EQ(list.FindItem(&find), 1);
    EXPECT_EQ(list.FindItem(&find, 1), 2);
}

TEST_F(ListCtrlTest, StateChangesAreAnnouncedAndTheParentMayRefuseThem) {
    Make();
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    // The list asks before the change and reports after it, both times with the data of beta, 20.
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_ITEMCHANGING, 1, 0, LVIS_SELECTED, 0, 20},
                                                  {LVN_ITEMCHANGED, 1, 0, LVIS_SELECTED, 0, 20}}));
    // Setting a state it already has says nothing.
    host.seen.clear();
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(host.seen.empty());

    // TRUE refuses the change, so the state stays as it was and no LVN_ITEMCHANGED follows.
    host.answers[LVN_ITEMCHANGING] = TRUE;
    EXPECT_FALSE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u);
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{LVN_ITEMCHANGING}));
    host.answers.clear();

    // Several items may be selected, one focused.
    list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // One item has the focus at a time, so row 3 loses it but stays selected.
    list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 0);
    EXPECT_EQ(list.GetItemState(3, LVIS_FOCUSED | LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
    std::vector<int> selected;
    // GetNextSelectedItem returns the current row and moves pos on, to null after the last one.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos != nullptr;)
        selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
    EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(list.GetNextItem(3, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetSelectionMark(), 3);

    // Deleting an item before the mark moves it; -1 changes every item.
    ASSERT_TRUE(list.DeleteItem(0));
    // The mark stays on its item: delta moves from row 3 to row 2.
    EXPECT_EQ(list.GetSelectionMark(), 2);
    ASSERT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_FALSE(list.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED));
}

TEST_F(ListCtrlTest, ASingleSelectionListMovesTheSelection) {
    Make(LVS_SINGLESEL);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    host.seen.clear();
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // The old row is deselected, with both of its notices, before the new one is announced. At no
    // point are two rows selected.
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_ITEMCHANGING, 0, 0, 0, LVIS_SELECTED, 10},
                                                  {LVN_ITEMCHANGED, 0, 0, 0, LVIS_SELECTED, 10},
                                                  {LVN_ITEMCHANGING, 2, 0, LVIS_SELECTED, 0, 30},
                                                  {LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED, 0, 30}}));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
}

// SortItems passes the data of the two items, not their rows, and hands the third value through
// unchanged.
int CALLBACK ByDataDescending(LPARAM first, LPARAM second, LPARAM sortData) {
    EXPECT_EQ(sortData, 77);
    return first > second ? -1 : first < second ? 1 : 0;
}

// Sorts by the "Kind" text only, so items of one kind must keep their order.
CListCtrl *g_sorted = nullptr;
// SortItemsEx passes row indexes instead of item data, so the callback needs the list itself to
// read the texts.
int CALLBACK ByKindOfIndex(LPARAM first, LPARAM second, LPARAM) {
    return g_sorted->GetItemText(static_cast<int>(first), 1)
        .Compare(g_sorted->GetItemText(static_cast<int>(second), 1));
}

TEST_F(ListCtrlTest, SortingUsesTheCallbackKeepsEqualsInOrderAndMovesTheMark) {
    Make();
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED); // beta
    ASSERT_TRUE(list.SortItems(ByDataDescending, 77));
    EXPECT_EQ(Texts(), (Names{L"delta", L"gamma", L"beta", L"alpha"}));
    // The four rows are reversed, which takes beta from 1 to 2; its selection and the mark go with
    // it.
    EXPECT_EQ(list.GetSelectionMark(), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetItemText(0, 2), CString(L"97"));

    g_sorted = &list;
    ASSERT_TRUE(list.SortItemsEx(ByKindOfIndex, 0));
    // The order before was delta (odd), gamma (even), beta (odd), alpha (even). "even" sorts
    // before "odd", and within a kind the earlier order stays.
    EXPECT_EQ(Texts(), (Names{L"gamma", L"alpha", L"delta", L"beta"}));
    // The list belongs to the fixture, so the global must not keep its address past this test.
    g_sorted = nullptr;
}

TEST_F(ListCtrlTest, SortedListsPlaceNewItemsByTextWithoutCase) {
    for (DWORD style :
         {static_cast<DWORD>(LVS_SORTASCENDING), static_cast<DWORD>(LVS_SORTDESCENDING)}) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | style, CRect(0, 0, 300, 200),
                                &host, kListCtrlId));
        list.InsertColumn(0, L"Name");
        // The names are inserted at 0, but the sort style decides where they go. "Alpha" and
        // "alpha" are equal without case and keep their order of insertion in both directions.
        for (const wchar_t *name : {L"beta", L"Alpha", L"gamma", L"alpha"})
            list.InsertItem(0, name);
        EXPECT_EQ(Texts(), style == LVS_SORTASCENDING
                               ? (Names{L"Alpha", L"alpha", L"beta", L"gamma"})
                               : (Names{L"gamma", L"beta", L"Alpha", L"alpha"}));
        // The same object creates a window on the next pass, so this one must be gone first.
        list.DestroyWindow();
    }
}

TEST_F(ListCtrlTest, DeletionTellsTheParentOfEachItemUnlessItAsksNotTo) {
    Make();
    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_DELETEITEM, 1, 0, 0, 0, 20}}));
    EXPECT_FALSE(list.DeleteItem(3));

    host.seen.clear();
    ASSERT_TRUE(list.DeleteAllItems());
    // The notice for the whole list comes first, with item -1. The rows then go from the top, so
    // the index is 0 each time and the data tells which item it was.
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_DELETEALLITEMS, -1, 0, 0, 0, 0},
                                                  {LVN_DELETEITEM, 0, 0, 0, 0, 10},
                                                  {LVN_DELETEITEM, 0, 0, 0, 0, 30},
                                                  {LVN_DELETEITEM, 0, 0, 0, 0, 40}}));
    EXPECT_EQ(list.GetItemCount(), 0);

    // Answered TRUE, no notice per item; destroying the list deletes its items too.
    list.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, L"one", 0, 0, 0, 1);
    list.InsertItem(LVIF_TEXT | LVIF_PARAM, 1, L"two", 0, 0, 0, 2);
    host.answers[LVN_DELETEALLITEMS] = TRUE;
    host.seen.clear();
    list.DestroyWindow();
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{LVN_DELETEALLITEMS}));
}

TEST_F(ListCtrlTest, APersonsClicksAndKeysSelectAndNotify) {
    // Room for the header and three rows.
    Make(0, 20 + 3 * 16);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::ClickListItem(list.m_hWnd, 2));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    // The click moved both selection and focus from row 0, so one row matches the two flags
    // together.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED | LVNI_FOCUSED), 2);
    ASSERT_FALSE(host.seen.empty());
    EXPECT_EQ(host.seen.back().code, static_cast<UINT>(NM_CLICK));
    EXPECT_EQ(host.seen.back().item, 2);

    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::DoubleClickListItem(list.m_hWnd, 1));
    EXPECT_EQ(host.seen.back().code, static_cast<UINT>(NM_DBLCLK));
    const std::vector<UINT> codes = host.Codes();
    // The first press gives one NM_CLICK, and the second gives NM_DBLCLK instead of another click.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(NM_CLICK)), 1);
    EXPECT_EQ(host.seen.back().item, 1);

    // The fourth row is below the list's bottom until it is scrolled into view.
    EXPECT_FALSE(lumarc::mfc::ClickListItem(list.m_hWnd, 3));
    ASSERT_TRUE(list.EnsureVisible(3, FALSE));
    EXPECT_EQ(list.GetTopIndex(), 1);
    CRect row;
    ASSERT_TRUE(list.GetItemRect(3, &row, LVIR_BOUNDS));
    // With row 1 at the top, row 3 takes the third place, from 20 + 32 = 52 to 68. The width is
    // that of the columns, 100 + 60 + 80 = 240, not the 300 of the list.
    EXPECT_EQ(row, CRect(0, 20 + 2 * 16, 240, 20 + 3 * 16));
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(CPoint(150, 20 + 2 * 16 + 3), &flags), 3);
    EXPECT_EQ(flags, static_cast<UINT>(LVHT_ONITEMLABEL));
    // The height is that of a visible row, but 250 lies to the right of the last column.
    EXPECT_EQ(list.HitTest(CPoint(250, 30), &flags), -1);
    EXPECT_EQ(flags, static_cast<UINT>(LVHT_NOWHERE));
    ASSERT_TRUE(lumarc::mfc::ClickListItem(list.m_hWnd, 3));

    // Keys: the arrows move the selection; every key is told first.
    host.seen.clear();
    lumarc::mfc::PressKey(list.m_hWnd, VK_UP);
    EXPECT_EQ(host.seen.front().code, static_cast<UINT>(LVN_KEYDOWN));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    lumarc::mfc::PressKey(list.m_hWnd, VK_HOME);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    // Selecting row 0 by key also scrolls it back into view.
    EXPECT_EQ(list.GetTopIndex(), 0);

    // Columns are clicked by their heading; the notice names the column's subitem.
    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::ClickListColumn(list.m_hWnd, 1));
    // Column 1 is Size, which shows subitem 2, so the notice names 2 and not the column's
    // position.
    EXPECT_EQ(host.seen, (std::vector<ListNotice>{{LVN_COLUMNCLICK, -1, 2, 0, 0, 0}}));
    EXPECT_FALSE(lumarc::mfc::ClickListColumn(list.m_hWnd, 3));

    // A right click selects an unselected row, then asks for the context menu.
    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::RightClickListItem(list.m_hWnd, 1));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(host.seen.back().code, static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(host.contextMenus.size(), 1u);

    list.EnableWindow(FALSE);
    EXPECT_FALSE(lumarc::mfc::ClickListItem(list.m_hWnd, 0));
}

TEST_F(ListCtrlTest, WithoutAColumnHeaderRowsStartAtTheTopAndNoHeadingIsClicked) {
    // Room for exactly three rows when no header takes the top.
    Make(LVS_NOCOLUMNHEADER, 3 * 16);
    EXPECT_EQ(list.GetCountPerPage(), 3);
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    EXPECT_EQ(row, CRect(0, 0, 240, 16));
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(CPoint(30, 3), &flags), 0);
    EXPECT_EQ(flags, static_cast<UINT>(LVHT_ONITEMLABEL));

    // A press where the header would be is a click on the first row, never on a heading.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 3));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 3));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    std::vector<UINT> codes = host.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(LVN_COLUMNCLICK)), 0);
    EXPECT_FALSE(lumarc::mfc::ClickListColumn(list.m_hWnd, 0));
    ASSERT_TRUE(lumarc::mfc::ClickListItem(list.m_hWnd, 2)) << "the third row is on screen";
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);

    // Given a header again, the rows move down below it and the headings answer.
    list.ModifyStyle(LVS_NOCOLUMNHEADER, 0);
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    EXPECT_EQ(row.top, 20);
    // The list is 48 high, and below a header of 20 the third row begins at 52.
    EXPECT_FALSE(lumarc::mfc::ClickListItem(list.m_hWnd, 2)) << "now below the bottom";
    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::ClickListColumn(list.m_hWnd, 0));
    codes = host.Codes();
    EXPECT_EQ(codes, std::vector<UINT>{static_cast<UINT>(LVN_COLUMNCLICK)});
}

TEST_F(ListCtrlTest, GetDlgItemGivesAListObject) {
    Make();
    CWnd *found = host.GetDlgItem(kListCtrlId);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &list);
    // This window was made without an MFC object, so FromHandle supplies a temporary one. Its type
    // must follow the window class, or callers that cast the result to CListCtrl would fail.
    CWnd *temporary =
        CWnd::FromHandle(::CreateWindowExW(0, WC_LISTVIEW, L"", WS_CHILD | LVS_REPORT, 0, 0, 10, 10,
                                           host.m_hWnd, nullptr, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CListCtrl *>(temporary), nullptr);
}

} // namespace
