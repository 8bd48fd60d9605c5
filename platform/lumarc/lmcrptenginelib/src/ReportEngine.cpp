// The report engine (see ReportEngine.h).
#include "ReportEngine.h"

namespace lumarc::report {

RowSource::~RowSource() = default;

// PLACEHOLDER: rpt-engine replaces these bodies.
ReportLayout DefaultLayout(const RowSource &, const wchar_t *title) {
    ReportLayout layout;
    layout.title = title;
    return layout;
}

RunSummary WriteHtml(const ReportLayout &, RowSource &, std::ostream &) { return {}; }

RunSummary ReportPages::Build(const ReportLayout &, RowSource &) { return {}; }

int ReportPages::GetPageCount(int) const { return 1; }

void ReportPages::DrawPage(CDC *, int, int, int, int, int) const {}

} // namespace lumarc::report
