// Writing an item file (".qry", and the report library's ".rft"/".rpt") so that a failure never
// leaves a partial file: the bytes go to a fresh temporary file beside the target (made with
// O_EXCL, so nothing already there is reused), are flushed, and the temporary is renamed over the
// target. On any failure the temporary is removed and the target is what it was before.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace lumarc::query {

// 0 when `target` now holds exactly `size` bytes of `data`; else the errno of the failure.
inline int ReplaceFile(const std::string &target, const void *data, size_t size) {
    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + ".part" + std::to_string(random() % 1000000);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno != 0 ? errno : EEXIST;
    const auto *bytes = static_cast<const char *>(data);
    size_t done = 0;
    int error = 0;
    while (error == 0 && done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error = written < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(written);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

} // namespace lumarc::query
