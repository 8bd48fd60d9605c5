// The report file on disk: the designer and the authoring calls read and write it here, never
// through a link planted where the file should be (the file lives in a shared temporary folder),
// and never reading more than a layout may hold.
#pragma once

#include <afxstr.h>

#include <string>

namespace lumarc::report {

// Reads the whole file at `path` (at most kMaxLayoutBytes). 0 on success, else the errno:
// ELOOP for a link, EFBIG for a file larger than a layout may be.
int ReadLayoutFile(const CString &path, std::string &bytes);

// Writes `bytes` as the whole content of the file at `path` (created mode 0600 when missing,
// emptied first when it exists). 0 on success, else the errno (ELOOP for a link).
int WriteLayoutFile(const CString &path, const std::string &bytes);

} // namespace lumarc::report
