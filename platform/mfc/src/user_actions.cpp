// A person's actions on controls, for UI drivers and tests.
#include "lumarc/mfc/user_actions.h"

#include "lumarc/mfc/window.h"

#include "internal.h"

#include <lumarc/text.h>

#include <algorithm>
#include <cstring>

namespace lumarc::mfc {

namespace {

// Imitates a person's input by sending window messages to controls. Mouse actions first check that
// the control is usable, work out a point from rectangles or widths the control reports, and then
// send button messages there. A handler may destroy the window during any send, so later steps
// test IsWindow before going on. TRUE means the input was sent, not that the control or program
// acted on it.
bool Usable(HWND control) {
    return control != nullptr && ::IsWindow(control) && ::IsWindowEnabled(control) &&
           ::IsWindowVisible(control);
}

// Class names ignore case in Windows, so the name is folded before it is compared with lowercase
// literals such as "combobox". Names longer than 63 characters are cut.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return text::FoldCase(name);
}

} // namespace

// Returns FALSE without sending anything if the dialog has no such child or the child is hidden or
// disabled.
BOOL ClickButton(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (!Usable(button))
        return FALSE;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    return TRUE;
}

// Replaces the whole content instead of adding to it. An edit control has everything selected and
// then replaced, which goes through its normal editing path, while a combo box gets its text set
// and its notifications sent by hand.
BOOL TypeText(HWND control, const std::wstring &text) {
    if (!Usable(control))
        return FALSE;
    DWORD style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
    std::wstring kind = ClassOf(control);
    if (kind == L"combobox") {
        // The low two style bits hold the combo box kind. A drop-down list has no edit field to
        // type into.
        if ((style & 3) == CBS_DROPDOWNLIST)
            return FALSE;
        ::DefWindowProcW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // Setting the text directly does not tell the parent, so both notifications are sent here
        // in the order typing gives: update before change.
        internal::NotifyCommand(control, CBN_EDITUPDATE);
        internal::NotifyCommand(control, CBN_EDITCHANGE);
        return TRUE;
    }
    // Every class other than the combo box is treated as an edit control from here on.
    if (style & ES_READONLY)
        return FALSE;
    ::SendMessageW(control, EM_SETSEL, 0, -1);
    ::SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return TRUE;
}

BOOL ChooseItem(HWND control, int index) {
    if (!Usable(control))
        return FALSE;
    std::wstring kind = ClassOf(control);
    bool combo = kind == L"combobox";
    if (!combo && kind != L"listbox")
        return FALSE;
    LRESULT count = ::SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    // A failed count is negative, so it rejects every index too.
    if (index < 0 || index >= count)
        return FALSE;
    // LB_SETCURSEL works only on single-selection lists, so the others get a real click. In an
    // LBS_MULTIPLESEL list that click toggles the entry and can therefore deselect it.
    if (!combo && (::GetWindowLongW(control, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)))
        return ClickListBoxItem(control, index);
    ::SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting the selection by message sends no notification, though a person's choice would. A
    // list box tells its parent only when it has LBS_NOTIFY.
    if (combo)
        internal::NotifyCommand(control, CBN_SELCHANGE);
    else if (::GetWindowLongW(control, GWL_STYLE) & LBS_NOTIFY)
        internal::NotifyCommand(control, LBN_SELCHANGE);
    return TRUE;
}

namespace {

// The middle of the entry in the list box's client coordinates; false when the list is not usable
// or has no such entry.
bool EntryPoint(HWND list, int index, LPARAM &point) {
    if (!Usable(list) || ClassOf(list) != L"listbox")
        return false;
    RECT row{};
    if (::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&row)) == LB_ERR)
        return false;
    // A row from (0, 16) to (100, 32) gives the point (50, 24).
    point = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    return true;
}

} // namespace

// Only the Ctrl and Shift bits of keys are used. Other bits are dropped so that they cannot pose
// as further mouse buttons.
BOOL ClickListBoxItem(HWND list, int index, UINT keys) {
    LPARAM point = 0;
    if (!EntryPoint(list, index, point))
        return FALSE;
    const WPARAM held = keys & (MK_CONTROL | MK_SHIFT);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | held, point);
    // The selection handler may close the window. The click still counts as made, so TRUE is
    // returned.
    if (::IsWindow(list))
        ::SendMessageW(list, WM_LBUTTONUP, held, point);
    return TRUE;
}

// Sends the full Windows sequence: down, up, double-click, up. The point is worked out once, so
// the second click lands in the same place even if the first one moved the entries.
BOOL DoubleClickListBoxItem(HWND list, int index) {
    LPARAM point = 0;
    if (!EntryPoint(list, index, point) || !ClickListBoxItem(list, index) || !::IsWindow(list))
        return FALSE;
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    if (::IsWindow(list))
        ::SendMessageW(list, WM_LBUTTONUP, 0, point);
    return TRUE;
}

