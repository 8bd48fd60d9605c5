// PLACEHOLDER: the find-record dialog is built by its own change.
#include "CFindDefect.h"

#include <CPFormMgr.h>

BEGIN_MESSAGE_MAP(CFindDefect, CDialog)
END_MESSAGE_MAP()

CFindDefect::CFindDefect(CPFormMgr *formMgr, AdSessionPtr session, CWnd *parent)
    : CDialog(IDD, parent), m_formMgr(formMgr), m_session(session) {}

CFindDefect::~CFindDefect() = default;

void CFindDefect::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }

BOOL CFindDefect::OnInitDialog() { return CDialog::OnInitDialog(); }
