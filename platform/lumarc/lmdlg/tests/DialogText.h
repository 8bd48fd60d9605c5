// What lmdlg's tests read from a dialog as a person reads it.
#pragma once

#include <afxwin.h>

#include <cwctype>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {

// The text of the dialog's control `id`.
inline std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// The entries of a list box or a combo box's list, in list order.
inline std::vector<std::wstring> EntriesOf(HWND control) {
    wchar_t kind[32] = {};
    ::GetClassNameW(control, kind, 32);
    std::wstring name(kind);
    for (wchar_t &ch : name)
        ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    const bool combo = name == L"combobox";
    std::vector<std::wstring> entries;
    const int count =
        static_cast<int>(::SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        ::SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i,
                       reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

} // namespace lumarc::userdata::testing
