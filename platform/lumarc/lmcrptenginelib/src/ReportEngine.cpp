// The report engine (see ReportEngine.h). One lay-out routine walks the rows once and tells a
// writer what to put where - the title, a group heading when a group's value changes, the column
// headings, each record - so the HTML page and the window's lines cannot disagree.
#include "ReportEngine.h"

#include <lumarc/text.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

namespace lumarc::report {

RowSource::~RowSource() = default;

namespace {

// A column the source can fill.
struct PlacedColumn {
    int field;       // the source's field index
    CString heading; // the layout's heading, else the field's name
    int width;       // characters; 0 = the engine chooses
};

struct PlacedGroup {
    int field;
    CString heading; // a column's heading of the field when there is one, else its name
};

// What a writer is told, in order: Begin; per row first any group headings (outermost changed
// level first) then the row; End. A table of rows starts after the group headings of its group
// (with no groups, once before the first row). A writer with bounds may refuse a heading, a
// table's start or a row (false: nothing of it was written); the lay-out then ends there, as it
// does when the writer wants no more rows.
class LayoutWriter {
public:
    virtual ~LayoutWriter() = default;
    virtual void Begin(const CString &title, const std::vector<PlacedColumn> &columns) = 0;
    virtual bool GroupHeading(size_t level, const CString &heading, const CString &value) = 0;
    virtual bool TableStart() = 0;
    virtual bool Row(const std::vector<CString> &values) = 0;
    virtual void TableEnd() = 0;
    virtual void End(unsigned records) = 0;
    // Asked before each row is read.
    virtual bool WantsMore() { return true; }
};

// The source's fields by folded name, looked up once per column and key rather than compared
// with every field: a layout of many columns is placed in linear time. A name the source
// repeats finds its first field.
class FieldsByName {
public:
    explicit FieldsByName(const RowSource &source) {
        const int count = source.GetFieldCount();
        m_fields.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int field = 0; field < count; ++field)
            m_fields.emplace(lumarc::text::FoldCase(source.GetFieldName(field).GetString()), field);
    }
    // -1 when the source has no such field.
    int Find(const CString &name) const {
        const auto found = m_fields.find(lumarc::text::FoldCase(name.GetString()));
        return found == m_fields.end() ? -1 : found->second;
    }

private:
    std::unordered_map<std::wstring, int> m_fields;
};

// Lays `source`'s rows out as `layout` says, once from first to last.
RunSummary LayOut(const ReportLayout &layout, RowSource &source, LayoutWriter &writer) {
    const FieldsByName fields(source);
    std::vector<PlacedColumn> columns;
    // A group's heading is that of the last column on its field.
    std::unordered_map<int, CString> columnHeadings;
    for (const LayoutColumn &column : layout.columns) {
        const int field = fields.Find(column.field);
        if (field < 0)
            continue;
        const CString heading =
            column.heading.IsEmpty() ? source.GetFieldName(field) : column.heading;
        columns.push_back({field, heading, std::max(0, column.width)});
        columnHeadings[field] = heading;
    }
    std::vector<PlacedGroup> groups;
    for (const CString &group : layout.groups) {
        const int field = fields.Find(group);
        if (field < 0)
            continue;
        const auto placed = columnHeadings.find(field);
        groups.push_back(
            {field, placed != columnHeadings.end() ? placed->second : source.GetFieldName(field)});
    }

    writer.Begin(layout.title, columns);
    RunSummary summary;
    std::vector<CString> current; // the group values of the rows written last
    std::vector<CString> values(columns.size());
    bool tableOpen = groups.empty() && writer.TableStart();
    bool refused = groups.empty() && !tableOpen;
    while (!refused && writer.WantsMore() && source.NextRow()) {
        size_t changed = groups.size();
        for (size_t level = 0; level < groups.size(); ++level) {
            const CString value = source.GetValue(groups[level].field);
            if (summary.records == 0 || changed < groups.size() || value != current[level]) {
                if (changed == groups.size())
                    changed = level;
                current.resize(groups.size());
                current[level] = value;
            }
        }
        if (changed < groups.size()) {
            if (tableOpen)
                writer.TableEnd();
            tableOpen = false;
            for (size_t level = changed; level < groups.size() && !refused; ++level)
                refused = !writer.GroupHeading(level, groups[level].heading, current[level]);
            tableOpen = !refused && writer.TableStart();
            refused = !tableOpen;
        }
        if (refused)
            break;
        for (size_t column = 0; column < columns.size(); ++column)
            values[column] = source.GetValue(columns[column].field);
        if (!writer.Row(values))
            break;
        ++summary.records;
    }
    if (tableOpen)
        writer.TableEnd();
    writer.End(summary.records);
    return summary;
}

// Group levels deeper than this show as this one (the page's deepest heading is h6), so a
// layout of thousands of groups costs no more per heading than one of five.
constexpr size_t kDeepestShownLevel = 4;
size_t ShownLevel(size_t level) { return std::min(level, kDeepestShownLevel); }

CString RecordCount(unsigned records) {
    CString text;
    text.Format(records == 1 ? L"%u record" : L"%u records", records);
    return text;
}

// --- HTML ---------------------------------------------------------------------------------

std::string Utf8(const CString &text) {
    return lumarc::text::ToUtf8(
        std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// Appends `text` escaped for an element's content or a quoted attribute (a line break shows as
// one) while `out` stays within `limit` bytes; false, with `out` past the limit, when it did not.
bool AppendHtml(std::string &out, const CString &text, size_t limit) {
    for (char ch : Utf8(text)) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\n':
            out += "<br>";
            break;
        case '\0':
            out += "\xEF\xBF\xBD"; // no NUL in a page
            break;
        default:
            out += ch;
        }
        if (out.size() > limit)
            return false;
    }
    return true;
}

std::string Html(const CString &text) {
    std::string out;
    AppendHtml(out, text, std::string::npos);
    return out;
}

// The page's closing parts: what is written after the last row, whatever stopped the rows.
constexpr char kTableEnd[] = "</tbody>\n</table>\n";
constexpr char kCountStart[] = "<p class=\"count\">";
constexpr char kPageEnd[] = "</p>\n</body>\n</html>\n";
// The room they take at most (the longest record count, "4294967295 records").
constexpr size_t kClosingRoom =
    sizeof kTableEnd - 1 + sizeof kCountStart - 1 + 18 + sizeof kPageEnd - 1;

class HtmlWriter : public LayoutWriter {
public:
    HtmlWriter(std::ostream &out, const PageBounds &bounds)
        : m_out(out), m_deadline(bounds.deadline),
          m_room(bounds.bytes > 0 ? static_cast<size_t>(bounds.bytes) : std::string::npos) {}

