// A person's gestures on an in-place editable list box (see lumarc/ctrl/editlist_actions.h).
#include "lumarc/ctrl/editlist_actions.h"

#include "CPEditListBox.h"

#include <lumarc/mfc/user_actions.h>

namespace lumarc::ctrl {
namespace {

bool Usable(HWND list) {
    // SendMessage reaches a disabled window as well, so the state a person would be stopped by has
    // to be tested here.
    return list != nullptr && ::IsWindow(list) && ::IsWindowVisible(list) &&
           ::IsWindowEnabled(list);
}

HWND InPlaceEdit(HWND list) { return ::GetDlgItem(list, CPEditListBox::kInPlaceEditId); }

// Types into the open in-place edit and ends it with Enter or Escape; FALSE when none opened.
BOOL TypeAndEnd(HWND list, const std::wstring &text, bool accept) {
    HWND edit = InPlaceEdit(list);
    if (edit == nullptr || !lumarc::mfc::TypeText(edit, text))
        return FALSE;
    lumarc::mfc::PressKey(edit, accept ? VK_RETURN : VK_ESCAPE);
    // TRUE says that the edit closed, not that the text was taken: EndEdit destroys the edit
    // before it asks PreAdd or PreModify.
    return InPlaceEdit(list) == nullptr;
}

// A double click of the left button at `at` (client coordinates of the list).
void DoubleClickAt(HWND list, POINT at) {
    // x goes in the low word and y in the high word: (4, 50) gives 0x00320004.
    const LPARAM where = MAKELPARAM(at.x, at.y);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::SendMessageW(list, WM_LBUTTONUP, 0, where);
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    ::SendMessageW(list, WM_LBUTTONUP, 0, where);
}

} // namespace

BOOL AddListEntry(HWND list, const std::wstring &text) {
    if (!Usable(list))
        return FALSE;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (count > 0) {
        // Down opens a new entry only when the last one is selected, so that one is clicked first.
        if (!lumarc::mfc::ClickListBoxItem(list, count - 1))
            return FALSE;
        lumarc::mfc::PressKey(list, VK_DOWN);
    } else {
        RECT client{};
        ::GetClientRect(list, &client);
        // With no entries, no point can hit one, so the double click counts as below the last.
        DoubleClickAt(list, POINT{client.left + 4, client.top + 2});
    }
    return TypeAndEnd(list, text, true);
}

BOOL AddListEntryBelow(HWND list, const std::wstring &text) {
    if (!Usable(list))
        return FALSE;
    RECT client{};
    ::GetClientRect(list, &client);
    LONG below = client.top;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (count > 0) {
        RECT last{};
        if (::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(count - 1),
                           reinterpret_cast<LPARAM>(&last)) == LB_ERR)
            return FALSE;
        below = last.bottom;
    }
    // With a client bottom of 100, a last entry ending at 97 is clicked below at 99; one ending at
    // 98 leaves no space. An entry scrolled out below fails here too.
    if (below + 2 >= client.bottom)
        return FALSE;
    DoubleClickAt(list, POINT{client.left + 4, below + 2});
    return TypeAndEnd(list, text, true);
}

BOOL EditListEntryByDoubleClick(HWND list, int index, const std::wstring &text) {
    if (!lumarc::mfc::DoubleClickListBoxItem(list, index))
        return FALSE;
    // Without kEditOnDoubleClick in the list's edit mode no edit opens, and this answers FALSE.
    return TypeAndEnd(list, text, true);
}

BOOL InsertListEntry(HWND list, int index, const std::wstring &text) {
    if (!lumarc::mfc::ClickListBoxItem(list, index))
        return FALSE;
    lumarc::mfc::PressKey(list, VK_INSERT);
    return TypeAndEnd(list, text, true);
}

BOOL DeleteListEntry(HWND list, int index) {
    if (!lumarc::mfc::ClickListBoxItem(list, index))
        return FALSE;
    lumarc::mfc::PressKey(list, VK_DELETE);
    // TRUE means the key was pressed; PreDelete may still have kept the entry, which the caller
    // can tell from the count.
    return TRUE;
}

BOOL EditListEntry(HWND list, int index, const std::wstring &text, bool accept) {
    if (!lumarc::mfc::ClickListBoxItem(list, index))
        return FALSE;
    lumarc::mfc::PressKey(list, VK_F2);
    // With accept false, TRUE means the edit closed and the entry kept its old text.
    return TypeAndEnd(list, text, accept);
}

} // namespace lumarc::ctrl
