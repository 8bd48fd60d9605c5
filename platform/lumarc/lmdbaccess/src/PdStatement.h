// One prepared SQLite statement owned for its lifetime (finalized by the destructor), with the
// stepping and binding that the connection and the scan engine share. Failures throw
// PdException* carrying SQLite's text. Private to lmdbaccess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class PdStatement {
public:
    // Prepares the first statement of `sql`; `tail` (when given) receives where the next one
    // starts. Text holding only blanks and comments prepares nothing: IsEmpty() is then true.
    PdStatement(sqlite3 *handle, std::string_view sql, const char **tail = nullptr);
    ~PdStatement();

    PdStatement(const PdStatement &) = delete;
    PdStatement &operator=(const PdStatement &) = delete;

    bool IsEmpty() const;
    // True while a row is available; false once the statement is done.
    bool Step();
    void StepToEnd();
    // Ready to run again with new bindings.
    void Reset();

    void BindText(int index, std::string_view utf8);
    void BindInt64(int index, int64_t value);

    int ColumnCount() const;
    bool IsNull(int column) const;
    bool IsText(int column) const;
    int64_t ColumnInt64(int column) const;
    // The column's value as UTF-8 text (SQLite's own text form of numbers; NULL gives "").
    std::string ColumnText(int column) const;
    // The same without a copy; valid until the next step, reset or conversion of that column.
    std::string_view ColumnTextView(int column) const;

    // What kind of statement it is, from its first keyword.
    bool ChangesRows() const;
    bool ControlsTransaction() const;

    sqlite3_stmt *Get() const;

private:
    [[noreturn]] void Fail(int resultCode) const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
};

// Runs SQL text that yields nothing the caller needs (set-up statements of the connection).
void PdExecute(sqlite3 *handle, std::string_view sql);

// An identifier as SQLite reads it in double quotes, for names that come from the schema.
std::string PdQuoteIdentifier(std::string_view name);
