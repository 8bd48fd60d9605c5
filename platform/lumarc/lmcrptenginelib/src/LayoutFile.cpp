// Reading and writing the report file without following links (see LayoutFile.h).
#include "LayoutFile.h"

#include "ReportLayout.h"

#include <lumarc/text.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumarc::report {
namespace {

class OpenFile {
public:
    OpenFile(const CString &path, int flags)
        : m_fd(::open(text::ToUtf8(static_cast<const wchar_t *>(path)).c_str(),
                      flags | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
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
    OpenFile file(path, O_RDONLY);
    if (file.get() < 0)
        return errno;
    std::string read;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        if (read.size() + static_cast<size_t>(got) > kMaxLayoutBytes)
            return EFBIG;
        read.append(buffer, static_cast<size_t>(got));
    }
    bytes = std::move(read);
    return 0;
}

int WriteLayoutFile(const CString &path, const std::string &bytes) {
    OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (file.get() < 0)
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
