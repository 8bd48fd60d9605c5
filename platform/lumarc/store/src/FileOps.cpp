// Building and copying store files through the one writer: SQLite builds the file at the
// writer's temporary, which is renamed into place when complete.
#include "lumarc/store/FileOps.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

#include <sqlite3.h>

#include <string>
#include <system_error>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// The files SQLite keeps beside a database while it writes it: they belong to the temporary and
// go with it, so a build killed half-way leaves none of them once the next build of the name ran.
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
    files::ReplacingFile file(target.string(), kSideFiles);
    if (const int failure = file.Open())
        FailWrite(target, failure);
    // The temporary is made empty, which SQLite takes for a new database. The connection opened
    // by `build` is closed when it returns, which checkpoints its WAL into the file and removes
    // its side files, so the renamed file is complete on its own. A build that throws leaves the
    // writer to remove the temporary and its side files.
    build(fs::path(file.Temporary()));
    if (const int failure = file.Commit())
        FailWrite(target, failure);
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