// Sends a single key-down with no key-up. No character message is produced either, so this does
// not type letters into an edit control.
void PressKey(HWND window, UINT virtualKey) {
    if (window == nullptr || !::IsWindow(window))
        return;
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_KEYDOWN;
    msg.wParam = virtualKey;
    // The low word of lParam is the repeat count, here one press.
    msg.lParam = 1;
    // The pre-translate walk from the window up to its root lets accelerators and dialog keys take
    // the message first. It is dispatched only if nobody took it and the window still exists.
    if (!CWnd::WalkPreTranslateTree(::GetAncestor(window, GA_ROOT), &msg) && ::IsWindow(window))
        ::DispatchMessageW(&msg);
}

namespace {

// The middle of the item's label in the tree's client coordinates, or FALSE when not shown.
bool LabelPoint(HWND tree, HTREEITEM item, POINT &point) {
    if (!Usable(tree) || item == nullptr)
        return false;
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item); // the item goes where the rectangle will come back
    // TRUE asks for the label only, not the full row. The message fails for an item inside a
    // collapsed parent.
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)))
        return false;
    point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // A row scrolled out of the window cannot be reached.
    RECT client{};
    ::GetClientRect(tree, &client);
    // Only the middle has to be inside, so a label that is partly cut off can still be clicked.
    return ::PtInRect(&client, point) != FALSE;
}

LPARAM At(POINT point) { return MAKELPARAM(point.x, point.y); }

} // namespace

BOOL ClickTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

// The label point is taken before the first click and used for both. If that click destroys the
// tree, the result is FALSE because the double-click was never sent.
BOOL DoubleClickTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point) || !ClickTreeItem(tree, item) || !::IsWindow(tree))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

// The button-up is skipped when the button-down handler destroyed the tree, and the result is
// still TRUE.
BOOL RightClickTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point))
        return FALSE;
    ::SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_RBUTTONUP, 0, At(point));
    return TRUE;
}

// Clicks the expand button, which the control does not report directly. The place is estimated
// from the label, icon and indent, then confirmed by a hit test before any click is sent.
BOOL ClickTreeButton(HWND tree, HTREEITEM item) {
    if (!Usable(tree) || item == nullptr)
        return FALSE;
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item); // the item goes where the rectangle will come back
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)))
        return FALSE;
    // The button sits in the last indent step before the item's icon.
    int indent = static_cast<int>(::SendMessageW(tree, TVM_GETINDENT, 0, 0));
    // Stays 0 for a tree without a normal image list, where the label directly follows the
    // button's step.
    int iconWidth = 0;
    auto images =
        reinterpret_cast<HIMAGELIST>(::SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    if (images != nullptr)
        ImageList_GetIconSize(images, &iconWidth, nullptr);
    // The label's left edge minus the icon is where the indent step ends, and half a step back is
    // its middle. With left 59, icon 16 and indent 19, x is 59 - 16 - 9 = 34.
    POINT point{rect.left - iconWidth - indent / 2, (rect.top + rect.bottom) / 2};
    TVHITTESTINFO hit{};
    hit.pt = point;
    ::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Fails for an item that shows no button, for example one without children, so the click
    // cannot land on something else.
    if (hit.hItem != item || !(hit.flags & TVHT_ONITEMBUTTON))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

// Presses on the label and moves with the button held. No button-up is sent, so the press is still
// open on return and the caller has to finish it.
BOOL DragTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    // Twice the system drag width is clearly past the threshold: with SM_CXDRAG at 4 the mouse
    // moves 8 pixels to the right.
    POINT moved{point.x + 2 * ::GetSystemMetrics(SM_CXDRAG), point.y};
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, At(moved));
    return TRUE;
}

