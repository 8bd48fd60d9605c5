// The report designer's authoring calls (see LMReportAuthoring.h): the designer as the
// installation registered it, the report file and its field definitions made or brought up to
// date from a record source, and the designer started on a report file.
#include "LMReportAuthoring.h"

#include "LayoutFile.h"
#include "ReportLayout.h"
#include "ReportRecordSource.h"

#include <CPRegistry.h>
#include <CProcessMonitor.h>
#include <KeMessage.h>
#include <lumarc/PlatformMessages.h>
#include <lumarc/cmdline.h>
#include <lumarc/mfc/message_box.h>
#include <lumarc/text.h>
#include <winbase.h>
#include <winuser.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The designer's messages are platform messages, found from every module.
LUMARC_PLATFORM_MESSAGES()

using lumarc::report::LayoutField;
using lumarc::report::ReportLayout;

namespace {

enum Message : long {
    kCannotStart = 24002,
    kCannotRead = 24003,
    kCannotWrite = 24004,
    kNotALayout = 24005,
    kLaterVersion = 24006,
    kNoSuchProgram = 24009,
    kNotRunnable = 24010,
    kSystemError = 24011,
    kTooManyFields = 24012,
    kFileTooLarge = 24013,
};

CString Text(long number, std::initializer_list<std::pair<const wchar_t *, CString>> params = {}) {
    KeMessage message(static_cast<int>(number));
    for (const auto &param : params)
        message.Param(param.first, param.second);
    return message.FullMsg();
}

CString Number(long value) {
    CString text;
    text.Format(L"%ld", value);
    return text;
}

CString ErrnoText(int error) {
    if (error == EFBIG)
        return Text(kFileTooLarge);
    return CString(lumarc::text::FromUtf8(std::strerror(error)).c_str());
}

// The designer as registered: its program and version; 0 when either is missing, so a half
// registration counts as none.
struct Designer {
    CString program;
    long version = 0;
};

Designer InstalledDesigner() {
    CPRegistry registry(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey);
    Designer designer;
    DWORD version = 0;
    if (!registry.GetValue(L"Path", designer.program) || designer.program.IsEmpty() ||
        !registry.GetValue(L"Version", version) || version == 0 || version > 0x7FFFFFFFu)
        return {};
    designer.version = static_cast<long>(version);
    return designer;
}

// The fields of the record source, or FALSE with the reason in `error` (the source's own
// exception text, or the bound a layout puts on them).
BOOL SourceFields(IDispatch *recordSource, std::vector<LayoutField> &fields, CString &error) {
    try {
        lumarc::report::DispatchRowSource source(recordSource);
        int count = source.GetFieldCount();
        if (static_cast<size_t>(count) > lumarc::report::kMaxLayoutEntries) {
            error = Text(kTooManyFields, {{L"count", Number(count)},
                                          {L"limit", Number(lumarc::report::kMaxLayoutEntries)}});
            return FALSE;
        }
        fields.clear();
        for (int field = 0; field < count; ++field)
            fields.push_back({source.GetFieldName(field), source.GetFieldType(field)});
        return TRUE;
    } catch (CException *caught) {
        wchar_t buffer[1024] = L"";
        caught->GetErrorMessage(buffer, 1024);
        caught->Delete();
        error = buffer;
        return FALSE;
    }
}

bool SameName(const CString &a, const CString &b) { return a.CompareNoCase(b) == 0; }

bool HasField(const std::vector<LayoutField> &fields, const CString &name) {
    for (const LayoutField &field : fields)
        if (SameName(field.name, name))
            return true;
    return false;
}

// The fields' spelling as the source has it now (a field may have been renamed in case only).
const CString &SourceSpelling(const std::vector<LayoutField> &fields, const CString &name) {
    for (const LayoutField &field : fields)
        if (SameName(field.name, name))
            return field.name;
    return name;
}

} // namespace

long LMReportAuthoring::GetReportEditorVersion(CString &text) {
    long version = 0;
    GetReportEditorVersion(version);
    text = version != 0 ? Number(version) : CString();
    return version;
}

long LMReportAuthoring::GetReportEditorVersion(long &version) {
    version = InstalledDesigner().version;
    if (version == 0) {
        m_errors.SetErrorNumber(kNoDesigner);
        m_errors.SetDetails(Text(kNoDesigner));
    }
    return version;
}

CString LMReportAuthoring::CrystalReportDesignerPathFilename() {
    return InstalledDesigner().program;
}

BOOL LMReportAuthoring::CreateNew(IDispatch *recordSource, const wchar_t *reportFile,
                                  const wchar_t *fieldFile) {
    ReportLayout layout;
    CString error;
    if (!SourceFields(recordSource, layout.databaseFields, error)) {
        m_errors.SetErrorNumber(kCannotRead);
        m_errors.SetDetails(error);
        return FALSE;
    }
    for (const LayoutField &field : layout.databaseFields)
        layout.columns.push_back({field.name, CString(), 0});
    return WriteFiles(layout, reportFile, fieldFile);
}

