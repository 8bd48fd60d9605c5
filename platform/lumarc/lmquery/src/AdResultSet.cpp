// Result sets: the rows of a run over a row cursor, kept in a row window (RowWindow.h) so that
// the cursor moves to any row read so far without running the query again.
#include "AdResultSet.h"

#include "QueryErrors.h"
#include "RowCursor.h"
#include "RowWindow.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdSession.h>

#include "lumarc/ReplacingFile.h"
#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Session.h"
#include "lumarc/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

using lumarc::metadata::Text;
using lumarc::metadata::Wide;
using lumarc::query::Cell;
using lumarc::query::Fail;
using lumarc::query::KeptRow;
using lumarc::query::QueryReader;
using lumarc::query::RowCursor;
using lumarc::query::RowWindow;

IMPLEMENT_DYNAMIC(AdResultSet, AdSessionObject)

struct AdResultSet::Rows {
    lumarc::query::Sql sql;
    bool handWritten = false;
    // Of hand-written SQL: the length of its body, which is the start of its text (a stored
    // query's text may be megabytes, not to be copied for the limit's probe).
    size_t handWrittenBody = 0;
    std::unique_ptr<RowWindow> window;
    bool atEnd = false;
    std::vector<lumarc::query::SqlColumn> columns;

    std::string_view Body() const {
        return handWritten ? std::string_view(sql.text).substr(0, handWrittenBody)
                           : std::string_view(sql.body);
    }
};

namespace {

std::filesystem::path DatabaseOf(const AdSessionPtr &session) {
    return AdStoreCall([&] { return lumarc::metadata::EngineOf(session.get()).Data().Path(); });
}

// `text` made the wide text of `utf8`, in the one buffer the string keeps.
void AssignWide(CString &text, std::string_view utf8) {
    const size_t length = AdWideLength(utf8);
    AdWidenText(utf8, text.GetBufferSetLength(static_cast<int>(length)), length);
}

long SmallestLimit(std::initializer_list<long> limits) {
    long smallest = 0;
    for (long limit : limits)
        if (limit > 0 && (smallest == 0 || limit < smallest))
            smallest = limit;
    return smallest;
}

} // namespace

AdResultSet::AdResultSet(AdSessionPtr session, AdQueryDefPtr queryDef)
    : AdSessionObject(session), m_queryDef(queryDef) {}

AdResultSet::~AdResultSet() = default;

long AdResultSet::GetQueryLimit(int kind) const {
    if (kind == AD_LIMIT_HARD)
        return m_hardLimit;
    // The hard limit bounds the soft one; the soft limit asked for is kept, so a hard limit
    // raised again gives it back.
    return m_hardLimit > 0 && m_softLimit > m_hardLimit ? m_hardLimit : m_softLimit;
}

void AdResultSet::SetQueryLimit(int kind, long rows) {
    (kind == AD_LIMIT_HARD ? m_hardLimit : m_softLimit) = rows > 0 ? rows : 0;
}

void AdResultSet::Prepare() {
    // Making the SQL now reports a definition that cannot run before anything is read.
    if (m_queryDef->GetDeclaredSQL().IsEmpty())
        lumarc::query::MakeSql(*m_queryDef, {0, &m_answers});
}

BOOL AdResultSet::HasPromptedFilters() const { return m_queryDef->HasPromptedFilters(); }

std::vector<AdFieldFilter *> AdResultSet::GetPromptedFilters() const {
    return lumarc::query::PromptedFilters(*m_queryDef);
}

const AdFieldFilter &AdResultSet::PromptedFilter(const AdFieldFilter *filter) const {
    for (const AdFieldFilter *prompted : GetPromptedFilters())
        if (prompted == filter)
            return *prompted;
    // Named by nothing of its own: a pointer that is not one of ours is never read.
    Fail(lumarc::query::kNotPrompted);
}

namespace {
std::vector<std::wstring> AnswerOf(const CStringArray &values) {
    std::vector<std::wstring> answer;
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        answer.push_back(Wide(values[i]));
    return answer;
}
} // namespace

void AdResultSet::CheckPromptedValue(const AdFieldFilter *filter,
                                     const CStringArray &values) const {
    lumarc::query::CheckAnswer(PromptedFilter(filter), AnswerOf(values));
}

void AdResultSet::SetPromptedValue(int index, const CStringArray &values) {
    std::vector<AdFieldFilter *> prompted = GetPromptedFilters();
    if (index < 0 || index >= static_cast<int>(prompted.size()))
        Fail(lumarc::query::kNotPrompted);
    SetPromptedValue(prompted[static_cast<size_t>(index)], values);
}

