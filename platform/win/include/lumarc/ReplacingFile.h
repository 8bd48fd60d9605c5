// Writing a file - every file the system writes for the person: an item's ".qry", the report
// library's ".rft"/".rpt", the grid's and the tree's text exports, chart pictures, report pages,
// the designer's report file - so that a failure never leaves a partial file: the bytes go to a
// fresh temporary file beside the target (made with O_EXCL, so nothing already there is reused;
// its name fits wherever the target's does), are flushed, and the temporary is renamed over the
// target. On any failure the temporary is removed and the target is what it was before. A target
// that is a symbolic link is replaced by the file, never followed (a dangling link does not create
// what it names). A file replaced keeps its permission bits, never its set-user, set-group or
// sticky bits (the new file is the writer's, whoever owned the old one); a file the person may not
// write, a folder, a FIFO or a device is refused before anything is written.
//
// A writer holds a lock on its temporary (flock) from its making until it is renamed or removed,
// so a temporary nobody holds is one whose writer was killed half-way: the next write of the same
// target removes such leftovers of its own name, and never a temporary another writer still holds.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Every library that writes or reads files keeps its own copy of these inline functions: exported,
// they would bind a library that never unloads to the copy of one that should, and keep it
// loaded for ever.
#pragma GCC visibility push(hidden)

namespace lumarc::files {

// A file written in pieces that replaces `target` only when it is complete: Open makes the
// temporary, Write appends, Commit flushes it and renames it over the target. Destroyed without
// a successful Commit, it removes the temporary and the target stays as it was.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target) : m_target(std::move(target)) {}
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // 0 when the temporary is open; else the errno of the failure: EACCES for a file the person
    // may not write, EISDIR for a folder, EPERM for a FIFO, a device or a socket.
    int Open() {
        Discard();
        mode_t keptMode = 0;
        if (const int refused = CheckTarget(keptMode))
            return refused;
        RemoveLeftovers();
        std::random_device random;
        int error = EEXIST;
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            const std::string name = TemporaryName(random() % 1000000);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                error = errno;
                if (error != EEXIST)
                    break;
                continue;
            }
            // Another write of the target may have taken it for a leftover between its making and
            // the lock: it is then gone, and another name is tried.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat made {};
            if (::fstat(fd, &made) != 0 || made.st_nlink == 0) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_temporary = name;
        }
        if (m_fd < 0)
            return error;
        if (keptMode != 0 && ::fchmod(m_fd, keptMode) != 0) {
            const int error = errno;
            Discard();
            return error;
        }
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
        // Renamed or removed while its lock is held, so that no other write takes it for a
        // leftover meanwhile; the bytes are on the disk before the rename (fsync said so), so
        // closing it can lose none of them.
        int error = ::fsync(m_fd) != 0 ? errno : 0;
        if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(m_temporary.c_str());
        ::close(m_fd);
        m_fd = -1;
        m_temporary.clear();
        return error;
    }

    // The temporary's path while it is open ("" otherwise), for a writer that opens files by name.
    const std::string &Temporary() const { return m_temporary; }

    // Drops what was written; the target is untouched.
    void Discard() {
        // Removed before its lock goes with the descriptor: once the lock is gone, the name may
        // already be another writer's.
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_temporary.clear();
    }

private:
    // `<name>.part<number>` beside the target, the name cut (at a character of UTF-8) so that the
    // whole fits the folder's limit: a target whose name is legal always gets a temporary.
    std::string TemporaryName(unsigned long number) const {
        const size_t slash = m_target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : m_target.substr(0, slash);
        const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::string suffix = ".part" + std::to_string(number);
        const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        const size_t limit = folderLimit > 0 ? static_cast<size_t>(folderLimit) : NAME_MAX;
        size_t nameEnd = m_target.size();
        if (nameEnd - nameStart + suffix.size() > limit) {
            nameEnd = nameStart + (limit > suffix.size() ? limit - suffix.size() : 0);
            while (nameEnd > nameStart &&
                   (static_cast<unsigned char>(m_target[nameEnd]) & 0xC0) == 0x80)
                --nameEnd;
        }
        return m_target.substr(0, nameEnd) + suffix;
    }

    // Removes the temporaries of this target (TemporaryName's names in its folder) that no writer
    // holds: a regular file whose lock is free, removed while this one holds it, and only when the
    // name still leads to the file locked. A name whose file cannot be read or locked is left.
    void RemoveLeftovers() const {
        const size_t slash = m_target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : m_target.substr(0, slash);
        DIR *entries = ::opendir(folder.c_str());
        if (!entries)
            return;
        const std::string marker = ".part";
        while (const dirent *entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            const size_t mark = name.rfind(marker);
            if (mark == std::string::npos)
                continue;
            const std::string digits = name.substr(mark + marker.size());
            if (digits.empty() || digits.size() > 6 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                (digits.size() > 1 && digits[0] == '0'))
                continue;
            const std::string path = TemporaryName(std::strtoul(digits.c_str(), nullptr, 10));
            const size_t slashAt = path.rfind('/');
            if ((slashAt == std::string::npos ? path : path.substr(slashAt + 1)) != name)
                continue;
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                named.st_dev == held.st_dev && named.st_ino == held.st_ino)
                ::unlink(path.c_str());
            ::close(fd);
        }
        ::closedir(entries);
    }

    // What stands at the target now: 0 when it may be replaced, with `mode` the permission bits
    // a regular file there has (0 when there is none: a new file takes the default bits). The
    // set-id and sticky bits are not kept: carried over to a file the writer owns (the super user,
    // say, replacing another user's file) they would hand the writer's rights to whoever runs it.
    int CheckTarget(mode_t &mode) const {
        mode = 0;
        struct stat status {};
        if (::lstat(m_target.c_str(), &status) != 0)
            return errno == ENOENT ? 0 : errno;
        if (S_ISLNK(status.st_mode))
            return 0;
        if (S_ISDIR(status.st_mode))
            return EISDIR;
        if (!S_ISREG(status.st_mode))
            return EPERM;
        // The bits decide for the owner and for the super user too (who may write anything):
        // a file nobody may write is not replaced behind the owner's back.
        const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
        const bool owner = status.st_uid == ::geteuid();
        if ((status.st_mode & writable) == 0 || (owner && (status.st_mode & S_IWUSR) == 0) ||
            ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            return EACCES;
        mode = status.st_mode & 0777;
        return 0;
    }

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

// The same for a working file in a folder other people may write to (the report designer's
// files below the temporary folder): a link where the file should be is refused with ELOOP
// rather than replaced, so a name someone else laid down is never taken for the person's file.
inline int ReplaceFileRefusingLinks(const std::string &target, const void *data, size_t size) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return ELOOP;
    return ReplaceFile(target, data, size);
}

// For a writer that can only write to a file by name (a picture encoder, a stream): `write` is
// given the temporary's path and answers true when it wrote the whole file there; the temporary
// then replaces `target` by the rules above. 0 when it did; else the errno of the failure (EIO
// when `write` answered false; `write` is not called when the target is refused).
template <class Write> int ReplaceFile(const std::string &target, Write &&write) {
    ReplacingFile file(target);
    int error = file.Open();
    if (error == 0 && !write(file.Temporary()))
        error = EIO;
    if (error == 0)
        error = file.Commit();
    return error;
}

} // namespace lumarc::files

#pragma GCC visibility pop
