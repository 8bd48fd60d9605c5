// The report engine: lays a report layout out over the rows of a record source and writes the
// report as an HTML page, or draws it page by page (the report window and the printer). One
// engine for every place that runs a report, so a report looks the same wherever it runs.
#pragma once

#include "ReportLayout.h"

#include <afxwin.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace lumarc::report {

// Rows to lay out, read once from the first to the last: the record source of a report.
class RowSource {
public:
    // Defined in the engine, so the class's type information lives in this library alone.
    virtual ~RowSource();
    // The fields every row has, in the source's order.
    virtual int GetFieldCount() const = 0;
    virtual CString GetFieldName(int field) const = 0;
    virtual AdFieldType_t GetFieldType(int field) const = 0;
    // Steps to the next row (the first on the first call); FALSE past the last.
    virtual BOOL NextRow() = 0;
    // The current row's value of `field` as the report prints it ("" for no value).
    virtual CString GetValue(int field) const = 0;
};

// A layout made from a source's fields alone: every field a column in the source's order, no
// sort, no groups, headings the field names.
ReportLayout DefaultLayout(const RowSource &source, const wchar_t *title);

// What a run produced.
struct RunSummary {
    unsigned records = 0;
    // The page ended before the rows did: at its size (cut) or at its deadline (late). It is a
    // whole page all the same, of the records before.
    bool cut = false;
    bool late = false;
};

// How far a page may go: no more than `bytes` written, escaping and markup included (0: no
// bound), and no row laid out once `deadline` passed (the clock's zero: none). A request a mail
// makes sets both, to the size and time of its answer.
struct PageBounds {
    std::int64_t bytes = 0;
    std::chrono::steady_clock::time_point deadline{};
};

// Writes the report as one HTML page (UTF-8) to `out`: the title, then per group (outermost
// first, the rows arriving sorted by the group keys) a heading with the group's field and value,
// then the rows' columns as the layout orders them. Columns naming a field the source lacks are
// left out. Within `bounds` only: a heading or row that would take the page past its size is not
// written, nor anything after it, and no row is read after that or after the deadline; the page
// is then closed as any page is (its count the records it shows). Throws CException* when
// writing fails.
RunSummary WriteHtml(const ReportLayout &layout, RowSource &source, std::ostream &out,
                     const PageBounds &bounds = {});

// The report laid out as lines of text for a window or a printer: kept in memory for at most
// kMaxPagedRecords records (a note says when more were left out).
inline constexpr unsigned kMaxPagedRecords = 100000;
// A line is never longer than this, whatever the columns' widths: no window or printer shows
// more, and a run's memory stays bounded.
inline constexpr int kMaxLineCharacters = 4000;
class ReportPages {
public:
    // Lays the rows out; the summary counts every record, also those beyond the bound.
    RunSummary Build(const ReportLayout &layout, RowSource &source);
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    const CString &GetLine(int line) const { return m_lines[static_cast<size_t>(line)]; }
    // Pages of `linesPerPage` lines (at least 1 page).
    int GetPageCount(int linesPerPage) const;
    // Draws page `page` (1-based) into `dc` from `top`, one line every `lineHeight`.
    void DrawPage(CDC *dc, int page, int linesPerPage, int left, int top, int lineHeight) const;
    void Clear() { m_lines.clear(); }

private:
    std::vector<CString> m_lines;
};

} // namespace lumarc::report
