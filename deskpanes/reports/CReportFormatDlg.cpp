// The report-format dialog (see CReportFormatDlg.h).
#include "CReportFormatDlg.h"

#include "CPBuckets.h"
#include "CReportDlg.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <AdEntityDef.h>
#include <AdQueryFunctions.h>
#include <AdSchema.h>
#include <CADORs.h>
#include <CPQBDEntityTree.h>
#include <CPRegistry.h>
#include <CProcessMonitor.h>
#include <LMHelp.h>
#include <LMReportAuthoring.h>
#include <atlbase.h>
#include <lmcrdoc.h>
#include <lumarc/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

constexpr int kName = 5283;
constexpr int kNameLabel = 5174;
constexpr int kFieldTree = 5264;
constexpr int kFieldList = 5169;
constexpr int kAdd = 5170;
constexpr int kRemove = 5171;
constexpr int kTools = 5172;
constexpr int kAuthor = 5173;
constexpr int kHelpButton = 5332;
// What the field tree asks WM_GETDLGCODE for: the arrow keys and the characters.
constexpr UINT kTreeDlgCode = DLGC_WANTARROWS | DLGC_WANTCHARS;
constexpr wchar_t kReportFormatDlgHelpTopic[] = L"lm_native_client/edit_report_format_dlg.htm";
constexpr wchar_t kTempDirValue[] = L"CRWTempDir";

std::string Narrow(const CString &path) {
    return lumarc::text::ToUtf8(static_cast<const wchar_t *>(path));
}

