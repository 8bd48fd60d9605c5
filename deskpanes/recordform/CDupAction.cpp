// The "Mark as Duplicate" dialog (see CDupAction.h).
#include "CDupAction.h"

#include "CPFormDoc.h"

BEGIN_MESSAGE_MAP(CDupAction, CDialog)
END_MESSAGE_MAP()

// PLACEHOLDER bodies until the dialog lands.
BOOL CEditID::PreTranslateMessage(MSG *pMsg) { return CEdit::PreTranslateMessage(pMsg); }
CDupAction::CDupAction(CPFormDoc *document, AdEntityPtr record, CWnd *parent)
    : CDialog(IDD, parent), m_document(document), m_record(record) {}
CDupAction::~CDupAction() = default;
void CDupAction::OnFind() {}
void CDupAction::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }
BOOL CDupAction::OnInitDialog() { return CDialog::OnInitDialog(); }
void CDupAction::OnOK() { CDialog::OnOK(); }
void CDupAction::OnShowDetails() {}
void CDupAction::OnDestroy() {}
void CDupAction::OnLink() {}
void CDupAction::OnChangeId() {}
void CDupAction::OnHelp() {}
LRESULT CDupAction::OnCommandHelp(WPARAM, LPARAM) { return 1; }
