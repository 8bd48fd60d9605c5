// File-name helpers.
#include "AdFileUtil.h"

#include <lumarc/text.h>

#include <sys/stat.h>

#include <string_view>

// Takes the last component of a path as its name, and tests whether a path names something on
// disk.
CString AdBasename(const wchar_t *path) {
    if (!path)
        return CString();
    const std::wstring_view text(path);
    const size_t slash = text.find_last_of(L"\\/");
    // A path that ends in a separator gives an empty name.
    return CString(slash == std::wstring_view::npos ? path : path + slash + 1);
}

BOOL AdFileExists(const wchar_t *path) {
    if (!path || !*path)
        return FALSE;
    struct stat info;
    // lstat does not follow a symbolic link, so a link whose target is gone still exists here, and
    // so does a directory.
    return lstat(lumarc::text::ToUtf8(path).c_str(), &info) == 0 ? TRUE : FALSE;
}