// The bytes of a temporary file as they are now (never through a link; at most what a layout may
// hold, one more to tell an overlong file); none when it cannot be read.
std::optional<std::string> FileBytes(const CString &path) {
    const int fd = ::open(Narrow(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 &&
           bytes.size() <= lumarc::report::kMaxLayoutBytes)
        bytes.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    return bytes;
}

// A temporary file the dialog made is still a plain file of this user's at its name (not gone,
// not replaced by a link or anything else).
bool IsOwnPlainFile(const CString &path) {
    struct stat info {};
    return !path.IsEmpty() && ::lstat(Narrow(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

} // namespace

// ---- the field list ----

int CFieldListCtrl::FieldExists(const wchar_t *name) {
    return m_owner != nullptr ? m_owner->FieldExists(name) : 0;
}

int CFieldListCtrl::AddField(const wchar_t *name, AdFieldType_t type, int width,
                             const wchar_t *text) {
    return Changed(m_owner != nullptr ? m_owner->AddField(name, type, width, text) : 0);
}

int CFieldListCtrl::RemoveField(const wchar_t *name) {
    return Changed(m_owner != nullptr ? m_owner->RemoveField(name) : 0);
}

int CFieldListCtrl::Changed(int done) {
    if (done && m_changed)
        m_changed();
    return done;
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CReportFormatDlg, CDialog)
ON_BN_CLICKED(kAdd, OnAdd)
ON_BN_CLICKED(kRemove, OnRemove)
ON_BN_CLICKED(kAuthor, OnAuthor)
ON_BN_CLICKED(kHelpButton, OnHelp)
ON_EN_KILLFOCUS(kName, OnNameKillFocus)
ON_MESSAGE(UM_FIELDTREE_ADD, OnFieldChosen)
ON_MESSAGE(UM_FIELDTREE_CANADD, OnFieldCanAdd)
ON_COMMAND(ID_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CReportFormatDlg::CReportFormatDlg(AdSessionPtr session, CString &name, AdEntityDef *entityDef,
                                   CReportFormat *format, long itemId, int reportFile, CWnd *parent)
    : CDialog(IDD, parent), m_name(name), m_openedName(name), m_callerFormat(format),
      m_entityDef(entityDef), m_hasReportFile(reportFile), m_itemId(itemId),
      m_monitor(std::make_unique<CProcessMonitor>()), m_session(session) {}

CReportFormatDlg::~CReportFormatDlg() {
    m_tree.reset();
    m_recordSource.reset();
    m_list.reset();
    DeleteTempFiles();
    m_monitor.reset();
    // A dialog ended neither by OK nor by Cancel (its window destroyed) still frees its copy.
    if (!m_closedWithOk && m_format != m_callerFormat)
        delete m_format;
}

void CReportFormatDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kName, m_name);
}

BOOL CReportFormatDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    LMReportAuthoring authoring;
    CString versionText, tool;
    if (authoring.GetReportEditorVersion(versionText) != 0)
        AfxFormatString1(tool, IDS_FORMAT_DESIGNER_INSTALLED, versionText);
    else
        tool = DeskpanesText(IDS_FORMAT_NO_DESIGNER);
    if (auto *tools = static_cast<CComboBox *>(GetDlgItem(kTools))) {
        tools->AddString(tool);
        tools->SetCurSel(0);
    }

    m_format = DeskpanesReported<CReportFormat *>([&] {
        return m_callerFormat != nullptr
                   ? CopyReportFormat(m_callerFormat, m_session->GetDataCharset())
                   : BuildReportFormat(m_entityDef, DeskpanesText(IDS_FORMAT_DESIGNER_NAME));
    });
    if (m_format == nullptr) {
        m_format = m_callerFormat;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (m_entityDef != nullptr)
        m_format->SetEntityDefName(m_entityDef->GetName());

    m_tree = std::make_unique<CPQBDEntityTree>(m_session, AdQueryDefPtr());
    m_tree->SetDlgCode(kTreeDlgCode);
    m_tree->SubclassDlgItem(kFieldTree, this);
    m_tree->AssociateWnd(this);
    DeskpanesReported<BOOL>([&] { return m_tree->Initialize(m_entityDef); });

    m_list = std::make_unique<CFieldListCtrl>(m_format);
    m_list->SetChangeHandler([this] { FieldsChanged(); });
    m_list->SubclassDlgItem(kFieldList, this);
    CRect client;
    m_list->GetClientRect(&client);
    m_list->InsertColumn(0, L"Fields", LVCFMT_LEFT,
                         client.Width() - 2 * ::GetSystemMetrics(SM_CXBORDER) - 14);
    m_list->Initialize();

    // Fields the record type no longer has are named once and dropped from the working format.
    CStringArray gone;
    for (int index = 0; index < m_format->GetFieldCount(); ++index) {
        CReportFldDscr *field = m_format->GetFieldDscr(index);
        AdFieldPath *path = m_entityDef == nullptr ? nullptr : DeskpanesSilent<AdFieldPath *>([&] {
            return m_entityDef->GetFieldPath(field->GetName());
        });
        if (path != nullptr)
            m_list->AddFieldItem(path, field->GetWidth(), field->GetHeading(), 0);
        else
            gone.Add(field->GetName());
    }
    if (gone.GetSize() > 0) {
        CString names;
        for (INT_PTR index = 0; index < gone.GetSize(); ++index) {
            if (index > 0)
                names += L",";
            names += L" \"" + gone[index] + L"\"";
            m_format->RemoveField(gone[index]);
        }
        // Dropping them is no change of the person's: OK stores the format only when something
        // else changed (and then without them).
        CString text;
        AfxFormatString1(text, IDS_FORMAT_FIELDS_GONE, names);
        AfxMessageBox(text, MB_OK);
    }

    ShowVersionLabel();
    UpdateData(FALSE);
    RefreshCaption();
    return TRUE;
}

void CReportFormatDlg::ShowVersionLabel() {
    const CString version = m_format->GetVersionString();
    CString label;
    if (!version.IsEmpty())
        AfxFormatString1(label, IDS_FORMAT_NAME_VERSION, version);
    else
        label = DeskpanesText(IDS_FORMAT_NAME_NO_VERSION);
    SetDlgItemText(kNameLabel, label);
}

void CReportFormatDlg::RefreshCaption() {
    CString name;
    GetDlgItemText(kName, name);
    SetWindowText(
        DeskpanesText(m_hasReportFile ? IDS_FORMAT_EDIT_CAPTION : IDS_FORMAT_DEFINE_CAPTION) +
        name);
}

void CReportFormatDlg::OnNameKillFocus() { RefreshCaption(); }

BOOL CReportFormatDlg::DesignerRunning(UINT message) {
    if (m_monitor->IsFinished())
        return FALSE;
    AfxMessageBox(message, MB_OK);
    return TRUE;
}

void CReportFormatDlg::FieldsChanged() {
    m_fieldsChanged = 1;
    m_modified = 1;
}

// ---- the temporary files ----

BOOL CReportFormatDlg::PrepareTempFiles() {
    if (dynamic_cast<CCrystalReportFormat *>(m_format) == nullptr)
        return FALSE;
    // Names held from an earlier attempt are never written again: the files under them may have
    // gone or been replaced since. Fresh ones are made.
    DeleteTempFiles();
    return DeskpanesReported<BOOL>([&] {
        CPRegistry settings;
        CString folder;
        if (!settings.GetValue(kTempDirValue, folder) || folder.IsEmpty())
            folder = L".";
        const CString hint = DeskpanesText(IDS_FORMAT_TEMP_HINT) + L"HKCU\\" +
                             settings.GetCurrentKeyName() + L"\\" + kTempDirValue;
        UINT failed = 0;
        if (!m_format->MakeTempFile(folder, L"rpt", m_reportFile))
            failed = IDS_FORMAT_NO_REPORT_FILE;
        else if (!m_format->MakeTempFile(folder, L"ttx", m_fieldFile))
            failed = IDS_FORMAT_NO_TTX_FILE;
        if (failed == 0)
            return TRUE;
        DeleteTempFiles();
        CString text;
        text.Format(DeskpanesText(failed), static_cast<const wchar_t *>(folder));
        AfxMessageBox(text + hint, MB_OK);
        return FALSE;
    });
}

void CReportFormatDlg::DeleteTempFiles() {
    // unlink removes a link itself, never what it points at.
    for (CString *path : {&m_reportFile, &m_fieldFile}) {
        if (!path->IsEmpty())
            ::unlink(Narrow(*path).c_str());
        path->Empty();
    }
}

BOOL CReportFormatDlg::HeldFilesSound() const {
    return IsOwnPlainFile(m_reportFile) && IsOwnPlainFile(m_fieldFile);
}

CReportFormatDlg::LayoutOut CReportFormatDlg::WriteLayoutOut() {
    auto *designed = dynamic_cast<CCrystalReportFormat *>(m_format);
    CString error;
    const std::optional<BOOL> written = DeskpanesReported<std::optional<BOOL>>(
        [&] { return std::optional<BOOL>(designed->WriteReportFile(m_reportFile, error)); });
    if (!written)
        return LayoutOut::Failed;
    if (*written)
        return LayoutOut::Written;
    if (error.IsEmpty())
        return LayoutOut::NoLayout;
    CString text;
    text.Format(DeskpanesText(IDS_FORMAT_REPORT_FILE_NOT_WRITTEN),
                static_cast<const wchar_t *>(m_reportFile));
    AfxMessageBox(text + L"\n" + error + L"\n", MB_OK);
    m_reportFileOut = 0;
    return LayoutOut::Failed;
}

BOOL CReportFormatDlg::MakeReportFile(bool update) {
    CWaitCursor wait;
    const bool sourceMade = DeskpanesReported<bool>([&] {
        AdQueryDefPtr query = BuildQueryDef(m_session, m_entityDef, 0);
        m_recordSource.reset(CreateADORsFromQueryDef(query, m_format, 1, 1));
        return m_recordSource != nullptr;
    });
    if (!sourceMade)
        return FALSE;
    LMReportAuthoring authoring;
    const std::optional<BOOL> made = DeskpanesReported<std::optional<BOOL>>([&] {
        CComPtr<IDispatch> source;
        source.Attach(m_recordSource->GetDispatch());
        return std::optional<BOOL>(
            update ? authoring.UpdateDatabaseFields(source, m_reportFile, m_fieldFile)
                   : authoring.CreateNew(source, m_reportFile, m_fieldFile));
    });
    if (!made)
        return FALSE;
    if (!*made) {
        authoring.GetErrorInfo()->SetContextMessage(
            DeskpanesText(update ? IDS_FORMAT_UPDATE_FAILED : IDS_FORMAT_CREATE_FAILED));
        authoring.ReportError();
        return FALSE;
    }
    long version = 0;
    authoring.GetReportEditorVersion(version);
    m_designerVersion = version;
    m_hasReportFile = 1;
    m_reportFileOut = 1;
    m_modified = 1;
    m_fieldsChanged = 0;
    return TRUE;
}

BOOL CReportFormatDlg::ReadLayoutBack() {
    if (!m_reportFileOut || m_reportFile.IsEmpty())
        return TRUE;
    if (m_designerStarted) {
        m_designerStarted = false;
        // A designer that failed saved nothing worth reading; one closed without saving leaves
        // the file as it was given, and the format keeps its own layout.
        const int status = m_monitor->GetLastExitStatus();
        UINT told = 0;
        CString text;
        if (status > 0) {
            CString number;
            number.Format(L"%d", status);
            AfxFormatString1(text, IDS_FORMAT_DESIGNER_FAILED, number);
            told = IDS_FORMAT_DESIGNER_FAILED;
        } else if (FileBytes(m_reportFile) == m_bytesBeforeDesigner) {
            text = DeskpanesText(IDS_FORMAT_DESIGNER_NOT_SAVED);
            told = IDS_FORMAT_DESIGNER_NOT_SAVED;
        }
        if (told != 0) {
            AfxMessageBox(text, MB_OK);
            DeleteTempFiles();
            m_reportFileOut = 0;
            // A failed designer stops what the person asked for; one left unsaved does not.
            return told == IDS_FORMAT_DESIGNER_NOT_SAVED;
        }
    }
    auto *designed = dynamic_cast<CCrystalReportFormat *>(m_format);
    // A file no longer the one the dialog made is never read through.
    const std::optional<BOOL> read =
        designed == nullptr || !HeldFilesSound()
            ? std::optional<BOOL>(FALSE)
            : DeskpanesReported<std::optional<BOOL>>(
                  [&] { return std::optional<BOOL>(designed->ReadReportFile(m_reportFile)); });
    if (read && !*read)
        AfxMessageBox(IDS_FORMAT_READ_BACK_FAILED, MB_OK);
    DeleteTempFiles();
    const bool done = read && *read;
    if (done)
        m_reportFileOut = 0;
    return done ? TRUE : FALSE;
}

BOOL CReportFormatDlg::WriteFieldFile() {
    auto *designed = dynamic_cast<CCrystalReportFormat *>(m_format);
    if (designed != nullptr &&
        DeskpanesReported<BOOL>([&] { return designed->WriteTtxFile(m_fieldFile); }))
        return TRUE;
    AfxMessageBox(IDS_FORMAT_TTX_NOT_WRITTEN, MB_OK);
    return FALSE;
}

// ---- the buttons ----

void CReportFormatDlg::OnAuthor() {
    if (DesignerRunning(IDS_FORMAT_DESIGNER_RUNNING_AUTHOR))
        return;
    LMReportAuthoring authoring;
    long version = 0;
    authoring.GetReportEditorVersion(version);
    if (version == 0) {
        authoring.GetErrorInfo()->SetErrorNumber(LMReportAuthoring::kNoDesigner);
        authoring.ReportError();
        return;
    }
    if (!authoring.IsDesignerAbleToEdit(m_format->GetVersion())) {
        authoring.ReportError();
        return;
    }
    if (!ReadLayoutBack() || !PrepareTempFiles())
        return;
    const CString designer = LMReportAuthoring::CrystalReportDesignerPathFilename();
    m_monitor->SetFileToMonitor(designer);
    m_reportFileOut = 1;

    bool needsNew = !m_hasReportFile;
    if (!needsNew) {
        const LayoutOut out = WriteLayoutOut();
        if (out == LayoutOut::Failed)
            return;
        needsNew = out == LayoutOut::NoLayout;
    }
    if (needsNew && !MakeReportFile(false)) {
        m_reportFileOut = 0;
        DeleteTempFiles();
        return;
    }
    WriteFieldFile();
    if (m_fieldsChanged && !MakeReportFile(true))
        return;

    m_bytesBeforeDesigner = FileBytes(m_reportFile).value_or(std::string());
    // Watching starts before the start too, so a designer that ends at once is still counted.
    m_monitor->MonitorProcess(0);
    if (authoring.Author(m_reportFile)) {
        m_designerVersion = version;
        m_modified = 1;
        m_designerStarted = true;
    } else {
        authoring.ReportError();
    }
    m_monitor->MonitorProcess(0);
}

void CReportFormatDlg::OnAdd() {
    if (DesignerRunning(IDS_FORMAT_DESIGNER_RUNNING) || !ReadLayoutBack())
        return;
    AdFieldPath *path = m_tree != nullptr ? m_tree->CurrentSelection() : nullptr;
    if (path != nullptr)
        m_list->AddFieldItem(path, 0, L"", 1);
}

LRESULT CReportFormatDlg::OnFieldChosen(WPARAM wParam, LPARAM) {
    auto *path = reinterpret_cast<AdFieldPath *>(wParam);
    if (path != nullptr && m_list != nullptr)
        m_list->AddFieldItem(path, 0, L"", 1);
    return 1;
}

LRESULT CReportFormatDlg::OnFieldCanAdd(WPARAM, LPARAM) { return 1; }

void CReportFormatDlg::OnRemove() {
    if (DesignerRunning(IDS_FORMAT_DESIGNER_RUNNING) || !ReadLayoutBack())
        return;
    m_list->RemoveSelected();
}

void CReportFormatDlg::OnHelp() { LMHelp::LMShowHelp(kReportFormatDlgHelpTopic); }

LRESULT CReportFormatDlg::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kReportFormatDlgHelpTopic);
    return TRUE;
}

