// Building and copying store files through the one writer: SQLite builds the file at the
// writer's temporary, which is renamed into place when complete - and only where no side file
// SQLite would take for the new file's own stands at its name.
#include "lumarc/store/FileOps.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// The files SQLite keeps beside a database while it writes it: they belong to the temporary and
// go with it, so a build killed half-way leaves none of them once the next build of the name ran.
// At the target's name they are what the first open of the placed file reads as its own: a hot
// journal is rolled back into it and a log's frames are applied to it, whoever wrote them.
const std::vector<std::string> kSideFiles = {"-journal", "-wal", "-shm"};

void RemoveQuietly(const fs::path &path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

[[noreturn]] void FailIo(const fs::path &path, const std::error_code &error) {
    throw StoreError(msg::kDatabaseFailure, {{L"detail", text::FromUtf8(error.message())}},
                     error.message() + " (" + path.string() + ")");
}

[[noreturn]] void FailWrite(const fs::path &path, int error) {
    const std::string reason = files::FailureReason(path.string(), error);
    throw StoreError(msg::kDatabaseFailure, {{L"detail", text::FromUtf8(reason)}},
                     reason + " (" + path.string() + ")");
}

// A name that cannot be looked at counts as taken: what it holds cannot be ruled out.
bool Stands(const std::string &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// What a side file standing at `path` is, and what the person may do, as kFileExists' advice; ""
// for a file that is no side file.
std::wstring SideFileAdvice(const std::string &path) {
    std::string database;
    for (const std::string &suffix : kSideFiles)
        if (path.size() > suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            database = path.substr(0, path.size() - suffix.size());
    if (database.empty())
        return {};
    const std::wstring named = L"\"" + text::FromUtf8(database) + L"\"";
    struct stat status {};
    const bool known = ::lstat(path.c_str(), &status) == 0;
    if (!known || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return L" It is no side file a program of yours left beside " + named + L" (it is " +
               (known && S_ISREG(status.st_mode)
                    ? L"the file of another user, uid " + std::to_wstring(status.st_uid)
                    : std::wstring(L"no regular file")) +
               L"), yet SQLite would take it for that database's own: remove it only if you know "
               L"where it comes from, or choose another name.";
    if (!Stands(database))
        return L" It is a side file SQLite keeps beside the database " + named +
               L", which is not there: a program was ended while it had that database open. "
               L"Remove the side file if no program has " +
               named + L" open, or choose another name.";
    return L" It is a side file of the database " + named +
           L", which a program still has open: close that program and try again, or choose "
           L"another name.";
}

[[noreturn]] void FailExists(const std::string &path) {
    throw StoreError(msg::kFileExists,
                     {{L"path", text::FromUtf8(path)}, {L"advice", SideFileAdvice(path)}},
                     "a file stands where the new file or its side files go (" + path + ")");
}

// Whether anyone but this user and the super user may make files in `folder`, or, with `renames`,
// rename what it holds (which a sticky folder lets no one do to another's file).
bool OpenToOthers(const struct stat &folder, bool renames) {
    if (folder.st_uid != ::geteuid() && folder.st_uid != 0)
        return true;
    // With an access list, the group's bits are its mask: no named user or group writes without.
    const bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return othersWrite && !(renames && (folder.st_mode & S_ISVTX) != 0);
}

// A store file is placed only where no other user can make a file beside it: in a folder others
// may write to (sticky or not), another user can make `<name>-wal` the moment the name appears,
// or at any later time the database is closed, and SQLite opening it takes that log's frames for
// the database's own - no look before or after the rename can close that. Nor may anyone else
// rename a folder on the way to it (which would put a folder of theirs at its place): each
// folder above must be this user's or the super user's, and not writable by others unless it is
// sticky (/tmp). Refused with the folder that is open to others.
void RequirePrivateFolder(const fs::path &target) {
    std::error_code error;
    fs::path folder = fs::canonical(fs::absolute(target, error).parent_path(), error);
    if (error)
        FailIo(target.parent_path(), error);
    for (bool first = true;; first = false) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0)
            FailIo(folder, std::error_code(errno, std::generic_category()));
        if (OpenToOthers(status, !first))
            Fail(msg::kFolderOpenToOthers, {{L"folder", text::FromUtf8(folder.string())}});
        if (folder == folder.root_path())
            return;
        folder = folder.parent_path();
    }
}

// Makes the folders of `folder` that are missing, writable by their owner alone whatever the
// umask (a umask of 002 would make them group-writable, and a store is never placed in such a
// folder).
void MakeFolders(const fs::path &folder) {
    if (folder.empty())
        return;
    fs::path made;
    for (const fs::path &part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0755) != 0 && errno != EEXIST)
            FailIo(made, std::error_code(errno, std::generic_category()));
    }
}

// Removes, in the folder of `target`, what writes of any name killed half-way left there (the
// writer's hidden temporaries, with their side files), by the writer's own rules: a regular file
// of one link, this user's, whose lock is free. A killed move or copy may have left a database's
// size under a name no later write of that name would ever clear; store files are placed seldom,
// so the folder is listed here, which the writer itself never does. The names are gathered first,
// so each name's sixteen slots are tried once however many of them the listing found.
void ClearKilledBuilds(const fs::path &target) {
    std::set<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(
        target.parent_path().empty() ? fs::path(".") : target.parent_path(), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string of = files::TargetOfTemporary(entries->path().string());
        if (!of.empty())
            names.insert(std::move(of));
    }
    for (const std::string &name : names)
        files::ReplacingFile(name, kSideFiles).ClearLeftovers();
}

