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
// (with no groups, once before the first row).
class LayoutWriter {
public:
    virtual ~LayoutWriter() = default;
    virtual void Begin(const CString &title, const std::vector<PlacedColumn> &columns) = 0;
    virtual void GroupHeading(size_t level, const CString &heading, const CString &value) = 0;
    virtual void TableStart() = 0;
    virtual void Row(const std::vector<CString> &values) = 0;
    virtual void TableEnd() = 0;
    virtual void End(unsigned records) = 0;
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
    bool tableOpen = false;
    if (groups.empty()) {
        writer.TableStart();
        tableOpen = true;
    }
    while (source.NextRow()) {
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
            for (size_t level = changed; level < groups.size(); ++level)
                writer.GroupHeading(level, groups[level].heading, current[level]);
            writer.TableStart();
            tableOpen = true;
        }
        for (size_t column = 0; column < columns.size(); ++column)
            values[column] = source.GetValue(columns[column].field);
        writer.Row(values);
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

// Text escaped for an element's content or a quoted attribute; a line break shows as one.
std::string Html(const CString &text) {
    std::string out;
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
    }
    return out;
}

class HtmlWriter : public LayoutWriter {
public:
    explicit HtmlWriter(std::ostream &out) : m_out(out) {}

    void Begin(const CString &title, const std::vector<PlacedColumn> &columns) override {
        const std::string text = Html(title);
        m_out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << text
              << "</title>\n<style>\ntable.report { border-collapse: collapse; }\n"
                 "table.report th, table.report td { border: 1px solid #999; padding: 2px 6px; "
                 "text-align: left; vertical-align: top; }\n</style>\n</head>\n<body>\n<h1>"
              << text << "</h1>\n";
        m_head = "<table class=\"report\">\n<thead><tr>";
        for (const PlacedColumn &column : columns) {
            m_head += column.width > 0
                          ? "<th style=\"width:" + std::to_string(column.width) + "ch\">"
                          : std::string("<th>");
            m_head += Html(column.heading) + "</th>";
        }
        m_head += "</tr></thead>\n<tbody>\n";
        Check();
    }
    void GroupHeading(size_t level, const CString &heading, const CString &value) override {
        const std::string tag = "h" + std::to_string(ShownLevel(level) + 2);
        m_out << "<" << tag << " class=\"group\">" << Html(heading) << ": " << Html(value) << "</"
              << tag << ">\n";
    }
    void TableStart() override { m_out << m_head; }
    void Row(const std::vector<CString> &values) override {
        m_out << "<tr>";
        for (const CString &value : values)
            m_out << "<td>" << Html(value) << "</td>";
        m_out << "</tr>\n";
        // A full disk stops the run at the row that did not fit, not after the last.
        Check();
    }
    void TableEnd() override { m_out << "</tbody>\n</table>\n"; }
    void End(unsigned records) override {
        m_out << "<p class=\"count\">" << Html(RecordCount(records)) << "</p>\n</body>\n</html>\n";
        m_out.flush();
        Check();
    }

private:
    void Check() {
        if (!m_out)
            AfxThrowFileException(CFileException::hardIO);
    }

    std::ostream &m_out;
    std::string m_head; // the table's start and column headings, written for every table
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
    void GroupHeading(size_t level, const CString &heading, const CString &value) override {
        if (Full())
            return;
        Add(CString(L' ', static_cast<int>(2 * ShownLevel(level))) + OneLine(heading) + L": " +
            OneLine(value));
    }
    void TableStart() override {
        if (!Full())
            Add(m_heading);
    }
    void Row(const std::vector<CString> &values) override {
        if (Full()) {
            ++m_left;
            return;
        }
        Add(Line(values));
        ++m_shown;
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

RunSummary WriteHtml(const ReportLayout &layout, RowSource &source, std::ostream &out) {
    HtmlWriter writer(out);
    return LayOut(layout, source, writer);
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
