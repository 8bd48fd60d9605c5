// The report designer's authoring calls (see LMReportAuthoring.h).
#include "LMReportAuthoring.h"

// PLACEHOLDER: rpt-author replaces these bodies.
long LMReportAuthoring::GetReportEditorVersion(CString &text) {
    text.Empty();
    return 0;
}

long LMReportAuthoring::GetReportEditorVersion(long &version) {
    version = 0;
    return 0;
}

CString LMReportAuthoring::CrystalReportDesignerPathFilename() { return CString(); }

BOOL LMReportAuthoring::CreateNew(IDispatch *, const wchar_t *, const wchar_t *) { return FALSE; }

BOOL LMReportAuthoring::UpdateDatabaseFields(IDispatch *, const wchar_t *, const wchar_t *) {
    return FALSE;
}

BOOL LMReportAuthoring::IsDesignerAbleToEdit(long) { return FALSE; }

BOOL LMReportAuthoring::Author(const wchar_t *) { return FALSE; }

void LMReportAuthoring::ReportError() {}
