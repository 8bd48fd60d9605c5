// Menu resources as data. A module's menus live in a text file compiled into it
// (lumarc_menu_templates in cmake/LumarcDialogs.cmake) that registers them under the
// module's handle while it is loaded, as dialog templates do; CMenu::LoadMenu finds a menu
// through the same resource chain as strings and dialogs.
//
// The file, one record a line, fields separated by TABs ('#' lines and blank lines ignored; the
// escapes \n \t \r \\ in texts, so an accelerator part is written "Run\tCtrl+R"):
//   menu       <id>
//   popup      <flags>  <text>        (opens a submenu, closed by its own 'end')
//   item       <id>  <flags>  <text>
//   separator
//   end                               (closes the innermost popup, else the menu)
// Ids are decimal; flags are the MF_ values (MF_GRAYED 1, MF_DISABLED 2, MF_CHECKED 8,
// MF_DEFAULT 0x1000), decimal or 0x hexadecimal.
#pragma once

#include "winuser.h"

#include <string>
#include <vector>

namespace lumarc::mfc {

struct MenuTemplateItem {
    UINT flags = 0; // MF_POPUP for a submenu, MF_SEPARATOR for a separator
    UINT id = 0;
    std::wstring text;
    std::vector<MenuTemplateItem> items; // a submenu's items
};

struct MenuTemplate {
    UINT id = 0;
    std::vector<MenuTemplateItem> items;
};

// Parses a menus file; throws std::invalid_argument naming the line on a malformed one.
std::vector<MenuTemplate> ParseMenuTemplates(const std::wstring &text);

void RegisterMenuTemplates(HMODULE module, std::vector<MenuTemplate> templates);
void UnregisterMenuTemplates(HMODULE module);
// The module's menu, or null. Valid while the module's registration stands.
const MenuTemplate *FindMenuTemplate(HMODULE module, UINT id);
// Through the resource chain: the current resource handle, the extension libraries, the
// framework.
const MenuTemplate *FindMenuTemplate(UINT id);
// A new menu bar holding the template's items (submenus as popup menus).
HMENU CreateMenuFromTemplate(const MenuTemplate &menu);

// For generated sources: registers the parsed text for the module that holds the object.
class MenuTemplateRegistration {
public:
    explicit MenuTemplateRegistration(const wchar_t *text);
    ~MenuTemplateRegistration();
    MenuTemplateRegistration(const MenuTemplateRegistration &) = delete;
    MenuTemplateRegistration &operator=(const MenuTemplateRegistration &) = delete;

private:
    HMODULE module_;
};

} // namespace lumarc::mfc
