// Where the installation lies, worked out from the path of javaferry's own file.
#pragma once

#include <afxstr.h>

namespace javaferry {

// The parent of the folder that holds the module, ending in its separator ('/' or '\'):
// "/opt/suite/Lumarc/libjavaferry.so" gives "/opt/suite/". A module directly in the root (or a
// path with fewer than two levels) gives the empty string.
CString BasePathFromModulePath(const CString &modulePath);

// Only an absolute base path is searched below; anything else would depend on the current folder.
bool IsAbsolutePath(const CString &path);

} // namespace javaferry
