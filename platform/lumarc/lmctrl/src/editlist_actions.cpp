// A person's gestures on an in-place editable list box (see lumarc/ctrl/editlist_actions.h).
#include "lumarc/ctrl/editlist_actions.h"

#include "CPEditListBox.h"

#include <lumarc/mfc/user_actions.h>

namespace lumarc::ctrl {
namespace {

bool Usable(HWND list) {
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
    return InPlaceEdit(list) == nullptr;
}

} // namespace

BOOL AddListEntry(HWND list, const std::wstring &text) {
    if (!Usable(list))
        return FALSE;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (count > 0) {
        if (!lumarc::mfc::ClickListBoxItem(list, count - 1))
            return FALSE;
        lumarc::mfc::PressKey(list, VK_DOWN);
    } else {
        RECT client{};
        ::GetClientRect(list, &client);
        const LPARAM at = MAKELPARAM(client.left + 4, client.top + 2);
        ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(list, WM_LBUTTONUP, 0, at);
        ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        ::SendMessageW(list, WM_LBUTTONUP, 0, at);
    }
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
    return TRUE;
}

BOOL EditListEntry(HWND list, int index, const std::wstring &text, bool accept) {
    if (!lumarc::mfc::ClickListBoxItem(list, index))
        return FALSE;
    lumarc::mfc::PressKey(list, VK_F2);
    return TypeAndEnd(list, text, accept);
}

} // namespace lumarc::ctrl
