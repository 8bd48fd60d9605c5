// The platform's SQLite connection: opening, statements, single values and the two settings.
#include "PdDatabase.h"

#include "PdException.h"
#include "PdStatement.h"
#include "PdText.h"

#include <lumarc/text.h>

#include <sqlite3.h>

namespace {

// Long enough to ride out another session's commit, short enough that a stuck writer is
// reported instead of hanging the caller.
constexpr int kBusyTimeoutMs = 10000;

// The savepoint that makes one ExecuteSQL text a single unit while autocommit is off. Rolled
// back by the destructor unless released; the destructor never throws, and a failure that has
// already ended the transaction (SQLite does so on some errors) leaves nothing to undo.
class TextUnit {
public:
    explicit TextUnit(sqlite3 *handle) : m_handle(handle), m_open(false) {}
    ~TextUnit() {
        if (m_open)
            sqlite3_exec(m_handle, "ROLLBACK TO pd_text_unit; RELEASE pd_text_unit", nullptr,
                         nullptr, nullptr);
    }
    TextUnit(const TextUnit &) = delete;
    TextUnit &operator=(const TextUnit &) = delete;

    void Open() {
        PdExecute(m_handle, "SAVEPOINT pd_text_unit");
        m_open = true;
    }
    void Release() {
        if (!m_open)
            return;
        PdExecute(m_handle, "RELEASE pd_text_unit");
        m_open = false;
    }
    bool IsOpen() const { return m_open; }

private:
    sqlite3 *m_handle;
    bool m_open;
};

} // namespace

void PdDatabase::Closer::operator()(sqlite3 *handle) const { sqlite3_close_v2(handle); }

PdDatabase::PdDatabase(const CString &sqliteFilePath, bool create)
    : m_path(sqliteFilePath), m_autoCommit(1) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(PdToUtf8(sqliteFilePath).c_str(), &raw, flags, nullptr);
    m_handle.reset(raw);
    if (rc != SQLITE_OK) {
        CString text = raw ? CString(lumarc::text::FromUtf8(sqlite3_errmsg(raw)).c_str())
                           : CString(L"out of memory");
        ThrowPdException(text + L": " + sqliteFilePath, raw ? sqlite3_extended_errcode(raw) : rc);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Reading the header makes a file that is no database fail here, at open.
    PdExecute(raw, "PRAGMA schema_version");
    // A file that can only be read keeps its journal mode; switching it would need a write.
    if (sqlite3_db_readonly(raw, "main") == 0)
        PdExecute(raw, "PRAGMA journal_mode=WAL");
}

PdDatabase::~PdDatabase() = default;

void PdDatabase::SetAutoCommit(int on) { m_autoCommit = on ? 1 : 0; }

int PdDatabase::GetAutoCommit() const { return m_autoCommit; }

void PdDatabase::SetReadUncommitted(int on) {
    PdExecute(m_handle.get(), on ? "PRAGMA read_uncommitted=1" : "PRAGMA read_uncommitted=0");
}

int PdDatabase::GetReadUncommitted() const {
    PdStatement statement(m_handle.get(), "PRAGMA read_uncommitted");
    return statement.Step() && statement.ColumnInt64(0) != 0 ? 1 : 0;
}

long PdDatabase::ExecuteSQL(const CString &sql) {
    sqlite3 *handle = m_handle.get();
    std::string text = PdToUtf8(sql);
    const char *next = text.data();
    const char *end = text.data() + text.size();
    TextUnit unit(handle);
    // Inside a caller's transaction the text is already part of a larger unit.
    if (!m_autoCommit && sqlite3_get_autocommit(handle))
        unit.Open();
    long rows = 0;
    while (next < end) {
        const char *tail = nullptr;
        PdStatement statement(handle, std::string_view(next, static_cast<size_t>(end - next)),
                              &tail);
        if (statement.ControlsTransaction())
            unit.Release();
        statement.StepToEnd();
        if (statement.ChangesRows())
            rows += static_cast<long>(sqlite3_changes64(handle));
        if (!tail || tail <= next)
            break;
        next = tail;
    }
    unit.Release();
    return rows;
}

int PdDatabase::FetchLong(const CString &sql, long *value) {
    std::string text = PdToUtf8(sql);
    const char *tail = nullptr;
    PdStatement statement(m_handle.get(), text, &tail);
    if (statement.IsEmpty())
        ThrowPdException(L"FetchLong needs a query; the text holds no statement");
    {
        // A second statement would never run; refuse it rather than ignore it silently.
        PdStatement rest(
            m_handle.get(),
            std::string_view(tail, static_cast<size_t>(text.data() + text.size() - tail)));
        if (!rest.IsEmpty())
            ThrowPdException(L"FetchLong runs one query; the text holds more than one statement");
    }
    long result = 0;
    int found = 0;
    if (statement.Step() && !statement.IsNull(0)) {
        result = static_cast<long>(statement.ColumnInt64(0));
        found = 1;
    }
    if (value)
        *value = result;
    return found;
}

sqlite3 *PdDatabase::GetHandle() const { return m_handle.get(); }

const CString &PdDatabase::GetPath() const { return m_path; }
