// The report definition dialog (see CReportDlg.h).
#include "CReportDlg.h"

#include "CDisplayWkspTree.h"
#include "CPBuckets.h"
#include "CSelectWkspDlg.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <LMHelp.h>
#include <lmcrdoc.h>

namespace {

enum : UINT {
    kFormatPath = 5279,
    kQueryPath = 5280,
    kBrowseQuery = 5281,
    kBrowseFormat = 5282,
    kHelp = 5333,
};

constexpr wchar_t kReportDlgHelpTopic[] = L"lm_native_client/define_report_dialog.htm";
constexpr wchar_t kFormatHelpTopic[] = L"lm_native_client/select_report_format_dialog.htm";
constexpr wchar_t kQueryHelpTopic[] = L"lm_native_client/select_query_dialog.htm";

} // namespace

BEGIN_MESSAGE_MAP(CReportDlg, CDialog)
ON_BN_CLICKED(kBrowseFormat, OnBrowseFormat)
ON_BN_CLICKED(kBrowseQuery, OnBrowseQuery)
ON_BN_CLICKED(kHelp, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CReportDlg::CReportDlg(AdSessionPtr session, AdEntityDef *entityDef, CCReport *report, int edit,
                       CWnd *parent)
    : CDialog(IDD, parent), m_report(report), m_entityDef(entityDef), m_session(session),
      m_edit(edit) {}

CReportDlg::~CReportDlg() {
    // A report made here and never handed over is the dialog's to free.
    if (m_ownsReport)
        delete m_report;
}

void CReportDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kFormatPath, m_formatPath);
    DDX_Text(pDX, kQueryPath, m_queryPath);
}

BOOL CReportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(DeskpanesText(m_edit ? IDS_EDIT_REPORT_CAPTION : IDS_DEFINE_REPORT_CAPTION));
    if (m_report != nullptr) {
        m_formatPath = m_openedFormatPath = m_report->GetReportFormatPath();
        m_queryPath = m_openedQueryPath = m_report->GetQueryDefPath();
    }
    UpdateData(FALSE);
    return TRUE;
}

void CReportDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (m_formatPath == m_openedFormatPath && m_queryPath == m_openedQueryPath) {
        EndDialog(IDCANCEL); // nothing changed
        return;
    }
    if (m_report == nullptr) {
        m_report = new CCReport;
        m_ownsReport = true;
    }
    const CString recordType = m_entityDef != nullptr ? m_entityDef->GetName() : CString();
    CPBuckets items(m_session);
    // The item at `path`; false when a store failure was shown (the dialog then stays open).
    auto find = [&](const CString &path, const wchar_t *typeName, AdBucketPtr &found) {
        return DeskpanesReported<int>([&] {
                   found = items.FindOwnOrPublic(path, typeName, recordType);
                   return 1;
               }) != 0;
    };
    // The query is looked up only once the format is known to exist.
    AdBucketPtr format;
    if (!find(m_formatPath, L"AD_BUCKET_REPORT_FMT", format))
        return;
    if (!format) {
        AfxMessageBox(IDS_INVALID_REPORT_FORMAT, MB_OK);
        return;
    }
    AdBucketPtr query;
    if (!find(m_queryPath, L"AD_BUCKET_QUERY", query))
        return;
    if (!query) {
        AfxMessageBox(IDS_INVALID_QUERY_PATH, MB_OK);
        return;
    }
    m_report->Initialize(DeskpanesText(IDS_NEW_REPORT_NAME), format->GetDbId(), query->GetDbId());
    m_report->SetQueryDefPath(m_queryPath);
    m_report->SetReportFormatPath(m_formatPath);
    m_report->SetEntityDefName(recordType);
    m_ownsReport = false; // the caller's from here on
    EndDialog(IDOK);
}

void CReportDlg::OnBrowseFormat() {
    BrowseFor(m_formatPath, IDS_SELECT_REPORT_FORMAT_TITLE, CDisplayWkspTree::REPORT_FORMATS,
              kFormatHelpTopic);
}

void CReportDlg::OnBrowseQuery() {
    BrowseFor(m_queryPath, IDS_SELECT_QUERY_TITLE, CDisplayWkspTree::GRID_QUERIES, kQueryHelpTopic);
}

void CReportDlg::BrowseFor(CString &path, UINT title, int kinds, const wchar_t *helpTopic) {
    // What was typed into the other edit stays when both are refreshed.
    if (!UpdateData(TRUE))
        return;
    CSelectWkspDlg picker(m_session, DeskpanesText(title), m_entityDef,
                          static_cast<CDisplayWkspTree::Kinds_to_Show>(kinds), nullptr);
    picker.SetHelpID(helpTopic);
    if (picker.DoModal() != IDOK)
        return;
    path = picker.GetSelectedName();
    UpdateData(FALSE);
}

void CReportDlg::OnHelp() { LMHelp::LMShowHelp(kReportDlgHelpTopic); }

LRESULT CReportDlg::OnCommandHelp(WPARAM, LPARAM) {
    return LMHelp::LMShowHelp(kReportDlgHelpTopic);
}

namespace deskpanes {

// The report dialog's side of the report seams: the dialog over the caller's report; on OK the
// report it filled (the caller's or one it made) goes back through `report`.
INT_PTR RunReportDialog(AdSessionPtr session, AdEntityDef *entityDef, CCReport *&report, int flag) {
    CReportDlg dialog(session, entityDef, report, flag);
    const INT_PTR answer = dialog.DoModal();
    if (answer == IDOK)
        report = dialog.GetReport();
    return answer;
}

} // namespace deskpanes
