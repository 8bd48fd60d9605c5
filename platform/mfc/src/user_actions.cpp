// A person's actions on controls, for UI drivers and tests.
#include "lumarc/mfc/user_actions.h"

#include "lumarc/mfc/window.h"

#include <lumarc/text.h>

namespace lumarc::mfc {

namespace {

bool Usable(HWND control) {
    return control != nullptr && ::IsWindow(control) && ::IsWindowEnabled(control) &&
           ::IsWindowVisible(control);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return text::FoldCase(name);
}

void Notify(HWND control, UINT code) {
    ::SendMessageW(::GetParent(control), WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(control)), static_cast<WORD>(code)),
                   reinterpret_cast<LPARAM>(control));
}

} // namespace

BOOL ClickButton(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (!Usable(button))
        return FALSE;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    return TRUE;
}

BOOL TypeText(HWND control, const std::wstring &text) {
    if (!Usable(control))
        return FALSE;
    DWORD style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
    std::wstring kind = ClassOf(control);
    if (kind == L"combobox") {
        if ((style & 3) == CBS_DROPDOWNLIST)
            return FALSE;
        ::DefWindowProcW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        Notify(control, CBN_EDITUPDATE);
        Notify(control, CBN_EDITCHANGE);
        return TRUE;
    }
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
    if (index < 0 || index >= count)
        return FALSE;
    ::SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (combo)
        Notify(control, CBN_SELCHANGE);
    else if (::GetWindowLongW(control, GWL_STYLE) & LBS_NOTIFY)
        Notify(control, LBN_SELCHANGE);
    return TRUE;
}

void PressKey(HWND window, UINT virtualKey) {
    if (window == nullptr || !::IsWindow(window))
        return;
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_KEYDOWN;
    msg.wParam = virtualKey;
    msg.lParam = 1;
    if (!CWnd::WalkPreTranslateTree(::GetAncestor(window, GA_ROOT), &msg) && ::IsWindow(window))
        ::DispatchMessageW(&msg);
}

} // namespace lumarc::mfc
