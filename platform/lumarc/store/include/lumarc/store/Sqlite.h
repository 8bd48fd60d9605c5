// RAII ownership of SQLite connections, prepared statements and transactions for the engine.
//
// Every value reaches SQL as a bound parameter; the only text spliced into SQL is an identifier
// taken from metadata, and it always goes through QuoteIdentifier. Text crosses the boundary as
// UTF-8 (SQLite's native form); the engine's own text is wide (wchar_t).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumarc::store {

class Statement {
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are numbered from 1, as in SQL ("?1").
    Statement &Bind(int index, int64_t value);
    Statement &Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement &Bind(int index, double value);
    Statement &Bind(int index, std::wstring_view value);
    Statement &Bind(int index, const std::wstring &value) {
        return Bind(index, std::wstring_view(value));
    }
    Statement &Bind(int index, const wchar_t *value) {
        return Bind(index, std::wstring_view(value));
    }
    Statement &BindUtf8(int index, std::string_view value);
    Statement &BindBlob(int index, const std::vector<unsigned char> &value);
    Statement &BindNull(int index);

    // Advances to the next row: true while a row is there, false when the statement is done.
    bool Step();
    // Runs the statement to its end (for statements without rows).
    void Run();
    // Back to the first row; the bound values stay.
    void Reset();
    void ClearBindings();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    bool IsNull(int column) const;
    int64_t Int(int column) const;
    double Double(int column) const;
    std::wstring Text(int column) const;
    std::string Utf8(int column) const;
    std::vector<unsigned char> Blob(int column) const;

    sqlite3_stmt *Handle() const { return stmt_; }

private:
    friend class Connection;
    [[noreturn]] void Throw() const;
    // The buffer of text parameter `index`, or null for an index the statement does not have.
    std::string *TextBuffer(int index);
    Statement &BindBuffer(int index, const std::string &buffer);

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    // Held by a lease of the connection's cache: a second lease of the same SQL then gets a
    // statement of its own, as rebinding this one would change what its reader is stepping.
    bool leased_ = false;
    // The UTF-8 of each text parameter, kept until it is bound again: SQLite reads it in place
    // rather than copying it into memory of its own at every bind. One per parameter from the
    // start, never resized, so no buffer moves while SQLite points into it.
    std::vector<std::string> texts_;
};

class Connection {
public:
    enum class Mode { ReadWrite, Create, ReadOnly };

    // The most a write-ahead log keeps of its size once every frame in it has reached the
    // database: a log that grew while another connection's read transaction held its frames
    // (99 MB for 10,000 records) is cut back to this when it next starts from its beginning.
    // Twice what the automatic checkpoint lets it reach in ordinary work (1,000 pages of 4 KiB),
    // so ordinary commits never cut the file and grow it again.
    static constexpr int64_t kWalSizeLimit = 8 * 1024 * 1024;

    // Opens (or, in Create mode, creates) the file in WAL mode with synchronous=NORMAL, a busy
    // timeout, so that concurrent sessions wait for each other instead of failing, and the log's
    // size bounded by kWalSizeLimit.
    Connection(const std::filesystem::path &path, Mode mode);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *Handle() const { return db_; }
    const std::filesystem::path &Path() const { return path_; }

    // Runs SQL without parameters (schema statements, pragmas); may hold several statements.
    void Exec(const std::string &sql);
    Statement Prepare(std::string_view sql);
    // A prepared statement kept for the life of the connection, unbound and ready; it is reset
    // when the returned lease ends, so no half-read statement keeps a read transaction open.
    class Lease;
    Lease Cached(const std::string &sql);
    // The same for SQL text that stays where it is (the program's text, a session's kept
    // statement texts): found again by where the text lies (its content compared, so a reused
    // buffer cannot pick up another statement).
    Lease Cached(const char *sql);

    int64_t LastInsertRowId() const;
    int Changes() const;
    // Rows this connection has inserted, updated or deleted since it was opened.
    int64_t TotalChanges() const;
    bool InTransaction() const;
    bool TableExists(std::wstring_view table);
    std::vector<std::wstring> ColumnsOf(std::wstring_view table);

