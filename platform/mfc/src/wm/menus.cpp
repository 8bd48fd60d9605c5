// Menus: a handle table of item lists (handles are never reused), items found by position or,
// depth first through the submenus, by command; the window's menu bar.
#include "window_manager.h"

#include <winbase.h>

#include <algorithm>
#include <map>

namespace lumarc::mfc::wm {

namespace {

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::wstring text;
    HMENU submenu = nullptr;
};

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

// Menu handles live in their own range, clear of window handles.
constexpr uintptr_t kFirstMenuHandle = 0x40000000;

struct MenuTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Menu>> menus;
    uintptr_t next = kFirstMenuHandle;
};

MenuTable &Menus() {
    static MenuTable *table = new MenuTable;
    return *table;
}

std::shared_ptr<Menu> FindMenu(HMENU handle) {
    MenuTable &table = Menus();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.menus.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return found->second;
}

HMENU NewMenu(bool popup) {
    auto menu = std::make_shared<Menu>();
    menu->popup = popup;
    MenuTable &table = Menus();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = table.next;
    table.next += 4;
    table.menus[value] = std::move(menu);
    return reinterpret_cast<HMENU>(value);
}

struct Location {
    std::shared_ptr<Menu> menu;
    size_t index = 0;
};

// By position in this menu, or by command anywhere below it (a popup item answers to its
// submenu's handle).
bool Locate(HMENU handle, UINT item, UINT flags, Location &location, int depth = 0) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr || depth > 64)
        return false;
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size())
            return false;
        location = Location{menu, item};
        return true;
    }
    for (size_t index = 0; index < menu->items.size(); ++index) {
        const MenuItem &entry = menu->items[index];
        bool matches = (entry.flags & MF_POPUP) ? reinterpret_cast<UINT_PTR>(entry.submenu) == item
                                                : !(entry.flags & MF_SEPARATOR) && entry.id == item;
        if (matches) {
            location = Location{menu, index};
            return true;
        }
        if ((entry.flags & MF_POPUP) && Locate(entry.submenu, item, flags, location, depth + 1))
            return true;
    }
    return false;
}

MenuItem MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    item.flags = flags & ~static_cast<UINT>(MF_BYPOSITION | MF_REMOVE);
    if (flags & MF_SEPARATOR) {
        item.flags = MF_SEPARATOR;
        return item;
    }
    if (flags & MF_POPUP)
        item.submenu = reinterpret_cast<HMENU>(id);
    else
        item.id = id;
    if (!(flags & (MF_BITMAP | MF_OWNERDRAW)) && text != nullptr)
        item.text = text;
    return item;
}

BOOL RemoveItem(HMENU handle, UINT position, UINT flags, bool destroySubmenu) {
    Location location;
    if (!Locate(handle, position, flags, location))
        return FALSE;
    MenuItem removed = location.menu->items[location.index];
    location.menu->items.erase(location.menu->items.begin() +
                               static_cast<std::ptrdiff_t>(location.index));
    if (destroySubmenu && (removed.flags & MF_POPUP))
        DestroyMenu(removed.submenu);
    return TRUE;
}

} // namespace

void DestroyMenuTree(HMENU menu) { DestroyMenu(menu); }

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

extern "C" {

HMENU WINAPI CreateMenu() { return NewMenu(false); }

HMENU WINAPI CreatePopupMenu() { return NewMenu(true); }

BOOL WINAPI DestroyMenu(HMENU handle) {
    std::shared_ptr<Menu> menu;
    {
        MenuTable &table = Menus();
        std::lock_guard<std::mutex> lock(table.lock);
        auto found = table.menus.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.menus.end()) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        menu = std::move(found->second);
        table.menus.erase(found);
    }
    for (const MenuItem &item : menu->items) {
        if (item.flags & MF_POPUP)
            DestroyMenu(item.submenu);
    }
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU handle) {
    MenuTable &table = Menus();
    std::lock_guard<std::mutex> lock(table.lock);
    return table.menus.count(reinterpret_cast<uintptr_t>(handle)) != 0;
}

BOOL WINAPI AppendMenuW(HMENU handle, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr)
        return FALSE;
    menu->items.push_back(MakeItem(flags, idNewItem, newItem));
    return TRUE;
}

BOOL WINAPI InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idNewItem,
                        LPCWSTR newItem) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr)
        return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end (or -1) appends.
        size_t index = std::min<size_t>(position, menu->items.size());
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(index),
                           MakeItem(flags, idNewItem, newItem));
        return TRUE;
    }
    Location location;
    if (!Locate(handle, position, flags, location))
        return FALSE;
    location.menu->items.insert(location.menu->items.begin() +
                                    static_cast<std::ptrdiff_t>(location.index),
                                MakeItem(flags, idNewItem, newItem));
    return TRUE;
}

