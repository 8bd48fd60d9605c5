// CPFileSystem: file-name helpers of the desktop client.
#pragma once

#include <afxstr.h>

class CPFileSystem {
public:
    // The file name without its folders ("\" or "/") and without its last extension:
    // "C:\items\Open bugs.v2.qry" gives "Open bugs.v2"; a name that is only an extension
    // (".rft") gives "". Null gives "".
    static CString GetBaseFileName(const wchar_t *path);
};
