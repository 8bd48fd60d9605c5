// SQLite connections, statements and transactions, with every failure turned into StoreError.
#include "lumarc/store/Sqlite.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <sqlite3.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store {
namespace {

// SQLite's own process-wide locks - its memory, its list of open files, its page caches, its random
// numbers - in the order SQLite itself takes them one inside another (none is held while SQLite
// waits for a lock of ours). A process forked while another thread held one would wait for it for
// ever at its first allocation or open, so every fork takes them all first and lets them go on both
// sides of it. Taken last of the program's fork locks (registered as the library is loaded, before
// the others, whose prepare handlers run later-registered first): a thread holding one of the
// program's locks may call into SQLite, never the other way round.
constexpr int kForkHeldMutexes[] = {
    SQLITE_MUTEX_STATIC_MAIN, SQLITE_MUTEX_STATIC_OPEN, SQLITE_MUTEX_STATIC_VFS1,
    SQLITE_MUTEX_STATIC_VFS2, SQLITE_MUTEX_STATIC_VFS3, SQLITE_MUTEX_STATIC_LRU,
    SQLITE_MUTEX_STATIC_PMEM, SQLITE_MUTEX_STATIC_PRNG, SQLITE_MUTEX_STATIC_MEM};
sqlite3_mutex *forkHeld[std::size(kForkHeldMutexes)] = {};
// Set once the store's first connection is open: SQLite is started, its locks are known, and a
// fork before that has none of them to take.
std::atomic<bool> forkHeldKnown{false};
// Whether this thread's fork took them (a fork of another thread may come while the first is made).
thread_local bool tookForFork = false;

// The files the store's connections have open, each with its connections. SQLite keeps one record
// a process for each file it has open, with the locks the process holds on it and a lock of its own
// that a thread holds while it takes or gives up one of those: a process forked while another
// thread held that lock waits for it for ever at its first open of the file, and whatever the
// moment, the record says it holds locks the forked process does not (the system does not hand a
// process's file locks to its child). So a forked process opens none of the files that were open
// at the fork: it is refused with words (`openAtFork`); it may open any other.
using FileId = std::pair<dev_t, ino_t>;
[[noreturn]] void ThrowDatabase(std::string_view detail);
std::mutex openFilesMutex;
std::map<const sqlite3 *, FileId> openFiles;
std::vector<FileId> openAtFork;

void TakeSqliteLocksForFork() {
    openFilesMutex.lock();
    tookForFork = forkHeldKnown.load(std::memory_order_acquire);
    if (!tookForFork)
        return;
    for (sqlite3_mutex *mutex : forkHeld)
        if (mutex)
            sqlite3_mutex_enter(mutex);
}

void LeaveSqliteLocks() {
    if (tookForFork) {
        tookForFork = false;
        for (auto mutex = std::rbegin(forkHeld); mutex != std::rend(forkHeld); ++mutex)
            if (*mutex)
                sqlite3_mutex_leave(*mutex);
    }
}

void LeaveSqliteLocksInParent() {
    LeaveSqliteLocks();
    openFilesMutex.unlock();
}

void LeaveSqliteLocksInChild() {
    LeaveSqliteLocks();
    for (const auto &[db, file] : openFiles)
        openAtFork.push_back(file);
    openFiles.clear();
    openFilesMutex.unlock();
}

[[maybe_unused]] const int kForkHandlers =
    pthread_atfork(TakeSqliteLocksForFork, LeaveSqliteLocksInParent, LeaveSqliteLocksInChild);

bool FileIdOf(const std::filesystem::path &path, FileId &id) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    id = {status.st_dev, status.st_ino};
    return true;
}

// Refuses a file that was open when this process was forked from the one that had it open.
void RefuseFileOpenAtFork(const std::filesystem::path &path) {
    FileId id;
    {
        std::lock_guard<std::mutex> lock(openFilesMutex);
        if (openAtFork.empty())
            return;
    }
    if (!FileIdOf(path, id))
        return;
    std::lock_guard<std::mutex> lock(openFilesMutex);
    if (std::find(openAtFork.begin(), openAtFork.end(), id) != openAtFork.end())
        ThrowDatabase("the database " + path.string() +
                             " was open in the process this one was forked from, which holds "
                             "its locks; a forked process uses it only after it starts a "
                             "program of its own (exec)");
}

void NoteFileOpen(const sqlite3 *db, const std::filesystem::path &path) {
    FileId id;
    if (!FileIdOf(path, id))
        return;
    std::lock_guard<std::mutex> lock(openFilesMutex);
    openFiles[db] = id;
}

