// The "Print Record Setup" dialog (see LMPrintDefect.h); what it shares with the options page is
// in CPrintFormatChoice.
#include "LMPrintDefect.h"

#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// Hands each button, list and check box event of a modal dialog to one shared helper, m_choice,
// which holds the state and does the lookups and writes. The constructor stores the session and
// record type in it, and OnInitDialog then binds the controls, fills the list and draws the first
// state. After that each handler is a direct pass to the helper, which refreshes the controls
// itself.
BEGIN_MESSAGE_MAP(LMPrintDefect, CDialog)
ON_BN_CLICKED(IDC_PRINT_ASSOCIATE, OnSelectFormat)
ON_BN_CLICKED(IDC_PRINT_UNDO, OnDeleteFormat)
ON_BN_CLICKED(IDC_PRINT_EDIT_FORMAT, OnModifyPrintFormat)
ON_CBN_SELCHANGE(IDC_PRINT_RECORD_TYPE, OnSelchangeRecordtype)
ON_BN_CLICKED(IDC_PRINT_PUBLIC, OnPublic)
ON_BN_CLICKED(IDC_PRINT_HELP, OnBnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {
constexpr PrintFormatControls kPrintDefectControls{
    LMPrintDefect::IDC_PRINT_RECORD_TYPE, LMPrintDefect::IDC_PRINT_INSTRUCTION,
    LMPrintDefect::IDC_PRINT_MESSAGE,     LMPrintDefect::IDC_PRINT_ASSOCIATE,
    LMPrintDefect::IDC_PRINT_PUBLIC,      LMPrintDefect::IDC_PRINT_UNDO,
    LMPrintDefect::IDC_PRINT_EDIT_FORMAT};
} // namespace

// The false marks the helper as serving a dialog, so choosing an empty name in the picker ends
// without a message.
LMPrintDefect::LMPrintDefect(AdSessionPtr session, AdEntityDef *recordType, CWnd *parent)
    : CDialog(IDD, parent), m_choice(kPrintDefectControls, false) {
    m_choice.m_session = session;
    m_choice.m_recordType = recordType;
}

LMPrintDefect::~LMPrintDefect() = default;

void LMPrintDefect::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    m_choice.Exchange(pDX);
}

BOOL LMPrintDefect::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the list control; filling the list before
    // it would work on a control without a window.
    CDialog::OnInitDialog();
    m_choice.Attach(this);
    // Only a super user may choose the public association; the dialog starts with the personal
    // one for everybody.
    m_choice.EnablePublic(m_choice.m_session->IsSuperUser());
    AdEntityDef *named = m_choice.m_recordType;
    m_choice.m_recordType = nullptr;
    // Sets the current record type: the named one, else the first one listed. With an empty list
    // it stays null, which SetupUI shows as nothing to associate.
    m_choice.FillRecordTypes(named);
    SetupUI();
    return TRUE;
}

void LMPrintDefect::OnCancel() { CDialog::OnCancel(); }

void LMPrintDefect::SetupUI() { m_choice.SetupUI(); }

AdBucketPtr LMPrintDefect::GetCurrentReportFormatIDBucket() {
    return m_choice.GetCurrentReportFormatIDBucket();
}

AdBucketPtr LMPrintDefect::GetCurrentReportFormatBucket() {
    return m_choice.GetCurrentReportFormatBucket();
}

void LMPrintDefect::SelectFormat() { m_choice.SelectFormat(); }

void LMPrintDefect::OnSelectFormat() { m_choice.OnSelectFormat(); }

void LMPrintDefect::OnDeleteFormat() { m_choice.OnDeleteFormat(); }

void LMPrintDefect::OnModifyPrintFormat() { m_choice.OnModifyPrintFormat(); }

void LMPrintDefect::OnSelchangeRecordtype() { m_choice.OnSelchangeRecordtype(); }

void LMPrintDefect::OnPublic() { m_choice.OnPublic(); }

void LMPrintDefect::OnBnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

LRESULT LMPrintDefect::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
