// What the list view and the tree view share: their WM_NOTIFY to the parent, the point a mouse
// message carries, their three image-list slots, and asking for the context menu after a right
// click the parent let pass.
#pragma once

#include "window_manager.h"

#include <commctrl.h>

namespace lumarc::mfc::wm {

// Fills the header's source fields and sends it to the control's parent; 0 when there is none.
inline LRESULT Notify(HWND control, UINT code, NMHDR &header) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(control));
    header.code = code;
    HWND parent = ::GetParent(control);
    if (parent == nullptr || !::IsWindow(parent))
        return 0;
    return ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The client point of a mouse message (signed: a captured mouse may be left or above).
inline POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Puts `list` into slot `which` and answers the list it held; a slot out of range changes
// nothing and answers null.
inline LRESULT SwapImageList(HIMAGELIST (&images)[3], WPARAM which, LPARAM list) {
    if (which >= 3)
        return 0;
    HIMAGELIST previous = images[which];
    images[which] = reinterpret_cast<HIMAGELIST>(list);
    return reinterpret_cast<LRESULT>(previous);
}

// Asked of the control itself, at the click's point on the screen, so that its default handling
// passes the request on to its parents.
inline void RequestContextMenu(HWND control, POINT client) {
    ::ClientToScreen(control, &client);
    ::SendMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control),
                   MAKELPARAM(client.x, client.y));
}

} // namespace lumarc::mfc::wm
