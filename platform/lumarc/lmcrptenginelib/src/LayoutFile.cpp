// Reading and writing the report file without following links (see LayoutFile.h).
#include "LayoutFile.h"

#include "ReportLayout.h"

#include <lumarc/query/BoundedFile.h>
#include <lumarc/text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumarc::report {
namespace {

class OpenFile {
public:
    OpenFile(const CString &path, int flags)
        : m_fd(::open(text::ToUtf8(static_cast<const wchar_t *>(path)).c_str(),
                      flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)) {}
    ~OpenFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int get() const { return m_fd; }
    // Closes now, so that a failed close (a full disk seen late) is reported; 0 or the errno.
    int Close() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

} // namespace

int ReadLayoutFile(const CString &path, std::string &bytes) {
    return lumarc::query::ReadBoundedFile(text::ToUtf8(static_cast<const wchar_t *>(path)),
                                          kMaxLayoutBytes, bytes, O_NOFOLLOW);
}

int WriteLayoutFile(const CString &path, const std::string &bytes) {
    OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (file.get() < 0)
        return errno;
    // Opened without blocking, so a FIFO planted there is refused rather than waited on.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : EPERM;
    const int mode = ::fcntl(file.get(), F_GETFL);
    if (mode < 0 || ::fcntl(file.get(), F_SETFL, mode & ~O_NONBLOCK) != 0)
        return errno;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<size_t>(put);
    }
    return file.Close();
}

} // namespace lumarc::report
