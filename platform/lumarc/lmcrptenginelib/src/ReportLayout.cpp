// The report layout's plain form (see ReportLayout.h and README.md): a strict reader that names
// the line of every refusal, and the writer whose output the reader reads back equal.
#include "ReportLayout.h"

#include <lumarc/text.h>

#include <map>
#include <set>
#include <string_view>

namespace lumarc::report {

namespace {

// WriteLayout puts this line first and Parse compares it byte for byte, so a trailing blank or
// carriage return is refused.
constexpr std::string_view kFirstLine = "LUMARC REPORT LAYOUT 1";

// A refusal: the line it concerns and what is wrong there.
struct Refusal {
    // Counted from 1, with blank lines and # lines included, so it matches what a text editor
    // shows.
    size_t line;
    std::wstring what;
};

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

// Backslash escapes keep a tab or a line break inside a text from splitting the entry.
void AppendEscaped(std::string &out, const CString &text) {
    const std::string utf8 = lumarc::text::ToUtf8(
        std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    // Going byte by byte cannot split a character: every byte of a multi-byte UTF-8 sequence is
    // 0x80 or above, so none equals a tab, a line break or a backslash.
    for (char ch : utf8) {
        switch (ch) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += ch;
        }
    }
}

// Undoes AppendEscaped; throws a Refusal for a backslash followed by anything else.
CString Unescaped(std::string_view part, size_t line) {
    std::string utf8;
    utf8.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '\\') {
            utf8 += part[i];
            continue;
        }
        // A backslash at the very end has no next character; the NUL put in its place matches none
        // of the cases below and so is refused.
        const char next = i + 1 < part.size() ? part[i + 1] : '\0';
        if (next == 't')
            utf8 += '\t';
        else if (next == 'n')
            utf8 += '\n';
        else if (next == '\\')
            utf8 += '\\';
        else
            throw Refusal{line, L"a backslash is followed by neither t, n nor a backslash"};
        // Steps over the second character of the pair. Two backslashes followed by n therefore
        // read as one backslash and an n, not as a backslash and a line break.
        ++i;
    }
    const std::wstring wide = lumarc::text::FromUtf8(utf8);
    return CString(wide.c_str(), static_cast<int>(wide.size()));
}

// Takes plain decimal digits only, so a sign, a blank or an empty text is refused; both bounds are
// inclusive. Leading zeros are accepted but count towards the nine digits: "007" gives 7.
long Number(const CString &text, long low, long high, const wchar_t *what, size_t line) {
    const std::wstring digits(text.GetString(), static_cast<size_t>(text.GetLength()));
    long value = 0;
    // More than nine digits are refused before they are added up, so the value cannot overflow.
    bool sound = !digits.empty() && digits.size() <= 9;
    for (size_t i = 0; sound && i < digits.size(); ++i) {
        if (digits[i] < L'0' || digits[i] > L'9')
            sound = false;
        else
            value = value * 10 + (digits[i] - L'0');
    }
    // The soundness test is needed beside the range: "12x" stops with value 12, which may well lie
    // within the bounds.
    if (!sound || value < low || value > high)
        throw Refusal{line, std::wstring(what) + L" " + Quoted(digits) + L" is no number from " +
                                std::to_wstring(low) + L" to " + std::to_wstring(high)};
    return value;
}

// The key for every name comparison here: names differing only in case count as the same field, as
// they do where the engine looks up the source's fields.
std::wstring Folded(const CString &name) { return lumarc::text::FoldCase(name.GetString()); }

