// Writing a file - every file the system writes for the person: an item's ".qry", the report
// library's ".rft"/".rpt", the grid's and the tree's text exports, chart pictures, report pages,
// the designer's report file - so that a failure never leaves a partial file: the bytes go to a
// fresh temporary file beside the target (made with O_EXCL, so nothing already there is reused),
// are flushed, and the temporary is renamed over the target. On any failure the temporary is
// removed and the target is what it was before. A target that is a symbolic link is replaced by
// the file, never followed (a dangling link does not create what it names). A file replaced keeps
// its permission bits, never its set-user, set-group or sticky bits (what was written is not
// what its owner made to run with their rights); a file the person may not write, a folder, a
// FIFO or a device is refused before anything is written.
//
// The temporary is open to no one the finished file would not let in, from its first byte: it is
// made with its owner's bits only (no more of them than the finished file has), and takes the
// finished file's bits - a replaced file's own, a new file's as the umask makes them - only when
// its last byte is written and synced, right before the rename. Bits given any earlier would let
// another user open it while it is written, and a descriptor opened then reads on after the bits
// are narrowed and after the rename: a private file's new content would be theirs.
//
// The temporary's name is hidden and carries this writer's mark, `.<name>.lumarc-<slot>.lmtmp`,
// the slot one of sixteen (0-9, a-f): a name no person's file is likely to carry, and one a write
// finds by trying its sixteen names, never by listing the folder, so that what a write costs does
// not grow with the files beside it. A writer holds a lock on its temporary (flock) from its
// making until it is renamed or removed, so a temporary nobody holds is one whose writer was
// killed half-way: each write of a target removes the leftovers in its slots - a regular file of
// one link, the writing user's own, its lock free and still the file at that name when removed -
// and nothing else: not a person's file of any other name, not another user's file (the super
// user's writer in a sticky folder included), not a temporary a live writer holds. No write ever
// waits for a lock: any process that can open a temporary (the same user's, the super user's)
// can lock it and hold it as long as it likes, so a lock not free at once is another's, and a
// temporary a write made but could not lock is not its own: it goes on to the next slot. A write
// fails for want of a slot only when sixteen writes of the name (or files that are no leftover,
// or that others hold) hold them all at once.
//
// Who may open the file is kept as the kernel keeps it, access control lists included: a replaced
// file's access list (`system.posix_acl_access`) is carried to the new file, and where the replaced
// file has none, any list the temporary took from the folder's default is dropped, so no one gets
// in who could not and no one it was shared with is cut off; a list that cannot be carried fails
// the write. The super user's write keeps the replaced file's owner and group (its owner would be
// shut out of a file the super user owned); another user may not rewrite a file with a list (the
// new file would be theirs, and the list's owner and group entries would name them). A new file
// takes what creating it in the folder would give it: under a default list the kernel ignores the
// umask and masks the list with the new file's bits, and so does the writer. The list, like the
// bits, is given only after the last sync.
//
// The bytes are on the disk before the rename (fsync of the file) and the rename is on the disk
// before the write answers (fsync of the folder), so after a power loss the name holds the old
// file or the new one, whole, and a write that answered 0 is not undone.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Every library that writes or reads files keeps its own copy of these inline functions: exported,
// they would bind a library that never unloads to the copy of one that should, and keep it
// loaded for ever.
#pragma GCC visibility push(hidden)

