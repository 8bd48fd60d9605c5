// The shared prepared-statement wrapper of lmdbaccess.
#include "PdStatement.h"

#include "PdException.h"

#include <lumarc/text.h>

#include <sqlite3.h>

#include <cctype>
#include <climits>

namespace {

// Wraps one prepared SQLite statement from preparation to finalizing and turns error codes into
// exceptions. The constructor compiles the text, Bind calls fill the parameters, Step moves to a
// row, and the column readers apply to that row until the next step. Parameters are numbered from
// 1 but columns from 0. Failures in preparing, binding and stepping end in FailOn, which reads the
// message from the connection, so it must run before another call on that connection replaces it.
[[noreturn]] void FailOn(sqlite3 *handle, int resultCode) {
    // The extended code of the connection is more precise than a step's primary code.
    int code = sqlite3_extended_errcode(handle);
    if (code == SQLITE_OK)
        code = resultCode;
    ThrowPdException(CString(lumarc::text::FromUtf8(sqlite3_errmsg(handle)).c_str()), code);
}

// The first keyword of a statement, upper-cased, after blanks and comments.
std::string FirstKeyword(const char *sql) {
    const char *p = sql;
    for (;;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (*p)
                p += 2;
        } else {
            break;
        }
    }
    std::string word;
    while (*p && std::isalpha(static_cast<unsigned char>(*p)))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
    return word;
}

} // namespace

PdStatement::PdStatement(sqlite3 *handle, std::string_view sql, const char **tail)
    : m_handle(handle), m_statement(nullptr) {
    // SQLite takes the length as an int, so a longer text could not be passed on whole.
    if (sql.size() > static_cast<size_t>(INT_MAX))
        ThrowPdException(L"string or blob too big", SQLITE_TOOBIG);
    const char *rest = nullptr;
    int rc =
        sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &m_statement, &rest);
    // SQLite sets the statement to null when preparing fails, so nothing is left to finalize
    // although the destructor does not run after a throw here.
    if (rc != SQLITE_OK)
        FailOn(handle, rc);
    if (tail)
        *tail = rest;
}

PdStatement::~PdStatement() { sqlite3_finalize(m_statement); }

bool PdStatement::IsEmpty() const { return m_statement == nullptr; }

bool PdStatement::Step() {
    // An empty statement counts as finished at once, which lets PdExecute pass over trailing
    // blanks and comments.
    if (!m_statement)
        return false;
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(rc);
}

void PdStatement::StepToEnd() {
    while (Step()) {
    }
}

void PdStatement::Reset() {
    // A reset keeps the bound values, so they are cleared separately; a parameter not bound again
    // is then NULL. The reset's return code only repeats the error of the last step.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void PdStatement::BindText(int index, std::string_view utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a caller may pass a
    // temporary, as the scan does with PdToUtf8.
    int rc = sqlite3_bind_text64(m_statement, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    if (rc != SQLITE_OK)
        Fail(rc);
}

void PdStatement::BindInt64(int index, int64_t value) {
    int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        Fail(rc);
}

int PdStatement::ColumnCount() const { return sqlite3_column_count(m_statement); }

bool PdStatement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool PdStatement::IsText(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_TEXT;
}

int64_t PdStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string PdStatement::ColumnText(int column) const {
    return std::string(ColumnTextView(column));
}

std::string_view PdStatement::ColumnTextView(int column) const {
    // The text is fetched before its length because this call may convert the value, and the byte
    // count has to be that of the converted form.
    const unsigned char *text = sqlite3_column_text(m_statement, column);
    if (!text)
        return std::string_view();
    // By length, so that a NUL stored inside a value is kept.
    return std::string_view(reinterpret_cast<const char *>(text),
                            static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

bool PdStatement::ChangesRows() const {
    if (!m_statement)
        return false;
    // Goes by the keyword, so a CREATE or DROP returns false here even though it writes to the
    // database.
    std::string word = FirstKeyword(sqlite3_sql(m_statement));
    if (word == "INSERT" || word == "REPLACE" || word == "UPDATE" || word == "DELETE")
        return true;
    // A common-table prefix leads either a query or a data change; only the latter writes.
    return word == "WITH" && !sqlite3_stmt_readonly(m_statement);
}

bool PdStatement::ControlsTransaction() const {
    if (!m_statement)
        return false;
    std::string word = FirstKeyword(sqlite3_sql(m_statement));
    return word == "BEGIN" || word == "COMMIT" || word == "END" || word == "ROLLBACK" ||
           word == "SAVEPOINT" || word == "RELEASE";
}

sqlite3_stmt *PdStatement::Get() const { return m_statement; }

void PdStatement::Fail(int resultCode) const { FailOn(m_handle, resultCode); }

// Runs statements one after another: each is finished before the next is prepared, so a later one
// can use a table that an earlier one created. A failure stops the run and does not itself undo
// what came before.
void PdExecute(sqlite3 *handle, std::string_view sql) {
    const char *next = sql.data();
    const char *end = sql.data() + sql.size();
    while (next < end) {
        const char *tail = nullptr;
        PdStatement statement(handle, std::string_view(next, static_cast<size_t>(end - next)),
                              &tail);
        statement.StepToEnd();
        // Without progress in the text the loop would prepare the same statement forever.
        if (!tail || tail <= next)
            break;
        next = tail;
    }
}

std::string PdQuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