    void Begin(const CString &title, const std::vector<PlacedColumn> &columns) override {
        std::string start = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        const std::string text = Html(title);
        start += text;
        start += "</title>\n<style>\ntable.report { border-collapse: collapse; }\n"
                 "table.report th, table.report td { border: 1px solid #999; padding: 2px 6px; "
                 "text-align: left; vertical-align: top; }\n</style>\n</head>\n<body>\n<h1>";
        start += text;
        start += "</h1>\n";
        // A page too small for even its start stays empty: nothing of it is written.
        m_begun = Put(start);
        if (!m_begun)
            return;
        m_head = "<table class=\"report\">\n<thead><tr>";
        for (const PlacedColumn &column : columns) {
            m_head += column.width > 0
                          ? "<th style=\"width:" + std::to_string(column.width) + "ch\">"
                          : std::string("<th>");
            if (!AppendHtml(m_head, column.heading, Left()))
                break; // no table of these headings fits: TableStart refuses
            m_head += "</th>";
        }
        m_head += "</tr></thead>\n<tbody>\n";
        Check();
    }
    bool GroupHeading(size_t level, const CString &heading, const CString &value) override {
        const std::string tag = "h" + std::to_string(ShownLevel(level) + 2);
        std::string piece = "<" + tag + " class=\"group\">";
        const bool fits = AppendHtml(piece, heading, Left()) && AppendHtml(piece, L": ", Left()) &&
                          AppendHtml(piece, value, Left());
        piece += "</" + tag + ">\n";
        return fits && Put(piece);
    }
    bool TableStart() override { return Put(m_head); }
    bool Row(const std::vector<CString> &values) override {
        m_row = "<tr>";
        for (const CString &value : values) {
            m_row += "<td>";
            if (!AppendHtml(m_row, value, Left()))
                return Refused();
            m_row += "</td>";
        }
        m_row += "</tr>\n";
        if (!Put(m_row))
            return false;
        // A full disk stops the run at the row that did not fit, not after the last.
        Check();
        return true;
    }
    void TableEnd() override { Put(kTableEnd, true); }
    void End(unsigned records) override {
        if (m_begun)
            Put(kCountStart + Html(RecordCount(records)) + kPageEnd, true);
        m_out.flush();
        Check();
    }
    bool WantsMore() override {
        if (m_cut)
            return false;
        if (m_deadline != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() > m_deadline)
            m_late = true;
        return !m_late;
    }

