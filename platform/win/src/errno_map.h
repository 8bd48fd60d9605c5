// The Windows error code that stands for a POSIX errno value.
#pragma once

#include "winbase.h"

#include <cerrno>

namespace lumarc::win::detail {

// Translates an errno value into the Windows error code to report, folding related causes
// together, so a read-only file system counts as access denied. Unlisted values become
// ERROR_INVALID_FUNCTION, which keeps success for zero alone.
inline DWORD ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC:
        return ERROR_BAD_FORMAT;
    case ENAMETOOLONG:
    case E2BIG:
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace lumarc::win::detail