BOOL WINAPI ModifyMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idNewItem,
                        LPCWSTR newItem) {
    Location location;
    if (!Locate(handle, position, flags, location))
        return FALSE;
    MenuItem &item = location.menu->items[location.index];
    HMENU oldSubmenu = (item.flags & MF_POPUP) ? item.submenu : nullptr;
    item = MakeItem(flags, idNewItem, newItem);
    if (oldSubmenu != nullptr && oldSubmenu != item.submenu)
        DestroyMenu(oldSubmenu);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU handle, UINT position, UINT flags) {
    return RemoveItem(handle, position, flags, true);
}

BOOL WINAPI RemoveMenu(HMENU handle, UINT position, UINT flags) {
    return RemoveItem(handle, position, flags, false);
}

UINT WINAPI EnableMenuItem(HMENU handle, UINT idEnableItem, UINT enable) {
    Location location;
    if (!Locate(handle, idEnableItem, enable, location))
        return static_cast<UINT>(-1);
    MenuItem &item = location.menu->items[location.index];
    UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
    item.flags = (item.flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) |
                 (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD WINAPI CheckMenuItem(HMENU handle, UINT idCheckItem, UINT check) {
    Location location;
    if (!Locate(handle, idCheckItem, check, location))
        return static_cast<DWORD>(-1);
    MenuItem &item = location.menu->items[location.index];
    DWORD previous = item.flags & MF_CHECKED;
    item.flags = (item.flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return previous;
}

int WINAPI GetMenuItemCount(HMENU handle) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

UINT WINAPI GetMenuItemID(HMENU handle, int position) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return static_cast<UINT>(-1);
    const MenuItem &item = menu->items[static_cast<size_t>(position)];
    if (item.flags & MF_POPUP)
        return static_cast<UINT>(-1);
    return static_cast<UINT>(item.id);
}

UINT WINAPI GetMenuState(HMENU handle, UINT id, UINT flags) {
    Location location;
    if (!Locate(handle, id, flags, location))
        return static_cast<UINT>(-1);
    const MenuItem &item = location.menu->items[location.index];
    if (item.flags & MF_POPUP)
        return (static_cast<UINT>(std::max(GetMenuItemCount(item.submenu), 0)) << 8) |
               (item.flags & 0xFF);
    return item.flags;
}

int WINAPI GetMenuStringW(HMENU handle, UINT itemId, LPWSTR text, int maxCount, UINT flags) {
    if (text != nullptr && maxCount > 0)
        text[0] = L'\0';
    Location location;
    if (!Locate(handle, itemId, flags, location))
        return 0;
    const std::wstring &label = location.menu->items[location.index].text;
    if (text == nullptr || maxCount <= 0)
        return static_cast<int>(label.size());
    int length = std::min<int>(static_cast<int>(label.size()), maxCount - 1);
    std::copy_n(label.c_str(), length, text);
    text[length] = L'\0';
    return length;
}

HMENU WINAPI GetSubMenu(HMENU handle, int position) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    const MenuItem &item = menu->items[static_cast<size_t>(position)];
    return (item.flags & MF_POPUP) ? item.submenu : nullptr;
}

BOOL WINAPI SetMenuDefaultItem(HMENU handle, UINT itemId, UINT byPosition) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr)
        return FALSE;
    size_t chosen = menu->items.size();
    if (itemId != static_cast<UINT>(-1)) {
        for (size_t index = 0; index < menu->items.size(); ++index) {
            const MenuItem &item = menu->items[index];
            if (byPosition ? index == itemId : (!(item.flags & MF_POPUP) && item.id == itemId)) {
                chosen = index;
                break;
            }
        }
        if (chosen == menu->items.size())
            return FALSE;
    }
    for (size_t index = 0; index < menu->items.size(); ++index) {
        UINT &flags = menu->items[index].flags;
        flags = index == chosen ? (flags | MF_DEFAULT) : (flags & ~static_cast<UINT>(MF_DEFAULT));
    }
    return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU handle, UINT byPosition, UINT) {
    std::shared_ptr<Menu> menu = FindMenu(handle);
    if (menu == nullptr)
        return static_cast<UINT>(-1);
    for (size_t index = 0; index < menu->items.size(); ++index) {
        const MenuItem &item = menu->items[index];
        if (item.flags & MF_DEFAULT)
            return byPosition ? static_cast<UINT>(index) : static_cast<UINT>(item.id);
    }
    return static_cast<UINT>(-1);
}

HMENU WINAPI GetMenu(HWND handle) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || (window->style & WS_CHILD))
        return nullptr;
    return window->menu;
}

BOOL WINAPI SetMenu(HWND handle, HMENU menu) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || (window->style & WS_CHILD))
        return FALSE;
    if (menu != nullptr && !IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    window->menu = menu;
    // A menu bar takes its height off the client area.
    return SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

BOOL WINAPI DrawMenuBar(HWND handle) { return IsWindow(handle); }

} // extern "C"
