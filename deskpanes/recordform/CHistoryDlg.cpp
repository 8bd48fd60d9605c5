// The "View History" dialog (see CHistoryDlg.h).
#include "CHistoryDlg.h"

BEGIN_MESSAGE_MAP(CHistoryGrid, CGXGridWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CHistoryDlg, CDialog)
END_MESSAGE_MAP()

// PLACEHOLDER bodies until the dialog lands.
CHistoryGrid::CHistoryGrid() = default;
CHistoryGrid::~CHistoryGrid() = default;
void CHistoryGrid::Fill() {}
CHistoryDlg::CHistoryDlg(CWnd *parent) : CDialog(IDD, parent) {}
CHistoryDlg::~CHistoryDlg() = default;
void CHistoryDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CHistoryDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
void CHistoryDlg::OnSize(UINT nType, int cx, int cy) { CDialog::OnSize(nType, cx, cy); }
LRESULT CHistoryDlg::OnCommandHelp(WPARAM, LPARAM) { return 1; }
