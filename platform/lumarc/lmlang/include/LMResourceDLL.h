// Localized resource libraries. A module's localized texts live in an optional shared object
// beside it, "<dir of module>/<file name of module without .so>.<language>.so" (for
// /opt/Lumarc/libdeskpanes.so in German: /opt/Lumarc/libdeskpanes.de_DE.so or libdeskpanes.de.so).
// The language comes from $LUMARC_LANG ("de_DE", an encoding or modifier suffix is dropped);
// unset, empty, "C" or "POSIX" means no localized library. The library is loaded with
// LoadLibraryW, so its string table registers under its own handle and LoadString on that handle
// finds its texts.
#pragma once

#include <windef.h>

class LMResourceDLL {
public:
    // The module's localized resource library, loaded, or NULL when there is none. With `flag`
    // TRUE the language without its region is tried too ("de" after "de_DE"). Never throws. The
    // caller owns the handle and frees it with FreeLibrary.
    static HINSTANCE LoadResourceDLL(HINSTANCE module, BOOL flag);
};

// The same for C callers; 0 when there is none.
extern "C" HMODULE LMLangLoadResourceDLL(HMODULE module, BOOL flag);