// Clicks the item, opens its label editor, replaces the text and ends with Enter to accept or
// Escape to discard. TRUE means the editor opened, as the program may still refuse the new label.
BOOL EditTreeLabel(HWND tree, HTREEITEM item, const std::wstring &text, bool accept) {
    if (!ClickTreeItem(tree, item) || !::IsWindow(tree))
        return FALSE;
    auto edit = reinterpret_cast<HWND>(
        ::SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
    // The control gives no edit window when its style or the program's handler forbids editing.
    if (edit == nullptr)
        return FALSE;
    TypeText(edit, text);
    // Change notifications sent while typing may already have closed the editor.
    if (::IsWindow(edit))
        PressKey(edit, accept ? VK_RETURN : VK_ESCAPE);
    return TRUE;
}

namespace {

// The middle of the item's row where it shows (the visible part of a wide row), or false when
// the row is scrolled away.
bool RowPoint(HWND list, int item, POINT &point) {
    if (!Usable(list))
        return false;
    RECT row{};
    // The message reads the wanted part of the row from the left field and then overwrites the
    // rectangle with the result.
    row.left = LVIR_BOUNDS;
    if (!::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                        reinterpret_cast<LPARAM>(&row)))
        return false;
    RECT client{};
    ::GetClientRect(list, &client);
    // The header covers the top of the client area and is taken as 20 pixels high. ClickListColumn
    // clicks at y 10, the middle of that strip.
    const LONG header = (::GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : 20;
    // A row from 0 to 500 in a client area 300 wide ends at 300, so the click goes to x 150 and
    // not to 250 near the edge.
    const LONG right = std::min(row.right, client.right);
    // The row must be fully visible from top to bottom, while its width may be cut off.
    if (row.top < header || row.bottom > client.bottom || right <= row.left)
        return false;
    point = {(row.left + right) / 2, (row.top + row.bottom) / 2};
    return true;
}

} // namespace

BOOL ClickListItem(HWND list, int item) {
    POINT point{};
    if (!RowPoint(list, item, point))
        return FALSE;
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    if (::IsWindow(list))
        ::SendMessageW(list, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

// As with trees, one point serves both clicks, and FALSE follows if the first click destroys the
// list.
BOOL DoubleClickListItem(HWND list, int item) {
    POINT point{};
    if (!RowPoint(list, item, point) || !ClickListItem(list, item) || !::IsWindow(list))
        return FALSE;
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(point));
    if (::IsWindow(list))
        ::SendMessageW(list, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

BOOL RightClickListItem(HWND list, int item) {
    POINT point{};
    if (!RowPoint(list, item, point))
        return FALSE;
    ::SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, At(point));
    if (::IsWindow(list))
        ::SendMessageW(list, WM_RBUTTONUP, 0, At(point));
    return TRUE;
}

// Finds the heading by adding up the widths of the columns before it. With widths 80 and 100,
// column 1 is clicked at x 80 + 50 = 130.
BOOL ClickListColumn(HWND list, int column) {
    if (!Usable(list) || column < 0 || (::GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER))
        return FALSE;
    LONG left = 0;
    for (int i = 0; i < column; ++i) {
        LVCOLUMNW before{};
        before.mask = LVCF_WIDTH;
        if (!::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&before)))
            return FALSE;
        left += before.cx;
    }
    LVCOLUMNW heading{};
    heading.mask = LVCF_WIDTH;
    // A column of width 0 is hidden and has no heading to click.
    if (!::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                        reinterpret_cast<LPARAM>(&heading)) ||
        heading.cx <= 0)
        return FALSE;
    POINT point{left + heading.cx / 2, 10};
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    if (::IsWindow(list))
        ::SendMessageW(list, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

namespace {

// What a person reads of a menu item's text.
std::wstring ShownText(const std::wstring &text) {
    std::wstring shown;
    // The tab separates the label from its shortcut, so "&Save\tCtrl+S" reads as "Save".
    for (size_t i = 0; i < text.size() && text[i] != L'\t'; ++i) {
        if (text[i] == L'&') {
            // A doubled ampersand shows as one, and a single one only marks the access key: "A &&
            // B" reads as "A & B".
            if (i + 1 < text.size() && text[i + 1] == L'&')
                shown += L'&', ++i;
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// Searches depth first and returns the first exact match, with case counted. The limit of 64
// levels ends the recursion even if menus contain each other.
UINT FindByText(HMENU menu, const std::wstring &text, int depth) {
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count && depth < 64; ++position) {
        if (HMENU submenu = ::GetSubMenu(menu, position)) {
            if (UINT found = FindByText(submenu, text, depth + 1))
                return found;
            // An item that opens a submenu has no command of its own, so its label is not
            // compared.
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, position);
        // Separators have id 0, which is also this function's "not found" result.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        const int length =
            ::GetMenuStringW(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
        // One extra character leaves room for the terminator, which the resize below removes again
        // so that the comparison works. A failed length query gives an empty label.
        std::wstring label(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
        ::GetMenuStringW(menu, static_cast<UINT>(position), label.data(), length + 1,
                         MF_BYPOSITION);
        label.resize(static_cast<size_t>(std::max(length, 0)));
        if (ShownText(label) == text)
            return id;
    }
    return 0;
}

} // namespace

// The text must be given as shown on screen, without access-key marks or shortcut. Disabled items
// are found as well, since their state is not checked.
UINT MenuCommandByText(HMENU menu, const std::wstring &text) {
    return ::IsMenu(menu) ? FindByText(menu, text, 0) : 0;
}

} // namespace lumarc::mfc