void AdResultSet::SetPromptedValue(const AdFieldFilter *filter, const CStringArray &values) {
    std::vector<std::wstring> answer = AnswerOf(values);
    lumarc::query::CheckAnswer(PromptedFilter(filter), answer);
    m_answers[filter->GetFilterId()] = std::move(answer);
}

BOOL AdResultSet::GetPromptedValue(const AdFieldFilter *filter, CStringArray &values) const {
    values.RemoveAll();
    if (!filter)
        return FALSE;
    auto found = m_answers.find(filter->GetFilterId());
    if (found == m_answers.end()) {
        filter->GetValues(values);
        return FALSE;
    }
    for (const std::wstring &value : found->second)
        values.Add(value.c_str());
    return TRUE;
}

void AdResultSet::Reopen() {
    // The cursor that ends gives the reader's statement back before the next one takes it.
    m_cursor.reset();
    // A run read front to back keeps no more than the first buffer, which Execute reads, and
    // the row read ahead of the cursor.
    const bool forward = m_options.count(AD_RESULT_FORWARD_ONLY) != 0;
    std::filesystem::path database = DatabaseOf(GetSession());
    // The spill is the run's temporary storage on every road, in the caller's process: it has
    // the storage bound a run of this file has in the query process (RunBounds.h), on its own.
    const int64_t spillBytes =
        forward ? 0 : lumarc::store::RunBoundsInForce(true, database).storage;
    m_rows->window =
        std::make_unique<RowWindow>(forward ? m_bufferSize + 1 : m_maxRowsKept, m_maxBytesKept,
                                    m_bufferSize, !forward, spillBytes);
    m_rows->atEnd = false;
    if (!m_reader || !m_reader->Serves(database, m_rows->handWritten))
        m_reader = std::make_unique<QueryReader>(database, m_rows->handWritten,
                                                 lumarc::query::QueryProcessesOf(*GetSession()));
    m_cursor = std::make_unique<RowCursor>(*m_reader, m_rows->sql);
}

void AdResultSet::Execute() {
    m_cursor.reset();
    auto rows = std::make_unique<Rows>();
    m_activeLimit = SmallestLimit({m_rowLimit, GetQueryLimit(AD_LIMIT_SOFT), m_hardLimit});
    if (!m_queryDef->GetDeclaredSQL().IsEmpty()) {
        rows->handWritten = true;
        rows->sql.text = lumarc::query::DeclaredText(*m_queryDef);
    } else {
        rows->sql = lumarc::query::MakeSql(*m_queryDef, {m_activeLimit, &m_answers});
    }
    m_queryDef->MarkSqlMade();
    m_rows = std::move(rows);
    m_limited = FALSE;
    m_rowNumber = 0;
    m_rowCount = -1;
    m_fetchStatus = AD_FETCH_NO_ROWS;
    m_executed = true;
    Reopen();
    if (m_rows->handWritten) {
        for (int i = 0; i < m_cursor->ColumnCount(); ++i)
            m_rows->columns.push_back(
                {Text(lumarc::text::FromUtf8(m_cursor->ColumnName(i))), AD_COLUMN_TEXT});
        // The one statement SQLite took from the text, without what follows it.
        m_rows->handWrittenBody =
            lumarc::query::DeclaredBody(
                std::string_view(m_rows->sql.text).substr(0, m_cursor->StatementLength()))
                .size();
    } else {
        m_rows->columns = m_rows->sql.columns;
    }
    // The first buffer of rows is read now, as far as the window holds it: a small result knows
    // its row count at once.
    ReadUpTo(m_bufferSize, true);
    m_fetchStatus = m_rows->window->LastRead() > 0 ? AD_FETCH_ROWS : AD_FETCH_NO_ROWS;
    // Whether the limit cuts the result is known now, not only when reading reaches it.
    if (m_activeLimit > 0 && !m_rows->atEnd && m_cursor)
        m_limited = m_cursor->HasRow(
            lumarc::query::ProbeAfter(m_rows->Body(), m_rows->sql.values, m_activeLimit));
}

