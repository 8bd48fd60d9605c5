// Finding, loading and freeing the libraries javaferry keeps loaded for the bridge.
#include "library_loader.h"

#include "module_path.h"

#include <lumarc/dllentry.h>
#include <winbase.h>
#include <wincrt.h>

#include <cstdlib>
#include <iostream>

namespace javaferry {
namespace {

// The texts are fixed in the library; javaferry has no resources of its own.
const wchar_t kLoadFailureFormat[] = L"Failed load %s, error is %d";
const wchar_t kFatalFormat[] =
    L"Could not load library \"%s\".\nCheck that Lumarc is installed properly.";
const wchar_t kBasePathWarning[] = L"Warning: Failed to determine Lumarc's base path.";
const wchar_t kFreeingFormat[] = L"Freeing library %s\n";

const wchar_t kProductDirName[] = L"Lumarc/";
const wchar_t kCommonDirName[] = L"common/";
const wchar_t kBridgeFileName[] = L"liblmjniproxy.so";

constexpr DWORD kBasePathBufferSize = 1024;
constexpr DWORD kFreeingPathBufferSize = 260;

// One of the two folder steps. A file that is not there is passed over without a word; a path
// that is not absolute is never tried, since it would be looked for below the current folder.
HINSTANCE LoadFromFolder(const CString &path) {
    if (!IsAbsolutePath(path) || !FileExists(path))
        return nullptr;
    HINSTANCE module = LoadLibraryW(path);
    if (!module)
        ReportLoadFailure(path);
    return module;
}

} // namespace

void LoadAllLibraries() {
    if (g_librariesLoaded)
        return;
    g_libraryHandles.SetSize(g_preloadCount);
    for (int row = 0; row < g_preloadCount; ++row)
        g_libraryHandles[row] = LoadProductLibrary(g_preloadList[row]);
    g_bridgeHandle = LoadProductLibrary(kBridgeFileName);
    g_librariesLoaded = true;
}

void FreeAllLibraries() {
    FreeLibraryVerbose(g_bridgeHandle);
    g_bridgeHandle = nullptr;
    for (INT_PTR row = g_libraryHandles.GetSize() - 1; row >= 0; --row)
        FreeLibraryVerbose(g_libraryHandles[row]);
    g_libraryHandles.RemoveAll();
    g_librariesLoaded = false;
}

HINSTANCE LoadProductLibrary(const CString &fileName) {
    if (HINSTANCE module = LoadFromFolder(GetProductDirLibraryPath(fileName)))
        return module;
    if (HINSTANCE module = LoadFromFolder(GetCommonDirLibraryPath(fileName)))
        return module;
    // The bare file name leaves the choice to the system's own library search.
    if (HINSTANCE module = LoadLibraryW(fileName))
        return module;
    ReportLoadFailure(fileName);
    ReportFatalError(FatalTextFor(fileName));
}

CString GetBasePath() {
    if (!g_basePathCache.IsEmpty())
        return g_basePathCache;
    // Our own file, found by an address inside it: neither the executable nor the name the host
    // loaded us by says where the installation is.
    HMODULE self = lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&GetBasePath));
    wchar_t path[kBasePathBufferSize] = {};
    if (!self || GetModuleFileNameW(self, path, kBasePathBufferSize) == 0) {
        ReportWarning(kBasePathWarning);
        return CString();
    }
    g_basePathCache = BasePathFromModulePath(path);
    return g_basePathCache;
}

CString GetProductDir() { return GetBasePath() + kProductDirName; }

CString GetProductDirLibraryPath(const CString &fileName) { return GetProductDir() + fileName; }

CString GetCommonDir() { return GetBasePath() + kCommonDirName; }

CString GetCommonDirLibraryPath(const CString &fileName) { return GetCommonDir() + fileName; }

bool FileExists(const CString &path) { return _waccess(path, 0) != -1; }

void ReportLoadFailure(const CString &tried) {
    CString text;
    text.Format(kLoadFailureFormat, tried, GetLastError());
    OutputDebugStringW(text);
}

void FreeLibraryVerbose(HINSTANCE module) {
    wchar_t path[kFreeingPathBufferSize] = {};
    GetModuleFileNameW(module, path, kFreeingPathBufferSize);
    CString text;
    text.Format(kFreeingFormat, path);
    OutputDebugStringW(text);
    FreeLibrary(module);
}

CString FatalTextFor(const CString &name) {
    CString text;
    text.Format(kFatalFormat, name);
    return text;
}

void ReportFatalError(const CString &text) {
    // This may run before any static initialiser of the standard streams has: make sure of them.
    const std::ios_base::Init streams;
    std::wcout << text.GetString() << std::endl;
    std::exit(-1);
}

void ReportWarning(const wchar_t *text) {
    OutputDebugStringW(text);
    const std::ios_base::Init streams;
    std::wcout << text << std::endl;
}

} // namespace javaferry