void NoteFileClosed(const sqlite3 *db) {
    std::lock_guard<std::mutex> lock(openFilesMutex);
    openFiles.erase(db);
}

// SQLite is started by the first open; its locks are then there to be taken at a fork.
void KnowSqliteLocksForForks() {
    static const bool known = [] {
        for (size_t i = 0; i < std::size(kForkHeldMutexes); ++i)
            forkHeld[i] = sqlite3_mutex_alloc(kForkHeldMutexes[i]);
        forkHeldKnown.store(true, std::memory_order_release);
        return true;
    }();
    (void)known;
}

// Sessions of other processes may hold the write lock for a whole commit; waiting this long is
// far beyond any single transaction of the store.
constexpr int kBusyTimeoutMs = 30000;

// The most of SQLite's words a failure keeps, and of the SQL around the place where it failed:
// SQLite names what it did not know (a column, a function) as it was written, and a statement may
// be megabytes of hand-written SQL; a failure's words reach a person, cut far shorter still.
constexpr size_t kLongestSqliteWords = 1024;
constexpr size_t kExcerptBefore = 60;
constexpr size_t kExcerptAfter = 60;
constexpr size_t kLongestDetail = kLongestSqliteWords + kExcerptBefore + kExcerptAfter + 16;

// SQLite's words for a limit of a statement's shape that do not say the limit: the limit in force
// on the connection is told after them, so that the person learns what the statement met.
struct UnnamedLimit {
    const char *words;
    int limit;
    const char *unit;
};
constexpr UnnamedLimit kUnnamedLimits[] = {
    {"statement too long", SQLITE_LIMIT_SQL_LENGTH, "bytes"},
    {"too many columns in result set", SQLITE_LIMIT_COLUMN, "columns"},
    {"too many terms in compound SELECT", SQLITE_LIMIT_COMPOUND_SELECT, "terms"},
    {"LIKE or GLOB pattern too complex", SQLITE_LIMIT_LIKE_PATTERN_LENGTH, "bytes"},
};

// SQLite's `words` of a failure on `db`, naming the limit it met where SQLite does not.
std::string NamingLimit(sqlite3 *db, std::string words) {
    for (const UnnamedLimit &unnamed : kUnnamedLimits)
        if (words == unnamed.words)
            return words + " (the limit is " +
                   std::to_string(sqlite3_limit(db, unnamed.limit, -1)) + " " + unnamed.unit + ")";
    return words;
}

std::string FailureOn(sqlite3 *db) { return NamingLimit(db, sqlite3_errmsg(db)); }

// SQLite's words, cut to kLongestSqliteWords.
std::string Words(std::string_view words) {
    std::string kept(text::Utf8Prefix(words, kLongestSqliteWords));
    if (kept.size() < words.size())
        kept += "...";
    return kept;
}

[[noreturn]] void ThrowDatabase(std::string_view detail) {
    std::string kept(text::Utf8Prefix(detail, kLongestDetail));
    if (kept.size() < detail.size())
        kept += "...";
    throw StoreError(msg::kDatabaseFailure, {{L"detail", text::FromUtf8(kept)}}, kept);
}

// " [SQL]" after SQLite's words when the statement is short; else the part of it around `at`
// (SQLite's offset of the failing token, -1 when it has none), cut between characters.
std::string Excerpt(std::string_view sql, int at) {
    if (sql.size() <= kExcerptBefore + kExcerptAfter)
        return " [" + std::string(sql) + "]";
    size_t from = at >= 0 && static_cast<size_t>(at) < sql.size() ? static_cast<size_t>(at) : 0;
    from = from > kExcerptBefore ? from - kExcerptBefore : 0;
    while (from > 0 && (static_cast<unsigned char>(sql[from]) & 0xC0) == 0x80)
        --from;
    const std::string_view part =
        text::Utf8Prefix(sql.substr(from), kExcerptBefore + kExcerptAfter);
    return std::string(" [") + (from > 0 ? "..." : "") + std::string(part) +
           (from + part.size() < sql.size() ? "..." : "") + "]";
}

} // namespace

void ExecOn(sqlite3 *db, const std::string &sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string detail = error ? NamingLimit(db, error) : FailureOn(db);
        sqlite3_free(error);
        ThrowDatabase(detail);
    }
}

Statement::Statement(sqlite3 *db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        std::string detail = Words(FailureOn(db)) + Excerpt(sql, sqlite3_error_offset(db));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ThrowDatabase(detail);
    }
    texts_.resize(static_cast<size_t>(sqlite3_bind_parameter_count(stmt_)));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The buffers move with their vector's storage, so SQLite's pointers into them stay good.
