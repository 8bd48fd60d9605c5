// The "Multiple Record Update" dialog (see CMutliEdit.h).
#include "CMutliEdit.h"

#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

BEGIN_MESSAGE_MAP(CMutliEdit, CDialog)
ON_BN_CLICKED(IDC_MULTI_APPLY_YES, OnAvailability)
ON_BN_CLICKED(IDC_MULTI_APPLY_NO, OnAvailability)
ON_BN_CLICKED(IDC_MULTI_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CMutliEdit::CMutliEdit(CWnd *parent, int actionKind)
    : CDialog(IDD, parent), m_actionKind(actionKind) {}

CMutliEdit::~CMutliEdit() = default;

void CMutliEdit::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_MULTI_APPLY_YES, m_applyToRest);
    DDX_Radio(pDX, IDC_MULTI_SEE_YES, m_seeEveryRecord);
}

BOOL CMutliEdit::OnInitDialog() {
    CDialog::OnInitDialog();
    OnAvailability();
    return TRUE;
}

void CMutliEdit::OnAvailability() {
    UpdateData(TRUE);
    // The second question only matters when the changes are carried over; greying it keeps its
    // answer, which is still returned.
    const BOOL carriedOver = m_applyToRest == 0;
    for (int id : {IDC_MULTI_SEE_TEXT1, IDC_MULTI_SEE_TEXT2, IDC_MULTI_SEE_YES, IDC_MULTI_SEE_NO}) {
        if (CWnd *control = GetDlgItem(id))
            control->EnableWindow(carriedOver);
    }
}

void CMutliEdit::OnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

LRESULT CMutliEdit::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