    bool Cut() const { return m_cut; }
    bool Late() const { return m_late; }

private:
    // The bytes a piece may still take, the page's closing kept aside.
    size_t Left() const {
        if (m_room == std::string::npos)
            return std::string::npos;
        const size_t used = m_written + kClosingRoom;
        return used < m_room ? m_room - used : 0;
    }
    bool Refused() {
        m_cut = true;
        return false;
    }
    // Writes a piece that fits (a closing part always does: its room was kept).
    bool Put(const std::string &piece, bool closing = false) {
        if (!m_begun && closing)
            return false;
        if (!closing && (m_cut || piece.size() > Left()))
            return Refused();
        m_out << piece;
        m_written += piece.size();
        return true;
    }
    void Check() {
        if (!m_out)
            AfxThrowFileException(CFileException::hardIO);
    }

    std::ostream &m_out;
    const std::chrono::steady_clock::time_point m_deadline;
    const size_t m_room; // the page's bound in bytes; npos: none
    size_t m_written = 0;
    bool m_begun = false;
    bool m_cut = false;
    bool m_late = false;
    std::string m_head; // the table's start and column headings, written for every table
    std::string m_row;  // the row being made, kept within what the page has left
};

// --- Lines of text ------------------------------------------------------------------------

// Columns the engine sizes are as wide as their heading, and at least this.
constexpr int kMinChosenWidth = 10;
constexpr const wchar_t *kColumnGap = L"  ";

class LinesWriter : public LayoutWriter {
public:
    explicit LinesWriter(std::vector<CString> &lines) : m_lines(lines) {}