Statement::Statement(Statement &&other) noexcept
    : db_(other.db_), stmt_(other.stmt_), texts_(std::move(other.texts_)) {
    other.stmt_ = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        texts_ = std::move(other.texts_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Throw() const { ThrowDatabase(FailureOn(db_)); }

Statement &Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        Throw();
    return *this;
}

Statement &Statement::Bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        Throw();
    return *this;
}

std::string *Statement::TextBuffer(int index) {
    if (index < 1 || static_cast<size_t>(index) > texts_.size())
        return nullptr;
    return &texts_[static_cast<size_t>(index) - 1];
}

Statement &Statement::BindBuffer(int index, const std::string &buffer) {
    if (sqlite3_bind_text(stmt_, index, buffer.data(), static_cast<int>(buffer.size()),
                          SQLITE_STATIC) != SQLITE_OK)
        Throw();
    return *this;
}

Statement &Statement::Bind(int index, std::wstring_view value) {
    std::string *buffer = TextBuffer(index);
    if (buffer == nullptr)
        return BindUtf8(index, text::ToUtf8(value));
    // Most bound texts are plain ASCII: narrowed straight into the buffer, the rest take the
    // full conversion.
    buffer->resize(value.size());
    char *out = buffer->data();
    for (size_t i = 0; i < value.size(); ++i) {
        if (static_cast<unsigned long>(value[i]) >= 0x80) {
            *buffer = text::ToUtf8(value);
            break;
        }
        out[i] = static_cast<char>(value[i]);
    }
    return BindBuffer(index, *buffer);
}

Statement &Statement::BindUtf8(int index, std::string_view value) {
    if (std::string *buffer = TextBuffer(index)) {
        buffer->assign(value.data(), value.size());
        return BindBuffer(index, *buffer);
    }
    // No such parameter: SQLite names the fault.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Throw();
    return *this;
}

Statement &Statement::BindBlob(int index, const std::vector<unsigned char> &value) {
    // A zero-length blob is still a blob, not NULL: an empty attachment has content.
    static const unsigned char kEmpty = 0;
    const void *data = value.empty() ? &kEmpty : value.data();
    if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Throw();
    return *this;
}

Statement &Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        Throw();
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    std::string detail = FailureOn(db_);
    sqlite3_reset(stmt_);
    ThrowDatabase(detail);
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() { sqlite3_reset(stmt_); }

