// Registers the object model's server ("LUMARC.SESSION", "LUMARC.WORKSPACE" and its type
// library) in HKCR, as an installer does; tests and the demo call it before creating objects.
#pragma once

#include "lumarc/com/server_library.h"

namespace lumarc::objectmodel {

inline HRESULT RegisterObjectModel() {
    return lumarc::com::RegisterServerLibrary(lumarc::com::PlatformLibraryPath(L"lmobjectmodel"));
}

inline HRESULT UnregisterObjectModel() {
    return lumarc::com::UnregisterServerLibrary(lumarc::com::PlatformLibraryPath(L"lmobjectmodel"));
}

} // namespace lumarc::objectmodel