    void Begin(const CString &title, const std::vector<PlacedColumn> &columns) override {
        for (const PlacedColumn &column : columns)
            m_widths.push_back(column.width > 0
                                   ? column.width
                                   : std::max(kMinChosenWidth, column.heading.GetLength()));
        std::vector<CString> headings;
        for (const PlacedColumn &column : columns)
            headings.push_back(column.heading);
        m_heading = Line(headings);
        Add(OneLine(title));
        Add(CString());
    }
    bool GroupHeading(size_t level, const CString &heading, const CString &value) override {
        if (!Full())
            Add(CString(L' ', static_cast<int>(2 * ShownLevel(level))) + OneLine(heading) + L": " +
                OneLine(value));
        return true;
    }
    bool TableStart() override {
        if (!Full())
            Add(m_heading);
        return true;
    }
    bool Row(const std::vector<CString> &values) override {
        if (Full()) {
            ++m_left;
            return true;
        }
        Add(Line(values));
        ++m_shown;
        return true;
    }
    void TableEnd() override {}
    void End(unsigned records) override {
        Add(CString());
        if (m_left > 0) {
            CString note;
            note.Format(m_left == 1 ? L"%u more record is not shown here."
                                    : L"%u more records are not shown here.",
                        m_left);
            Add(note);
        }
        Add(RecordCount(records));
    }

private:
    bool Full() const { return m_shown >= kMaxPagedRecords; }
    void Add(const CString &line) {
        m_lines.push_back(line.GetLength() > kMaxLineCharacters ? line.Left(kMaxLineCharacters)
                                                                : line);
    }
    // A text on one line: line breaks and tabs show as blanks.
    static CString OneLine(CString text) {
        text.Replace(L'\r', L' ');
        text.Replace(L'\n', L' ');
        text.Replace(L'\t', L' ');
        return text;
    }
    // The values padded to their columns' widths; a longer value is cut, ending with "…". No
    // more than the line limit is ever built, whatever the widths say.
    CString Line(const std::vector<CString> &values) const {
        CString line;
        for (size_t column = 0; column < values.size() && line.GetLength() < kMaxLineCharacters;
             ++column) {
            const int width = m_widths[column];
            CString value = OneLine(values[column]);
            if (value.GetLength() > width)
                value = value.Left(width - 1) + L"\x2026";
            if (column > 0)
                line += kColumnGap;
            line += value.Left(kMaxLineCharacters - std::min(line.GetLength(), kMaxLineCharacters));
            if (column + 1 < values.size())
                line += CString(L' ', std::min(width - value.GetLength(),
                                               kMaxLineCharacters -
                                                   std::min(line.GetLength(), kMaxLineCharacters)));
        }
        line.TrimRight(L' ');
        return line;
    }

    std::vector<CString> &m_lines;
    std::vector<int> m_widths;
    CString m_heading;
    unsigned m_shown = 0;
    unsigned m_left = 0;
};

} // namespace

ReportLayout DefaultLayout(const RowSource &source, const wchar_t *title) {
    ReportLayout layout;
    layout.title = title;
    std::set<std::wstring> names;
    for (int field = 0; field < source.GetFieldCount(); ++field) {
        const CString name = source.GetFieldName(field);
        // A layout names each field once; a source repeating a name prints it once.
        if (name.IsEmpty() || !names.insert(lumarc::text::FoldCase(name.GetString())).second)
            continue;
        layout.databaseFields.push_back({name, source.GetFieldType(field)});
        layout.columns.push_back({name, name, 0});
    }
    return layout;
}

RunSummary WriteHtml(const ReportLayout &layout, RowSource &source, std::ostream &out,
                     const PageBounds &bounds) {
    HtmlWriter writer(out, bounds);
    RunSummary summary = LayOut(layout, source, writer);
    summary.cut = writer.Cut();
    summary.late = writer.Late();
    return summary;
}

RunSummary ReportPages::Build(const ReportLayout &layout, RowSource &source) {
    m_lines.clear();
    LinesWriter writer(m_lines);
    return LayOut(layout, source, writer);
}

int ReportPages::GetPageCount(int linesPerPage) const {
    const size_t perPage = static_cast<size_t>(std::max(1, linesPerPage));
    return std::max(1, static_cast<int>((m_lines.size() + perPage - 1) / perPage));
}

void ReportPages::DrawPage(CDC *dc, int page, int linesPerPage, int left, int top,
                           int lineHeight) const {
    if (dc == nullptr || page < 1)
        return;
    const size_t perPage = static_cast<size_t>(std::max(1, linesPerPage));
    const size_t first = static_cast<size_t>(page - 1) * perPage;
    for (size_t line = first; line < m_lines.size() && line < first + perPage; ++line)
        dc->TextOut(left, top + static_cast<int>(line - first) * lineHeight, m_lines[line]);
}

} // namespace lumarc::report
