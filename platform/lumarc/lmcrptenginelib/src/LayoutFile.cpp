// Reading and writing the report file without following links (see LayoutFile.h).
#include "LayoutFile.h"

#include "ReportLayout.h"

#include <lumarc/BoundedFile.h>
#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumarc::report {

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The callers in
// LMReportAuthoring take 0 as success and any other result as an errno value.
int ReadLayoutFile(const CString &path, std::string &bytes) {
    return lumarc::files::ReadBoundedFile(text::ToUtf8(static_cast<const wchar_t *>(path)),
                                          kMaxLayoutBytes, bytes, O_NOFOLLOW);
}

// The result follows the same convention: 0, or an errno value for the message.
int WriteLayoutFile(const CString &path, const std::string &bytes) {
    return lumarc::files::ReplaceFileRefusingLinks(text::ToUtf8(static_cast<const wchar_t *>(path)),
                                                   bytes.data(), bytes.size());
}

} // namespace lumarc::report
