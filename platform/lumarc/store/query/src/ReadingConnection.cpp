// Read-only query connections: SQLite's defences on every one, and for SQL written by hand the
// authorizer that keeps it from changing data or reaching other files, and the bounds of its
// statement's shape.
#include "lumarc/store/ReadingConnection.h"

#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace lumarc::store {
namespace {

// What hand-written SQL may ask of SQLite, well above any query a person writes and far below
// SQLite's own maxima, so that a statement made to exhaust the parser, the stack or the memory of
// the process is refused by name when it is prepared, whichever SQLite the system runs on. The
// SQL itself may be megabytes (a long list of values, a comment), so the program SQLite makes of
// it is bounded by the SQL's length rather than by a count of its own; the columns stay at
// SQLite's usual maximum, which a wide hand-written report reaches. Triggers never fire on a
// connection that only reads. A value's length is left to the memory cap every run has
// (CapQueryProcess): SQLite grows a text by doubling only while it stays under half the length
// limit and one append at a time beyond it, so a length limit under twice the memory cap would
// make a long group_concat copy its text once per row until the time limit, where the cap
// ends it at its next doubling.
struct SqlLimit {
    int limit;
    int value;
};
constexpr SqlLimit kHandWrittenLimits[] = {
    {SQLITE_LIMIT_SQL_LENGTH, 64 * 1024 * 1024}, // the SQL text
    {SQLITE_LIMIT_COLUMN, 2000},
    {SQLITE_LIMIT_EXPR_DEPTH, 250},
    {SQLITE_LIMIT_COMPOUND_SELECT, 100},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_ATTACHED, 0},
};

// SQLite's own defences for SQL it does not trust (every reading connection, whoever wrote its
// SQL): no change of the file or of SQLite's state through SQL (DEFENSIVE); functions and
// virtual tables named by the schema run only where they are harmless (TRUSTED_SCHEMA off); no
// extension is loaded; and fts3_tokenizer() neither tells a tokenizer's address, which is an
// address inside the process, nor installs one, which would outlive the run in a query process
// kept for the runs of other senders. SQLite lifts that last switch for a bound argument, so
// hand-written SQL may not call the function at all (AllowReadingOnly).
void Defend(sqlite3 *db, bool handWritten) {
    const int options[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                              {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                              {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                              {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
    for (const auto &[option, value] : options)
        if (sqlite3_db_config(db, option, value, nullptr) != SQLITE_OK)
            throw StoreError(msg::kDatabaseFailure, {{L"detail", L"SQLite refused its defences"}},
                             "SQLite refused its defences");
    if (!handWritten)
        return;
    for (const SqlLimit &limit : kHandWrittenLimits)
        sqlite3_limit(db, limit.limit, limit.value);
}

// Functions hand-written SQL may not call at all, whatever SQLite's switches say, for each reaches
// past the query into the process: load_extension() loads any library on the system into it;
// fts3_tokenizer() tells a tokenizer's address and installs one from the bytes it is given
// whenever its argument is a bound value, which SQLite takes for the program's own (a run binds
// its caller's values, the row limit's probe its limit); fts5() hands out the full-text engine's
// interface as a pointer; rtreenode() and rtreedepth(), SQLite's debugging aids, read any blob as
// an r-tree node.
constexpr const char *kRefusedFunctions[] = {"load_extension", "fts3_tokenizer", "fts5",
                                             "rtreenode", "rtreedepth"};

bool Refused(const char *function) {
    if (!function)
        return true;
    for (const char *refused : kRefusedFunctions)
        if (sqlite3_stricmp(function, refused) == 0)
            return true;
    return false;
}

// For SQLITE_FUNCTION, SQLite gives the function's name as the second text.
int AllowReadingOnly(void *, int action, const char *, const char *name, const char *,
                     const char *) {
    switch (action) {
    case SQLITE_FUNCTION:
        return Refused(name) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool handWritten) {
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    Defend(connection->Handle(), handWritten);
    AddHistoryLines(connection->Handle());
    if (handWritten)
        sqlite3_set_authorizer(connection->Handle(), AllowReadingOnly, nullptr);
    return connection;
}

} // namespace lumarc::store
