// The report format's designer files: temporary names, the report file (the layout's plain
// form) and the field-definition file (see CReportFormat.h).
#include "CReportFormat.h"
#include "lmcrdoc.h"

// PLACEHOLDER: rpt-source replaces these bodies.
BOOL CReportFormat::MakeTempFile(const wchar_t *, const wchar_t *, CString &path) const {
    path.Empty();
    return FALSE;
}

BOOL CCrystalReportFormat::WriteReportFile(const wchar_t *, CString &error) const {
    error = L"not built yet";
    return FALSE;
}

BOOL CCrystalReportFormat::ReadReportFile(const wchar_t *) { return FALSE; }

BOOL CCrystalReportFormat::WriteTtxFile(const wchar_t *) const { return FALSE; }

lumarc::report::ReportLayout ReportLayoutOf(const CReportFormat &format) {
    lumarc::report::ReportLayout layout;
    layout.title = format.GetTitle();
    return layout;
}
