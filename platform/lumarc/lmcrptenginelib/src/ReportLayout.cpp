// The report layout's plain form (see ReportLayout.h and README.md).
#include "ReportLayout.h"

namespace lumarc::report {

// PLACEHOLDER: rpt-engine replaces these bodies.
BOOL ParseLayout(const std::string &, ReportLayout &, CString &error) {
    error = L"not built yet";
    return FALSE;
}

std::string WriteLayout(const ReportLayout &) { return {}; }

std::string WriteFieldDefinitions(const std::vector<LayoutField> &) { return {}; }

} // namespace lumarc::report
