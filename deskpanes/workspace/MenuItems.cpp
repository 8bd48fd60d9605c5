// PLACEHOLDER - to be written: The library's popup-menu items (see MenuItems.h).

#include "MenuItems.h"

namespace deskpanes {
void AppendMenuItem(CMenu *, UINT, const wchar_t *, BOOL, BOOL) {}
void AppendMenuItem(CMenu *, UINT, UINT, BOOL, BOOL) {}
} // namespace deskpanes
