// Sorting the result grid by one column on the client, without running the query again: one pass
// over the result set writes a fixed-size key record per record into one contiguous block, the
// block is sorted in place, and the grid's row order is rewritten from it. The result set and its
// row numbers stay as they are.
#include "CAgingResultGrid.h"
#include "CGridView.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <new>
#include <vector>

namespace {

// A text key: the first characters of the text as UTF-16 units, zero-terminated and zero-padded,
// in a key of `Width` bytes - at most Width / 2 - 1 units.
template <size_t Width> struct TextKey {
    static constexpr size_t kUnits = Width / 2;
    char16_t units[kUnits];

    void Set(const CString &text) {
        std::fill(units, units + kUnits, u'\0');
        size_t used = 0;
        for (int i = 0; i < text.GetLength() && used < kUnits - 1; ++i) {
            const auto ch = static_cast<char32_t>(text[i]);
            if (ch < 0x10000) {
                units[used++] = static_cast<char16_t>(ch);
                continue;
            }
            // A character outside the basic plane takes two units; it is left out whole when
            // only one unit is left.
            if (used + 2 > kUnits - 1)
                break;
            const char32_t v = ch - 0x10000;
            units[used++] = static_cast<char16_t>(0xD800 + (v >> 10));
            units[used++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }

    // Case-blind as the C runtime compares in its default locale: A to Z count as a to z, every
    // other unit by its code.
    static int Fold(char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : static_cast<int>(unit);
    }

    int Compare(const TextKey &other) const {
        for (size_t i = 0; i < kUnits; ++i) {
            const int a = Fold(units[i]), b = Fold(other.units[i]);
            if (a != b)
                return a < b ? -1 : 1;
            if (a == 0)
                return 0;
        }
        return 0;
    }
};

// A whole number. Values that cannot be read (empty, a deleted record's row) sort before every
// number.
struct IntegerKey {
    std::int64_t value;
    int Compare(const IntegerKey &other) const {
        return value < other.value ? -1 : (value > other.value ? 1 : 0);
    }
};

// A floating-point number, and the dates (seconds from year 0, so that they sort as dates and
// not as their text); what cannot be read sorts first.
struct DoubleKey {
    double value;
    int Compare(const DoubleKey &other) const {
        return value > other.value ? 1 : (value < other.value ? -1 : 0);
    }
};

constexpr std::int64_t kNoInteger = std::numeric_limits<std::int64_t>::min();
constexpr double kNoNumber = -std::numeric_limits<double>::infinity();

template <class Key> struct KeyRecord {
    Key key;
    // The record's zero-based index in the result.
    std::uint32_t index;
};

// Seconds from 0000-03-01 of a date in the store's form ("yyyy-mm-dd", with " hh:mm" or
// " hh:mm:ss" after it); FALSE for any other text.
BOOL ParseStoreDate(const CString &text, double &seconds) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    wchar_t rest = 0;
    const int read = std::swscanf(text.GetString(), L"%4d-%2d-%2d %2d:%2d:%2d%lc", &year, &month,
                                  &day, &hour, &minute, &second, &rest);
    if (read < 3 || read == 4 || read > 6 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
        return FALSE;
    // Days from a March-based year, so that leap days fall at the end of a year.
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    const long days = 365L * y + y / 4 - y / 100 + y / 400 + (153L * m + 2) / 5 + day - 1;
    seconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return TRUE;
}

// How a sort pass ended.
enum class SortOutcome { Done, Cancelled, Failed };

// The aging grid's column of counts (the others hold labels).
constexpr long kAgingValueKind = 1;

// The key pass, the in-memory sort and the new row order of one sort, for one key type.
template <class Key> class GridSorter {
public:
    GridSorter(CGridView &view, CGXLongOperation &operation, long field, int direction)
        : m_view(view), m_operation(operation), m_field(field), m_direction(direction) {}

    // The aging rows: `fill(key, text)` with the value of the sorted kind for every (set, point),
    // in the order the aging grid numbers its rows.
    template <class Fill> SortOutcome RunAging(Fill &&fill) {
        CAgingResultGrid *aging = m_view.GetAgingGrid();
        m_records.reserve(static_cast<size_t>(aging->GetRowCount()));
        for (int set = 0; set < aging->GetSetCount(); ++set) {
            for (int point = 0; point < aging->GetPointCount(); ++point) {
                CString text;
                if (!m_view.GetAgingValue(static_cast<int>(m_field), point, set, text))
                    return SortOutcome::Failed;
                KeyRecord<Key> record{};
                fill(record.key, text);
                record.index = static_cast<std::uint32_t>(m_records.size());
                m_records.push_back(record);
            }
        }
        return SortAndReorder();
    }

    // The result's rows: `fill(key, column, row status)` with the cursor on the row.
    template <class Fill> SortOutcome RunResult(AdResultSetPtr rows, Fill &&fill) {
        if (rows->GetRowCount() > 0)
            m_records.reserve(static_cast<size_t>(rows->GetRowCount()));
        const long column = m_field + 1;
        int status = AD_ROW_NONE;
        long i = 0;
        rows->MoveTo(1, status);
        while (status == AD_ROW_OK || status == AD_ROW_DELETED) {
            KeyRecord<Key> record{};
            fill(record.key, column, status);
            record.index = static_cast<std::uint32_t>(i);
            m_records.push_back(record);
            if (Cancelled())
                return SortOutcome::Cancelled;
            ++i;
            rows->MoveTo(i + 1, status);
        }
        // Every record up to here has been seen; the grid learns the end from the cursor where
        // it stands instead of walking there again.
        if (CGXBrowseParam *browse = m_view.GetBrowseParam();
            browse != nullptr && browse->m_nLastRecordSeen < i - 1)
            browse->m_nLastRecordSeen = i - 1;
        m_view.OnTestGridDimension(static_cast<ROWCOL>(i + 1), m_view.GetColCount());
        return SortAndReorder();
    }

private:
    BOOL Cancelled() {
        BOOL aborted = FALSE;
        return m_operation.NeedMessages() && !m_operation.DoMessages(aborted);
    }

    SortOutcome SortAndReorder() {
        m_operation.SetStatusText(CString(MAKEINTRESOURCE(IDS_SORTING_KEYS)));
        const int direction = m_direction;
        std::sort(m_records.begin(), m_records.end(),
                  [direction](const KeyRecord<Key> &a, const KeyRecord<Key> &b) {
                      return a.key.Compare(b.key) * direction < 0;
                  });
        m_operation.SetStatusText(CString(MAKEINTRESOURCE(IDS_SORTING_ROWS)));
        CGXBrowseParam *browse = m_view.GetBrowseParam();
        if (browse == nullptr)
            return SortOutcome::Failed;
        browse->m_RowOrder.SetSize(static_cast<INT_PTR>(m_records.size()));
        for (size_t n = 0; n < m_records.size(); ++n) {
            browse->m_RowOrder[static_cast<INT_PTR>(n)] = m_records[n].index;
            if (Cancelled())
                return SortOutcome::Cancelled;
        }
        return SortOutcome::Done;
    }

    CGridView &m_view;
    CGXLongOperation &m_operation;
    long m_field;
    int m_direction;
    // One contiguous block of fixed-size records.
    std::vector<KeyRecord<Key>> m_records;
};

SortOutcome SortAging(CGridView &view, CGXLongOperation &operation, long field, int direction) {
    if (field == kAgingValueKind)
        return GridSorter<IntegerKey>(view, operation, field, direction)
            .RunAging([](IntegerKey &key, const CString &text) {
                wchar_t *end = nullptr;
                const long long value = std::wcstoll(text.GetString(), &end, 10);
                key.value = text.IsEmpty() || *end != 0 ? kNoInteger : value;
            });
    return GridSorter<TextKey<64>>(view, operation, field, direction)
        .RunAging([](TextKey<64> &key, const CString &text) { key.Set(text); });
}

SortOutcome SortResult(CGridView &view, CGXLongOperation &operation, AdResultSetPtr rows,
                       long field, int direction) {
    // What a row of a deleted record shows in a text column.
    const CString deleted(MAKEINTRESOURCE(IDS_DELETED_ROW));
    auto text = [&rows, &deleted](auto &key, long column, int status) {
        CString value;
        if (status == AD_ROW_DELETED)
            value = deleted;
        else
            rows->GetColumnText(column, value, 0);
        key.Set(value);
    };
    switch (rows->GetColumnType(field + 1)) {
    case AD_COLUMN_TEXT:
    case AD_COLUMN_LONG_TEXT:
    case AD_COLUMN_OTHER_TEXT:
        return GridSorter<TextKey<262>>(view, operation, field, direction).RunResult(rows, text);
    case AD_COLUMN_INTEGER:
        return GridSorter<IntegerKey>(view, operation, field, direction)
            .RunResult(rows, [&rows](IntegerKey &key, long column, int status) {
                long value = 0;
                key.value =
                    status == AD_ROW_OK && rows->GetColumnLong(column, &value) ? value : kNoInteger;
            });
    case AD_COLUMN_DATE_TIME:
        return GridSorter<DoubleKey>(view, operation, field, direction)
            .RunResult(rows, [&rows](DoubleKey &key, long column, int status) {
                CString value;
                double seconds = 0;
                key.value = status == AD_ROW_OK && rows->GetColumnText(column, value, 0) &&
                                    ParseStoreDate(value, seconds)
                                ? seconds
                                : kNoNumber;
            });
    case AD_COLUMN_FLOAT:
        return GridSorter<DoubleKey>(view, operation, field, direction)
            .RunResult(rows, [&rows](DoubleKey &key, long column, int status) {
                double value = 0;
                key.value = status == AD_ROW_OK && rows->GetColumnDouble(column, &value) &&
                                    !std::isnan(value)
                                ? value
                                : kNoNumber;
            });
    default:
        return GridSorter<TextKey<32>>(view, operation, field, direction).RunResult(rows, text);
    }
}

// The column a sort command is for: the column a header press selected, else the current cell's.
ROWCOL SortCommandColumn(CGridView &view) {
    const CGXRangeList &selection = *view.GetParam()->GetRangeList();
    if (!selection.IsEmpty() && selection.Ranges().back().IsCols())
        return selection.Ranges().back().left;
    ROWCOL row = 0, col = 0;
    return view.GetCurrentCell(row, col) ? col : 0;
}

} // namespace

void CGridView::DoSortByColumn(ROWCOL nCol, int direction) {
    const long field = GetFieldFromCol(nCol);
    if (direction == 1 || direction == -1)
        m_sortDirection = direction;
    else
        m_sortDirection = m_hasSorted && field == m_lastSortedField ? -m_sortDirection : 1;
    if (Sort(field)) {
        Redraw();
        SetCurrentCell(1, nCol);
    }
    m_lastSortedField = field;
    m_hasSorted = TRUE;
}

BOOL CGridView::Sort(long field) {
    CGridDoc *document = GetDocument();
    const BOOL aging = GetAgingGrid() != nullptr;
    AdResultSetPtr rows = document != nullptr ? document->GetResultSet() : AdResultSetPtr();
    if (document == nullptr || (!aging && rows == nullptr))
        return FALSE;
    CGXLongOperation operation;
    operation.SetCanAbort(TRUE);
    operation.SetCanRollback(FALSE);
    operation.SetStatusText(CString(MAKEINTRESOURCE(IDS_SORTING)));
    if (!aging && rows->GetState() == AD_RESULT_STATE_LOST) {
        document->ResultSetStale(this);
        return FALSE;
    }
    SortOutcome outcome = SortOutcome::Failed;
    try {
        outcome = aging ? SortAging(*this, operation, field, m_sortDirection)
                        : SortResult(*this, operation, rows, field, m_sortDirection);
    } catch (const std::bad_alloc &) {
        AfxMessageBox(IDS_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP);
        return FALSE;
    } catch (CMemoryException *caught) {
        caught->Delete();
        AfxMessageBox(IDS_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP);
        return FALSE;
    } catch (CException *caught) {
        caught->Delete();
        return FALSE;
    }
    if (outcome == SortOutcome::Cancelled)
        operation.SetStatusText(CString(MAKEINTRESOURCE(IDS_CANCELED)));
    return outcome == SortOutcome::Done;
}

void CGridView::OnSort() {
    if (const ROWCOL col = SortCommandColumn(*this); col > 0)
        DoSortByColumn(col, 0);
}

void CGridView::OnSortAscending() {
    if (const ROWCOL col = SortCommandColumn(*this); col > 0)
        DoSortByColumn(col, 1);
}

void CGridView::OnSortDescending() {
    if (const ROWCOL col = SortCommandColumn(*this); col > 0)
        DoSortByColumn(col, -1);
}
