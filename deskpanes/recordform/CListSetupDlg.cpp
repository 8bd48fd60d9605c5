// PLACEHOLDER: the named-list dialog is built by its own change.
#include "CListSetupDlg.h"

BEGIN_MESSAGE_MAP(CListSetupDlg, CDialog)
END_MESSAGE_MAP()

CListSetupDlg::CListSetupDlg(AdSessionPtr session, const wchar_t *listName, CWnd *parent,
                             int readOnly)
    : CDialog(IDD, parent), m_readOnly(readOnly), m_listName(listName), m_session(session) {}

CListSetupDlg::~CListSetupDlg() = default;

void CListSetupDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }

BOOL CListSetupDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CListSetupDlg::OnOK() { CDialog::OnOK(); }
