// SQLite owners for the registry's file.
#include "sqlite_handle.h"

namespace lumarc::win::detail {
namespace {

// Wraps a SQLite connection, its prepared statements and its transactions, turning a failed open,
// execute, prepare, bind or step into a SqliteError with the result code and message. Statements
// and transactions borrow the connection of a Database, so they must be destroyed before it. A
// Statement is bound, then stepped, and its columns are read while Step returns true.
[[noreturn]] void Fail(sqlite3 *db, int code) {
    throw SqliteError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

} // namespace

Database::Database(const std::string &path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and that connection owns
        // the message, so the text is copied before the close. A constructor that throws gets no
        // destructor call, so the close must happen here.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, message);
    }
}

Database::~Database() { sqlite3_close(db_); }

void Database::Execute(const char *sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(db_, rc);
}

Statement::Statement(Database &db, const char *sql) : db_(db.get()) {
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr);
    if (rc != SQLITE_OK)
        Fail(db_, rc);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// Parameter indexes start at 1, but the column numbers of Int, Text and Blob start at 0.
Statement &Statement::Bind(int index, int64_t value) {
    int rc = sqlite3_bind_int64(statement_, index, value);
    if (rc != SQLITE_OK)
        Fail(db_, rc);
    return *this;
}

Statement &Statement::BindText(int index, const std::string &text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone by the time
    // of Step.
    int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(db_, rc);
    return *this;
}

Statement &Statement::BindBlob(int index, const std::string &bytes) {
    // A zero-length blob, not NULL, when the value is empty.
    int rc = sqlite3_bind_blob(statement_, index, bytes.empty() ? "" : bytes.data(),
                               static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(db_, rc);
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(db_, rc);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::Text(int column) const {
    // This call may convert the value to UTF-8, so it comes before the byte count is asked for. A
    // NULL column reads as an empty string.
    auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}

std::string Statement::Blob(int column) const {
    const void *bytes = sqlite3_column_blob(statement_, column);
    return bytes ? std::string(static_cast<const char *>(bytes),
                               static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
}

Transaction::Transaction(Database &db, Kind kind) : db_(db) {
    db_.Execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // Calls SQLite directly, because Execute could throw out of a destructor.
    if (open_)
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.Execute("COMMIT");
    // Reached only after COMMIT succeeded; when it throws, open_ stays true and the destructor
    // rolls back.
    open_ = false;
}

} // namespace lumarc::win::detail
