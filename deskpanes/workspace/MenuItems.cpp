// The library's popup-menu items (see MenuItems.h).
#include "MenuItems.h"

namespace deskpanes {

// A null menu is ignored, so a caller need not test it first. Disabling and checking are
// independent: an item that is both gets all three flag bits.
void AppendMenuItem(CMenu *menu, UINT id, const wchar_t *text, BOOL checked, BOOL enabled) {
    if (menu == nullptr)
        return;
    UINT flags = MF_STRING;
    if (!enabled)
        flags |= MF_GRAYED | MF_DISABLED;
    if (checked)
        flags |= MF_CHECKED;
    menu->AppendMenu(flags, id, text);
}

// Loads the text, then hands over to the overload above.
void AppendMenuItem(CMenu *menu, UINT id, UINT textId, BOOL checked, BOOL enabled) {
    CString text;
    text.LoadString(textId);
    AppendMenuItem(menu, id, static_cast<const wchar_t *>(text), checked, enabled);
}

} // namespace deskpanes
