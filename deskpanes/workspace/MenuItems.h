// The one way the library's popup menus (the workspace tree's context menu, the result grid's)
// append their items.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

namespace deskpanes {

// Appends command `id` showing `text`: greyed and disabled unless `enabled`, checked when
// `checked`.
DESKPANES_API void AppendMenuItem(CMenu *menu, UINT id, const wchar_t *text, BOOL checked,
                                  BOOL enabled);
// The same with the text of string `textId` of the library's table.
DESKPANES_API void AppendMenuItem(CMenu *menu, UINT id, UINT textId, BOOL checked, BOOL enabled);

} // namespace deskpanes
