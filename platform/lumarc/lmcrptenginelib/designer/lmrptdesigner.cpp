// lmrptdesigner <report file>: the report designer. It opens the report file (a report layout in
// its plain form), applies the edits of the script named by LUMARC_DESIGNER_SCRIPT as a person
// would make them, and saves through the system's one replacing writer (a new file beside the old
// one, renamed over it), so the file is never left half written. Without a script it saves the
// layout unchanged.
//
// Script lines (UTF-8; blank lines are skipped):
//   title <text>                      heading <field> <text>        width <field> <characters>
//   move <field> <position, 0-based>  remove <field>                add <field>
//   sort <field> ascending|descending unsort                        group <field>
//   ungroup                           wait <milliseconds>
// and at most one last line: save (the default), quit (end without saving) or fail <status> (end
// with that status without saving).
//
// Exit status: 0 saved or quit; 1 not called with one report file; 2 the report file cannot be
// read or holds no sound layout (left untouched); 3 a script line that cannot be applied (nothing
// saved); 4 the file cannot be saved (left as it was); the status of `fail`.
#include <LayoutFile.h>
#include <ReportLayout.h>

#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumarc::report;

constexpr int kSaved = 0;
constexpr int kUsage = 1;
constexpr int kBadReportFile = 2;
constexpr int kBadScript = 3;
constexpr int kCannotSave = 4;

// Bounds on what a script may ask, so a mistyped number cannot hang the program or grow a layout
// past what it may hold.
constexpr long kMaxWaitMilliseconds = 10L * 60 * 1000;
constexpr long kMaxWidth = lumarc::report::kMaxColumnWidth;
constexpr size_t kMaxScriptBytes = 1024 * 1024;

// How the script ends.
enum class Ending { Save, Quit, Fail };

struct ScriptError {
    size_t line;
    std::string what;
};

// The text before the first blank, the rest after it.
std::pair<std::string, std::string> Split(const std::string &text) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