// ---- OK and Cancel ----

BOOL CReportFormatDlg::StoreFormat() {
    if (m_itemId == 0)
        return TRUE;
    // Whether the person may write the item (mastership, the folder's rights) is the store's
    // to judge: its refusal is reported like any failed write.
    return DeskpanesReported<BOOL>([&] {
        CPBuckets buckets(m_session);
        if (!buckets.IsBucket(m_itemId))
            return TRUE; // no stored item: nothing is written
        AdBucketPtr item = buckets.GetBucket(m_itemId);
        if (!item)
            return FALSE;
        // A format this dialog never laid out keeps the version it was stored with.
        if (m_designerVersion > 0)
            m_format->SetVersion(m_designerVersion);
        PutReportFormat(m_format, item);
        item->Update();
        return TRUE;
    });
}

void CReportFormatDlg::OnOK() {
    if (DesignerRunning(IDS_FORMAT_DESIGNER_RUNNING) || !UpdateData(TRUE))
        return;
    if (m_name.IsEmpty()) {
        AfxMessageBox(IDS_FORMAT_NAME_EMPTY, MB_OK);
        if (CWnd *edit = GetDlgItem(kName))
            edit->SetFocus();
        return;
    }
    const int quote = m_name.Find(L'\'');
    if (quote >= 0) {
        CString text;
        AfxFormatString1(text, IDS_FORMAT_ILLEGAL_CHARACTER, m_name.Mid(quote, 1));
        AfxMessageBox(text, MB_OK);
        return;
    }
    if (m_name.CompareNoCase(m_openedName) == 0 && !m_modified) {
        m_closedWithOk = true;
        EndDialog(IDOK);
        return;
    }
    if (AfxMessageBox(IDS_FORMAT_COMMIT, MB_OKCANCEL) != IDOK)
        return;

    CWaitCursor wait;
    if (m_fieldsChanged && m_hasReportFile) {
        if (!HeldFilesSound()) {
            // Names whose files are gone or were replaced are dropped, never written through,
            // and nothing is read back from them.
            DeleteTempFiles();
            m_reportFileOut = 0;
            m_designerStarted = false;
            if (!PrepareTempFiles())
                return;
            const LayoutOut out = WriteLayoutOut();
            if (out == LayoutOut::Failed)
                return;
            if (out == LayoutOut::NoLayout)
                m_fieldsChanged = 0;
        }
        if (m_fieldsChanged && !MakeReportFile(true))
            return;
    }
    if (!ReadLayoutBack())
        return;
    // A failed store keeps the dialog open: the person has been told and may try again.
    if (!StoreFormat())
        return;
    m_closedWithOk = true;
    EndDialog(IDOK);
}

void CReportFormatDlg::OnCancel() {
    if (DesignerRunning(IDS_FORMAT_DESIGNER_RUNNING))
        return;
    if (m_format != m_callerFormat)
        delete m_format;
    m_format = m_callerFormat;
    if (m_list != nullptr)
        m_list->SetOwner(nullptr);
    CDialog::OnCancel();
}

namespace deskpanes {

void InstallReportSeams() {
    ReportDialogHook() = RunReportDialog; // the report definition dialog
    // The report-format dialog. Its format is a new object; the one it replaces is the dialog's
    // to free, as the seam says.
    ReportFormatDialogHook() = [](AdSessionPtr session, CString &name, AdEntityDef *entityDef,
                                  CReportFormat *&format, long id, int flag) -> INT_PTR {
        CReportFormatDlg dialog(session, name, entityDef, format, id, flag);
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        CReportFormat *chosen = dialog.GetReportFormat();
        if (chosen != format) {
            delete format;
            format = chosen;
        }
        name = dialog.GetName();
        return IDOK;
    };
}

} // namespace deskpanes
