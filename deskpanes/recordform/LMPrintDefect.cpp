// PLACEHOLDER: the record print format dialog is built by its own change.
#include "LMPrintDefect.h"

BEGIN_MESSAGE_MAP(LMPrintDefect, CDialog)
END_MESSAGE_MAP()

LMPrintDefect::LMPrintDefect(AdSessionPtr session, AdEntityDef *recordType, CWnd *parent)
    : CDialog(IDD, parent), m_session(session), m_recordType(recordType) {}

LMPrintDefect::~LMPrintDefect() = default;

void LMPrintDefect::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }

BOOL LMPrintDefect::OnInitDialog() { return CDialog::OnInitDialog(); }