// Reads the entries after the first line. Names of columns, sorts and groups are checked against
// the database fields once all are read, so the entries may come in any order.
class LayoutReader {
public:
    // Splits at the raw tabs first and unescapes each part afterwards, so an escaped tab stays
    // inside its text. A column entry of field Name, width 20 and heading Full\tname gives four
    // parts: the keyword and three values. The first refusal thrown ends the whole parse.
    void Entry(std::string_view text, size_t line) {
        std::vector<CString> parts;
        size_t start = 0;
        for (;;) {
            const size_t tab = text.find('\t', start);
            // Without a further tab the length computed from npos is larger than the rest, and
            // substr cuts it to what is there. After a trailing tab the rest is empty, so "title"
            // and a tab give one empty value.
            parts.push_back(Unescaped(text.substr(start, tab - start), line));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        const CString keyword = parts[0];
        const size_t values = parts.size() - 1;
        if (keyword == L"title") {
            Expect(values, 1, L"title<TAB>text", line);
            if (titled_)
                throw Refusal{line, L"the title is given twice"};
            titled_ = true;
            layout_.title = parts[1];
        } else if (keyword == L"field") {
            Expect(values, 2, L"field<TAB>name<TAB>type", line);
            // Checked before the entry is added, so exactly kMaxLayoutEntries entries are accepted
            // and the next one is refused.
            Count(layout_.databaseFields.size(), L"database fields", line);
            const CString &name = Name(parts[1], line);
            if (!fieldLines_.emplace(Folded(name), line).second)
                throw Refusal{line, L"the database field " + Quoted(name.GetString()) +
                                        L" is given twice"};
            layout_.databaseFields.push_back(
                {name,
                 static_cast<AdFieldType_t>(Number(parts[2], AD_FIELD_TEXT, AD_FIELD_MASTERSHIP,
                                                   L"the field type", line))});
        } else if (keyword == L"column") {
            // In the file the width comes before the heading, while LayoutColumn holds the heading
            // before the width; hence parts[3] ahead of parts[2] below. Width 0 and an empty
            // heading are valid: the engine then chooses the width and shows the field's name.
            Expect(values, 3, L"column<TAB>field<TAB>width<TAB>heading", line);
            Count(layout_.columns.size(), L"columns", line);
            const CString &name = Once(columnNames_, parts[1], L"column", line);
            layout_.columns.push_back(
                {name, parts[3],
                 static_cast<int>(Number(parts[2], 0, kMaxColumnWidth,
                                         (L"the width of " + Quoted(name.GetString())).c_str(),
                                         line))});
        } else if (keyword == L"sort") {
            Expect(values, 2, L"sort<TAB>field<TAB>ascending|descending", line);
            Count(layout_.sorts.size(), L"sort keys", line);
            const CString &name = Once(sortNames_, parts[1], L"sort key", line);
            int order = 0;
            if (parts[2] == L"ascending")
                order = 1;
            else if (parts[2] == L"descending")
                order = 2;
            else
                throw Refusal{line, L"the sort order " + Quoted(parts[2].GetString()) +
                                        L" is neither ascending nor descending"};
            // 1 is ascending and 2 descending; WriteLayout relies on the same values.
            layout_.sorts.push_back({name, order});
        } else if (keyword == L"group") {
            Expect(values, 1, L"group<TAB>field", line);
            Count(layout_.groups.size(), L"groups", line);
            layout_.groups.push_back(Once(groupNames_, parts[1], L"group", line));
        } else {
            throw Refusal{line, L"unknown entry " + Quoted(keyword.GetString())};
        }
    }

    // The layout once every name is checked against the database fields.
    ReportLayout Finish() {
        for (const auto *names : {&columnNames_, &sortNames_, &groupNames_})
            for (const auto &[folded, used] : *names)
                if (!fieldLines_.count(folded))
                    throw Refusal{used.line, Quoted(used.name.GetString()) +
                                                 L" is no database field of the layout"};
        // Moves the layout out, so Finish is to be called once, after the last entry.
        return std::move(layout_);
    }

private:
    // Keeps the spelling and line of a name's use, since Finish finds an unknown name only after
    // the entry itself is gone.
    struct Use {
        CString name;
        size_t line;
    };
    using Uses = std::map<std::wstring, Use>;

    // The keyword is not counted in `values`.
    static void Expect(size_t values, size_t wanted, const wchar_t *form, size_t line) {
        if (values != wanted)
            throw Refusal{line, std::wstring(L"the entry is not of the form ") + form};
    }
    static void Count(size_t held, const wchar_t *kind, size_t line) {
        if (held >= kMaxLayoutEntries)
            throw Refusal{line, L"more than " + std::to_wstring(kMaxLayoutEntries) + L" " + kind};
    }
    static const CString &Name(const CString &name, size_t line) {
        if (name.IsEmpty())
            throw Refusal{line, L"the field name is empty"};
        return name;
    }
    // Each kind has its own map, so one field may be a column, a sort key and a group at once, but
    // not two columns, even as "Name" and "NAME". The reference returned is the caller's own
    // argument, not the copy in the map.
    static const CString &Once(Uses &uses, const CString &name, const wchar_t *kind, size_t line) {
        Name(name, line);
        if (!uses.emplace(Folded(name), Use{name, line}).second)
            throw Refusal{line, std::wstring(L"a ") + kind + L" of " + Quoted(name.GetString()) +
                                    L" is given twice"};
        return name;
    }

    ReportLayout layout_;
    bool titled_ = false;
    std::map<std::wstring, size_t> fieldLines_;
    Uses columnNames_, sortNames_, groupNames_;
};

// The line holding byte `offset`.
size_t LineAt(const std::string &bytes, size_t offset) {
    size_t line = 1;
    for (size_t i = 0; i < offset && i < bytes.size(); ++i)
        line += bytes[i] == '\n';
    return line;
}

ReportLayout Parse(const std::string &bytes) {
    // Offset kMaxLayoutBytes is the first byte beyond the bound, so the refusal names the line
    // where the layout grows too large.
    if (bytes.size() > kMaxLayoutBytes)
        throw Refusal{LineAt(bytes, kMaxLayoutBytes),
                      L"the layout is larger than " + std::to_wstring(kMaxLayoutBytes) + L" bytes"};
    LayoutReader reader;
    size_t line = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        ++line;
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string_view text(bytes.data() + start, end - start);
        // Steps past the line break. A final break starts no further line, and a last line without
        // one is still read.
        start = end + 1;
        // Decoding and encoding again gives the same bytes exactly when they are sound UTF-8.
        if (lumarc::text::ToUtf8(lumarc::text::FromUtf8(text)) != text)
            throw Refusal{line, L"the line is not UTF-8 text"};
        if (text.find('\0') != std::string_view::npos)
            throw Refusal{line, L"the line holds a NUL character"};
        // Counts physical lines, so no comment or blank line may come before the first line.
        if (line == 1) {
            if (text != kFirstLine)
                throw Refusal{line, L"the first line is not \"LUMARC REPORT LAYOUT 1\""};
            continue;
        }
        // Only a # in the first position makes a comment; with a blank before it the line is read
        // as an entry and refused as unknown.
        if (text.empty() || text[0] == '#')
            continue;
        reader.Entry(text, line);
    }
    // Any byte at all makes a line, so this is reached with zero only for empty input.
    if (line == 0)
        throw Refusal{1, L"the layout is empty"};
    return reader.Finish();
}

