// Files written for the person (see OutputFiles.h).
#include "OutputFiles.h"

namespace lumarc::output {

// PLACEHOLDER: rpt-engine moves the chart picture's rules here (CPChartObj then uses them).
CString SafeFileName(const CString &) { return CString(); }

CString OutputFolder(const char *) { return CString(); }

BOOL ReplaceFile(const CString &, const std::function<BOOL(const std::string &)> &) {
    return FALSE;
}

} // namespace lumarc::output
