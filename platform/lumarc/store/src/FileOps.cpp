// Building and copying store files under temporary names, renamed into place when complete.
#include "lumarc/store/FileOps.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <sqlite3.h>

#include <atomic>
#include <unistd.h>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

fs::path TemporaryBeside(const fs::path &target) {
    static std::atomic<unsigned> counter{0};
    fs::path name = target.filename();
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    return target.parent_path() / name;
}

void RemoveQuietly(const fs::path &path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

[[noreturn]] void FailIo(const fs::path &path, const std::error_code &error) {
    throw StoreError(msg::kDatabaseFailure, {{L"detail", text::FromUtf8(error.message())}},
                     error.message() + " (" + path.string() + ")");
}

} // namespace

void RemoveDatabaseFiles(const fs::path &path) {
    RemoveQuietly(path);
    RemoveQuietly(fs::path(path.string() + "-wal"));
    RemoveQuietly(fs::path(path.string() + "-shm"));
    RemoveQuietly(fs::path(path.string() + "-journal"));
}

void BuildFileAtomically(const fs::path &target,
                         const std::function<void(const fs::path &)> &build) {
    std::error_code error;
    if (!target.parent_path().empty())
        fs::create_directories(target.parent_path(), error);
    if (error)
        FailIo(target.parent_path(), error);
    fs::path temporary = TemporaryBeside(target);
    try {
        // The connection opened by `build` is closed when it returns, which checkpoints its WAL
        // into the file, so the renamed file is complete on its own.
        build(temporary);
        fs::rename(temporary, target, error);
        if (error)
            FailIo(target, error);
    } catch (...) {
        RemoveDatabaseFiles(temporary);
        throw;
    }
    RemoveQuietly(fs::path(temporary.string() + "-wal"));
    RemoveQuietly(fs::path(temporary.string() + "-shm"));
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