// The tabs between parts are written raw and those inside a part escaped, which is what lets Entry
// split the line again. The parts are passed by address and must outlive the call.
void AppendLine(std::string &out, std::initializer_list<const CString *> parts) {
    bool first = true;
    for (const CString *part : parts) {
        if (!first)
            out += '\t';
        first = false;
        AppendEscaped(out, *part);
    }
    out += '\n';
}

} // namespace

// Parse throws before the assignment, so on FALSE `layout` keeps what it held; `error` is set only
// then. Only a Refusal is turned into a result here, other exceptions pass through.
BOOL ParseLayout(const std::string &bytes, ReportLayout &layout, CString &error) {
    try {
        layout = Parse(bytes);
        return TRUE;
    } catch (const Refusal &refusal) {
        const std::wstring text = L"Line " + std::to_wstring(refusal.line) + L": " + refusal.what;
        error = CString(text.c_str(), static_cast<int>(text.size()));
        return FALSE;
    }
}

std::string WriteLayout(const ReportLayout &layout) {
    const CString title = L"title", field = L"field", column = L"column", sort = L"sort",
                  group = L"group", ascending = L"ascending", descending = L"descending";
    std::string out(kFirstLine);
    out += '\n';
    // An empty title gets no entry; reading such a layout leaves the title empty as well.
    if (!layout.title.IsEmpty())
        AppendLine(out, {&title, &layout.title});
    for (const LayoutField &each : layout.databaseFields) {
        const CString type(std::to_wstring(each.type).c_str());
        AppendLine(out, {&field, &each.name, &type});
    }
    for (const LayoutColumn &each : layout.columns) {
        const CString width(std::to_wstring(each.width).c_str());
        // The order of the parts has to match the indexes Entry reads: field, width, heading.
        AppendLine(out, {&column, &each.field, &width, &each.heading});
    }
    for (const LayoutSort &each : layout.sorts)
        AppendLine(out, {&sort, &each.field, each.order == 2 ? &descending : &ascending});
    for (const CString &each : layout.groups)
        AppendLine(out, {&group, &each});
    return out;
}

// One line per field, its name, a tab and its type number, with the same escapes as the layout.
// There is no first line and no keyword, so ParseLayout does not accept this text.
std::string WriteFieldDefinitions(const std::vector<LayoutField> &fields) {
    std::string out;
    for (const LayoutField &each : fields) {
        const CString type(std::to_wstring(each.type).c_str());
        AppendLine(out, {&each.name, &type});
    }
    return out;
}

} // namespace lumarc::report