void AdResultSet::ReadUpTo(long row, bool ahead) {
    RowWindow &window = *m_rows->window;
    // Rows nobody asked for yet are all kept until they are read, so reading ahead stops where
    // they fill the window (after the first row and the one past it).
    const long keepFrom = ahead ? 1 : row;
    // One row past the one asked for, so that reaching the last row tells it is the last.
    std::vector<Cell> cells;
    // A run that failed is not at its end: moving on runs it again. So is a run whose next row
    // found no room in the spill, which keeps the rows before it.
    auto orStop = [this](auto &&step) {
        try {
            return step();
        } catch (...) {
            m_cursor.reset();
            throw;
        }
    };
    if (window.LastRead() <= row)
        orStop([&] { window.MakeRoom(keepFrom); });
    while (window.LastRead() <= row && !m_rows->atEnd) {
        if (ahead && window.LastRead() >= 2 && window.Full())
            break;
        const bool read = orStop([&] { return m_cursor->Next(cells); });
        if (!read) {
            // Rows cut at a mail's answer size end here too, and the result tells it was cut.
            if (m_cursor->Cut())
                m_limited = TRUE;
            m_rows->atEnd = true;
            break;
        }
        ++m_rowsRead;
        if (m_activeLimit > 0 && window.LastRead() == m_activeLimit) {
            // The row past the limit only tells that the result was cut.
            m_limited = TRUE;
            m_rows->atEnd = true;
            break;
        }
        orStop([&] { window.Append(std::move(cells), keepFrom); });
    }
    if (m_rows->atEnd) {
        m_rowCount = window.LastRead();
        m_cursor.reset(); // the statement is done; the reader keeps it for the next run
    }
}

bool AdResultSet::Fetch(long row) {
    if (!m_rows || row < 1)
        return false;
    if (!m_rows->atEnd && row >= m_rows->window->LastRead()) {
        // A run whose cursor could not be made, or that failed part-way (a failure reported by
        // the call that tried), starts again from its first row when a row it has not read is
        // wanted; the rows it read stay readable.
        if (!m_cursor && row > m_rows->window->LastRead())
            Reopen(); // a new window: the old one's rows belong to the failed run
        if (m_cursor)
            ReadUpTo(row);
    }
    return m_rows->window->At(row, m_rowsRead) != nullptr;
}

KeptRow *AdResultSet::Current() const {
    if (!m_rows || !m_rows->window || m_rowNumber < 1)
        return nullptr;
    // The current row is in the window unless a failure came between; then it is read back.
    return m_rows->window->At(m_rowNumber, m_rowsRead);
}

int AdResultSet::GetState() const {
    AdSessionPtr session = GetSession();
    if (!session || !session->IsLoggedOn())
        return AD_RESULT_STATE_LOST;
    return AD_RESULT_STATE_OPEN;
}

void AdResultSet::MoveTo(long row, int &status) {
    status = AD_ROW_NONE;
    if (!m_rows)
        return;
    if (!Fetch(row))
        return;
    m_rowNumber = row;
    status = IsMarkedDeleted() ? AD_ROW_DELETED : AD_ROW_OK;
}

void AdResultSet::MoveFirst(int &status) { MoveTo(1, status); }

void AdResultSet::MoveNext(int &status) {
    long next = m_rowNumber + 1;
    MoveTo(next, status);
    if (status == AD_ROW_NONE && m_rowCount >= 0)
        m_rowNumber = m_rowCount + 1; // past the end
}

long AdResultSet::GetColumnCount() const {
    if (!m_executed)
        return m_queryDef->GetDbIdFirst() + [this] {
            long shown = 0;
            for (int i = 1; i <= m_queryDef->GetFieldCount(); ++i)
                shown += m_queryDef->GetField(i)->GetIsShown();
            return shown;
        }();
    return static_cast<long>(m_rows->columns.size());
}

void AdResultSet::CheckColumn(long column) const {
    if (!m_rows || column < 1 || column > static_cast<long>(m_rows->columns.size()))
        Fail(lumarc::query::kNoSuchColumn, {{L"column", CString(std::to_wstring(column).c_str())}});
}

void AdResultSet::GetColumnLabel(CString &label, long column) const {
    CheckColumn(column);
    label = m_rows->columns[static_cast<size_t>(column - 1)].label;
}

CString AdResultSet::GetColumnLabel(long column) const {
    CString label;
    GetColumnLabel(label, column);
    return label;
}

int AdResultSet::GetColumnType(long column) const {
    CheckColumn(column);
    return m_rows->columns[static_cast<size_t>(column - 1)].type;
}

BOOL AdResultSet::GetColumnText(long column, CString &text, int) const {
    CheckColumn(column);
    const KeptRow *row = Current();
    if (!row)
        return FALSE;
    if (IsMarkedDeleted()) {
        text = L"#Deleted";
        return TRUE;
    }
    AssignWide(text, row->cells[static_cast<size_t>(column - 1)].text);
    return TRUE;
}

