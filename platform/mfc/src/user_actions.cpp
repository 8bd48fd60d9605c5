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

namespace {

// The middle of the item's label in the tree's client coordinates, or FALSE when not shown.
bool LabelPoint(HWND tree, HTREEITEM item, POINT &point) {
    if (!Usable(tree) || item == nullptr)
        return false;
    RECT rect{};
    *reinterpret_cast<HTREEITEM *>(&rect) = item;
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)))
        return false;
    point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return true;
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

BOOL DoubleClickTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point) || !ClickTreeItem(tree, item) || !::IsWindow(tree))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

BOOL RightClickTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point))
        return FALSE;
    ::SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_RBUTTONUP, 0, At(point));
    return TRUE;
}

BOOL ClickTreeButton(HWND tree, HTREEITEM item) {
    if (!Usable(tree) || item == nullptr)
        return FALSE;
    RECT rect{};
    *reinterpret_cast<HTREEITEM *>(&rect) = item;
    if (!::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)))
        return FALSE;
    // The button sits in the last indent step before the item's icon.
    int indent = static_cast<int>(::SendMessageW(tree, TVM_GETINDENT, 0, 0));
    int iconWidth = 0;
    auto images =
        reinterpret_cast<HIMAGELIST>(::SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    if (images != nullptr)
        ImageList_GetIconSize(images, &iconWidth, nullptr);
    POINT point{rect.left - iconWidth - indent / 2, (rect.top + rect.bottom) / 2};
    TVHITTESTINFO hit{};
    hit.pt = point;
    ::SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.hItem != item || !(hit.flags & TVHT_ONITEMBUTTON))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_LBUTTONUP, 0, At(point));
    return TRUE;
}

BOOL DragTreeItem(HWND tree, HTREEITEM item) {
    POINT point{};
    if (!LabelPoint(tree, item, point))
        return FALSE;
    ::SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, At(point));
    POINT moved{point.x + 2 * ::GetSystemMetrics(SM_CXDRAG), point.y};
    if (::IsWindow(tree))
        ::SendMessageW(tree, WM_MOUSEMOVE, MK_LBUTTON, At(moved));
    return TRUE;
}

BOOL EditTreeLabel(HWND tree, HTREEITEM item, const std::wstring &text, bool accept) {
    if (!ClickTreeItem(tree, item) || !::IsWindow(tree))
        return FALSE;
    auto edit = reinterpret_cast<HWND>(
        ::SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
    if (edit == nullptr)
        return FALSE;
    TypeText(edit, text);
    if (::IsWindow(edit))
        PressKey(edit, accept ? VK_RETURN : VK_ESCAPE);
    return TRUE;
}

} // namespace lumarc::mfc
