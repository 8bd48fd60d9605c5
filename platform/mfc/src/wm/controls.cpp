// The built-in window procedures of the standard controls dialogs are made of: "Edit",
// "Button", "Static", "ComboBox" and "ListBox" (the tree view's is in tree_view.cpp). Each keeps
// its state in the window's control data and tells its parent what a person did through
// WM_COMMAND notifications; changes made by the program notify only where Win32 does (an edit's
// EN_CHANGE on every text change).
#include "window_manager.h"

#include "../internal.h"

#include <lumarc/text.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumarc::mfc::wm {

namespace {

// Runs the standard controls as plain window procedures. On WM_NCCREATE the edit, button, combo
// box and list box attach a data object to their window, and later messages fetch it again and
// must allow for null. A control's text is not in that object: DefWindowProcW holds it, and code
// that changes it from within goes there directly to bypass the control's own WM_SETTEXT handling.
// Combo and list boxes share ListMessage, which is told each kind's message numbers by a table; a
// list box offers a message to SelectionMessage first. The table at the end gives each class name
// its procedure.
constexpr UINT kDefaultEditLimit = 30000;

std::wstring WindowTextOf(HWND window) {
    // The buffer has one place more than the text for the terminator, and the resize drops it
    // again: "abc" is read into 4 characters and cut to 3.
    int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// ---- Edit ----

struct EditData : WindowControlData {
    // Counted in characters and enforced only by EM_REPLACESEL; text set with WM_SETTEXT may be
    // longer.
    UINT limit = kDefaultEditLimit;
    bool modified = false;
    wchar_t passwordChar = 0;
    // Character offsets, the end exclusive, with selStart not above selEnd. Equal values mean a
    // caret without a selection.
    DWORD selStart = 0;
    DWORD selEnd = 0;
};

LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *data = GetWindowControlData<EditData>(window);
    switch (message) {
    case WM_NCCREATE: {
        auto created = std::make_unique<EditData>();
        if (StyleOf(window) & ES_PASSWORD)
            created->passwordChar = L'*';
        SetWindowControlData(window, std::move(created));
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        // Both styles must be set, hence the comparison with the full mask. A single-line edit
        // with ES_WANTRETURN alone still leaves Enter to the dialog.
        if ((StyleOf(window) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        // The text is stored and the state reset before the parent is notified, so a handler for
        // EN_CHANGE that reads the control back sees the new text, unmodified.
        LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
        if (data != nullptr) {
            data->modified = false;
            data->selStart = data->selEnd = 0;
        }
        internal::NotifyCommand(window, EN_CHANGE);
        return result;
    }
    case EM_GETMODIFY:
        return data != nullptr && data->modified;
    case EM_SETMODIFY:
        if (data != nullptr)
            data->modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT:
        // Zero raises the limit to 2147483646. Text that is already longer than a new limit is not
        // cut; EM_REPLACESEL then just finds no room.
        if (data != nullptr)
            data->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<UINT>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return data != nullptr ? data->limit : kDefaultEditLimit;
    // Read-only is held in the window style, not in EditData.
    case EM_SETREADONLY:
        ::SetWindowLongW(window, GWL_STYLE,
                         static_cast<LONG>(wParam ? (StyleOf(window) | ES_READONLY)
                                                  : (StyleOf(window) & ~ES_READONLY)));
        return TRUE;
    case EM_SETPASSWORDCHAR:
        if (data != nullptr)
            data->passwordChar = static_cast<wchar_t>(wParam);
        return 0;
    case EM_GETPASSWORDCHAR:
        return data != nullptr ? data->passwordChar : 0;
    case EM_SETSEL:
        if (data != nullptr) {
            DWORD length = static_cast<DWORD>(::GetWindowTextLengthW(window));
            // Signed, because callers pass -1 as a special value in both parameters.
            long start = static_cast<long>(wParam);
            long end = static_cast<long>(lParam);
            // A negative start drops the selection and puts the caret at the end of the text.
            if (start < 0) {
                data->selStart = data->selEnd = length;
            } else {
                // With 5 characters, 0 and -1 select everything, 0 to 5. A reversed pair such as 4
                // and 1 is stored as 1 to 4 by the swap below.
                if (end < 0 || static_cast<DWORD>(end) > length)
                    end = static_cast<long>(length);
                data->selStart = std::min(static_cast<DWORD>(start), length);
                data->selEnd = static_cast<DWORD>(end);
                if (data->selEnd < data->selStart)
                    std::swap(data->selStart, data->selEnd);
            }
        }
        return 0;
    case EM_GETSEL:
        if (data == nullptr)
            return 0;
        if (wParam != 0)
            *reinterpret_cast<DWORD *>(wParam) = data->selStart;
        if (lParam != 0)
            *reinterpret_cast<DWORD *>(lParam) = data->selEnd;
        // The result packs two 16-bit halves, so offsets above 65535 come out whole only through
        // the two pointers.
        return MAKELONG(data->selStart, data->selEnd);
    case EM_REPLACESEL: {
        // What typing or pasting does: the limit holds, the text is marked modified.
        if (data == nullptr)
            return 0;
        std::wstring text = WindowTextOf(window);
        // Both offsets are held to the present length, since replace() throws when its start lies
        // beyond the text.
        DWORD start = std::min<DWORD>(data->selStart, static_cast<DWORD>(text.size()));
        DWORD end = std::min<DWORD>(data->selEnd, static_cast<DWORD>(text.size()));
        // A null pointer counts as empty text, which deletes the selection.
        std::wstring insert = lParam != 0 ? reinterpret_cast<const wchar_t *>(lParam) : L"";
        // Room is the limit less what remains once the selection is gone. With limit 10, 8
        // characters and 3 of them selected, 5 remain and 5 fit, so inserting 7 keeps the first 5.
        // The min stops the unsigned subtraction from wrapping when the remaining text already
        // exceeds the limit; room is then 0.
        size_t room = data->limit - std::min<size_t>(data->limit, text.size() - (end - start));
        bool cut = insert.size() > room;
        if (cut)
            insert.resize(room);
        // The new text goes straight to DefWindowProcW. Sent as WM_SETTEXT to the control itself,
        // it would clear the modified mark and the selection and send an extra EN_CHANGE.
        text.replace(start, end - start, insert);
        ::DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The caret lands behind what was inserted: 3 characters put in at offset 2 leave it at 5.
        data->selStart = data->selEnd = start + static_cast<DWORD>(insert.size());
        data->modified = true;
        // All state is final before the first notification, and data is not used after it. Keep it
        // so, since a parent's handler may destroy the window.
        internal::NotifyCommand(window, EN_UPDATE);
        internal::NotifyCommand(window, EN_CHANGE);
        if (cut)
            internal::NotifyCommand(window, EN_MAXTEXT);
        return 0;
    }
    case WM_SETFOCUS:
        internal::NotifyCommand(window, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        internal::NotifyCommand(window, EN_KILLFOCUS);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- Button ----

struct ButtonData : WindowControlData {
    UINT check = BST_UNCHECKED;
    // Kept apart from check in a bit that the BST_ check values 0 to 2 do not use, so BM_GETSTATE
    // can combine them: checked (1) with state 4 gives 5.
    UINT state = 0;
};

// The type is a number in the low style bits, not a set of flags, so callers compare it with ==
// and do not test bits.
DWORD ButtonType(HWND window) { return StyleOf(window) & BS_TYPEMASK; }

// Includes the manual kind, so an automatic radio button also clears manual ones in its group.
bool IsRadio(HWND window) {
    DWORD type = ButtonType(window);
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Unchecks the other radio buttons of the button's group: from the sibling that starts the
// group (WS_GROUP) up to the next one that starts another.
void UncheckGroupOf(HWND button) {
    HWND parent = ::GetParent(button);
    if (parent == nullptr)
        return;
    std::vector<HWND> siblings;
    // Siblings are gathered in z-order, the order in which WS_GROUP divides a dialog into groups.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        siblings.push_back(child);
    auto self = std::find(siblings.begin(), siblings.end(), button);
    if (self == siblings.end())
        return;
    // Walks back to the nearest sibling with WS_GROUP, which may be the button itself, or to the
    // first child if none has it. With children A to E where A and D start groups, a click on C
    // goes back to A and clears within A, B and C, stopping at D.
    auto first = self;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        // The first entry is exempt because it normally carries WS_GROUP itself and would end the
        // loop at once.
        if (it != first && (StyleOf(*it) & WS_GROUP))
            break;
        // Sent as a message because the state belongs to the sibling's own window. BM_SETCHECK
        // notifies no parent, so only the clicked button reports a click.
        if (*it != button && IsRadio(*it))
            ::SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

LRESULT CALLBACK ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *data = GetWindowControlData<ButtonData>(window);
    switch (message) {
    case WM_NCCREATE:
        SetWindowControlData(window, std::make_unique<ButtonData>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: {
        DWORD type = ButtonType(window);
        // The dialog code separates default from ordinary push buttons, which lets a dialog move
        // the default mark between them.
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        // A group box answers as static, since it is only a frame and takes no input.
        return type == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
    }
    case BM_GETCHECK:
        return data != nullptr ? data->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (data != nullptr)
            data->check = static_cast<UINT>(wParam);
        return 0;
    case BM_GETSTATE:
        return data != nullptr ? (data->check | data->state) : 0;
    case BM_SETSTATE:
        if (data != nullptr)
            data->state = wParam ? 0x0004 : 0;
        return 0;
    // Replaces the low 16 bits, which hold the button styles, and keeps the general window styles
    // above them: style 0x50010000 with wParam 1 becomes 0x50010001.
    case BM_SETSTYLE:
        ::SetWindowLongW(window, GWL_STYLE,
                         static_cast<LONG>((StyleOf(window) & ~0xFFFFUL) | (wParam & 0xFFFF)));
        return 0;
    case BM_CLICK: {
        // A person's click: the automatic kinds change their own state, then the parent hears it.
        if (!::IsWindowEnabled(window) || !::IsWindowVisible(window) || data == nullptr)
            return 0;
        switch (ButtonType(window)) {
        case BS_AUTOCHECKBOX:
            // An indeterminate box also becomes checked, as only BST_CHECKED leads to unchecked.
            data->check = data->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
            data->check = (data->check + 1) % 3;
            break;
        case BS_AUTORADIOBUTTON:
            data->check = BST_CHECKED;
            UncheckGroupOf(window);
            break;
        // Other kinds keep their check state; their parent sets it in answer to the notification
        // if it wants a change.
        default:
            break;
        }
        // Comes last, so that a parent asking for BM_GETCHECK in its handler gets the new state.
        internal::NotifyCommand(window, BN_CLICKED);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// Needs no control data: the one thing it adds to the default handling is telling a dialog that it
// takes no input.
LRESULT CALLBACK StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE)
        return DLGC_STATIC;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- ComboBox and ListBox: one item list, two message sets ----

struct Item {
    std::wstring text;
    // The program's own value, stored and returned untouched; deleting the item frees nothing it
    // may point to.
    ULONG_PTR data = 0;
    bool selected = false; // list boxes with several selectable entries only
};

// Serves both controls. A combo box uses droppedWidth and leaves caret and anchor alone; a list
// box does the reverse.
struct ListBoxData : WindowControlData {
    std::vector<Item> items;
    // The one selected item, or -1 for none. List boxes with several selectable entries use
    // Item::selected instead.
    int selection = -1;
    int droppedWidth = 0;
    // Where the focus rectangle is, and where a shift-click's range starts (-1: nowhere yet).
    int caret = 0;
    int anchor = -1;
};

bool NoCaseEqual(const std::wstring &a, const std::wstring &b) {
    return text::FoldCase(a) == text::FoldCase(b);
}

// Folds case just as NoCaseEqual does, so texts that differ only in case sort as equals.
bool NoCaseLess(const std::wstring &a, const std::wstring &b) {
    return text::FoldCase(a) < text::FoldCase(b);
}

// An empty prefix matches nothing, so that loading an empty value leaves the selection as it is.
bool NoCasePrefix(const std::wstring &item, const std::wstring &prefix) {
    if (prefix.empty())
        return false;
    std::wstring folded = text::FoldCase(item);
    std::wstring start = text::FoldCase(prefix);
    // The compare takes at most as many characters as the item has, so an item shorter than the
    // prefix cannot match: "ab" against "abc" is unequal.
    return folded.compare(0, start.size(), start) == 0;
}

// Searches after `start` (-1: from the top), wrapping round, as the controls do.
int FindListItem(const ListBoxData &list, WPARAM start, const wchar_t *text, bool exact) {
    if (text == nullptr)
        return -1;
    std::wstring wanted = text;
    int count = static_cast<int>(list.items.size());
    int first = static_cast<int>(static_cast<INT_PTR>(start));
    // Any start outside the list is treated as -1, a search from the top.
    if (first < -1 || first >= count)
        first = -1;
    // Counting steps up to and including count visits each item once, the start item last: with 4
    // items and start 2 the order is 3, 0, 1, 2, and with -1 it is 0 to 3. For an empty list the
    // loop does not run, so there is no modulo by zero.
    for (int step = 1; step <= count; ++step) {
        int index = (first + step) % count;
        const std::wstring &item = list.items[static_cast<size_t>(index)].text;
        if (exact ? NoCaseEqual(item, wanted) : NoCasePrefix(item, wanted))
            return index;
    }
    return -1;
}

int Insert(ListBoxData &list, int at, const wchar_t *text, bool sorted) {
    Item item;
    item.text = text != nullptr ? text : L"";
    size_t index;
    if (sorted) {
        // Finds the place behind items with equal text, so equals keep the order in which they
        // were added. The binary search relies on the items already being in order.
        auto place = std::upper_bound(
            list.items.begin(), list.items.end(), item,
            [](const Item &a, const Item &b) { return NoCaseLess(a.text, b.text); });
        index = static_cast<size_t>(place - list.items.begin());
    } else if (at < 0 || static_cast<size_t>(at) >= list.items.size()) {
        // A negative position or one equal to the count appends; beyond that the insert fails.
        // With 3 items, 3 appends and 4 returns -1.
        if (at > 0 && static_cast<size_t>(at) > list.items.size())
            return -1;
        index = list.items.size();
    } else {
        index = static_cast<size_t>(at);
    }
    list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(index), item);
    // Keeps the selection on the same item when the new one lands at or before it. With nothing
    // selected, -1 is below any index and stays.
    if (list.selection >= static_cast<int>(index))
        ++list.selection;
    return static_cast<int>(index);
}

bool ValidIndex(const ListBoxData &list, WPARAM index) {
    return static_cast<INT_PTR>(index) >= 0 && index < list.items.size();
}

// The combo box kind is a number in the two lowest style bits, with CBS_DROPDOWNLIST being 3, so
// the whole value is compared. Testing for a shared bit would match the other kinds as well.
bool IsDropList(HWND combo) { return (StyleOf(combo) & 3) == CBS_DROPDOWNLIST; }

// The shown text of a combo box follows its selection.
void ShowSelection(HWND combo, const ListBoxData &list) {
    // Uses DefWindowProcW because the combo box's own WM_SETTEXT refuses text for a drop-down
    // list. Without a selection that kind goes blank, while a combo box with an edit field keeps
    // what was typed.
    if (list.selection >= 0) {
        const std::wstring &text = list.items[static_cast<size_t>(list.selection)].text;
        ::DefWindowProcW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } else if (IsDropList(combo)) {
        ::DefWindowProcW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    }
}

// The messages both controls answer alike, with each kind's numbers; false when not one of them.
struct ListMessages {
    // The two tables below fill these fields by position, so a field added or moved here must be
    // added or moved in both.
    UINT add, insert, remove, reset, count, getSel, setSel, getText, getTextLen, find, findExact,
        select, getData, setData;
};

constexpr ListMessages kComboMessages{
    CB_ADDSTRING,       CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
    CB_GETCURSEL,       CB_SETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_FINDSTRING,
    CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETITEMDATA,  CB_SETITEMDATA};
constexpr ListMessages kListMessages{
    LB_ADDSTRING,       LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
    LB_GETCURSEL,       LB_SETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,   LB_FINDSTRING,
    LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETITEMDATA,  LB_SETITEMDATA};

// On true, result holds the answer, where -1 serves as both CB_ERR and LB_ERR. selectionChanged
// tells the caller to refresh what depends on the selection; the caller must pass it in as false,
// since most branches leave it alone.
bool ListMessage(ListBoxData &list, const ListMessages &m, bool sorted, UINT message, WPARAM wParam,
                 LPARAM lParam, LRESULT &result, bool &selectionChanged) {
    const auto *text = reinterpret_cast<const wchar_t *>(lParam);
    auto index = static_cast<INT_PTR>(wParam);
    if (message == m.add) {
        result = Insert(list, -1, text, sorted);
    } else if (message == m.insert) {
        // The caller's position is used even in a sorted list, as Win32 does for the insert
        // messages.
        result = Insert(list, static_cast<int>(index), text, false);
    } else if (message == m.remove) {
        if (!ValidIndex(list, wParam)) {
            result = -1;
            return true;
        }
        list.items.erase(list.items.begin() + index);
        // Deleting item 2 clears a selection of 2 and turns a selection of 5 into 4. The second
        // case does not count as a change, because the same item stays selected.
        if (list.selection == index) {
            list.selection = -1;
            selectionChanged = true;
        } else if (list.selection > index) {
            --list.selection;
        }
        result = static_cast<LRESULT>(list.items.size());
    } else if (message == m.reset) {
        list.items.clear();
        // Worked out before the selection is cleared, or it would always be false.
        selectionChanged = list.selection != -1;
        list.selection = -1;
        result = 0;
    } else if (message == m.count) {
        result = static_cast<LRESULT>(list.items.size());
    } else if (message == m.getSel) {
        result = list.selection;
    } else if (message == m.setSel) {
        // An invalid index, normally -1, clears the selection and also returns -1. It still counts
        // as a change, so a drop-down list blanks its text.
        list.selection = ValidIndex(list, wParam) ? static_cast<int>(index) : -1;
        selectionChanged = true;
        result = ValidIndex(list, wParam) ? index : -1;
    } else if (message == m.getText) {
        if (!ValidIndex(list, wParam) || lParam == 0) {
            result = -1;
            return true;
        }
        const std::wstring &item = list.items[static_cast<size_t>(index)].text;
        // No buffer size comes with this message: the caller must provide room for the length
        // reported by getTextLen plus a terminator.
        std::copy(item.begin(), item.end(), reinterpret_cast<wchar_t *>(lParam));
        reinterpret_cast<wchar_t *>(lParam)[item.size()] = L'\0';
        result = static_cast<LRESULT>(item.size());
    } else if (message == m.getTextLen) {
        result = ValidIndex(list, wParam)
                     ? static_cast<LRESULT>(list.items[static_cast<size_t>(index)].text.size())
                     : -1;
    } else if (message == m.find || message == m.findExact) {
        result = FindListItem(list, wParam, text, message == m.findExact);
    } else if (message == m.select) {
        // Selects the first prefix match; if there is none, the earlier selection stays.
        int found = FindListItem(list, wParam, text, false);
        if (found >= 0) {
            list.selection = found;
            selectionChanged = true;
        }
        result = found;
    } else if (message == m.getData) {
        // A stored value of -1 cannot be told from the error by the result alone.
        result = ValidIndex(list, wParam)
                     ? static_cast<LRESULT>(list.items[static_cast<size_t>(index)].data)
                     : -1;
    } else if (message == m.setData) {
        if (!ValidIndex(list, wParam)) {
            result = -1;
            return true;
        }
        list.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        result = 0;
    } else {
        return false;
    }
    return true;
}

LRESULT CALLBACK ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *data = GetWindowControlData<ListBoxData>(window);
    switch (message) {
    case WM_NCCREATE:
        SetWindowControlData(window, std::make_unique<ListBoxData>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT:
        // A drop-down list shows only its items.
        if (IsDropList(window))
            return CB_ERR;
        return ::DefWindowProcW(window, message, wParam, lParam);
    case CB_SETDROPPEDWIDTH:
        if (data == nullptr)
            return CB_ERR;
        data->droppedWidth = static_cast<int>(wParam);
        return data->droppedWidth;
    case CB_GETDROPPEDWIDTH:
        return data != nullptr ? data->droppedWidth : CB_ERR;
    case CB_LIMITTEXT:
        return TRUE;
    default:
        break;
    }
    if (data != nullptr) {
        LRESULT result = 0;
        bool changed = false;
        if (ListMessage(*data, kComboMessages, (StyleOf(window) & CBS_SORT) != 0, message, wParam,
                        lParam, result, changed)) {
            // The text is rewritten only when the selection changed, so that adding or counting
            // items does not disturb text typed into the combo box.
            if (changed)
                ShowSelection(window, *data);
            return result;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Every row has the height of the one fixed font; the list never scrolls, so row i starts at
// i * kListItemHeight.
constexpr int kListItemHeight = 16;

bool IsMultiSelect(HWND list) { return (StyleOf(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Accepts the ends in either order and trims them to the list: 7 and 2 in a list of 5 cover rows 2
// to 4. In an empty list last becomes -1 and nothing is touched.
void SelectRange(ListBoxData &list, int first, int last, bool select) {
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(list.items.size()) - 1);
    for (int i = first; i <= last; ++i)
        list.items[static_cast<size_t>(i)].selected = select;
}

// The messages only a list box with several selectable entries answers, and the ones whose
// meaning changes there. Single-selection list boxes refuse the former with LB_ERR, as Win32's do.
bool SelectionMessage(HWND window, ListBoxData &list, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT &result) {
    const bool multi = IsMultiSelect(window);
    const int count = static_cast<int>(list.items.size());
    switch (message) {
    case LB_GETSEL:
        if (!ValidIndex(list, wParam))
            result = LB_ERR;
        else if (multi)
            result = list.items[wParam].selected ? 1 : 0;
        else
            result = list.selection == static_cast<int>(wParam) ? 1 : 0;
        return true;
    case LB_GETCARETINDEX:
        // In a single-selection list the selected row is also the focused one, even when the
        // program set it and caret was not moved. Otherwise the stored caret counts.
        result = !multi && list.selection >= 0 ? list.selection : list.caret;
        return true;
    case LB_SETCARETINDEX:
        if (!ValidIndex(list, wParam)) {
            result = LB_ERR;
            return true;
        }
        list.caret = static_cast<int>(wParam);
        result = 0;
        return true;
    default:
        break;
    }
    // Other messages return false here, so that LB_GETCURSEL, LB_SETCURSEL and LB_SELECTSTRING get
    // their usual meaning from ListMessage.
    if (!multi) {
        switch (message) {
        case LB_SETSEL:
        case LB_GETSELCOUNT:
        case LB_GETSELITEMS:
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX:
        case LB_SETANCHORINDEX:
        case LB_GETANCHORINDEX:
            result = LB_ERR;
            return true;
        default:
            return false;
        }
    }
    switch (message) {
    case LB_SETSEL: {
        // The row comes in lParam and the new state in wParam, unlike most list messages; row -1
        // means the whole list.
        const int index = static_cast<int>(static_cast<LPARAM>(lParam));
        if (index == -1) {
            SelectRange(list, 0, count - 1, wParam != 0);
        } else if (index < 0 || index >= count) {
            result = LB_ERR;
            return true;
        } else {
            list.items[static_cast<size_t>(index)].selected = wParam != 0;
            // Selecting a row makes it the start of a later shift-click range; deselecting one
            // leaves the anchor where it was.
            if (wParam != 0)
                list.anchor = index;
        }
        result = 0;
        return true;
    }
    case LB_GETSELCOUNT:
        result = std::count_if(list.items.begin(), list.items.end(),
                               [](const Item &item) { return item.selected; });
        return true;
    case LB_GETSELITEMS: {
        auto *indexes = reinterpret_cast<int *>(lParam);
        const auto room = static_cast<INT_PTR>(wParam);
        INT_PTR placed = 0;
        // Fills in ascending order until the caller's array is full: with rows 1, 3 and 4 selected
        // and room for 2, it stores 1 and 3 and returns 2.
        for (int i = 0; i < count && placed < room && indexes != nullptr; ++i)
            if (list.items[static_cast<size_t>(i)].selected)
                indexes[placed++] = i;
        result = placed;
        return true;
    }
    case LB_SELITEMRANGE:
        if (count == 0) {
            result = LB_ERR;
            return true;
        }
        // Both ends are packed into lParam as 16-bit halves, so this form reaches rows up to
        // 65535.
        SelectRange(list, LOWORD(lParam), HIWORD(lParam), wParam != 0);
        result = 0;
        return true;
    case LB_SELITEMRANGEEX: {
        // First above last takes the range's selection away.
        const int first = static_cast<int>(static_cast<INT_PTR>(wParam));
        const int last = static_cast<int>(lParam);
        if (count == 0 || first < 0 || last < 0) {
            result = LB_ERR;
            return true;
        }
        // SelectRange orders the ends itself, so 2 and 5 select rows 2 to 5, while 5 and 2
        // deselect the same rows.
        SelectRange(list, first, last, first <= last);
        result = 0;
        return true;
    }
    case LB_SETANCHORINDEX:
        if (!ValidIndex(list, wParam)) {
            result = LB_ERR;
            return true;
        }
        list.anchor = static_cast<int>(wParam);
        result = 0;
        return true;
    case LB_GETANCHORINDEX:
        result = list.anchor;
        return true;
    case LB_GETCURSEL:
        // Several selected entries have no one current selection: the focused row stands for it.
        result = count == 0 ? LB_ERR : list.caret;
        return true;
    case LB_SETCURSEL:
        result = LB_ERR;
        return true;
    case LB_SELECTSTRING: {
        const int found =
            FindListItem(list, wParam, reinterpret_cast<const wchar_t *>(lParam), false);
        if (found >= 0) {
            // Adds the found row to the selection without clearing the others.
            list.items[static_cast<size_t>(found)].selected = true;
            list.caret = found;
        }
        result = found;
        return true;
    }
    default:
        return false;
    }
}

// The row under a press at `point` (client coordinates); -1 where there is none.
int RowAt(const ListBoxData &list, LPARAM point) {
    const int y = GET_Y_LPARAM(point);
    // A negative y is caught first because integer division rounds toward zero: -5 / 16 would give
    // row 0. At y 35 the row is 2.
    const int index = y >= 0 ? y / kListItemHeight : -1;
    return index < static_cast<int>(list.items.size()) ? index : -1;
}

// A person's click on row `index`, with the shift and control keys of `keys` (MK_SHIFT,
// MK_CONTROL) as the list box's style reads them.
void ClickRow(HWND window, ListBoxData &list, int index, WPARAM keys) {
    // The index must be a valid row, which both callers ensure through RowAt.
    const DWORD style = StyleOf(window);
    if (style & LBS_EXTENDEDSEL) {
        const bool shift = (keys & MK_SHIFT) != 0;
        const bool control = (keys & MK_CONTROL) != 0;
        if (shift) {
            // Without a usable anchor the range is the clicked row alone. Otherwise the anchor
            // stays put, so repeated shift-clicks pivot on the same row.
            if (list.anchor < 0 || list.anchor >= static_cast<int>(list.items.size()))
                list.anchor = index;
            // Control keeps what was selected before and adds the range to it.
            if (!control)
                SelectRange(list, 0, static_cast<int>(list.items.size()) - 1, false);
            SelectRange(list, list.anchor, index, true);
        } else {
            Item &item = list.items[static_cast<size_t>(index)];
            const bool toggled = !item.selected;
            if (!control)
                SelectRange(list, 0, static_cast<int>(list.items.size()) - 1, false);
            // With rows 1 and 4 selected, a plain click on 4 leaves just 4, while a control-click
            // on 4 leaves just 1.
            item.selected = control ? toggled : true;
            list.anchor = index;
        }
    } else if (style & LBS_MULTIPLESEL) {
        Item &item = list.items[static_cast<size_t>(index)];
        item.selected = !item.selected;
        list.anchor = index;
    } else {
        list.selection = index;
    }
    // Set before the notification, after which the list is not touched again, because the parent's
    // handler may destroy the window.
    list.caret = index;
    if (style & LBS_NOTIFY)
        internal::NotifyCommand(window, LBN_SELCHANGE);
}

// Keeps the focus and anchor rows on the same entries when rows come and go above them.
void FollowRows(ListBoxData &list, UINT message, WPARAM wParam, LRESULT result, size_t before) {
    const int count = static_cast<int>(list.items.size());
    // For these messages result is the new row's index. The first row added to an empty list is
    // skipped, so that the caret's initial 0 comes to mean that row.
    if ((message == LB_ADDSTRING || message == LB_INSERTSTRING) && result >= 0 && before > 0) {
        if (list.caret >= result)
            ++list.caret;
        if (list.anchor >= result)
            ++list.anchor;
    } else if (message == LB_DELETESTRING && result >= 0) {
        const int removed = static_cast<int>(static_cast<INT_PTR>(wParam));
        // If the focused row itself is removed, the caret keeps its number and so moves to the row
        // that followed. The clamp below handles the last row: caret 4 of 5 rows becomes 3.
        if (list.caret > removed)
            --list.caret;
        if (list.anchor == removed)
            list.anchor = -1;
        else if (list.anchor > removed)
            --list.anchor;
    } else if (message == LB_RESETCONTENT) {
        list.caret = 0;
        list.anchor = -1;
    }
    // The inner max keeps the upper bound at 0 for an empty list, since clamp needs bounds in
    // order.
    list.caret = std::clamp(list.caret, 0, std::max(count - 1, 0));
}

LRESULT CALLBACK ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *data = GetWindowControlData<ListBoxData>(window);
    if (message == WM_NCCREATE) {
        SetWindowControlData(window, std::make_unique<ListBoxData>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_GETDLGCODE)
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (data == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case LB_GETITEMHEIGHT:
        return kListItemHeight;
    case LB_GETITEMRECT: {
        auto *rect = reinterpret_cast<RECT *>(lParam);
        if (!ValidIndex(*data, wParam) || rect == nullptr)
            return LB_ERR;
        RECT client{};
        ::GetClientRect(window, &client);
        // Row 3 spans 48 to 64, the same rows that RowAt finds for a press.
        const int top = static_cast<int>(wParam) * kListItemHeight;
        *rect = RECT{0, top, client.right, top + kListItemHeight};
        return 1;
    }
    case WM_LBUTTONDOWN: {
        const int index = RowAt(*data, lParam);
        // A press below the last row changes nothing and sends no notification.
        if (index >= 0)
            ClickRow(window, *data, index, wParam);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        // The second press of a double click: the first one has selected the row, unless the
        // double click came alone.
        const int index = RowAt(*data, lParam);
        if (index < 0)
            return 0;
        const DWORD style = StyleOf(window);
        // Lists with several selectable entries are left out, since a second ClickRow would undo
        // the toggle made by the first press.
        if (!(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) && data->selection != index)
            ClickRow(window, *data, index, wParam);
        // ClickRow may have notified the parent, whose handler can destroy the window, so its
        // existence is tested again.
        if ((style & LBS_NOTIFY) && ::IsWindow(window))
            internal::NotifyCommand(window, LBN_DBLCLK);
        return 0;
    }
    default:
        break;
    }
    LRESULT result = 0;
    // Must come before ListMessage, which would otherwise answer LB_GETCURSEL, LB_SETCURSEL and
    // LB_SELECTSTRING with their single-selection meaning.
    if (SelectionMessage(window, *data, message, wParam, lParam, result))
        return result;
    // Taken before ListMessage alters the list; FollowRows needs the old count to recognise the
    // first insertion.
    const size_t before = data->items.size();
    bool changed = false;
    if (ListMessage(*data, kListMessages, (StyleOf(window) & LBS_SORT) != 0, message, wParam,
                    lParam, result, changed)) {
        FollowRows(*data, message, wParam, result, before);
        return result;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// Each of these hands out a procedure defined outside this file; they are called when the table
// below is built.
WNDPROC TreeViewWindowProcedure();
WNDPROC ListViewWindowProcedure();
WNDPROC UpDownWindowProcedure();
WNDPROC AnimateWindowProcedure();
WNDPROC ToolTipWindowProcedure();

// The names are string literals, so the pointers stay valid after the vector is gone.
std::vector<std::pair<const wchar_t *, WNDPROC>> StandardControlClasses() {
    return {{L"Edit", &EditProcedure},
            {L"Button", &ButtonProcedure},
            {L"Static", &StaticProcedure},
            {L"ComboBox", &ComboBoxProcedure},
            {L"ListBox", &ListBoxProcedure},
            {L"SysTreeView32", TreeViewWindowProcedure()},
            {L"SysListView32", ListViewWindowProcedure()},
            {L"msctls_updown32", UpDownWindowProcedure()},
            {L"SysAnimate32", AnimateWindowProcedure()},
            {L"tooltips_class32", ToolTipWindowProcedure()}};
}

} // namespace lumarc::mfc::wm
