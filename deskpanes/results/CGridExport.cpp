// The grid's export and create-report dialogs (see CGridExport.h).
#include "CGridExport.h"

#include "CDisplayWkspTree.h"
#include "CPBuckets.h"
#include "DeskpanesStrings.h"
#include "ExportChoices.h"

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <LMHelp.h>

namespace {

// Collects the choices of the two dialogs in public members, which the caller reads after IDOK. In
// both, controls and members meet in DoDataExchange, and OnOK closes the dialog only once the
// choice has passed its check. Export Grid checks a file name and a delimiter. Create Report shows
// a tree of report formats and turns the selected node into a path, then into a database id.
constexpr wchar_t kExportHelpTopic[] = L"lm_native_client/export_grid_dialog.htm";
constexpr wchar_t kReportHelpTopic[] = L"lm_native_client/create_report_dialog.htm";

} // namespace

// ---- Export Grid ----

BEGIN_MESSAGE_MAP(CGridExport, CDialog)
ON_BN_CLICKED(gridexport::kBrowse, OnBrowse)
ON_BN_CLICKED(gridexport::kExportHelp, OnHelpButton)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CGridExport::CGridExport(CWnd *pParent) : CDialog(gridexport::kExportTemplate, pParent) {}

void CGridExport::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, gridexport::kFileName, m_strFileName);
    DDX_CBString(pDX, gridexport::kDelimiter, m_strDelimiter);
    // The radio group starts at kSelectedRows, and the member receives the index within the group:
    // 0 for selected rows, 1 for all rows.
    DDX_Radio(pDX, gridexport::kSelectedRows, m_nRows);
}

BOOL CGridExport::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strDelimiter.LoadString(IDS_DELIMITER_TAB);
    if (auto *choices = static_cast<CComboBox *>(GetDlgItem(gridexport::kDelimiter)))
        deskpanes::FillDelimiterChoices(*choices);
    // The base call has already filled the controls, before the default delimiter was loaded, so a
    // second transfer is needed to show it.
    UpdateData(FALSE);
    return TRUE;
}

void CGridExport::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (!deskpanes::CheckExportChoice(m_strFileName, m_strDelimiter))
        return;
    UpdateData(FALSE);
    EndDialog(IDOK);
}

void CGridExport::OnBrowse() {
    // Takes in what was typed first; otherwise the transfer after browsing would overwrite a
    // delimiter or row choice made in the meantime.
    UpdateData(TRUE);
    if (deskpanes::BrowseForExportFile(m_strFileName, L".txt",
                                       L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this))
        UpdateData(FALSE);
}

void CGridExport::OnHelpButton() { LMHelp::LMShowHelp(kExportHelpTopic); }

LRESULT CGridExport::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kExportHelpTopic);
    return TRUE;
}

// ---- Create Report ----

BEGIN_MESSAGE_MAP(CSelectFormat, CDialog)
ON_BN_CLICKED(gridexport::kReportHelp, OnHelpButton)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CSelectFormat::CSelectFormat(AdSessionPtr session, AdEntityDef *entityDef, CWnd *pParent)
    : CDialog(gridexport::kReportTemplate, pParent), m_pEntityDef(entityDef), m_session(session) {}

// The tree object is created in OnInitDialog, so it is still null if the dialog was never shown,
// and deleting null does nothing.
CSelectFormat::~CSelectFormat() { delete m_pTree; }

void CSelectFormat::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, gridexport::kSelectedRows, m_nRows);
}

BOOL CSelectFormat::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pTree = new CDisplayWkspTree(m_pEntityDef, CDisplayWkspTree::REPORT_FORMATS);
    m_pTree->SetSession(m_session);
    // The tree needs its window before bitmaps and nodes can be put into it, so the control is
    // attached ahead of LoadBitmaps and InitTree.
    m_pTree->SubclassDlgItem(gridexport::kFormatTree, this);
    m_pTree->LoadBitmaps();
    m_pTree->InitTree(0);
    return TRUE;
}

void CSelectFormat::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (CPDisplayTreeNode *selected = m_pTree != nullptr ? m_pTree->CurrentSelection() : nullptr) {
        // A folder is no format: the dialog stays open and the path keeps its earlier value.
        if (selected->IsKindOf(RUNTIME_CLASS(CPDisplayTreeFolder))) {
            AfxMessageBox(IDS_CHOSE_FOLDER, MB_OK);
            return;
        }
        m_strFormatPath = selected->MakeFullPathName();
    }
    const CString recordType = m_pEntityDef != nullptr ? m_pEntityDef->GetName() : CString();
    AdBucketPtr format =
        CPBuckets(m_session).FindOwnOrPublic(m_strFormatPath, L"AD_BUCKET_REPORT_FMT", recordType);
    // Nothing was found under that path for this record type, so the dialog stays open for another
    // choice.
    if (!format) {
        AfxMessageBox(IDS_INVALID_REPORT_FORMAT, MB_OK);
        return;
    }
    m_lFormatDbId = format->GetDbId();
    EndDialog(IDOK);
}

void CSelectFormat::OnHelpButton() { LMHelp::LMShowHelp(kReportHelpTopic); }

LRESULT CSelectFormat::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kReportHelpTopic);
    return TRUE;
}
