// Writing a file (an item's ".qry", the report library's ".rft"/".rpt", the grid's text export) so
// that a failure never leaves a partial file: the bytes go to a fresh temporary file beside the
// target (made with O_EXCL, so nothing already there is reused), are flushed, and the temporary is
// renamed over the target. On any failure the temporary is removed and the target is what it was
// before.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

namespace lumarc::query {

// A file written in pieces that replaces `target` only when it is complete: Open makes the
// temporary, Write appends, Commit flushes it and renames it over the target. Destroyed without
// a successful Commit, it removes the temporary and the target stays as it was.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target) : m_target(std::move(target)) {}
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // 0 when the temporary is open; else the errno of the failure.
    int Open() {
        Discard();
        std::random_device random;
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            m_temporary = m_target + ".part" + std::to_string(random() % 1000000);
            m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            return errno != 0 ? errno : EEXIST;
        return 0;
    }

    // 0 when all `size` bytes were written; else the errno of the failure.
    int Write(const void *data, size_t size) {
        if (m_fd < 0)
            return EBADF;
        const auto *bytes = static_cast<const char *>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t written = ::write(m_fd, bytes + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : EIO;
            done += static_cast<size_t>(written);
        }
        return 0;
    }

    // 0 when the target now holds what was written; else the errno, and nothing was replaced.
    int Commit() {
        if (m_fd < 0)
            return EBADF;
        int error = ::fsync(m_fd) != 0 ? errno : 0;
        if (::close(m_fd) != 0 && error == 0)
            error = errno;
        m_fd = -1;
        if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return error;
    }

    // Drops what was written; the target is untouched.
    void Discard() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }

private:
    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
};

// 0 when `target` now holds exactly `size` bytes of `data`; else the errno of the failure.
inline int ReplaceFile(const std::string &target, const void *data, size_t size) {
    ReplacingFile file(target);
    int error = file.Open();
    if (error == 0)
        error = file.Write(data, size);
    if (error == 0)
        error = file.Commit();
    return error;
}

} // namespace lumarc::query