BOOL AdResultSet::GetColumnUtf8(long column, std::string_view &text) const {
    CheckColumn(column);
    const KeptRow *row = Current();
    if (!row)
        return FALSE;
    if (IsMarkedDeleted()) {
        text = "#Deleted";
        return TRUE;
    }
    text = row->cells[static_cast<size_t>(column - 1)].text;
    return TRUE;
}

BOOL AdResultSet::GetColumnLong(long column, long *value) const {
    CString text;
    if (!value || !GetColumnText(column, text))
        return FALSE;
    wchar_t *end = nullptr;
    errno = 0;
    long number = std::wcstol(text.GetString(), &end, 10);
    // A number past the type's range is not this number clamped.
    if (text.IsEmpty() || (end && *end) || errno == ERANGE)
        return FALSE;
    *value = number;
    return TRUE;
}

BOOL AdResultSet::GetColumnDouble(long column, double *value) const {
    CString text;
    if (!value || !GetColumnText(column, text))
        return FALSE;
    wchar_t *end = nullptr;
    double number = std::wcstod(text.GetString(), &end);
    if (text.IsEmpty() || (end && *end))
        return FALSE;
    *value = number;
    return TRUE;
}

void AdResultSet::SetColumnText(long column, const CString *text) {
    CheckColumn(column);
    KeptRow *row = Current();
    if (row && text)
        m_rows->window->Change(
            *row, static_cast<size_t>(column - 1),
            {false, lumarc::text::ToUtf8(std::wstring_view(
                        text->GetString(), static_cast<size_t>(text->GetLength())))});
}

long AdResultSet::GetRowDbId() const {
    const KeptRow *row = Current();
    if (!row || !m_rows->sql.hiddenDbId || row->cells.size() < 2)
        return 0;
    return std::strtol(row->cells[row->cells.size() - 2].text.c_str(), nullptr, 10);
}

void AdResultSet::GetRowEntityDefName(CString &name) const {
    const KeptRow *row = Current();
    if (row && m_rows->sql.hiddenDbId && !row->cells.empty()) {
        AssignWide(name, row->cells.back().text);
        return;
    }
    name = m_queryDef->GetPrimaryEntity()->GetName();
}

void AdResultSet::MarkDeleted(long dbid) { m_deleted.insert(dbid); }

bool AdResultSet::IsMarkedDeleted() const {
    // Most runs mark nothing: the row's dbid is not read for each cell then.
    return !m_deleted.empty() && m_deleted.count(GetRowDbId()) != 0;
}

