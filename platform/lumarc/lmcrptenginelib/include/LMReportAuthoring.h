// LMReportAuthoring: the report designer as the desktop client uses it - whether one is installed
// and which version, making a new report file or bringing its database fields up to date from a
// record source, and starting the designer on a report file as a process of its own. The
// designer is found in the settings store: HKLM "SOFTWARE\Velmora Software\Lumarc\ReportDesigner"
// values "Path" (the program) and "Version" (a number). Each failing member leaves its error in
// the object's LMReportErrorInfo; ReportError shows it.
#pragma once

#include <LMReportErrorInfo.h>
#include <afxstr.h>
#include <oleauto.h>

namespace lumarc::report {
struct ReportLayout;
}

class LMReportAuthoring {
public:
    // The designer's registry key under HKEY_LOCAL_MACHINE and its values.
    static constexpr const wchar_t *kDesignerKey =
        L"SOFTWARE\\Velmora Software\\Lumarc\\ReportDesigner";
    // Error number when no designer is installed.
    static constexpr long kNoDesigner = 24001;

    // Non-zero (the version) when a designer is installed; `text` gets the version as text.
    long GetReportEditorVersion(CString &text);
    long GetReportEditorVersion(long &version);
    // The designer's program ("" when none is registered).
    static CString CrystalReportDesignerPathFilename();

    // A new report file at `reportFile` laid out over every field of the record source, and the
    // field-definition file at `fieldFile`.
    BOOL CreateNew(IDispatch *recordSource, const wchar_t *reportFile, const wchar_t *fieldFile);
    // Brings an existing report file's database fields up to the record source's: columns, sort
    // and group keys of fields gone are dropped, new fields are added as columns at the end; the
    // rest of the layout stays. Rewrites the field-definition file.
    BOOL UpdateDatabaseFields(IDispatch *recordSource, const wchar_t *reportFile,
                              const wchar_t *fieldFile);
    // FALSE (error set) when the installed designer cannot edit a format last laid out by a
    // designer of version `formatVersion` (a later one); undefined versions (negative) pass.
    BOOL IsDesignerAbleToEdit(long formatVersion);
    // Starts the designer on `reportFile` (an argument vector, never a shell) and returns at
    // once; the process is recorded for CProcessMonitor.
    BOOL Author(const wchar_t *reportFile);

    LMReportErrorInfo *GetErrorInfo() { return &m_errors; }
    // Shows the error in an OK box (through the UiDriver).
    void ReportError();

private:
    // Writes the layout to the report file and its fields to the field-definition file.
    BOOL WriteFiles(const lumarc::report::ReportLayout &layout, const wchar_t *reportFile,
                    const wchar_t *fieldFile);

    LMReportErrorInfo m_errors;
};
