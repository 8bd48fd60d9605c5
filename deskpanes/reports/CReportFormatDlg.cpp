// The report-format dialog (see CReportFormatDlg.h).
#include "CReportFormatDlg.h"

#include "CReportDlg.h"
#include "DeskpanesSeams.h"

#include <CADORs.h>
#include <CPQBDEntityTree.h>
#include <CProcessMonitor.h>
#include <lmcrdoc.h>

BEGIN_MESSAGE_MAP(CReportFormatDlg, CDialog)
END_MESSAGE_MAP()

// PLACEHOLDER: rpt-dialog replaces these bodies.
int CFieldListCtrl::FieldExists(const wchar_t *name) {
    return m_owner != nullptr ? m_owner->FieldExists(name) : 0;
}
int CFieldListCtrl::AddField(const wchar_t *name, AdFieldType_t type, int width,
                             const wchar_t *text) {
    return m_owner != nullptr ? m_owner->AddField(name, type, width, text) : 0;
}
int CFieldListCtrl::RemoveField(const wchar_t *name) {
    return m_owner != nullptr ? m_owner->RemoveField(name) : 0;
}

CReportFormatDlg::CReportFormatDlg(AdSessionPtr session, CString &name, AdEntityDef *entityDef,
                                   CReportFormat *format, long itemId, int reportFile,
                                   CWnd *parent)
    : CDialog(IDD, parent), m_name(name), m_openedName(name), m_callerFormat(format),
      m_entityDef(entityDef), m_hasReportFile(reportFile), m_itemId(itemId),
      m_session(session) {}

CReportFormatDlg::~CReportFormatDlg() = default;

void CReportFormatDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CReportFormatDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
void CReportFormatDlg::OnOK() { CDialog::OnCancel(); }
void CReportFormatDlg::OnCancel() { CDialog::OnCancel(); }
void CReportFormatDlg::OnAdd() {}
void CReportFormatDlg::OnRemove() {}
void CReportFormatDlg::OnAuthor() {}
void CReportFormatDlg::OnHelp() {}
void CReportFormatDlg::OnNameKillFocus() {}
void CReportFormatDlg::OnListDblClk(NMHDR *, LRESULT *result) { *result = 0; }
LRESULT CReportFormatDlg::OnFieldChosen(WPARAM, LPARAM) { return 1; }
LRESULT CReportFormatDlg::OnFieldCanAdd(WPARAM, LPARAM) { return 1; }
LRESULT CReportFormatDlg::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }

namespace deskpanes {
// rpt-ctrl installs the report dialog, rpt-dialog the report-format dialog (each its own line).
void InstallReportSeams() {
    ReportDialogHook() = RunReportDialog; // the report definition dialog
}
} // namespace deskpanes
