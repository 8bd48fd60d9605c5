// The options sheet's "Print Record Setup" page (see LMPrintRecordSetup.h); what it shares with the
// dialog of the same name is in CPrintFormatChoice.
#include "LMPrintRecordSetup.h"

#include "DeskpanesReport.h"

#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// Passes the page's controls and commands on to m_choice, which does the work, and adds what
// belongs to a sheet page: the stored mark and the read-only flag. OnInitDialog gives the choice
// its session, window and public rights before the record types are listed and the controls set
// up. From then on a command that selects, deletes or modifies a format marks the page stored when
// the choice returns nonzero.
IMPLEMENT_DYNCREATE(LMPrintRecordSetup, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMPrintRecordSetup, LMBasicOptionsPage)
ON_BN_CLICKED(IDC_PAGE_ASSOCIATE, OnSelectFormat)
ON_BN_CLICKED(IDC_PAGE_UNDO, OnDeleteFormat)
ON_BN_CLICKED(IDC_PAGE_EDIT_FORMAT, OnModifyPrintFormat)
ON_CBN_SELCHANGE(IDC_PAGE_RECORD_TYPE, OnSelchangeRecordtype)
ON_BN_CLICKED(IDC_PAGE_PUBLIC, OnPublic)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {
// The initializers are positional: their order has to follow the members of PrintFormatControls,
// not the numeric order of the IDs.
constexpr PrintFormatControls kControls{
    LMPrintRecordSetup::IDC_PAGE_RECORD_TYPE, LMPrintRecordSetup::IDC_PAGE_INSTRUCTION,
    LMPrintRecordSetup::IDC_PAGE_MESSAGE,     LMPrintRecordSetup::IDC_PAGE_ASSOCIATE,
    LMPrintRecordSetup::IDC_PAGE_PUBLIC,      LMPrintRecordSetup::IDC_PAGE_UNDO,
    LMPrintRecordSetup::IDC_PAGE_EDIT_FORMAT};
} // namespace

LMPrintRecordSetup::LMPrintRecordSetup() : LMBasicOptionsPage(IDD), m_choice(kControls, true) {}

LMPrintRecordSetup::~LMPrintRecordSetup() = default;

int LMPrintRecordSetup::ExchangeValues(int) { return 1; }

void LMPrintRecordSetup::DoDataExchange(CDataExchange *pDX) {
    LMBasicOptionsPage::DoDataExchange(pDX);
    m_choice.Exchange(pDX);
}

BOOL LMPrintRecordSetup::OnInitDialog() {
    ExchangeValues(FALSE);
    LMBasicOptionsPage::OnInitDialog();
    m_choice.m_session = GetSession();
    m_choice.Attach(this);
    // A failure to tell counts as an ordinary user: read-only, personal associations only.
    const BOOL super = DeskpanesReported<BOOL>([&] { return GetSession()->IsSuperUser(); });
    m_choice.EnablePublic(super);
    m_bReadOnly = super ? 0 : 1;
    // A super user starts out with public associations, anyone else with personal ones.
    m_choice.m_public = super ? 1 : 0;
    // Runs once session and rights are in place. A failure is reported but does not keep the page
    // from opening, and SetupUI still runs.
    DeskpanesReported<BOOL>([&] { return m_choice.FillRecordTypes(nullptr); });
    SetupUI();
    return TRUE;
}

// Writes nothing, as ExchangeValues just returns 1; that nonzero result tells the sheet the apply
// succeeded.
BOOL LMPrintRecordSetup::OnApply() { return ExchangeValues(TRUE); }

void LMPrintRecordSetup::OnCancel() { LMBasicOptionsPage::OnCancel(); }

void LMPrintRecordSetup::SetupUI() { m_choice.SetupUI(); }

AdBucketPtr LMPrintRecordSetup::GetCurrentReportFormatIDBucket() {
    return m_choice.GetCurrentReportFormatIDBucket();
}

AdBucketPtr LMPrintRecordSetup::GetCurrentReportFormatBucket() {
    return m_choice.GetCurrentReportFormatBucket();
}

void LMPrintRecordSetup::SelectFormat() {
    if (m_choice.SelectFormat())
        SetStored(1);
}

void LMPrintRecordSetup::OnSelectFormat() {
    if (m_choice.OnSelectFormat())
        SetStored(1);
}

void LMPrintRecordSetup::OnDeleteFormat() {
    if (m_choice.OnDeleteFormat())
        SetStored(1);
}

void LMPrintRecordSetup::OnModifyPrintFormat() {
    if (m_choice.OnModifyPrintFormat())
        SetStored(1);
}

// Unlike the format commands, changing the record type or the public box leaves the stored mark
// alone.
void LMPrintRecordSetup::OnSelchangeRecordtype() { m_choice.OnSelchangeRecordtype(); }

void LMPrintRecordSetup::OnPublic() { m_choice.OnPublic(); }

LRESULT LMPrintRecordSetup::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
