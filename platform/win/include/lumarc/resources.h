// Resources kept as data in each module. A module's string table is a generated source (from
// the module's strings.tsv, see cmake/LumarcResources.cmake) that registers itself under the
// module's own handle when the module is loaded; LoadStringW and the MFC resource chain read it.
#pragma once

#include "windef.h"

#include <string>

namespace lumarc::win {

struct StringResource {
    UINT id;
    const wchar_t *text;
};

// Registers `count` strings for `module`; a later registration for the same module adds to it
// (a later entry with the same id wins). Unregister when the module unloads.
void RegisterStringTable(HMODULE module, const StringResource *strings, size_t count);
void UnregisterStringTable(HMODULE module);

// The registered text, or null when the module has no string with that id.
const wchar_t *FindString(HMODULE module, UINT id);

// Helper object for generated tables: registers in its constructor, unregisters in its
// destructor, for the module that holds the table.
class StringTableRegistration {
public:
    StringTableRegistration(const StringResource *strings, size_t count);
    ~StringTableRegistration();
    StringTableRegistration(const StringTableRegistration &) = delete;
    StringTableRegistration &operator=(const StringTableRegistration &) = delete;

private:
    HMODULE module_;
};

} // namespace lumarc::win