// The first side file that stands at `target`'s name, whatever it is (a file of another user, a
// link, a folder); "" when there is none.
std::string SideFileAt(const fs::path &target) {
    for (const std::string &suffix : kSideFiles)
        if (Stands(target.string() + suffix))
            return target.string() + suffix;
    return {};
}

bool IsOwnFile(const std::string &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           status.st_uid == ::geteuid();
}

// Opens the database at `path` for `statement` alone and closes it again: as its last connection,
// the close writes the log back into the file and removes it and the -shm. Not through a link:
// what a link at a store file's name leads to is never the store's to touch. A file that does not
// open, or a statement that fails, leaves the side files as they were, for the caller to look at.
void RunAndClose(const fs::path &path, const char *statement) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) == SQLITE_OK)
        sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A database about to be replaced may have side files of its own: a -wal of committed rows its
// last writer was killed before writing back, or an empty one a read-only reader left. SQLite
// itself ends them: the database is opened and read, which rolls back a hot journal and takes
// in the log, and closed, which as its last connection writes the log back into it and removes
// both. Its rows stay whole in its own file until the new one replaces it, and no frame of its
// log is ever applied to the new file. Only the writing user's own regular files are treated
// so; anything else, or what a connection still open elsewhere keeps, refuses the replacement.
void SettleReplacedDatabase(const fs::path &target) {
    if (SideFileAt(target).empty())
        return;
    for (const std::string &suffix : kSideFiles) {
        const std::string side = target.string() + suffix;
        if (Stands(side) && !IsOwnFile(side))
            FailExists(side);
    }
    RunAndClose(target, "SELECT count(*) FROM sqlite_schema");
    const std::string left = SideFileAt(target);
    if (!left.empty())
        FailExists(left);
}

// Whether a file stands at `target` to be replaced. A new name must have no side file at all:
// whatever stands there belongs to no file the system placed, and is left as it is.
bool CheckPlace(const fs::path &target) {
    if (Stands(target.string())) {
        SettleReplacedDatabase(target);
        return true;
    }
    const std::string side = SideFileAt(target);
    if (!side.empty())
        FailExists(side);
    return false;
}

// The file just placed at `target` is the system's own, made a moment ago: it goes again, and
// only while the name still leads to it.
void TakeBack(const fs::path &target, const struct stat &made) {
    struct stat now {};
    if (::lstat(target.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        ::unlink(target.c_str());
}

} // namespace

void RemoveDatabaseFiles(const fs::path &path) {
    // SQLite ends its side files first (the last connection's close writes the log back and
    // removes it and the -shm), so that what is left is whole on its own; whatever a connection
    // still open elsewhere keeps goes before the database, so a removal ended half-way never
    // leaves a side file without its database, for the next file at the name to take in.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        RunAndClose(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    for (const std::string &suffix : kSideFiles)
        RemoveQuietly(fs::path(path.string() + suffix));
    FaultPoint("RemoveFile");
    RemoveQuietly(path);
}

void BuildFileAtomically(const fs::path &target,
                         const std::function<void(const fs::path &)> &build) {
    MakeFolders(target.parent_path());
    RequirePrivateFolder(target);
    ClearKilledBuilds(target);
    // The name is looked at before anything is built, so a refusal costs no build, and again
    // right before the rename, as the build may take long.
    CheckPlace(target);
    files::ReplacingFile file(target.string(), kSideFiles);
    if (const int failure = file.Open())
        FailWrite(target, failure);
    // The temporary is made empty, which SQLite takes for a new database. The connection opened
    // by `build` is closed when it returns, which checkpoints its WAL into the file and removes
    // its side files, so the renamed file is complete on its own. A build that throws leaves the
    // writer to remove the temporary and its side files.
    build(fs::path(file.Temporary()));
    const bool replacing = CheckPlace(target);
    struct stat made {};
    if (::stat(file.Temporary().c_str(), &made) != 0)
        FailWrite(target, errno);
    FaultPoint("PlaceFile");
    // A new name is taken only while nothing stands there, so a file that came meanwhile is
    // refused rather than replaced.
    const int failure = replacing ? file.Commit() : file.CommitAs(target.string());
    if (failure == EEXIST && !replacing)
        FailExists(target.string());
    if (failure)
        FailWrite(target, failure);
    // A side file that came between the last look and the rename is seen now, before the file
    // is handed to the caller: the file goes again and the operation fails as if the side file
    // had been there all along. (A replaced file is gone by then: the name is left empty.)
    const std::string appeared = SideFileAt(target);
    if (!appeared.empty()) {
        TakeBack(target, made);
        FailExists(appeared);
    }
}

void CopyDatabaseAtomically(const fs::path &source, const fs::path &target) {
    BuildFileAtomically(target, [&](const fs::path &temporary) {
        Connection from(source, Connection::Mode::ReadOnly);
        Connection to(temporary, Connection::Mode::Create);
        sqlite3_backup *backup = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
        if (!backup)
            throw StoreError(msg::kDatabaseFailure,
                             {{L"detail", text::FromUtf8(sqlite3_errmsg(to.Handle()))}},
                             sqlite3_errmsg(to.Handle()));
        int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            throw StoreError(msg::kDatabaseFailure,
                             {{L"detail", text::FromUtf8(sqlite3_errstr(rc))}}, sqlite3_errstr(rc));
        // The backup copies the source's journal mode bytes; make the copy a WAL file again.
        to.Exec("PRAGMA journal_mode=WAL");
    });
}

} // namespace lumarc::store