namespace {

bool OptionIs(const std::wstring &options, const std::wstring &name, const std::wstring &value) {
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(L';', start);
        std::wstring item = options.substr(start, end == std::wstring::npos ? end : end - start);
        size_t equals = item.find(L'=');
        if (equals != std::wstring::npos &&
            lumarc::text::FoldCase(item.substr(0, equals)) == lumarc::text::FoldCase(name) &&
            lumarc::text::FoldCase(item.substr(equals + 1)) == lumarc::text::FoldCase(value))
            return true;
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Writes UTF-8 `text` as a field through `write`, in pieces of the text itself: a value may be
// megabytes, and no copy of it is made on its way to the file beyond the bytes written.
template <typename Write> void WriteField(Write &write, std::string_view text, bool quote) {
    if (!quote) {
        write(text);
        return;
    }
    write("\"");
    for (size_t quoteAt; (quoteAt = text.find('"')) != std::string_view::npos;) {
        write(text.substr(0, quoteAt + 1));
        write("\"");
        text.remove_prefix(quoteAt + 1);
    }
    write(text);
    write("\"");
}

} // namespace

void AdResultSet::ExportToFile(const wchar_t *path, const wchar_t *delimiter,
                               const wchar_t *options) {
    std::wstring given = options ? options : L"";
    bool header = OptionIs(given, L"INCLUDE_HEADER", L"1");
    bool quote = OptionIs(given, L"QUOTE_FIELDS", L"1");
    bool utf16 = OptionIs(given, L"CHARSET", L"UTF-16");
    const std::string separator = lumarc::text::ToUtf8(delimiter && *delimiter ? delimiter : L",");

    // The file is written beside the target and replaces it only when complete: a link there is
    // replaced, not followed, and the old file stays as it was when the query or a write fails.
    // A target that cannot be replaced is refused before the query runs.
    const wchar_t *shown = path ? path : L"";
    lumarc::files::ReplacingFile out(lumarc::text::ToUtf8(shown));
    auto cannotWrite = [shown](int error) {
        // What stands at the path refuses (a file the person may not write, a folder, a FIFO):
        // the platform's access message. Otherwise this library's own.
        if (error == EACCES || error == EISDIR || error == EPERM)
            CFileException::ThrowErrno(error, shown);
        Fail(lumarc::query::kCannotWrite,
             {{L"path", shown},
              {L"reason", CString(lumarc::text::FromUtf8(lumarc::files::FailureReason(
                                                             lumarc::text::ToUtf8(shown), error))
                                      .c_str())}});
    };
    if (const int error = out.Open())
        cannotWrite(error);

    // The definition as it stands now, without limits.
    lumarc::query::Sql sql;
    bool handWritten = !m_queryDef->GetDeclaredSQL().IsEmpty();
    if (handWritten)
        sql.text = lumarc::query::DeclaredText(*m_queryDef);
    else
        sql = lumarc::query::MakeSql(*m_queryDef, {0, &m_answers});
    QueryReader reader(DatabaseOf(GetSession()), handWritten,
                       lumarc::query::QueryProcessesOf(*GetSession()));
    RowCursor cursor(reader, sql);
    size_t columns = handWritten ? static_cast<size_t>(cursor.ColumnCount()) : sql.columns.size();

    std::string pending;
    auto flush = [&](size_t atLeast) {
        if (pending.size() < atLeast)
            return;
        if (const int error = out.Write(pending.data(), pending.size()))
            cannotWrite(error);
        pending.clear();
    };
    constexpr size_t kPiece = 64 * 1024;
    // The rows' UTF-8 is written as it is; UTF-16 is made of it in pieces, each written once it
    // is converted: a value of megabytes takes no buffer of its size on its way to the file.
    auto write = [&](std::string_view text) {
        while (!text.empty()) {
            std::string_view piece = lumarc::text::Utf8Prefix(text, kPiece);
            if (piece.empty())
                piece = text.substr(0, kPiece);
            text.remove_prefix(piece.size());
            if (utf16) {
                const std::u16string units = lumarc::text::Utf8ToUtf16(piece);
                for (char16_t unit : units) {
                    pending += static_cast<char>(unit & 0xFF);
                    pending += static_cast<char>(unit >> 8);
                }
            } else {
                pending.append(piece);
            }
            flush(kPiece);
        }
    };
    if (utf16)
        pending.append("\xFF\xFE", 2);
    if (header) {
        for (size_t i = 0; i < columns; ++i) {
            const std::string label =
                handWritten ? lumarc::text::ValidUtf8(cursor.ColumnName(static_cast<int>(i)))
                            : lumarc::text::ToUtf8(Wide(sql.columns[i].label));
            if (i)
                write(separator);
            WriteField(write, label, quote);
        }
        write("\r\n");
    }
    std::vector<Cell> cells;
    while (cursor.Next(cells)) {
        for (size_t i = 0; i < columns; ++i) {
            if (i)
                write(separator);
            WriteField(write, cells[i].text, quote);
        }
        write("\r\n");
    }
    flush(0);
    if (const int error = out.Commit())
        cannotWrite(error);
}

namespace {

// Whether the text is plain ASCII, looked at eight bytes at a time: a cell of megabytes is
// looked at on every read.
bool IsAscii(std::string_view text) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    size_t at = 0;
    for (uint64_t word; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (word & kHighBits)
            return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
    return true;
}

} // namespace

size_t AdWideLength(std::string_view utf8) {
    if (IsAscii(utf8))
        return utf8.size();
    // Every character starts with a byte that is no continuation byte.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

void AdWidenText(std::string_view utf8, wchar_t *out, size_t length) {
    // Plain ASCII, most of what is read, is widened in place; other text through the system's
    // one decoder, a piece at a time, so a cell of megabytes takes no second wide copy.
    if (length == utf8.size() && IsAscii(utf8)) {
        const auto *from = reinterpret_cast<const unsigned char *>(utf8.data());
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<wchar_t>(from[i]);
        return;
    }
    constexpr size_t kPiece = 64 * 1024;
    while (!utf8.empty() && length > 0) {
        std::string_view piece = lumarc::text::Utf8Prefix(utf8, kPiece);
        if (piece.empty())
            piece = utf8.substr(0, kPiece);
        const std::wstring wide = lumarc::text::FromUtf8(piece);
        const size_t taken = std::min(wide.size(), length);
        out = std::copy_n(wide.data(), taken, out);
        length -= taken;
        utf8.remove_prefix(piece.size());
    }
}
