// CMenu over the window manager's menus.
#include "lumarc/mfc/menu.h"

#include "handle_maps.h"
#include "lumarc/mfc/menu_template.h"
#include "lumarc/mfc/window.h"

#include <winbase.h>

// Wraps a menu handle in an object that owns it: Attach records the pair in MenuMap, and the
// destructor destroys the menu unless Detach has given it up. Creating and loading both end in
// Attach, which takes one menu at a time. FromHandle and GetSubMenu go the other way, from a
// handle to the object the map holds or makes for it. The item methods pass straight to the window
// manager.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace lumarc::mfc::internal {

// The map is allocated and never deleted, so CMenu objects destroyed at program exit can still
// call Detach. Its second function clears m_hMenu, after which deleting a wrapper leaves the menu
// alone, because DestroyMenu returns at once on a null handle.
HandleMap<HMENU, CMenu> &MenuMap() {
    static auto *map = new HandleMap<HMENU, CMenu>(
        [](HMENU handle) {
            auto *menu = new CMenu;
            // The handle is set directly, not through Attach, which would enter the wrapper as the
            // menu's permanent object.
            menu->m_hMenu = handle;
            return menu;
        },
        [](CMenu *menu) { menu->m_hMenu = nullptr; });
    return *map;
}

} // namespace lumarc::mfc::internal

namespace lumarc::mfc::detail {

CMenu *MenuFromHandle(HMENU menu) { return CMenu::FromHandle(menu); }

} // namespace lumarc::mfc::detail

using lumarc::mfc::internal::MenuMap;

CMenu::CMenu() : m_hMenu(nullptr) {}

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::LoadMenu(UINT nIDResource) {
    // Checked before the template is built, as Attach would refuse the new menu and nobody would
    // hold its handle.
    if (m_hMenu != nullptr)
        return FALSE;
    const lumarc::mfc::MenuTemplate *menu = lumarc::mfc::FindMenuTemplate(nIDResource);
    if (menu == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    return Attach(lumarc::mfc::CreateMenuFromTemplate(*menu));
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
    if (!IS_INTRESOURCE(lpszResourceName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    return LoadMenu(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect) {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, CWnd::GetSafeHwndOf(pWnd), lpRect);
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == nullptr)
        return FALSE;
    // Detach comes first, so the map no longer ties the handle to this object when the menu goes.
    // A second call finds null and returns FALSE.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::Attach(HMENU hMenu) {
    if (hMenu == nullptr || m_hMenu != nullptr)
        return FALSE;
    if (!MenuMap().AddPermanent(hMenu, this))
        return FALSE;
    // Set only once the map has accepted the pair, so a refused object stays empty and its
    // destructor destroys nothing.
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    if (menu != nullptr)
        MenuMap().RemovePermanent(menu, this);
    m_hMenu = nullptr;
    return menu;
}

CMenu *PASCAL CMenu::FromHandle(HMENU hMenu) { return MenuMap().FromHandle(hMenu); }

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

// A removed popup survives and can be used again, while DeleteMenu destroys it with the item.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

// The API's -1 for failure becomes 0xFFFFFFFF here, so compare before looping up to it.
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }

UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringW(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const {
    // The first call only measures; the second needs one more character for the terminator, so a
    // text of 5 takes a buffer of 6.
    int length = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (length <= 0) {
        rString.Empty();
        return 0;
    }
    ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBuffer(length + 1), length + 1, nFlags);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

CMenu *CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) {
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) {
    // The API takes the by-position flag before the other flags, the reverse of this method's
    // order.
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}
