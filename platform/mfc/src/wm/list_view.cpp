// The built-in "SysListView32" window procedure in report view: columns, rows of items with
// subitem texts, selection and focus states, sorting by the caller's comparison, and the
// notifications a parent gets through WM_NOTIFY. Unlike the tree, the list tells its parent of
// every state change (LVN_ITEMCHANGING/ITEMCHANGED), whether a program or a person made it.
// Fixed metrics: a 20 px header row (none with LVS_NOCOLUMNHEADER) and 16 px item rows.
#include "view_support.h"
#include "window_manager.h"

#include <commctrl.h>
#include <lumarc/text.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace lumarc::mfc::wm {

namespace {

constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 16;
// The state bits the list keeps. ChangeState drops all others from the mask, so overlay and state
// image indexes are not stored.
constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED | LVIS_CUT | LVIS_DROPHILITED;

struct Column {
    int format = LVCFMT_LEFT;
    int width = 0;
    std::wstring text;
    // Names the text in Row::texts that this column shows. It is independent of the column's
    // position, so inserting or deleting columns leaves the rows untouched.
    int subItem = 0;
};

struct Row {
    // Holds at least one entry from InsertRow on, which the sorting and searching code relies on
    // when it reads texts[0]. It grows only when a higher subitem is set, so rows may differ in
    // length.
    std::vector<std::wstring> texts; // by subitem; the item's own text first
    UINT state = 0;
    int image = 0;
    LPARAM data = 0;
};

struct ListViewData {
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD extendedStyle = 0;
    // Indexed by the LVSIL_ constants, of which LVSIL_STATE (2) is the highest.
    HIMAGELIST images[3] = {};
    // The row last given the selection through SetState, or -1. Inserting, deleting and sorting
    // adjust it so that it stays with its row.
    int selectionMark = -1;
    // Index of the first row shown below the header; hit testing and item rectangles count from
    // it.
    int top = 0;
    // Set once WM_DESTROY begins, so that DeleteAll empties the list even if the window no longer
    // counts as one.
    bool destroying = false;
    // The release that ends a double click is not another click.
    bool releaseEndsDoubleClick = false;
};

// The window owns the holder, and the holder shares the data. A message handler takes its own
// reference, so the data outlives a window that is destroyed from inside a notification.
struct ListHolder : WindowControlData {
    std::shared_ptr<ListViewData> data = std::make_shared<ListViewData>();
};

std::shared_ptr<ListViewData> ListViewDataOf(HWND window) {
    auto *holder = GetWindowControlData<ListHolder>(window);
    return holder != nullptr ? holder->data : nullptr;
}

int HeaderHeight(HWND window) { return (StyleOf(window) & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }

bool ValidRow(const ListViewData &data, int index) {
    return index >= 0 && static_cast<size_t>(index) < data.rows.size();
}

// A subitem that was never set reads as empty. The shared static string lets this return a
// reference in that case too.
const std::wstring &CellText(const Row &row, int subItem) {
    static const std::wstring empty;
    return subItem >= 0 && static_cast<size_t>(subItem) < row.texts.size() ? row.texts[subItem]
                                                                           : empty;
}

// The parent receives a pointer to hdr, the first member, and casts it back to NMLISTVIEW by the
// code. The notice lives on this stack frame, so it is valid only during the call.
LRESULT NotifyList(HWND list, UINT code, int item, int subItem = 0, UINT newState = 0,
                   UINT oldState = 0, UINT changed = 0, LPARAM data = 0, POINT at = {0, 0}) {
    NMLISTVIEW notice{};
    notice.iItem = item;
    notice.iSubItem = subItem;
    notice.uNewState = newState;
    notice.uOldState = oldState;
    notice.uChanged = changed;
    notice.ptAction = at;
    notice.lParam = data;
    return Notify(list, code, notice.hdr);
}

// Changes the state bits of one item with the two notifications; false when the parent refused
// or the list went away while being told.
bool ChangeState(HWND list, ListViewData &data, int index, UINT state, UINT mask) {
    // Bits outside the mask survive. With old = LVIS_FOCUSED (1) and both state and mask
    // LVIS_SELECTED (2), updated is (1 & ~2) | 2 = 3. When nothing changes, the parent hears
    // nothing.
    mask &= kStateBits;
    Row &row = data.rows[static_cast<size_t>(index)];
    const UINT old = row.state;
    const UINT updated = (old & ~mask) | (state & mask);
    if (updated == old)
        return true;
    if (NotifyList(list, LVN_ITEMCHANGING, index, 0, updated, old, LVIF_STATE, row.data) != 0)
        return false;
    // The parent may have destroyed the list or removed rows while answering, so the index is
    // checked again. The reference taken above may dangle by now, which is why the row is indexed
    // afresh below.
    if (!::IsWindow(list) || !ValidRow(data, index))
        return false;
    data.rows[static_cast<size_t>(index)].state = updated;
    NotifyList(list, LVN_ITEMCHANGED, index, 0, updated, old, LVIF_STATE,
               data.rows[static_cast<size_t>(index)].data);
    return ::IsWindow(list) != FALSE;
}

// One focused item, and with LVS_SINGLESEL one selected item: giving the state to an item takes
// it from the others first.
bool SetState(HWND list, ListViewData &data, int index, UINT state, UINT mask) {
    // Index -1 means every row, as LVM_SETITEMSTATE defines it. The first refusal ends the walk,
    // and rows already changed stay changed.
    if (index == -1) {
        for (size_t i = 0; i < data.rows.size(); ++i)
            if (!ChangeState(list, data, static_cast<int>(i), state, mask))
                return false;
        return true;
    }
    if (!ValidRow(data, index))
        return false;
    UINT exclusive = LVIS_FOCUSED | ((StyleOf(list) & LVS_SINGLESEL) ? LVIS_SELECTED : 0);
    // Only bits being switched on are taken from other rows. Selecting and focusing a row in a
    // list with multiple selection gives LVIS_FOCUSED here, so the other selections stay; clearing
    // bits gives 0 and skips the loop.
    exclusive &= mask & state;
    for (size_t i = 0; exclusive != 0 && i < data.rows.size(); ++i) {
        if (static_cast<int>(i) != index && (data.rows[i].state & exclusive))
            if (!ChangeState(list, data, static_cast<int>(i), 0, exclusive))
                return false;
    }
    // The notifications sent by the loop may have removed rows.
    if (!ValidRow(data, index))
        return false;
    if (!ChangeState(list, data, index, state, mask))
        return false;
    if ((mask & state & LVIS_SELECTED))
        data.selectionMark = index;
    return true;
}

// Compares the folded strings by code unit, not by the rules of a locale.
int CompareText(const std::wstring &a, const std::wstring &b) {
    const std::wstring fa = text::FoldCase(a), fb = text::FoldCase(b);
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

// Stores the row first, then announces it, and only then applies the initial state, so the state
// notifications refer to an item the parent already knows. Only a main item can be inserted; a
// subitem gives -1.
int InsertRow(HWND list, ListViewData &data, const LVITEMW &item) {
    if (item.iSubItem != 0)
        return -1;
    Row row;
    // Text supplied by callback is stored as empty text, since LPSTR_TEXTCALLBACKW is a marker and
    // not a string to read.
    row.texts.push_back((item.mask & LVIF_TEXT) && item.pszText != nullptr &&
                                item.pszText != LPSTR_TEXTCALLBACKW
                            ? item.pszText
                            : L"");
    if (item.mask & LVIF_IMAGE)
        row.image = item.iImage;
    if (item.mask & LVIF_PARAM)
        row.data = item.lParam;
    const UINT initialState = (item.mask & LVIF_STATE) ? item.state & item.stateMask : 0;
    // An index past the end appends, so callers may pass a very large number to add at the end.
    int index = std::clamp(item.iItem, 0, static_cast<int>(data.rows.size()));
    const DWORD style = StyleOf(list);
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        // Sorted lists place the item after its equals, whatever index was asked for.
        const bool descending = (style & LVS_SORTDESCENDING) != 0;
        index = 0;
        while (static_cast<size_t>(index) < data.rows.size()) {
            const int order =
                CompareText(data.rows[static_cast<size_t>(index)].texts[0], row.texts[0]);
            // Stops at the first row that belongs after the new one. Adding "b" to a, b, c in
            // ascending order passes a and the equal b and stops at c, giving index 2.
            if (descending ? order < 0 : order > 0)
                break;
            ++index;
        }
    }
    data.rows.insert(data.rows.begin() + index, std::move(row));
    // The marked row has moved down by one if the new row went in at or above it. A mark of -1 is
    // never shifted, as index is at least 0.
    if (data.selectionMark >= index)
        ++data.selectionMark;
    NotifyList(list, LVN_INSERTITEM, index, 0, 0, 0, 0, data.rows[static_cast<size_t>(index)].data);
    // The parent may have destroyed the list or deleted the row during LVN_INSERTITEM.
    if (initialState != 0 && ::IsWindow(list) && ValidRow(data, index))
        SetState(list, data, index, initialState, initialState);
    return index;
}

bool DeleteRow(HWND list, ListViewData &data, int index, bool notify) {
    if (!ValidRow(data, index))
        return false;
    if (notify) {
        // Sent before the row is erased, so the parent can still query the item and release what
        // its data points to.
        NotifyList(list, LVN_DELETEITEM, index, 0, 0, 0, 0,
                   data.rows[static_cast<size_t>(index)].data);
        if (!::IsWindow(list) || !ValidRow(data, index))
            return false;
    }
    data.rows.erase(data.rows.begin() + index);
    // Deleting the marked row clears the mark; deleting a row above it moves the mark up by one.
    if (data.selectionMark == index)
        data.selectionMark = -1;
    else if (data.selectionMark > index)
        --data.selectionMark;
    return true;
}

void DeleteAll(HWND list, ListViewData &data) {
    // A parent answering TRUE to LVN_DELETEALLITEMS wants no notice per item.
    const bool each = NotifyList(list, LVN_DELETEALLITEMS, -1) == 0;
    // While the window is being destroyed the rows must still be announced and dropped, so only a
    // list lost outside WM_DESTROY stops here.
    if (!::IsWindow(list) && !data.destroying)
        return;
    while (!data.rows.empty()) {
        // DeleteRow gives up without erasing when the window is gone after the notice. The row is
        // then erased directly, so each pass shortens the list and the loop ends.
        if (!DeleteRow(list, data, 0, each) && !data.rows.empty())
            data.rows.erase(data.rows.begin());
    }
    data.selectionMark = -1;
    data.top = 0;
}

// Fills only the fields the mask asks for. The caller must have checked the index.
void DescribeRow(const ListViewData &data, int index, LVITEMW &item) {
    const Row &row = data.rows[static_cast<size_t>(index)];
    if (item.mask & LVIF_TEXT) {
        if (item.pszText != nullptr && item.cchTextMax > 0) {
            const std::wstring &text = CellText(row, item.iSubItem);
            // Leaves room for the terminator: with cchTextMax 4, "Name" is copied as "Nam" plus
            // the null.
            const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
            std::copy_n(text.c_str(), n, item.pszText);
            item.pszText[n] = L'\0';
        }
    }
    if (item.mask & LVIF_IMAGE)
        item.iImage = row.image;
    if (item.mask & LVIF_PARAM)
        item.lParam = row.data;
    if (item.mask & LVIF_STATE)
        item.state = row.state & item.stateMask;
}

bool SetItem(HWND list, ListViewData &data, const LVITEMW &item) {
    if (!ValidRow(data, item.iItem) || item.iSubItem < 0)
        return false;
    Row &row = data.rows[static_cast<size_t>(item.iItem)];
    if ((item.mask & LVIF_TEXT)) {
        // Setting subitem 3 on a row with one text grows it to four, with subitems 1 and 2 empty.
        if (row.texts.size() <= static_cast<size_t>(item.iSubItem))
            row.texts.resize(static_cast<size_t>(item.iSubItem) + 1);
        row.texts[static_cast<size_t>(item.iSubItem)] =
            item.pszText != nullptr && item.pszText != LPSTR_TEXTCALLBACKW ? item.pszText : L"";
    }
    // Image, data and state belong to the item as a whole, so they are ignored for other subitems.
    // The state goes last because its notifications may alter the rows and leave the row reference
    // dangling.
    if (item.iSubItem == 0) {
        if (item.mask & LVIF_IMAGE)
            row.image = item.iImage;
        if (item.mask & LVIF_PARAM)
            row.data = item.lParam;
        if (item.mask & LVIF_STATE)
            return SetState(list, data, item.iItem, item.state, item.stateMask);
    }
    return true;
}

int NextRow(const ListViewData &data, int start, UINT flags) {
    // The search begins after start, and -1 covers the whole list. Feeding each result back in as
    // start therefore visits every match once.
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start) + 1; i < data.rows.size(); ++i) {
        // A row must have all the wanted bits. With neither flag given, wanted is 0 and the very
        // next row matches, which is how callers step through all items.
        const UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
        if ((data.rows[i].state & wanted) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

// Searches forward from the row after start and does not wrap round. A row matches by its data or
// by its main text with case folded, whichever the flags ask for; LVFI_PARTIAL accepts a matching
// beginning.
int FindItem(const ListViewData &data, int start, const LVFINDINFOW &find) {
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start) + 1; i < data.rows.size(); ++i) {
        const Row &row = data.rows[i];
        if ((find.flags & LVFI_PARAM) && row.data == find.lParam)
            return static_cast<int>(i);
        if ((find.flags & (LVFI_STRING | LVFI_PARTIAL)) && find.psz != nullptr) {
            const std::wstring wanted = text::FoldCase(find.psz);
            const std::wstring have = text::FoldCase(row.texts[0]);
            if ((find.flags & LVFI_PARTIAL) ? have.compare(0, wanted.size(), wanted) == 0
                                            : have == wanted)
                return static_cast<int>(i);
        }
    }
    return -1;
}

int ColumnsWidth(const ListViewData &data) {
    int width = 0;
    for (const Column &column : data.columns)
        width += column.width;
    return width;
}

RECT ItemRect(HWND window, const ListViewData &data, int index) {
    // With a 20 px header and top 3, row 5 starts at 20 + 2 * 16 = 52 and ends at 68. Rows
    // scrolled off above get positions above the first visible row, not an empty rectangle.
    const int top = HeaderHeight(window) + (index - data.top) * kRowHeight;
    return RECT{0, top, ColumnsWidth(data), top + kRowHeight};
}

int HitTestRow(HWND window, const ListViewData &data, LVHITTESTINFO &hit) {
    hit.iItem = -1;
    hit.iSubItem = 0;
    RECT client{};
    ::GetClientRect(window, &client);
    const int header = HeaderHeight(window);
    if (hit.pt.y < header) {
        hit.flags = LVHT_NOWHERE;
        return -1;
    }
    // The reverse of ItemRect: with top 3 and a 20 px header, y = 55 gives 3 + 35 / 16 = 5. The
    // header was ruled out above, so the division never sees a negative number.
    const int index = data.top + (hit.pt.y - header) / kRowHeight;
    if (hit.pt.x < 0 || hit.pt.x >= ColumnsWidth(data) || !ValidRow(data, index)) {
        hit.flags = LVHT_NOWHERE;
        return -1;
    }
    int x = 0;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        // Columns lie side by side from x = 0. With widths 100 and 50, x = 120 fails the first
        // test and falls in the second column; a column of width 0 cannot be hit.
        if (hit.pt.x < x + data.columns[c].width) {
            hit.iSubItem = data.columns[c].subItem;
            break;
        }
        x += data.columns[c].width;
    }
    hit.flags = LVHT_ONITEMLABEL;
    hit.iItem = index;
    return index;
}

