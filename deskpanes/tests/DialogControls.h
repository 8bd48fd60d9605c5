// What a person reads off a dialog's control, for the deskpanes tests of every area: whether it is
// there and shown, usable, ticked. A control the dialog lacks reads as none of them.
#pragma once

#include <winuser.h>

namespace deskpanes_test {

inline bool Shown(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && ::IsWindowVisible(control);
}

inline bool Enabled(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && ::IsWindowEnabled(control);
}

inline bool Checked(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    return control != nullptr && ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

} // namespace deskpanes_test
