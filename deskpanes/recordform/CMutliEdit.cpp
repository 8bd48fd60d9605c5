// The "Multiple Record Update" dialog (see CMutliEdit.h).
#include "CMutliEdit.h"

BEGIN_MESSAGE_MAP(CMutliEdit, CDialog)
END_MESSAGE_MAP()

// PLACEHOLDER bodies until the dialog lands.
CMutliEdit::CMutliEdit(CWnd *parent, int actionKind)
    : CDialog(IDD, parent), m_actionKind(actionKind) {}
CMutliEdit::~CMutliEdit() = default;
void CMutliEdit::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CMutliEdit::OnInitDialog() { return CDialog::OnInitDialog(); }
void CMutliEdit::OnAvailability() {}
void CMutliEdit::OnHelp() {}
LRESULT CMutliEdit::OnCommandHelp(WPARAM, LPARAM) { return 1; }