// Counts whole rows only: a client height of 200 with the header gives 180 / 16 = 11. A window
// lower than its header gives 0.
int RowsPerPage(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    return std::max(0, (client.bottom - client.top - HeaderHeight(window)) / kRowHeight);
}

void EnsureVisible(HWND window, ListViewData &data, int index) {
    // Scrolls as little as needed. With 10 rows to a page and top 0, row 12 moves top to 3, so
    // that it becomes the last row shown. At least one row is assumed, so a tiny window puts the
    // wanted row at the top.
    const int page = std::max(1, RowsPerPage(window));
    if (index < data.top)
        data.top = index;
    else if (index >= data.top + page)
        data.top = index - page + 1;
}

// Stable, so equal items keep their order; the comparison sees lParams (or indices for the
// LVM_SORTITEMSEX form, numbered as before the sort).
void Sort(ListViewData &data, PFNLVCOMPARE compare, LPARAM sortData, bool byIndex) {
    // Sorts row numbers and leaves the rows in place meanwhile, so the numbers the comparison
    // receives keep their meaning. Rows C, A, B sorted by name give the order 1, 2, 0.
    std::vector<size_t> order(data.rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const LPARAM first = byIndex ? static_cast<LPARAM>(a) : data.rows[a].data;
        const LPARAM second = byIndex ? static_cast<LPARAM>(b) : data.rows[b].data;
        return compare(first, second, sortData) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(data.rows.size());
    int mark = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        // The mark follows its row to the new position: in the order 1, 2, 0 a mark of 0 becomes
        // 2. A mark of -1 matches nothing and stays -1.
        if (static_cast<int>(order[i]) == data.selectionMark)
            mark = static_cast<int>(i);
        sorted.push_back(std::move(data.rows[order[i]]));
    }
    data.rows = std::move(sorted);
    data.selectionMark = mark;
}