namespace lumarc::files {

// The folder that holds `path`.
inline std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// The kernel's names of a file's access control list and of a folder's default one.
inline constexpr char kAccessAclName[] = "system.posix_acl_access";
inline constexpr char kDefaultAclName[] = "system.posix_acl_default";

// The list named `name` of the file at `path` (not through a link), its bytes as the kernel keeps
// them; "" when there is none or the file system has none. False when it cannot be read.
inline bool ReadAcl(const std::string &path, const char *name, std::string &acl) {
    acl.clear();
    for (;;) {
        const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP;
        acl.resize(static_cast<size_t>(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<size_t>(got));
            return true;
        }
        // Grown between the two calls: asked again.
        if (errno != ERANGE)
            return false;
    }
}

// The bits a file created with `mode` takes under the default list `acl` of its folder, as the
// kernel gives them (the umask is not applied): the owner's, the mask's (the owning group's where
// the list has no mask) and the others' entries of the list, each cut to `mode`'s bits of its
// class. -1 when `acl` is not a list the kernel would have kept.
inline int ModeUnderDefaultAcl(const std::string &acl, mode_t mode) {
    // A version word, then entries of a tag, a permission (16 bits each) and an id (32 bits),
    // little-endian.
    const auto word = [&acl](size_t at, size_t size) {
        unsigned long value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= static_cast<unsigned long>(static_cast<unsigned char>(acl[at + i])) << (8 * i);
        return value;
    };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || word(0, 4) != 2)
        return -1;
    int owner = -1, group = -1, mask = -1, others = -1;
    for (size_t at = 4; at < acl.size(); at += 8) {
        const int permission = static_cast<int>(word(at + 2, 2) & 7);
        switch (word(at, 2)) {
        case 0x01:
            owner = permission;
            break;
        case 0x04:
            group = permission;
            break;
        case 0x10:
            mask = permission;
            break;
        case 0x20:
            others = permission;
            break;
        default:
            break;
        }
    }
    if (owner < 0 || group < 0 || others < 0)
        return -1;
    const int groupClass = mask >= 0 ? mask : group;
    return static_cast<int>(((owner << 6) | (groupClass << 3) | others) & mode & 0777);
}

// The temporary's name: a hiding dot, the target's name, the mark, one slot and the end.
inline constexpr char kTemporarySlots[] = "0123456789abcdef";
inline constexpr char kTemporaryMark[] = ".lumarc-";
inline constexpr char kTemporaryEnd[] = ".lmtmp";
inline constexpr size_t kTemporaryAdded =
    1 + sizeof kTemporaryMark - 1 + 1 + sizeof kTemporaryEnd - 1;

// The paths the writer may give the temporary of `target`, in the order it tries them; the name is
// cut (between characters of UTF-8) so that the whole fits the folder's limit: a target whose
// name is legal always has them. Tests look here for what a write left, or leave what a killed
// write would.
inline std::vector<std::string> TemporaryPaths(const std::string &target) {
    const size_t slash = target.rfind('/');
    const std::string folder = FolderOf(target);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = folderLimit > 0 ? static_cast<size_t>(folderLimit) : NAME_MAX;
    size_t nameEnd = target.size();
    if (nameEnd - nameStart + kTemporaryAdded > limit) {
        nameEnd = nameStart + (limit > kTemporaryAdded ? limit - kTemporaryAdded : 0);
        while (nameEnd > nameStart && (static_cast<unsigned char>(target[nameEnd]) & 0xC0) == 0x80)
            --nameEnd;
    }
    const std::string stem = target.substr(0, nameStart) + "." +
                             target.substr(nameStart, nameEnd - nameStart) + kTemporaryMark;
    std::vector<std::string> paths;
    paths.reserve(sizeof kTemporarySlots - 1);
    for (size_t slot = 0; slot + 1 < sizeof kTemporarySlots; ++slot)
        paths.push_back(stem + kTemporarySlots[slot] + kTemporaryEnd);
    return paths;
}

// The other way round: the target whose temporaries include `path`, for one who found the file
// by listing a folder; "" when its name is none the writer gives. A cut name gives the target
// as cut, whose temporaries are those of the whole one.
inline std::string TargetOfTemporary(const std::string &path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t markAt = path.size() - (kTemporaryAdded - 1);
    const size_t slotAt = markAt + sizeof kTemporaryMark - 1;
    if (path.size() - nameStart <= kTemporaryAdded || path[nameStart] != '.' ||
        path.compare(markAt, sizeof kTemporaryMark - 1, kTemporaryMark) != 0 ||
        std::memchr(kTemporarySlots, path[slotAt], sizeof kTemporarySlots - 1) == nullptr ||
        path.compare(slotAt + 1, std::string::npos, kTemporaryEnd) != 0)
        return {};
    return path.substr(0, nameStart) + path.substr(nameStart + 1, markAt - nameStart - 1);
}

