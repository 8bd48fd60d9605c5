// The grid's export and create-report dialogs (see CGridExport.h).
#include "CGridExport.h"

#include "CDisplayWkspTree.h"

// PLACEHOLDER (querydoc): filled by the dialogs' work.
BEGIN_MESSAGE_MAP(CGridExport, CDialog)
END_MESSAGE_MAP()
CGridExport::CGridExport(CWnd *pParent) : CDialog(162, pParent) {}
void CGridExport::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CGridExport::OnInitDialog() { return CDialog::OnInitDialog(); }
void CGridExport::OnOK() { CDialog::OnOK(); }
void CGridExport::OnBrowse() {}
void CGridExport::OnHelpButton() {}
LRESULT CGridExport::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }

BEGIN_MESSAGE_MAP(CSelectFormat, CDialog)
END_MESSAGE_MAP()
CSelectFormat::CSelectFormat(AdSessionPtr session, AdEntityDef *entityDef, CWnd *pParent)
    : CDialog(173, pParent), m_pEntityDef(entityDef), m_session(session) {}
CSelectFormat::~CSelectFormat() { delete m_pTree; }
void CSelectFormat::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CSelectFormat::OnInitDialog() { return CDialog::OnInitDialog(); }
void CSelectFormat::OnOK() { CDialog::OnOK(); }
void CSelectFormat::OnHelpButton() {}
LRESULT CSelectFormat::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