LRESULT NotifyActivate(HWND list, UINT code, int item, int subItem, POINT at) {
    NMITEMACTIVATE notice{};
    notice.iItem = item;
    notice.iSubItem = subItem;
    notice.ptAction = at;
    return Notify(list, code, notice.hdr);
}

// A click on a row selects it alone and focuses it; a click on the header row clicks a column.
void ListButtonDown(HWND window, ListViewData &data, LPARAM lParam) {
    LVHITTESTINFO hit{};
    hit.pt = PointOf(lParam);
    if (hit.pt.y < HeaderHeight(window)) {
        int x = 0;
        for (const Column &column : data.columns) {
            if (hit.pt.x >= x && hit.pt.x < x + column.width) {
                // Reports the column's subitem, not its position. The function returns right after
                // the notice because the parent may have changed the columns being walked.
                if (!(StyleOf(window) & LVS_NOSORTHEADER))
                    NotifyList(window, LVN_COLUMNCLICK, -1, column.subItem);
                return;
            }
            x += column.width;
        }
        return;
    }
    const int index = HitTestRow(window, data, hit);
    if (index < 0)
        return;
    // The other rows are deselected before the clicked one is selected. The size is read anew on
    // each pass, since a notification may remove rows; a refusal by the parent abandons the click.
    for (size_t i = 0; i < data.rows.size(); ++i)
        if (static_cast<int>(i) != index && (data.rows[i].state & LVIS_SELECTED))
            if (!ChangeState(window, data, static_cast<int>(i), 0, LVIS_SELECTED))
                return;
    if (ValidRow(data, index))
        SetState(window, data, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Tells the parent of the key first, then moves a single selection with the focus. Keys other than
// up, down, home and end have no further effect here.
void ListKeyDown(HWND window, ListViewData &data, UINT key) {
    NMLVKEYDOWN notice{};
    notice.wVKey = static_cast<WORD>(key);
    Notify(window, LVN_KEYDOWN, notice.hdr);
    if (!::IsWindow(window) || data.rows.empty())
        return;
    const int focused = NextRow(data, -1, LVNI_FOCUSED);
    int target = -1;
    switch (key) {
    case VK_UP:
        // With no focused row, focused is -1 and both arrow keys go to row 0. At either end the
        // target stays on the last row in that direction.
        target = std::max(0, focused - 1);
        break;
    case VK_DOWN:
        target = focused < 0 ? 0 : std::min(static_cast<int>(data.rows.size()) - 1, focused + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = static_cast<int>(data.rows.size()) - 1;
        break;
    default:
        return;
    }
    for (size_t i = 0; i < data.rows.size(); ++i)
        if (static_cast<int>(i) != target && (data.rows[i].state & LVIS_SELECTED))
            if (!ChangeState(window, data, static_cast<int>(i), 0, LVIS_SELECTED))
                return;
    // Scrolls only after the state change went through, so a refused or destroyed list is left
    // alone.
    if (ValidRow(data, target) &&
        SetState(window, data, target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED))
        EnsureVisible(window, data, target);
}

LRESULT CALLBACK ListViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE installs the holder. The local reference keeps the data alive to the
    // end of this call, even if a notification destroys the window.
    std::shared_ptr<ListViewData> data = ListViewDataOf(window);
    if (message == WM_NCCREATE) {
        SetWindowControlData(window, std::make_unique<ListHolder>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (data == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_DESTROY:
        // The owner frees what its items' data point to when told of their deletion.
        if (!data->destroying) {
            data->destroying = true;
            DeleteAll(window, *data);
        }
        return 0;
    case LVM_INSERTCOLUMNW: {
        const auto *column = reinterpret_cast<const LVCOLUMNW *>(lParam);
        if (column == nullptr)
            return -1;
        Column added;
        if (column->mask & LVCF_FMT)
            added.format = column->fmt;
        if (column->mask & LVCF_TEXT && column->pszText != nullptr)
            added.text = column->pszText;
        // Without a width the column is sized to its heading: its length times kCharWidth, plus 12
        // px.
        added.width = (column->mask & LVCF_WIDTH)
                          ? column->cx
                          : static_cast<int>(added.text.size()) * kCharWidth + 12;
        const int index =
            std::clamp(static_cast<int>(wParam), 0, static_cast<int>(data->columns.size()));
        // Without an explicit subitem the column shows the one numbered like its position at
        // insertion.
        added.subItem = (column->mask & LVCF_SUBITEM) ? column->iSubItem : index;
        data->columns.insert(data->columns.begin() + index, std::move(added));
        return index;
    }
    case LVM_DELETECOLUMN: {
        const size_t index = wParam;
        if (index >= data->columns.size())
            return FALSE;
        data->columns.erase(data->columns.begin() + static_cast<std::ptrdiff_t>(index));
        return TRUE;
    }
    case LVM_GETCOLUMNW: {
        auto *column = reinterpret_cast<LVCOLUMNW *>(lParam);
        if (column == nullptr || wParam >= data->columns.size())
            return FALSE;
        const Column &have = data->columns[wParam];
        if (column->mask & LVCF_FMT)
            column->fmt = have.format;
        if (column->mask & LVCF_WIDTH)
            column->cx = have.width;
        if (column->mask & LVCF_SUBITEM)
            column->iSubItem = have.subItem;
        if ((column->mask & LVCF_TEXT) && column->pszText != nullptr && column->cchTextMax > 0) {
            const size_t n =
                std::min(have.text.size(), static_cast<size_t>(column->cchTextMax - 1));
            std::copy_n(have.text.c_str(), n, column->pszText);
            column->pszText[n] = L'\0';
        }
        return TRUE;
    }
    case LVM_SETCOLUMNW: {
        const auto *column = reinterpret_cast<const LVCOLUMNW *>(lParam);
        if (column == nullptr || wParam >= data->columns.size())
            return FALSE;
        Column &have = data->columns[wParam];
        if (column->mask & LVCF_FMT)
            have.format = column->fmt;
        if (column->mask & LVCF_WIDTH)
            have.width = column->cx;
        if ((column->mask & LVCF_TEXT) && column->pszText != nullptr)
            have.text = column->pszText;
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        return wParam < data->columns.size() ? data->columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (wParam >= data->columns.size())
            return FALSE;
        Column &column = data->columns[wParam];
        // The width arrives in the low word and needs its sign back: LVSCW_AUTOSIZE is -1 and
        // would otherwise read as 65535. Other negative widths end up as 0.
        int width = static_cast<short>(LOWORD(lParam));
        if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
            // As wide as the longest text of the column, with the heading when asked.
            size_t longest = width == LVSCW_AUTOSIZE_USEHEADER ? column.text.size() : 0;
            for (const Row &row : data->rows)
                longest = std::max(longest, CellText(row, column.subItem).size());
            width = static_cast<int>(longest) * kCharWidth + 12;
        }
        column.width = std::max(0, width);
        return TRUE;
    }
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(data->rows.size());
    case LVM_INSERTITEMW:
        return lParam == 0 ? -1 : InsertRow(window, *data, *reinterpret_cast<LVITEMW *>(lParam));
    case LVM_DELETEITEM:
        return DeleteRow(window, *data, static_cast<int>(wParam), true);
    case LVM_DELETEALLITEMS:
        DeleteAll(window, *data);
        return TRUE;
    case LVM_GETITEMW: {
        auto *item = reinterpret_cast<LVITEMW *>(lParam);
        if (item == nullptr || !ValidRow(*data, item->iItem))
            return FALSE;
        DescribeRow(*data, item->iItem, *item);
        return TRUE;
    }
    case LVM_SETITEMW:
        return lParam != 0 && SetItem(window, *data, *reinterpret_cast<LVITEMW *>(lParam));
    case LVM_GETITEMTEXTW: {
        auto *item = reinterpret_cast<LVITEMW *>(lParam);
        const int index = static_cast<int>(wParam);
        if (item == nullptr || !ValidRow(*data, index) || item->pszText == nullptr ||
            item->cchTextMax <= 0)
            return 0;
        // Only the text is wanted, whatever mask the caller left in the structure; its iSubItem
        // selects the cell.
        item->mask = LVIF_TEXT;
        DescribeRow(*data, index, *item);
        return static_cast<LRESULT>(wcslen(item->pszText));
    }
    case LVM_SETITEMTEXTW: {
        auto *item = reinterpret_cast<LVITEMW *>(lParam);
        if (item == nullptr)
            return FALSE;
        // Works on a copy, so the caller's structure is not changed. The item number comes from
        // wParam, not from iItem.
        LVITEMW text = *item;
        text.mask = LVIF_TEXT;
        text.iItem = static_cast<int>(wParam);
        return SetItem(window, *data, text);
    }
    case LVM_SETITEMSTATE: {
        auto *item = reinterpret_cast<LVITEMW *>(lParam);
        // The cast through INT_PTR keeps -1 intact, which SetState takes as every row.
        return item != nullptr &&
               SetState(window, *data, static_cast<int>(static_cast<INT_PTR>(wParam)), item->state,
                        item->stateMask);
    }
    case LVM_GETITEMSTATE: {
        const int index = static_cast<int>(wParam);
        // Here lParam is the mask of the bits asked for.
        return ValidRow(*data, index) ? data->rows[static_cast<size_t>(index)].state & lParam : 0;
    }
    case LVM_GETNEXTITEM:
        return NextRow(*data, static_cast<int>(static_cast<INT_PTR>(wParam)),
                       static_cast<UINT>(LOWORD(lParam)));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(data->rows.begin(), data->rows.end(),
                             [](const Row &row) { return (row.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
        return data->selectionMark;
    case LVM_SETSELECTIONMARK: {
        const int previous = data->selectionMark;
        data->selectionMark = static_cast<int>(lParam);
        return previous;
    }
    case LVM_FINDITEMW:
        return lParam == 0 ? -1
                           : FindItem(*data, static_cast<int>(static_cast<INT_PTR>(wParam)),
                                      *reinterpret_cast<const LVFINDINFOW *>(lParam));
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
        if (lParam == 0)
            return FALSE;
        Sort(*data, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam),
             message == LVM_SORTITEMSEX);
        return TRUE;
    case LVM_ENSUREVISIBLE:
        if (!ValidRow(*data, static_cast<int>(wParam)))
            return FALSE;
        EnsureVisible(window, *data, static_cast<int>(wParam));
        return TRUE;
    case LVM_GETTOPINDEX:
        return data->top;
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage(window);
    case LVM_GETITEMRECT: {
        auto *rect = reinterpret_cast<RECT *>(lParam);
        if (rect == nullptr || !ValidRow(*data, static_cast<int>(wParam)))
            return FALSE;
        *rect = ItemRect(window, *data, static_cast<int>(wParam));
        return TRUE;
    }
    case LVM_HITTEST:
        return lParam == 0 ? -1
                           : HitTestRow(window, *data, *reinterpret_cast<LVHITTESTINFO *>(lParam));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD previous = data->extendedStyle;
        // A mask of 0 replaces the whole style. Otherwise only the masked bits change: previous
        // 0x21 with mask 0x20 and value 0 gives 0x01.
        const DWORD mask = wParam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam);
        data->extendedStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return data->extendedStyle;
    case LVM_SETIMAGELIST:
        return SwapImageList(data->images, wParam, lParam);
    case LVM_GETIMAGELIST:
        // The bound keeps the index within the three slots.
        return wParam > LVSIL_STATE ? 0 : reinterpret_cast<LRESULT>(data->images[wParam]);
    case WM_LBUTTONDOWN:
        ::SetFocus(window);
        ListButtonDown(window, *data, lParam);
        return 0;
    case WM_LBUTTONUP: {
        // A double click arrives as down, up, double click, up. The first release sends NM_CLICK,
        // and the second is swallowed here.
        if (data->releaseEndsDoubleClick) {
            data->releaseEndsDoubleClick = false;
            return 0;
        }
        LVHITTESTINFO hit{};
        hit.pt = PointOf(lParam);
        if (hit.pt.y >= HeaderHeight(window))
            NotifyActivate(window, NM_CLICK, HitTestRow(window, *data, hit), hit.iSubItem, hit.pt);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        data->releaseEndsDoubleClick = true;
        LVHITTESTINFO hit{};
        hit.pt = PointOf(lParam);
        NotifyActivate(window, NM_DBLCLK, HitTestRow(window, *data, hit), hit.iSubItem, hit.pt);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        LVHITTESTINFO hit{};
        hit.pt = PointOf(lParam);
        const int index = HitTestRow(window, *data, hit);
        // A right click on an unselected row selects it alone, as a left click does.
        if (index >= 0 && !(data->rows[static_cast<size_t>(index)].state & LVIS_SELECTED))
            ListButtonDown(window, *data, lParam);
        return 0;
    }
    case WM_RBUTTONUP: {
        LVHITTESTINFO hit{};
        hit.pt = PointOf(lParam);
        const int index = HitTestRow(window, *data, hit);
        // A parent that answers nonzero to NM_RCLICK has dealt with the click, so no context menu
        // is requested. The window is tested afterwards, as the parent may have closed it.
        if (NotifyActivate(window, NM_RCLICK, index, hit.iSubItem, hit.pt) == 0 &&
            ::IsWindow(window))
            RequestContextMenu(window, hit.pt);
        return 0;
    }
    case WM_KEYDOWN:
        ListKeyDown(window, *data, static_cast<UINT>(wParam));
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

WNDPROC ListViewWindowProcedure() { return &ListViewProcedure; }

} // namespace lumarc::mfc::wm
