// What an installer does with a self-registering server library, and where the platform's own
// server libraries are.
#pragma once

#include "objbase.h"

#include <string>

namespace lumarc::com {

// Loads the library, calls its DllRegisterServer (DllUnregisterServer) and unloads it. The
// library's own result, or HRESULT_FROM_WIN32 of the load failure, or CO_E_ERRORINDLL when it
// lacks the export.
HRESULT RegisterServerLibrary(const std::wstring &path);
HRESULT UnregisterServerLibrary(const std::wstring &path);

// The file of a platform library installed beside platcom: "<platcom's folder>/lib<name>.so".
std::wstring PlatformLibraryPath(const std::wstring &name);

} // namespace lumarc::com
