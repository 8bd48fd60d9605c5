// The scrolling message box (see CScrollingMsgBox.h).
#include "CScrollingMsgBox.h"

#include <AdStringUtil.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// Shows a long text and its heading in a dialog. Both strings are copied into the controls when
// the dialog opens, so a caller may still change the public members between construction and
// DoModal.
BEGIN_MESSAGE_MAP(CScrollingMsgBox, CDialog)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CScrollingMsgBox::CScrollingMsgBox(CString text, CString heading, CWnd *parent)
    : CDialog(IDD_SCROLLING_MSG_BOX, parent), m_strText(text), m_strHeading(heading) {}

BOOL CScrollingMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    // Without an application name the caption from the dialog template stays.
    if (LPCTSTR application = AfxGetModuleState()->m_lpszCurrentAppName)
        SetWindowText(application);
    // The edit breaks lines only at CR LF.
    SetDlgItemText(IDC_SCROLLING_TEXT, AdStringToCRLFFormat(m_strText));
    SetDlgItemText(IDC_SCROLLING_HEADING, m_strHeading);
    return TRUE;
}

LRESULT CScrollingMsgBox::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