BOOL LMReportAuthoring::UpdateDatabaseFields(IDispatch *recordSource, const wchar_t *reportFile,
                                             const wchar_t *fieldFile) {
    std::string bytes;
    if (int error = lumarc::report::ReadLayoutFile(reportFile, bytes)) {
        m_errors.SetErrorNumber(kCannotRead);
        m_errors.SetDetails(
            Text(kCannotRead, {{L"path", reportFile}, {L"reason", ErrnoText(error)}}));
        return FALSE;
    }
    ReportLayout layout;
    CString error;
    if (!lumarc::report::ParseLayout(bytes, layout, error)) {
        m_errors.SetErrorNumber(kNotALayout);
        m_errors.SetDetails(Text(kNotALayout, {{L"path", reportFile}, {L"reason", error}}));
        return FALSE;
    }
    std::vector<LayoutField> fields;
    if (!SourceFields(recordSource, fields, error)) {
        m_errors.SetErrorNumber(kCannotRead);
        m_errors.SetDetails(error);
        return FALSE;
    }

    // What the designer made of the fields that remain stays; what names a field gone goes.
    ReportLayout updated;
    updated.title = layout.title;
    updated.databaseFields = fields;
    for (const auto &column : layout.columns)
        if (HasField(fields, column.field))
            updated.columns.push_back(
                {SourceSpelling(fields, column.field), column.heading, column.width});
    for (const auto &sort : layout.sorts)
        if (HasField(fields, sort.field))
            updated.sorts.push_back({SourceSpelling(fields, sort.field), sort.order});
    for (const CString &group : layout.groups)
        if (HasField(fields, group))
            updated.groups.push_back(SourceSpelling(fields, group));
    for (const LayoutField &field : fields)
        if (!HasField(layout.databaseFields, field.name))
            updated.columns.push_back({field.name, CString(), 0});
    return WriteFiles(updated, reportFile, fieldFile);
}

BOOL LMReportAuthoring::WriteFiles(const ReportLayout &layout, const wchar_t *reportFile,
                                   const wchar_t *fieldFile) {
    const std::pair<const wchar_t *, std::string> files[] = {
        {reportFile, lumarc::report::WriteLayout(layout)},
        {fieldFile, lumarc::report::WriteFieldDefinitions(layout.databaseFields)}};
    for (const auto &[path, bytes] : files) {
        if (int error = lumarc::report::WriteLayoutFile(path, bytes)) {
            m_errors.SetErrorNumber(kCannotWrite);
            m_errors.SetDetails(
                Text(kCannotWrite, {{L"path", path}, {L"reason", ErrnoText(error)}}));
            return FALSE;
        }
    }
    return TRUE;
}

BOOL LMReportAuthoring::IsDesignerAbleToEdit(long formatVersion) {
    long installed = 0;
    if (GetReportEditorVersion(installed) == 0)
        return FALSE;
    if (formatVersion <= installed)
        return TRUE;
    m_errors.SetErrorNumber(kLaterVersion);
    m_errors.SetDetails(Text(
        kLaterVersion, {{L"format", Number(formatVersion)}, {L"installed", Number(installed)}}));
    return FALSE;
}

BOOL LMReportAuthoring::Author(const wchar_t *reportFile) {
    Designer designer = InstalledDesigner();
    if (designer.version == 0) {
        m_errors.SetErrorNumber(kNoDesigner);
        m_errors.SetDetails(Text(kNoDesigner));
        return FALSE;
    }
    // The command line only carries the arguments: the program is named apart and never searched
    // for, and no shell ever reads the line.
    std::wstring commandLine =
        lumarc::win::QuoteArgument(static_cast<const wchar_t *>(designer.program)) + L" " +
        lumarc::win::QuoteArgument(reportFile);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(designer.program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &started)) {
        DWORD error = GetLastError();
        CString reason =
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Text(kNoSuchProgram)
            : error == ERROR_ACCESS_DENIED                                 ? Text(kNotRunnable)
                                           : Text(kSystemError, {{L"code", Number(error)}});
        m_errors.SetErrorNumber(kCannotStart);
        m_errors.SetDetails(
            Text(kCannotStart, {{L"program", designer.program}, {L"reason", reason}}));
        return FALSE;
    }
    // Both handles name the one process; the monitor keeps the process's.
    CloseHandle(started.hThread);
    CProcessMonitor::RecordStarted(started.hProcess, static_cast<pid_t>(started.dwProcessId),
                                   designer.program);
    return TRUE;
}

void LMReportAuthoring::ReportError() {
    CString text = m_errors.GetText();
    // A caller may set just the number (no designer): its registered text says it.
    if (text.IsEmpty() && m_errors.GetErrorNumber() != 0)
        text = Text(m_errors.GetErrorNumber());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
