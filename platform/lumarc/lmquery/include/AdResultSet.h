// AdResultSet: the rows of a query definition, read through a cursor. Execute makes the SQL from
// the definition as it stands and reads the first rows only (the row buffer); moving on reads
// further. The row count is -1 until the cursor has met the end of the rows, exact after.
//
// Columns are 1-based: the dbid first when the definition asks for it, then the shown fields in
// position order. The record's dbid and record type are read as hidden columns behind them
// (rows of grouped results have none).
#pragma once

#include "AdQueryDef.h"

#include <afxcoll.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class AdResultSet;
typedef AdSmartPtr<AdResultSet> AdResultSetPtr;

namespace lumarc::query {
class QueryReader;
class RowCursor;
struct KeptRow;
} // namespace lumarc::query

// Row status and fetch status values.
constexpr int AD_ROW_OK = 1;
constexpr int AD_ROW_NONE = 2;
constexpr int AD_ROW_DELETED = 4;
constexpr int AD_FETCH_ROWS = 1;
constexpr int AD_FETCH_NO_ROWS = 2;
constexpr int AD_RESULT_STATE_OPEN = 1;
constexpr int AD_RESULT_STATE_LOST = 2;
constexpr int AD_LIMIT_HARD = 1;
constexpr int AD_LIMIT_SOFT = 2;
// SetOption: the rows are read once, front to back (an export). Rows the cursor has moved past
// are dropped rather than kept on disk, and memory keeps only the first buffer of rows (see
// SetBufferSize) and the row read ahead, so a run costs no more than stepping its statement;
// moving back to a row no longer in memory finds none (AD_ROW_NONE).
constexpr long AD_RESULT_FORWARD_ONLY = 1;

class AdResultSet : public AdSessionObject {
    DECLARE_DYNAMIC(AdResultSet)

public:
    AdResultSet(AdSessionPtr session, AdQueryDefPtr queryDef);
    ~AdResultSet() override;

    AdQueryDefPtr GetQueryDef() const { return m_queryDef; }
    AdEntityDef *GetPrimaryEntity() const { return m_queryDef->GetPrimaryEntity(); }

    // Settings before execution.
    void SetBufferSize(long rows) { m_bufferSize = rows > 0 ? rows : 1; }
    long GetBufferSize() const { return m_bufferSize; }
    // Rows kept in memory around the cursor; the other rows read so far are kept on disk for
    // the run and read back from there, so no move runs the query again.
    void SetMaxRowsInMemory(long rows) { m_maxRowsKept = rows > 0 ? rows : 1; }
    long GetMaxRowsInMemory() const { return m_maxRowsKept; }
    // The most memory the rows kept around the cursor take (their texts in UTF-8 and what holds
    // them), beside their number: rows of megabytes go to disk after a few, as narrow rows go
    // after MaxRowsInMemory. The row the cursor is on is kept whatever its size. Takes effect at
    // the next Execute.
    static constexpr int64_t kDefaultMaxBytesInMemory = int64_t{256} << 20;
    void SetMaxBytesInMemory(int64_t bytes) { m_maxBytesKept = bytes > 0 ? bytes : 1; }
    int64_t GetMaxBytesInMemory() const { return m_maxBytesKept; }
    // Takes effect at the next Execute.
    void SetOption(long option) { m_options.insert(option); }
    void SetRowLimit(long rows) { m_rowLimit = rows; }
    // Soft limit (2), at most the hard limit (1); 0 = none. A result set starts with the limits
    // configured for the database (lumarc/store/RowLimits.h). Execute again to apply a change;
    // whether the result is cut (ResultIsLimited) is known when Execute returns.
    long GetQueryLimit(int kind) const;
    void SetQueryLimit(int kind, long rows);
    BOOL ResultIsLimited() const { return m_limited; }
    void Prepare();
    BOOL HasPromptedFilters() const;

    // Prompted comparisons are answered per run: the values set here are used by Execute and
    // ExportToFile in place of the comparison's own values, and the definition is never
    // changed, so saving it afterwards stores no answer. An answer with no values leaves its
    // comparison out of the run, as an unanswered comparison without values of its own is.
    //
    // The prompted comparisons that take values (IS NULL and IS NOT NULL take none), in the
    // order of the filter tree, depth first; an index below is a position in this list.
    std::vector<AdFieldFilter *> GetPromptedFilters() const;
    // Throws a KeMsgException unless the values suit the comparison: as many as its operator
    // takes (one or more for equality and lists, two for a range, one otherwise) and of the
    // field's kind (whole numbers, dates); also when it is no prompted comparison of this query.
    void CheckPromptedValue(const AdFieldFilter *filter, const CStringArray &values) const;
    // Checked as above, then kept for the following runs.
    void SetPromptedValue(int index, const CStringArray &values);
    void SetPromptedValue(const AdFieldFilter *filter, const CStringArray &values);
    // The values a run uses: this result set's answer when there is one (TRUE), else the
    // comparison's own values (FALSE).
    BOOL GetPromptedValue(const AdFieldFilter *filter, CStringArray &values) const;
    void ClearPromptedValues() { m_answers.clear(); }
    // Takes over the answers another result set of the same definition was given.
    void CopyPromptedValues(const AdResultSet &other) { m_answers = other.m_answers; }

