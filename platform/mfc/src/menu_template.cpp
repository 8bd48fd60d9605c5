// Parsing and registering the menu resources of each module, finding one through the
// module-state resource chain, and building real menus from them (LoadMenuW, CMenu::LoadMenu).
#include "lumarc/mfc/menu_template.h"

#include "template_reader.h"

#include <lumarc/dllentry.h>
#include <lumarc/text.h>
#include <winbase.h>

namespace lumarc::mfc {

namespace {

// Turns menu resource text into trees of MenuTemplateItem, keeps them in a registry by module, and
// builds real menus from them on request. ParseMenuTemplates reads the records, and a
// MenuTemplateRegistration object registers the result for as long as it lives. CMenu::LoadMenu
// looks an id up through the resource chain and LoadMenuW in one module; both then go through
// CreateMenuFromTemplate, which appends the items recursively.
UINT Flags(const internal::TemplateReader &reader, const std::wstring &field) {
    long long flags = reader.Number(field, "flags");
    // Only the state bits belong in a template; the kind of item comes from its record.
    if (flags < 0 || (flags & ~static_cast<long long>(MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                                      MF_DEFAULT | MF_MENUBREAK)) != 0)
        reader.Fail("flags may hold only MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT, "
                    "MF_MENUBREAK");
    return static_cast<UINT>(flags);
}

// Appends in template order and calls itself for each popup, so the depth of nesting is the depth
// of recursion.
void AppendItems(HMENU menu, const std::vector<MenuTemplateItem> &items) {
    for (const MenuTemplateItem &item : items) {
        if (item.flags & MF_SEPARATOR) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if (item.flags & MF_POPUP) {
            HMENU submenu = CreatePopupMenu();
            AppendItems(submenu, item.items);
            // With MF_POPUP the id argument carries the submenu's handle. From then on the submenu
            // belongs to its parent and is destroyed with it.
            AppendMenuW(menu, item.flags, reinterpret_cast<UINT_PTR>(submenu), item.text.c_str());
        } else {
            AppendMenuW(menu, item.flags, item.id, item.text.c_str());
        }
        // The item just added is the last one, so its position is the count less one: 2 after the
        // third item. Position is used because a popup has no command id to name it by.
        if (item.flags & MF_DEFAULT)
            SetMenuDefaultItem(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), TRUE);
    }
}

} // namespace

// Reads the records with a stack of open lists. For menu, popup, item, end, end the stack grows to
// two, the item lands in the popup's list, and the two ends empty it again. Each branch checks the
// number of fields before it indexes them.
std::vector<MenuTemplate> ParseMenuTemplates(const std::wstring &source) {
    std::vector<MenuTemplate> menus;
    // The item lists being filled: the open menu's, then each open popup's.
    std::vector<std::vector<MenuTemplateItem> *> open;
    internal::TemplateReader reader("menu templates", source);
    while (reader.Next()) {
        const std::vector<std::wstring> &fields = reader.Fields();
        const std::wstring &kind = fields[0];
        if (kind == L"menu") {
            if (!open.empty())
                reader.Fail("'menu' before the previous one's 'end'");
            if (fields.size() != 2)
                reader.Fail("expected 'menu<TAB>id'");
            long long id = reader.Number(fields[1], "id");
            if (id <= 0 || id > 0xFFFF)
                reader.Fail("menu id out of 1..65535");
            for (const MenuTemplate &earlier : menus)
                if (earlier.id == id)
                    reader.Fail("menu id " + std::to_string(id) + " appears twice");
            menus.push_back(MenuTemplate{static_cast<UINT>(id), {}});
            // The pointer goes into an element of menus, which a later push_back could move. It
            // holds because a new menu is accepted only when the stack is empty.
            open.push_back(&menus.back().items);
        } else if (open.empty()) {
            reader.Fail("'" + text::ToUtf8(kind) + "' outside a menu");
        } else if (kind == L"popup") {
            if (fields.size() != 3)
                reader.Fail("expected 'popup<TAB>flags<TAB>text'");
            MenuTemplateItem item;
            item.flags = Flags(reader, fields[1]) | MF_POPUP;
            item.text = reader.Unescape(fields[2]);
            open.back()->push_back(std::move(item));
            // The parent's list could also move its elements, but it gets no new item until this
            // popup's 'end' takes the pointer off the stack.
            open.push_back(&open.back()->back().items);
        } else if (kind == L"item") {
            if (fields.size() != 4)
                reader.Fail("expected 'item<TAB>id<TAB>flags<TAB>text'");
            long long id = reader.Number(fields[1], "id");
            if (id <= 0 || id > 0xFFFF)
                reader.Fail("item id out of 1..65535");
            MenuTemplateItem item;
            item.id = static_cast<UINT>(id);
            item.flags = Flags(reader, fields[2]);
            item.text = reader.Unescape(fields[3]);
            open.back()->push_back(std::move(item));
        } else if (kind == L"separator") {
            if (fields.size() != 1)
                reader.Fail("expected 'separator' alone");
            MenuTemplateItem item;
            item.flags = MF_SEPARATOR;
            open.back()->push_back(std::move(item));
        } else if (kind == L"end") {
            if (fields.size() != 1)
                reader.Fail("expected 'end' alone");
            // The same record closes a popup or the menu itself, whichever was opened last. Once
            // the stack is empty, only another 'menu' may follow.
            open.pop_back();
        } else {
            reader.Fail("unknown record '" + text::ToUtf8(kind) + "'");
        }
    }
    if (!open.empty())
        reader.Fail("the last menu or popup has no 'end'");
    return menus;
}

void RegisterMenuTemplates(HMODULE module, std::vector<MenuTemplate> templates) {
    internal::TheRegistry<MenuTemplate>().Register(module, std::move(templates));
}

void UnregisterMenuTemplates(HMODULE module) {
    internal::TheRegistry<MenuTemplate>().Unregister(module);
}

const MenuTemplate *FindMenuTemplate(HMODULE module, UINT id) {
    return internal::TheRegistry<MenuTemplate>().Find(module, id);
}

const MenuTemplate *FindMenuTemplate(UINT id) {
    return internal::TheRegistry<MenuTemplate>().FindInResourceChain(id);
}

// The caller owns the returned menu; destroying it destroys its submenus as well.
HMENU CreateMenuFromTemplate(const MenuTemplate &menu) {
    HMENU bar = CreateMenu();
    AppendItems(bar, menu.items);
    return bar;
}

// The module is found from the object's own address, so the object must be a static variable of
// the module whose menus it registers; one on the stack or heap would not lie inside that module.
MenuTemplateRegistration::MenuTemplateRegistration(const wchar_t *text)
    : module_(win::ModuleFromAddress(this)) {
    RegisterMenuTemplates(module_, ParseMenuTemplates(text));
}

// For a static object this runs when its module unloads, so the registry keeps no templates for a
// handle that is gone.
MenuTemplateRegistration::~MenuTemplateRegistration() { UnregisterMenuTemplates(module_); }

} // namespace lumarc::mfc

extern "C" HMENU WINAPI LoadMenuW(HINSTANCE module, LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A null module means the program itself. Only that one module is searched, not the resource
    // chain that CMenu::LoadMenu uses.
    const auto *menu =
        lumarc::mfc::FindMenuTemplate(module != nullptr ? module : GetModuleHandleW(nullptr),
                                      static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    if (menu == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return lumarc::mfc::CreateMenuFromTemplate(*menu);
}
