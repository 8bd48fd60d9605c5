// Self-registration of server libraries, as an installer performs it, and the location of the
// platform's own libraries.
#include "lumarc/com/server_library.h"

#include "lumarc/dllentry.h"

#include "winbase.h"

namespace lumarc::com {
namespace {

// Runs a registration export of a server library and works out where the platform's own libraries
// lie. CallExport loads the library, calls the export `name` without arguments and then gives up
// its load. A failed load returns the loader's error, a missing export CO_E_ERRORINDLL.
HRESULT CallExport(const std::wstring &path, const char *name) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT (*)();
    auto entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
    HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

} // namespace

HRESULT RegisterServerLibrary(const std::wstring &path) {
    return CallExport(path, "DllRegisterServer");
}

HRESULT UnregisterServerLibrary(const std::wstring &path) {
    return CallExport(path, "DllUnregisterServer");
}

// Starts from the module that holds this very function, so the folder is the platform's, not the
// executable's: from /opt/p/libx.so, `a` gives /opt/p/liba.so.
std::wstring PlatformLibraryPath(const std::wstring &name) {
    wchar_t own[4096];
    HMODULE platcom =
        lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&PlatformLibraryPath));
    DWORD length = GetModuleFileNameW(platcom, own, 4096);
    std::wstring folder(own, length);
    size_t separator = folder.find_last_of(L'/');
    folder = separator == std::wstring::npos ? std::wstring(L".") : folder.substr(0, separator);
    return folder + L"/lib" + name + L".so";
}

} // namespace lumarc::com