void Statement::ClearBindings() { sqlite3_clear_bindings(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int column) const {
    const char *name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::Double(int column) const { return sqlite3_column_double(stmt_, column); }

// Made wide from SQLite's own text, with no copy of it between: a value may be megabytes.
std::wstring Statement::Text(int column) const {
    const unsigned char *data = sqlite3_column_text(stmt_, column);
    if (!data)
        return {};
    return text::FromUtf8(
        std::string_view(reinterpret_cast<const char *>(data),
                         static_cast<size_t>(sqlite3_column_bytes(stmt_, column))));
}

std::string Statement::Utf8(int column) const {
    const unsigned char *data = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    if (!data)
        return {};
    return std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
}

std::vector<unsigned char> Statement::Blob(int column) const {
    const auto *data = static_cast<const unsigned char *>(sqlite3_column_blob(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    if (!data || size <= 0)
        return {};
    return std::vector<unsigned char>(data, data + size);
}

Connection::Connection(const std::filesystem::path &path, Mode mode) : path_(path) {
    RefuseFileOpenAtFork(path);
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    if (sqlite3_open_v2(path.string().c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string detail = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        ThrowDatabase(detail + " (" + path.string() + ")");
    }
    KnowSqliteLocksForForks();
    NoteFileOpen(db_, path);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    try {
        if (mode != Mode::ReadOnly)
            Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit));
    } catch (...) {
        NoteFileClosed(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    byAddress_.clear();
    cache_.clear();
    NoteFileClosed(db_);
    sqlite3_close(db_);
}

void Connection::Exec(const std::string &sql) { ExecOn(db_, sql); }

Statement Connection::Prepare(std::string_view sql) { return Statement(db_, sql); }

Connection::Lease Connection::Cached(const char *sql) {
    auto known = byAddress_.find(sql);
    if (known == byAddress_.end() || std::strcmp(known->second.first->c_str(), sql) != 0) {
        auto found = cache_.find(sql);
        if (found == cache_.end())
            found = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
        known = byAddress_.insert_or_assign(sql, std::make_pair(&found->first, found->second.get()))
                    .first;
    }
    // Every lease resets its statement when it ends, so a cached statement is ready here.
    Statement &statement = *known->second.second;
    if (statement.leased_)
        return Lease(std::make_unique<Statement>(db_, sql));
    statement.ClearBindings();
    return Lease(statement);
}

Connection::Lease Connection::Cached(const std::string &sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end())
        found = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    if (found->second->leased_)
        return Lease(std::make_unique<Statement>(db_, sql));
    found->second->ClearBindings();
    return Lease(*found->second);
}

Connection::Lease::~Lease() {
    if (statement_ && !own_) {
        statement_->Reset();
        statement_->leased_ = false;
    }
}

int64_t Connection::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::Changes() const { return sqlite3_changes(db_); }

int64_t Connection::TotalChanges() const { return sqlite3_total_changes64(db_); }

std::optional<Connection::Stamp> Connection::StateStamp() const {
    if (!storeTransaction_)
        return std::nullopt;
    return Stamp{transactionSerial_, TotalChanges(), rollbacks_};
}

bool Connection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

bool Connection::TableExists(std::wstring_view table) {
    auto lease = Cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    lease->Bind(1, table);
    return lease->Step();
}

std::vector<std::wstring> Connection::ColumnsOf(std::wstring_view table) {
    std::vector<std::wstring> columns;
    Statement info = Prepare("SELECT name FROM pragma_table_info(?1)");
    info.Bind(1, table);
    while (info.Step())
        columns.push_back(info.Text(0));
    return columns;
}

bool Connection::DataVersion(unsigned &version) const {
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) == SQLITE_OK;
}

void Connection::NoteTransactionBegun() {
    // The write lock is held and the newest snapshot read: the version now includes every
    // commit of other connections. A version that cannot be read counts as a change.
    unsigned version = 0;
    if (!DataVersion(version) || !versionKnown_ || version != versionAtEnd_)
        ++foreignChanges_;
    ++transactionSerial_;
    storeTransaction_ = true;
}

void Connection::NoteTransactionEnded() {
    storeTransaction_ = false;
    whole_ = false;
    spoiled_ = false;
    versionKnown_ = DataVersion(versionAtEnd_);
}

Transaction::Transaction(Connection &connection, Nesting nesting) : connection_(connection) {
    if (connection_.InTransaction()) {
        if (connection_.InStoreTransaction() && connection_.whole_) {
            joined_ = true;
            changesAtStart_ = connection_.TotalChanges();
            return;
        }
        savepoint_ = true;
        connection_.Cached("SAVEPOINT store_nested")->Run();
        return;
    }
    FaultPoint("BeginWrite");
    connection_.Cached("BEGIN IMMEDIATE")->Run();
    connection_.NoteTransactionBegun();
    connection_.whole_ = nesting == Whole;
    connection_.spoiled_ = false;
}

void Transaction::RollBack() {
    ++connection_.rollbacks_;
    // A failed rollback leaves SQLite to roll back when the connection closes; nothing better
    // can be done here.
    try {
        connection_.Exec("ROLLBACK");
    } catch (const StoreError &) {
    }
    connection_.NoteTransactionEnded();
}

Transaction::~Transaction() {
    if (done_)
        return;
    if (joined_) {
        // What it wrote cannot be undone alone: the whole transaction is given up.
        if (connection_.TotalChanges() != changesAtStart_)
            connection_.spoiled_ = true;
        return;
    }
    if (!savepoint_) {
        RollBack();
        return;
    }
    ++connection_.rollbacks_;
    try {
        connection_.Exec("ROLLBACK TO store_nested; RELEASE store_nested");
    } catch (const StoreError &) {
    }
}

void Transaction::Commit() {
    if (joined_) {
        done_ = true;
        return;
    }
    if (!savepoint_ && connection_.spoiled_) {
        done_ = true;
        RollBack();
        ThrowDatabase("a write inside the transaction failed; nothing of it was kept");
    }
    if (!savepoint_)
        FaultPoint("CommitWrite");
    connection_.Cached(savepoint_ ? "RELEASE store_nested" : "COMMIT")->Run();
    done_ = true;
    if (!savepoint_)
        connection_.NoteTransactionEnded();
}

std::string QuoteIdentifier(std::wstring_view name) {
    std::string utf8 = text::ToUtf8(name);
    std::string quoted = "\"";
    for (char c : utf8) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

} // namespace lumarc::store
