// The report engine (see ReportEngine.h).
#include "ReportEngine.h"

#include <lumarc/text.h>

#include <set>
#include <string>

namespace lumarc::report {

RowSource::~RowSource() = default;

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

// PLACEHOLDER: rpt-engine replaces these bodies.

RunSummary WriteHtml(const ReportLayout &, RowSource &, std::ostream &) { return {}; }

RunSummary ReportPages::Build(const ReportLayout &, RowSource &) { return {}; }

int ReportPages::GetPageCount(int) const { return 1; }

void ReportPages::DrawPage(CDC *, int, int, int, int, int) const {}

} // namespace lumarc::report
