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

// Replaces the file at `path` by one holding `bytes`, through the one replacing writer (its
// permission bits kept; a new file takes the default bits). 0 on success, else the errno
// (ELOOP for a link, EPERM for a FIFO or device, EACCES for a file that may not be written).
int WriteLayoutFile(const CString &path, const std::string &bytes);

} // namespace lumarc::report
