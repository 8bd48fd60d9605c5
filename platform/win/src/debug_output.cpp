// Debugger output. The file named by $LUMARC_DEBUG_LOG is opened for appending on every call, so
// that several processes (a host and the programs it starts) can share one log and tests can read
// it at any time; with no log but $LUMARC_DEBUGGER set the text goes to stderr.
#include "lumarc/codepage.h"
#include "lumarc/text.h"
#include "winbase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

void WriteAll(int fd, const std::string &text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

class AppendFile {
public:
    explicit AppendFile(const char *path)
        : fd_(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {}
    ~AppendFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

void Emit(const std::string &utf8) {
    // Debugger output never changes the caller's last error.
    DWORD savedError = GetLastError();
    const char *log = std::getenv("LUMARC_DEBUG_LOG");
    if (log && *log) {
        AppendFile file(log);
        if (file.fd() >= 0)
            WriteAll(file.fd(), utf8);
    } else if (std::getenv("LUMARC_DEBUGGER")) {
        WriteAll(STDERR_FILENO, utf8);
    }
    SetLastError(savedError);
}

} // namespace

extern "C" {

void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (text)
        Emit(lumarc::text::ToUtf8(text));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text)
        Emit(lumarc::text::ToUtf8(lumarc::win::FromCodePage(CP_ACP, text)));
}

} // extern "C"