    // For caches of what the file holds. Inside a write transaction begun by a Transaction, no
    // other connection can change the file; `ForeignChanges()` counts the times such a
    // transaction found the file changed since this connection's last one ended (another
    // connection's commit, or a write of this one made outside a Transaction), so a cache
    // stamped with it is still true while the count stands. `TransactionSerial()` tells one
    // write transaction from the next.
    bool InStoreTransaction() const { return storeTransaction_; }
    uint64_t ForeignChanges() const { return foreignChanges_; }
    uint64_t TransactionSerial() const { return transactionSerial_; }

    // The state of the file as this connection leaves it, for what the engine learned inside a
    // write transaction begun by a Transaction: two equal stamps mean the same transaction with
    // nothing written or rolled back in between, so what was read then still holds. Null outside
    // such a transaction.
    struct Stamp {
        uint64_t transaction = 0;
        int64_t changes = 0;
        uint64_t rollbacks = 0;
        bool operator==(const Stamp &other) const {
            return transaction == other.transaction && changes == other.changes &&
                   rollbacks == other.rollbacks;
        }
    };
    std::optional<Stamp> StateStamp() const;

private:
    friend class Transaction;
    bool DataVersion(unsigned &version) const;
    void NoteTransactionBegun();
    void NoteTransactionEnded();

    sqlite3 *db_ = nullptr;
    std::filesystem::path path_;
    std::map<std::string, std::unique_ptr<Statement>> cache_;
    std::unordered_map<const char *, std::pair<const std::string *, Statement *>> byAddress_;
    bool storeTransaction_ = false;
    // The open store transaction is made permanent whole or not at all (Transaction::Whole):
    // nested ones join it, and one of them that failed after writing spoils it.
    bool whole_ = false;
    bool spoiled_ = false;
    bool versionKnown_ = false;
    unsigned versionAtEnd_ = 0;
    uint64_t foreignChanges_ = 0;
    uint64_t transactionSerial_ = 0;
    // Savepoints and transactions rolled back, which the count of changes does not show.
    uint64_t rollbacks_ = 0;
};

class Connection::Lease {
public:
    explicit Lease(Statement &statement) : statement_(&statement) { statement.leased_ = true; }
    // A statement of its own, prepared for a lease of SQL whose cached statement is in use.
    explicit Lease(std::unique_ptr<Statement> own) : own_(std::move(own)), statement_(own_.get()) {}
    ~Lease();
    Lease(Lease &&other) noexcept : own_(std::move(other.own_)), statement_(other.statement_) {
        other.statement_ = nullptr;
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    Lease &operator=(Lease &&) = delete;

    Statement *operator->() const { return statement_; }
    Statement &operator*() const { return *statement_; }

private:
    std::unique_ptr<Statement> own_;
    Statement *statement_;
};

// A write transaction (BEGIN IMMEDIATE, so that a writer waits at the start rather than failing
// at commit), or a savepoint when one is already open. Rolls back unless committed.
//
// A transaction begun as `Whole` is made permanent whole or not at all, whatever its nested
// transactions do: they join it instead of taking savepoints, and one that ends without committing
// after it wrote spoils it, so that it rolls back instead of committing (its Commit throws). It
// suits a unit of work whose every failure abandons the whole unit anyway, where a savepoint per
// nested write would only copy pages nobody rolls back to.
class Transaction {
public:
    enum Nesting { Savepoints, Whole };
    explicit Transaction(Connection &connection, Nesting nesting = Savepoints);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Commit();

private:
    // Ends the outermost transaction with a rollback.
    void RollBack();

    Connection &connection_;
    bool savepoint_ = false;
    bool joined_ = false;
    bool done_ = false;
    // The connection's changed rows when a joined transaction began.
    int64_t changesAtStart_ = 0;
};

// "name" with inner quotes doubled: the one way an identifier enters SQL text.
std::string QuoteIdentifier(std::wstring_view name);

// Runs a SQL text on a raw handle, turning a failure into the store's database failure.
void ExecOn(sqlite3 *db, const std::string &sql);

} // namespace lumarc::store
