// CPFileSystem's file-name helpers (see CPFileSystem.h).
#include "CPFileSystem.h"

#include <algorithm>

CString CPFileSystem::GetBaseFileName(const wchar_t *path) {
    if (path == nullptr)
        return CString();
    CString name(path);
    // With neither separator both searches give -1, so Mid(0) keeps the whole name;
    // "C:\a.b\report.v2.txt" gives "report.v2".
    const int separator = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    name = name.Mid(separator + 1);
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}