// A file written in pieces that replaces `target` only when it is complete: Open makes the
// temporary, Write appends, Commit flushes it and renames it over the target. Destroyed without
// a successful Commit, it removes the temporary and the target stays as it was.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target) : m_target(std::move(target)) {}
    // For a file that a library writing by name keeps files beside while it writes (SQLite's
    // "-journal", "-wal", "-shm"): the temporary's companions, `<temporary><suffix>`, go with it
    // wherever it goes - discarded, taken for a leftover or found by a write taking its slot -
    // each only when it is a regular file of one link, the writing user's own.
    ReplacingFile(std::string target, std::vector<std::string> companionSuffixes)
        : m_target(std::move(target)), m_companions(std::move(companionSuffixes)) {}
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // 0 when the temporary is open; else the errno of the failure: EACCES for a file the person
    // may not write, EISDIR for a folder, EPERM for a FIFO, a device or a socket, EEXIST when
    // every slot of the temporary is held at once by a live write or by a file that is not a
    // leftover (FailureReason words it).
    int Open() {
        Discard();
        struct stat kept {};
        if (const int refused = CheckTarget(kept))
            return refused;
        if (const int unkept = SettleAccess(kept))
            return unkept;
        const std::vector<std::string> slots = TemporaryPaths(m_target);
        for (const std::string &slot : slots)
            RemoveLeftover(slot);
        return TakeSlot(slots);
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
    int Commit() { return Place(m_target, false); }

    // For a file whose name is only made when it is written (a mail in the outbox, named for its
    // place in the sequence): the bytes go under `path`, a name in the target's folder that
    // nothing holds yet, while the temporaries stay those of the one fixed target, so that the
    // next write clears what a killed one left. 0 when `path` now holds what was written; EEXIST
    // when something stood there (it is left as it was); else the errno, and nothing was placed.
    int CommitAs(const std::string &path) { return Place(path, true); }

    // The bits a new file takes at its name (less the umask) in place of 0666, for a file no one
    // else may read (a key); a file replaced keeps its own bits all the same.
    void SetNewFileMode(mode_t mode) { m_newFileMode = mode & 0777; }

    // The temporary's path while it is open ("" otherwise), for a writer that opens files by name.
    const std::string &Temporary() const { return m_temporary; }

    // Drops what was written; the target is untouched.
    void Discard() {
        // Removed before its lock goes with the descriptor: once the lock is gone, the name may
        // already be another writer's.
        if (!m_temporary.empty()) {
            RemoveCompanions(m_temporary);
            ::unlink(m_temporary.c_str());
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_temporary.clear();
    }

    // For a file kept at the temporaries of several fixed names, where a write may take the
    // temporaries of a name it will not write again (the outbox's staging lanes): removes the
    // leftovers in the target's slots, with their companions, by the rules Open clears them by,
    // and writes nothing. True when any of the sixteen names still stands after (a live write's
    // temporary, or a file that is no leftover).
    bool ClearLeftovers() const {
        bool standing = false;
        for (const std::string &slot : TemporaryPaths(m_target)) {
            RemoveLeftover(slot);
            struct stat status {};
            if (::lstat(slot.c_str(), &status) == 0 || errno != ENOENT)
                standing = true;
        }
        return standing;
    }

private:
    // Decides who may open the finished file, before its temporary is made: a replaced file's
    // (`kept`) owner and group where the super user writes it, its bits and its access list, or
    // for a new file what the folder gives one - its default list masked by the new file's bits,
    // or those bits less the umask. 0, or the errno that refuses the write because it could not
    // keep who may open the file: a list that cannot be read, or (EACCES) another user's file
    // with a list, whose owner and group entries would name the writer and the writer's group
    // once the writer, who cannot give the file away, owns the new one.
    int SettleAccess(const struct stat &kept) {
        m_keptAcl.clear();
        m_replacing = S_ISREG(kept.st_mode);
        m_keptOwner = kept.st_uid;
        m_keptGroup = kept.st_gid;
        m_keepOwner = m_replacing && ::geteuid() == 0 &&
                      (kept.st_uid != ::geteuid() || kept.st_gid != ::getegid());
        if (m_replacing) {
            m_finalMode = kept.st_mode & 0777;
            if (!ReadAcl(m_target, kAccessAclName, m_keptAcl))
                return errno;
            return m_keptAcl.empty() || m_keepOwner || kept.st_uid == ::geteuid() ? 0 : EACCES;
        }
        std::string folderDefault;
        const int underDefault =
            ReadAcl(FolderOf(m_target), kDefaultAclName, folderDefault) && !folderDefault.empty()
                ? ModeUnderDefaultAcl(folderDefault, m_newFileMode)
                : -1;
        m_finalMode =
            underDefault >= 0 ? static_cast<mode_t>(underDefault) : m_newFileMode & ~CurrentUmask();
        return 0;
    }

    // Gives the complete temporary who may open it: the replaced file's owner and group (the
    // super user's write of another's file), the replaced file's list (which sets the bits with
    // it), or none where the replaced file had none (the temporary may have taken one from the
    // folder's default), then the bits. A new file keeps the list its folder gave it, which the
    // bits then open as the kernel would have. A file system that gives every file the same bits
    // (FAT) refuses others (EPERM): the file has what all there do.
    int GiveAccess() const {
        if (m_keepOwner && ::fchown(m_fd, m_keptOwner, m_keptGroup) != 0 && errno != EPERM)
            return errno;
        // ENOTSUP is kept for a file system that cannot place a file without replacing one.
        if (!m_keptAcl.empty() &&
            ::fsetxattr(m_fd, kAccessAclName, m_keptAcl.data(), m_keptAcl.size(), 0) != 0)
            return errno == ENOTSUP ? EPERM : errno;
        if (m_replacing && m_keptAcl.empty() && ::fremovexattr(m_fd, kAccessAclName) != 0 &&
            errno != ENODATA && errno != ENOTSUP)
            return errno;
        if (::fchmod(m_fd, m_finalMode) != 0 && errno != EPERM)
            return errno;
        return 0;
    }

    // Takes the first slot that is free, or that a killed write left. A slot held when it is tried
    // may be freed a moment later, or a write killed since the clean-up may have left it, so one
    // pass over the sixteen proves nothing: the passes go on until two in a row find every slot
    // held by the same file. Each file found is held open (O_PATH) until the next pass has
    // looked, so its inode cannot be freed and given to a new file meanwhile: the same file both
    // times was there throughout, and all sixteen were held at the moment between the passes.
    // Writes coming and going through sixteen live ones could keep that from ever being seen;
    // after kPasses passes in which no slot was free when tried the write fails all the same.
    int TakeSlot(const std::vector<std::string> &slots) {
        static constexpr int kPasses = 1000;
        struct Held {
            int fd = -1;
            dev_t device = 0;
            ino_t inode = 0;
        };
        std::vector<Held> held(slots.size());
        const auto release = [&held] {
            for (Held &one : held)
                if (one.fd >= 0)
                    ::close(one.fd);
        };
        for (int pass = 0; pass < kPasses; ++pass) {
            bool sameAsBefore = pass > 0;
            for (size_t i = 0; i < slots.size(); ++i) {
                int error = TryMake(slots[i]);
                if (error == EEXIST && RemoveLeftover(slots[i]))
                    error = TryMake(slots[i]);
                if (error != EEXIST) {
                    release();
                    return error;
                }
                Held now;
                now.fd = ::open(slots[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                struct stat status {};
                if (now.fd >= 0 && ::fstat(now.fd, &status) == 0) {
                    now.device = status.st_dev;
                    now.inode = status.st_ino;
                } else if (now.fd >= 0) {
                    ::close(now.fd);
                    now.fd = -1;
                }
                if (now.fd < 0 || held[i].fd < 0 || now.device != held[i].device ||
                    now.inode != held[i].inode)
                    sameAsBefore = false;
                if (held[i].fd >= 0)
                    ::close(held[i].fd);
                held[i] = now;
            }
            if (sameAsBefore)
                break;
        }
        release();
        return EEXIST;
    }

    // 0 when the temporary was made at `slot` and is this writer's; EEXIST when something stands
    // there, or another process opened it and took its lock first (whether to take it for a
    // leftover or to hold this write up: waiting could be for ever), or another write took it for
    // a leftover before it was locked; else the errno.
    int TryMake(const std::string &slot) {
        const int fd = ::open(slot.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              (S_IRUSR | S_IWUSR) & m_finalMode);
        if (fd < 0)
            return errno;
        struct stat made {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &made) != 0 || made.st_nlink == 0) {
            ::close(fd);
            return EEXIST;
        }
        m_fd = fd;
        m_temporary = slot;
        // What a killed write's companions left without their temporary is stale now.
        RemoveCompanions(slot);
        return 0;
    }

    // Puts the temporary under `path`: renamed or removed while its lock is held, so that no
    // other write takes it for a leftover meanwhile; the bytes are on the disk before the rename
    // (fsync said so), so closing it can lose none of them, and the folder is synced after it.
    // Who may open the finished file is given last, when nothing more is written: lost to a
    // power loss before the folder's sync, the bits and the list leave the file narrower, never
    // wider.
    int Place(const std::string &path, bool onlyWhereNothingIs) {
        if (m_fd < 0)
            return EBADF;
        int error = ::fsync(m_fd) != 0 ? errno : 0;
        if (error == 0)
            error = GiveAccess();
        if (error == 0)
            RemoveCompanions(m_temporary);
        if (error == 0)
            error = onlyWhereNothingIs ? LinkInPlace(path) : Rename(path);
        if (error != 0)
            ::unlink(m_temporary.c_str());
        ::close(m_fd);
        m_fd = -1;
        m_temporary.clear();
        if (error == 0)
            SyncFolderOf(path);
        return error;
    }

    int Rename(const std::string &path) const {
        return ::rename(m_temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    }

    // A rename that refuses to replace; where the file system has none, a second link made and
    // the temporary's removed (a crash between the two leaves a file of two links at the slot,
    // which no write takes for a leftover, but never a missing or a partial file). Where it has
    // no hard links either (EPERM, ENOTSUP), ENOTSUP: nothing else would place the file without
    // replacing whatever came to the name meanwhile.
    int LinkInPlace(const std::string &path) const {
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) ==
            0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (::link(m_temporary.c_str(), path.c_str()) != 0)
            return errno == EPERM ? ENOTSUP : errno;
        ::unlink(m_temporary.c_str());
        return 0;
    }

    // A file system that cannot sync a folder (EINVAL) has nothing more to do; a failure here
    // cannot undo the rename, so the write stands as done.
    static void SyncFolderOf(const std::string &path) {
        const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }

    // Removes the companions of the temporary at `path` that are regular files of one link, the
    // writing user's own; called only while the temporary's lock is this writer's.
    void RemoveCompanions(const std::string &path) const {
        for (const std::string &suffix : m_companions) {
            const std::string companion = path + suffix;
            struct stat status {};
            if (::lstat(companion.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                status.st_nlink == 1 && status.st_uid == ::geteuid())
                ::unlink(companion.c_str());
        }
    }

    // Removes the file at `path` when it is a temporary whose writer was killed: a regular file
    // of one link that the writing user owns (so another user's file is never taken, whatever
    // the folder lets the writer remove), whose lock is free, removed while this one holds it and
    // only when the name still leads to the file locked; its companions go first, so none is
    // ever left without it. Anything else is left where it is. True when it was removed.
    bool RemoveLeftover(const std::string &path) const {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
            named.st_uid != ::geteuid())
            return false;
        // Opened only to be locked: for writing when the bits the temporary kept let its owner
        // write but not read it.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(path.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.c_str(), O_WRONLY | flags);
        if (fd < 0)
            return false;
        bool removed = false;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino && named.st_nlink == 1) {
            RemoveCompanions(path);
            removed = ::unlink(path.c_str()) == 0;
        }
        ::close(fd);
        return removed;
    }

    // The process's umask, read without setting it (set and put back, a file another thread made
    // meanwhile would take the wrong bits); where it cannot be read, 077: a new file is then its
    // owner's alone, never more open than the person meant.
    static mode_t CurrentUmask() {
        const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 077;
        char text[4096];
        size_t size = 0;
        for (ssize_t got; size + 1 < sizeof text &&
                          (got = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            size += static_cast<size_t>(got);
        }
        ::close(fd);
        text[size] = '\0';
        const char *line = std::strstr(text, "\nUmask:");
        if (line == nullptr)
            return 077;
        char *end = nullptr;
        const unsigned long mask = std::strtoul(line + 7, &end, 8);
        return end == line + 7 || mask > 0777 ? 077 : static_cast<mode_t>(mask);
    }

    // What stands at the target now: 0 when it may be replaced, with `status` a regular file's
    // there (zeroed when there is none, or a link: a new file takes the default bits). The set-id
    // and sticky bits are not kept: whatever was written is not what the file's owner made to run
    // with their rights (nor, where a writer owns the new file, with the writer's).
    int CheckTarget(struct stat &status) const {
        status = {};
        if (::lstat(m_target.c_str(), &status) != 0) {
            status = {};
            return errno == ENOENT ? 0 : errno;
        }
        if (S_ISLNK(status.st_mode)) {
            status = {};
            return 0;
        }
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
        return 0;
    }

    std::string m_target;
    std::vector<std::string> m_companions;
    mode_t m_newFileMode = 0666;
    // The bits the file takes at its name, once it is complete.
    mode_t m_finalMode = 0600;
    // Whether a regular file is replaced, and its access list ("" when it has none); its owner
    // and group, given to the new file where the super user writes it.
    bool m_replacing = false;
    std::string m_keptAcl;
    bool m_keepOwner = false;
    uid_t m_keptOwner = 0;
    gid_t m_keptGroup = 0;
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

// The words for a failure of a write of `target`, to follow "cannot be written: ": the system's
// reason, except when every temporary name beside it is taken, which the system would word as
// "File exists" of a file that may not exist, when the file system cannot place a new file
// without replacing one, which it would word as "Operation not supported", and when another
// user's file with an access list is refused though it may be written ("Permission denied").
inline std::string FailureReason(const std::string &target, int error) {
    struct stat status {};
    std::string acl;
    if (error == EACCES && ::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid != ::geteuid() &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 &&
        ReadAcl(target, kAccessAclName, acl) && !acl.empty())
        return "it is another user's file with an access list, which a new copy of it could not "
               "keep (a copy would be this user's, and the list's owner and group entries would "
               "name this user and group): its owner may write it";
    if (error == ENOTSUP)
        return "the file system of its folder cannot place a new file without replacing one (it "
               "has neither a rename that refuses to replace nor hard links): choose a folder on "
               "another file system";
    if (error != EEXIST)
        return std::strerror(error);
    const std::string first = TemporaryPaths(target).front();
    return "the sixteen temporary names beside it are taken (\"" +
           first.substr(first.rfind('/') + 1) + "\" is the first)";
}

} // namespace lumarc::files

#pragma GCC visibility pop
