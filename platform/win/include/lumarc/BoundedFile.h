// Reading an item file (an item's ".qry", the report library's ".rft"/".rpt", the designer's report
// file) whole and bounded: only a regular file is read, it is opened without blocking (a FIFO
// named like an item file never holds the reader up, nor does a file that answers "try again",
// such as a kernel log) and never more than the limit is read (a link to an endless device, a file
// far larger than an item can be).
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Every library that writes or reads files keeps its own copy of these inline functions: exported,
// they would bind a library that never unloads to the copy of one that should, and keep it
// loaded for ever.
#pragma GCC visibility push(hidden)

namespace lumarc::files {

// Reads all of `path` into `bytes` (at most `limit` bytes). 0 on success, else the errno:
// EISDIR for a folder, EPERM for a FIFO, a device, a socket or a file that would make the reader
// wait (EAGAIN), EFBIG for a file larger than `limit`. `extraFlags` are added to the open
// (O_NOFOLLOW for a file that must not be a link). `bytes` is changed only on success.
template <class Bytes>
int ReadBoundedFile(const std::string &path, size_t limit, Bytes &bytes, int extraFlags = 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return errno;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return EPERM;
    if (static_cast<unsigned long long>(status.st_size) > limit)
        return EFBIG;
    Bytes read;
    char piece[64 * 1024];
    // The size can change while the file is read: one byte beyond the limit shows it is too
    // large, and nothing more is read.
    while (read.size() <= limit) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        // A file with nothing to give yet is a stream, not an item file: retrying would spin.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return EPERM;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        read.insert(read.end(), piece, piece + got);
    }
    if (read.size() > limit)
        return EFBIG;
    bytes.swap(read);
    return 0;
}

} // namespace lumarc::files

#pragma GCC visibility pop