std::optional<long> Whole(const std::string &text, long low, long high) {
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    long value = std::stol(text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

CString Wide(const std::string &utf8) { return CString(lumarc::text::FromUtf8(utf8).c_str()); }

bool Same(const CString &a, const CString &b) { return a.CompareNoCase(b) == 0; }

// The database field named `name` (any case), as the layout spells it.
const LayoutField *FindField(const ReportLayout &layout, const CString &name) {
    for (const LayoutField &field : layout.databaseFields)
        if (Same(field.name, name))
            return &field;
    return nullptr;
}

std::vector<LayoutColumn>::iterator FindColumn(ReportLayout &layout, const CString &field) {
    for (auto it = layout.columns.begin(); it != layout.columns.end(); ++it)
        if (Same(it->field, field))
            return it;
    return layout.columns.end();
}

class Designer {
public:
    explicit Designer(ReportLayout layout) : m_layout(std::move(layout)) {}

    // Applies one script line; false (with `error`) when it cannot be applied.
    bool Apply(const std::string &line, std::optional<Ending> &ending, int &failStatus,
               std::string &error) {
        auto [command, rest] = Split(line);
        if (command == "title") {
            m_layout.title = Wide(rest);
            return true;
        }
        if (command == "unsort" && rest.empty()) {
            m_layout.sorts.clear();
            return true;
        }
        if (command == "ungroup" && rest.empty()) {
            m_layout.groups.clear();
            return true;
        }
        if (command == "save" && rest.empty()) {
            ending = Ending::Save;
            return true;
        }
        if (command == "quit" && rest.empty()) {
            ending = Ending::Quit;
            return true;
        }
        if (command == "fail") {
            std::optional<long> status = Whole(rest, 0, 255);
            if (!status) {
                error = "fail needs a status from 0 to 255";
                return false;
            }
            ending = Ending::Fail;
            failStatus = static_cast<int>(*status);
            return true;
        }
        if (command == "wait") {
            std::optional<long> milliseconds = Whole(rest, 0, kMaxWaitMilliseconds);
            if (!milliseconds) {
                error = "wait needs a number of milliseconds";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(*milliseconds));
            return true;
        }
        auto [fieldName, argument] = Split(rest);
        CString field = Wide(fieldName);
        if (fieldName.empty()) {
            error = "unknown command or missing field";
            return false;
        }
        if (command == "heading" || command == "width" || command == "move" ||
            command == "remove") {
            auto column = FindColumn(m_layout, field);
            if (column == m_layout.columns.end()) {
                error = "no column of field " + fieldName;
                return false;
            }
            return EditColumn(command, column, argument, error);
        }
        if (FindField(m_layout, field) == nullptr) {
            error = "no database field " + fieldName;
            return false;
        }
        field = FindField(m_layout, field)->name;
        if (command == "add" && argument.empty()) {
            if (FindColumn(m_layout, field) != m_layout.columns.end()) {
                error = "a column of " + fieldName + " is there already";
                return false;
            }
            m_layout.columns.push_back({field, CString(), 0});
            return true;
        }
        if (command == "sort" && (argument == "ascending" || argument == "descending")) {
            int order = argument == "ascending" ? 1 : 2;
            for (LayoutSort &sort : m_layout.sorts)
                if (Same(sort.field, field)) {
                    sort.order = order;
                    return true;
                }
            m_layout.sorts.push_back({field, order});
            return true;
        }
        if (command == "group" && argument.empty()) {
            for (const CString &group : m_layout.groups)
                if (Same(group, field)) {
                    error = "the report is grouped by " + fieldName + " already";
                    return false;
                }
            m_layout.groups.push_back(field);
            return true;
        }
        error = "unknown command or wrong arguments";
        return false;
    }

    const ReportLayout &Layout() const { return m_layout; }

private:
    bool EditColumn(const std::string &command, std::vector<LayoutColumn>::iterator column,
                    const std::string &argument, std::string &error) {
        if (command == "heading") {
            column->heading = Wide(argument);
            return true;
        }
        if (command == "remove" && argument.empty()) {
            m_layout.columns.erase(column);
            return true;
        }
        if (command == "width") {
            std::optional<long> width = Whole(argument, 0, kMaxWidth);
            if (!width) {
                error = "width needs a number of characters";
                return false;
            }
            column->width = static_cast<int>(*width);
            return true;
        }
        if (command == "move") {
            std::optional<long> position =
                Whole(argument, 0, static_cast<long>(m_layout.columns.size()) - 1);
            if (!position) {
                error = "move needs a position among the columns";
                return false;
            }
            LayoutColumn moved = *column;
            m_layout.columns.erase(column);
            m_layout.columns.insert(m_layout.columns.begin() + *position, moved);
            return true;
        }
        error = "wrong arguments";
        return false;
    }

    ReportLayout m_layout;
};

int Fail(int status, const std::string &what) {
    std::fprintf(stderr, "lmrptdesigner: %s\n", what.c_str());
    return status;
}

// The script's lines; false when the named script cannot be read.
bool ReadScript(std::vector<std::string> &lines) {
    const char *path = std::getenv("LUMARC_DESIGNER_SCRIPT");
    if (path == nullptr || *path == '\0')
        return true;
    std::ifstream script(path, std::ios::binary);
    if (!script)
        return false;
    std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    if (script.bad() || text.size() > kMaxScriptBytes)
        return false;
    std::istringstream split(text);
    std::string line;
    while (std::getline(split, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return Fail(kUsage, "usage: lmrptdesigner <report file>");
    const CString reportFile = Wide(argv[1]);

    std::string bytes;
    if (int error = ReadLayoutFile(reportFile, bytes))
        return Fail(kBadReportFile, std::string(argv[1]) + ": " + std::strerror(error));
    ReportLayout layout;
    CString parseError;
    if (!ParseLayout(bytes, layout, parseError))
        return Fail(kBadReportFile,
                    std::string(argv[1]) + ": " +
                        lumarc::text::ToUtf8(static_cast<const wchar_t *>(parseError)));

    std::vector<std::string> lines;
    if (!ReadScript(lines))
        return Fail(kBadScript, "the script cannot be read");
    Designer designer(std::move(layout));
    std::optional<Ending> ending;
    int failStatus = 0;
    for (size_t number = 1; number <= lines.size(); ++number) {
        const std::string &line = lines[number - 1];
        if (line.empty())
            continue;
        std::string error;
        if (ending)
            return Fail(kBadScript, "line " + std::to_string(number) + ": after the end");
        if (!designer.Apply(line, ending, failStatus, error))
            return Fail(kBadScript, "line " + std::to_string(number) + ": " + error);
    }
    if (ending == Ending::Quit)
        return kSaved;
    if (ending == Ending::Fail)
        return failStatus;

    // What is saved must open again: an edit that broke a bound is the script's fault.
    std::string saved = WriteLayout(designer.Layout());
    ReportLayout check;
    if (!ParseLayout(saved, check, parseError))
        return Fail(kBadScript, "the edited layout is not sound: " +
                                    lumarc::text::ToUtf8(static_cast<const wchar_t *>(parseError)));
    // Saved by the system's one replacing writer: a read-only report file, a FIFO or a device in
    // its place is refused, and the file keeps its permission bits.
    if (lumarc::files::ReplaceFile(argv[1], saved.data(), saved.size()) != 0)
        return Fail(kCannotSave, std::string(argv[1]) + ": cannot be saved");
    return kSaved;
}
