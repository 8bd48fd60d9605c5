// What a person does to controls, for UI drivers and tests: each action goes through the
// control's own window procedure, so notifications, the modify flag, limits and automatic
// buttons behave as they do for a person, and refuses what a person could not do (a disabled
// or hidden control, a read-only edit).
#pragma once

#include "winuser.h"

#include <string>

namespace lumarc::mfc {

// Clicks the dialog's control `id` (BM_CLICK). FALSE when it is missing, disabled or hidden.
BOOL ClickButton(HWND dialog, int id);
// Replaces the whole text of an edit (or of a drop-down combo box) as typing would: limited by
// the control's limit, marked modified, EN_CHANGE sent. FALSE for a read-only, disabled or
// hidden edit.
BOOL TypeText(HWND control, const std::wstring &text);
// Selects item `index` of a combo box or list box as a click would, with CBN_SELCHANGE or (with
// LBS_NOTIFY) LBN_SELCHANGE. FALSE when the index or the control is not usable.
BOOL ChooseItem(HWND control, int index);
// Presses a key with the focus on `window`: the message goes through the PreTranslateMessage
// chain up to the top-level window (where dialogs handle Enter, Escape and Tab) and, when none
// used it, to the window.
void PressKey(HWND window, UINT virtualKey);

} // namespace lumarc::mfc
