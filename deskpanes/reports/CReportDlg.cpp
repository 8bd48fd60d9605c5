// The report definition dialog (see CReportDlg.h).
#include "CReportDlg.h"

#include <lmcrdoc.h>

BEGIN_MESSAGE_MAP(CReportDlg, CDialog)
END_MESSAGE_MAP()

// PLACEHOLDER: rpt-ctrl replaces these bodies.
CReportDlg::CReportDlg(AdSessionPtr session, AdEntityDef *entityDef, CCReport *report, int edit,
                       CWnd *parent)
    : CDialog(IDD, parent), m_report(report), m_entityDef(entityDef), m_session(session),
      m_edit(edit) {}

CReportDlg::~CReportDlg() {
    if (m_ownsReport)
        delete m_report;
}

void CReportDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CReportDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
void CReportDlg::OnOK() { CDialog::OnCancel(); }
void CReportDlg::OnBrowseFormat() {}
void CReportDlg::OnBrowseQuery() {}
void CReportDlg::OnHelp() {}
LRESULT CReportDlg::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
