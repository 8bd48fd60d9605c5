// Where the wizard's texts come from: the component's localized resource library when there
// is one, else its own string table. One text source per thread.
#pragma once

#include "windows.h"

#include <string>

namespace postrider {

// Asks lmlang for the localized library of `ownModule`; true when one was loaded and became
// the text source, false when the module's own table is the source.
bool LoadLanguageDll(HMODULE ownModule, bool flag);
// The text of `id` from the text source ("" when missing), read as the system's ANSI string
// call reads it: at most 499 bytes.
std::wstring LoadResString(UINT id);
// Frees the localized library; true when the system reports success.
bool FreeLanguageDll();
// The text of `id` from `module`'s own table.
std::wstring OwnString(HMODULE module, UINT id);

} // namespace postrider
