// Owners of SQLite connections, statements and transactions, for the registry's file. Failures
// throw SqliteError; the API functions catch it and return an error code.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumarc::win::detail {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Database {
public:
    // Opens the file, creating it when missing.
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void Execute(const char *sql);
    sqlite3 *get() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

class Statement {
public:
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &Bind(int index, int64_t value);
    Statement &BindText(int index, const std::string &text);
    Statement &BindBlob(int index, const std::string &bytes);
    // True while a row is available.
    bool Step();
    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::string Blob(int column) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
};

// A transaction that rolls back unless committed. A writer takes the write lock at once, so two
// processes never deadlock upgrading read locks; both wait out the busy timeout instead.
class Transaction {
public:
    enum class Kind { read, write };
    Transaction(Database &db, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Commit();

private:
    Database &db_;
    bool open_ = true;
};

} // namespace lumarc::win::detail
