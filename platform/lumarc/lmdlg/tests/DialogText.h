// What lmdlg's tests read from a dialog as a person reads it.
#pragma once

#include <afxwin.h>

#include <string>

namespace lumarc::userdata::testing {

// The text of the dialog's control `id`.
inline std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

} // namespace lumarc::userdata::testing
