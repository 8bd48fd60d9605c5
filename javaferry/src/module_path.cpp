// Base-path arithmetic of the library loader.
#include "module_path.h"

#include <algorithm>

namespace javaferry {
namespace {

// Paths from the system use '/', paths written the Windows way '\'; either ends a folder name.
int LastSeparator(const CString &path) {
    return std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
}

} // namespace

CString BasePathFromModulePath(const CString &modulePath) {
    // Drop the file name and its separator, then the last folder but not the separator before it.
    CString folder = modulePath.Left(std::max(LastSeparator(modulePath), 0));
    return folder.Left(LastSeparator(folder) + 1);
}

bool IsAbsolutePath(const CString &path) { return !path.IsEmpty() && path[0] == L'/'; }

} // namespace javaferry
