// TrackPopupMenu: the owner prepares the menu (WM_INITMENUPOPUP), the UiDriver picks as a person
// would, and the pick reaches the owner as a posted WM_COMMAND or as the return value.
#include "lumarc/ui_driver.h"
#include "winuser.h"

#include <winbase.h>

#include <utility>
#include <vector>

namespace {

// A person can pick only an enabled command item, never a separator, a submenu or a greyed item.
bool CanPick(HMENU menu, UINT command) {
    if (command == 0)
        return false;
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) &&
           !(state & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// The submenus a person opens, outermost first, to reach `command` below `menu`, with each
// one's position in its parent; false when the command is not there.
bool PathTo(HMENU menu, UINT command, std::vector<std::pair<HMENU, int>> &path, int depth = 0) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count && depth < 64; ++position) {
        if (HMENU submenu = GetSubMenu(menu, position)) {
            path.emplace_back(submenu, position);
            if (PathTo(submenu, command, path, depth + 1))
                return true;
            path.pop_back();
        } else if (GetMenuItemID(menu, position) == command) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner,
                                      const RECT *) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & TPM_NONOTIFY))
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    // The owner may have destroyed the menu or itself while preparing it.
    if (!IsMenu(menu) || !IsWindow(owner))
        return FALSE;
    lumarc::mfc::PopupMenuRequest request;
    request.menu = menu;
    request.owner = owner;
    request.flags = flags;
    request.point = POINT{x, y};
    UINT command = lumarc::mfc::AskPopupMenu(request);
    // Opening each submenu on the way to the pick prepares it as the top one was prepared.
    std::vector<std::pair<HMENU, int>> path;
    if (command != 0 && IsMenu(menu) && PathTo(menu, command, path) && !(flags & TPM_NONOTIFY)) {
        for (const auto &[submenu, position] : path) {
            if (!IsMenu(submenu) || !IsWindow(owner))
                break;
            SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu),
                         MAKELPARAM(position, FALSE));
        }
    }
    if (!IsMenu(menu) || !IsWindow(owner) || !CanPick(menu, command))
        command = 0;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    if (command != 0 && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}