    // Runs the definition; throws a KeMsgException when its SQL fails.
    void Execute();
    void GetFetchStatus(int &status) const { status = m_fetchStatus; }
    int GetState() const;

    // Cursor; `status` is AD_ROW_OK, AD_ROW_DELETED for a row marked deleted, else AD_ROW_NONE.
    void MoveFirst(int &status);
    void MoveNext(int &status);
    void MoveTo(long row, int &status);
    long GetRowNumber() const { return m_rowNumber; }
    // -1 until the run has read its last row (reaching the last row is enough), exact after.
    long GetRowCount() const { return m_rowCount; }
    // Rows stepped out of SQLite by this result set since it was built, over every run and every
    // row read back from the kept rows: what moving the cursor costs.
    long GetRowsRead() const { return m_rowsRead; }

    long GetColumnCount() const;
    void GetColumnLabel(CString &label, long column) const;
    CString GetColumnLabel(long column) const;
    int GetColumnType(long column) const;
    BOOL GetColumnText(long column, CString &text, int reserved = 0) const;
    // The current row's cell as the result set holds it, UTF-8, without a copy: valid until the
    // cursor moves or the cell is changed. For a caller that keeps the text in a place of its own
    // (an automation string), made with AdWideLength and AdWidenText.
    BOOL GetColumnUtf8(long column, std::string_view &text) const;
    BOOL GetColumnLong(long column, long *value) const;
    BOOL GetColumnDouble(long column, double *value) const;
    void SetColumnText(long column, const CString *text);
    // The dbid of the current row's record (0 for grouped rows or without a row).
    long GetRowDbId() const;
    void GetRowEntityDefName(CString &name) const;
    void MarkDeleted(long dbid);

    // Writes the rows of the definition as it stands now, without limits. Options, joined by
    // ";": INCLUDE_HEADER=1, QUOTE_FIELDS=1, CHARSET=UTF-16 (UTF-16LE with a byte-order mark;
    // UTF-8 otherwise). Lines end with CR LF. Throws a KeMsgException when the file cannot be
    // written.
    void ExportToFile(const wchar_t *path, const wchar_t *delimiter, const wchar_t *options);
    void Export(const wchar_t *path, const wchar_t *delimiter, const wchar_t *options) {
        ExportToFile(path, delimiter, options);
    }

private:
    lumarc::query::KeptRow *Current() const;
    // Whether the current row's record was marked deleted.
    bool IsMarkedDeleted() const;
    bool Fetch(long row);
    // Reads on until `row` and the row after it are read; `ahead`: only while the window has
    // room for the rows' bytes (the first buffer, read before anyone asked for a row).
    void ReadUpTo(long row, bool ahead = false);
    void Reopen();
    void CheckColumn(long column) const;
    const AdFieldFilter &PromptedFilter(const AdFieldFilter *filter) const;

    AdQueryDefPtr m_queryDef;
    long m_bufferSize = 250;
    long m_maxRowsKept = 2000;
    int64_t m_maxBytesKept = kDefaultMaxBytesInMemory;
    std::set<long> m_options;
    long m_rowLimit = 0;
    long m_hardLimit = 0;
    long m_softLimit = 0;
    long m_activeLimit = 0;
    BOOL m_limited = FALSE;
    bool m_executed = false;
    int m_fetchStatus = AD_FETCH_NO_ROWS;
    long m_rowNumber = 0;
    long m_rowCount = -1;
    // Counted by reads a const member makes too (the current row read back).
    mutable long m_rowsRead = 0;
    std::set<long> m_deleted;
    // Answers by AdFieldFilter::GetFilterId.
    std::map<long, std::vector<std::wstring>> m_answers;
    // The read-only connection and prepared statement kept from one run to the next; the cursor
    // of the current run uses them, so it is declared after (and ends before) the reader.
    std::unique_ptr<lumarc::query::QueryReader> m_reader;
    std::unique_ptr<lumarc::query::RowCursor> m_cursor;
    struct Rows;
    std::unique_ptr<Rows> m_rows;
};

// Wide text of UTF-8 that a result set handed out (GetColumnUtf8): the characters it makes, and
// those characters written to `out`, which holds `length` of them (AdWideLength).
size_t AdWideLength(std::string_view utf8);
void AdWidenText(std::string_view utf8, wchar_t *out, size_t length);
