// The limited-result sheet and its pages (see CResultSetSheet.h).
#include "CResultSetSheet.h"

#include "CQueryDoc.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"
#include "ExportChoices.h"

namespace {

// Control ids of the pages.
constexpr UINT kShowResults = 5339;
constexpr UINT kRerunQuery = 5340;
constexpr UINT kCancelQuery = 5341;
constexpr UINT kHardLimit = 5342;
constexpr UINT kSoftLimit = 5343;
constexpr UINT kSessionSwitch = 5344;
constexpr UINT kExplanation = 5350;
constexpr UINT kDelimiter = 5345;
constexpr UINT kFileName = 5346;
constexpr UINT kBrowse = 5347;
constexpr UINT kExportAll = 5348;
constexpr UINT kCancelExport = 5349;
constexpr UINT kApplyNow = 12321;

// Offered by the Advanced page only when its file name is still empty as it opens.
constexpr wchar_t kDefaultExportFile[] = L"exportrecords.csv";

CString LimitText(long limit) {
    CString text;
    text.Format(L"%ld", limit);
    return text;
}

// A page inside the sheet ends the sheet.
void EndSheetOf(CWnd &page, INT_PTR code) {
    // A page with no parent window has no sheet to end, so the call then does nothing.
    if (CWnd *sheet = page.GetParent())
        static_cast<CDialog *>(sheet)->EndDialog(static_cast<int>(code));
}

} // namespace

// ---- the sheet ----

CResultSetSheet::CResultSetSheet(CWnd *pParentWnd)
    : CPropertySheet(L"LIMITED RESULT SET", pParentWnd) {}

// The standard buttons are hidden because the pages carry their own, each ending the sheet with
// its own code. This runs after the base call, once the sheet's controls exist; a button the sheet
// lacks is passed over.
BOOL CResultSetSheet::OnInitDialog() {
    BOOL result = CPropertySheet::OnInitDialog();
    for (UINT button : {static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDOK),
                        static_cast<UINT>(IDHELP), kApplyNow})
        if (CWnd *control = GetDlgItem(button))
            control->ShowWindow(SW_HIDE);
    return result;
}

// ---- the Basic page ----

BEGIN_MESSAGE_MAP(CResultSetPageBasic, CPropertyPage)
ON_EN_CHANGE(kSoftLimit, OnSoftLimitChanged)
ON_BN_CLICKED(kShowResults, OnShowResults)
ON_BN_CLICKED(kRerunQuery, OnRerunQuery)
ON_BN_CLICKED(kCancelQuery, OnCancelQuery)
ON_BN_CLICKED(kSessionSwitch, OnSessionSwitch)
END_MESSAGE_MAP()

CResultSetPageBasic::CResultSetPageBasic() : CPropertyPage(107) {}

// The base OnInitDialog runs this exchange, which attaches m_sessionSwitch to its control; the
// SetCheck call later in OnInitDialog relies on that.
void CResultSetPageBasic::DoDataExchange(CDataExchange *pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kSessionSwitch, m_sessionSwitch);
}

BOOL CResultSetPageBasic::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_toolTip.Create(this);
    m_toolTip.AddTool(GetDlgItem(kCancelQuery), IDS_TIP_CANCEL_QUERY);
    m_toolTip.AddTool(GetDlgItem(kShowResults), IDS_TIP_SHOW_RESULTS);
    m_toolTip.AddTool(GetDlgItem(kRerunQuery), IDS_TIP_RERUN_QUERY);
    m_toolTip.Activate(TRUE);

    // Both limits come from CQueryDoc's static members, so they must be set before the page opens.
    const CString softLimit = LimitText(CQueryDoc::s_rememberedSoftLimit);
    SetDlgItemText(kSoftLimit, softLimit);
    SetDlgItemText(kHardLimit, LimitText(CQueryDoc::s_rememberedHardLimit));
    CString explanation;
    // The hard limit is named only when it is set and the soft limit is 0. Soft 500 with hard
    // 10000 gives the soft limit text with "500"; soft 0 with hard 10000 gives the hard limit
    // text; with both 0 the soft limit text shows "0".
    if (CQueryDoc::s_rememberedSoftLimit != 0 || CQueryDoc::s_rememberedHardLimit == 0) {
        CString format;
        format.LoadString(IDS_LIMITED_BY_SOFT_LIMIT);
        explanation.Format(format, static_cast<LPCTSTR>(softLimit));
    } else {
        explanation.LoadString(IDS_LIMITED_BY_HARD_LIMIT);
    }
    SetDlgItemText(kExplanation, explanation);
    // Setting the soft limit's text above enabled Re-run Query; it waits for the person's edit.
    GetDlgItem(kRerunQuery)->EnableWindow(FALSE);
    m_sessionSwitch.SetCheck(CQueryDoc::s_useSessionSoftLimit != 0 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CResultSetPageBasic::PreTranslateMessage(MSG *pMsg) {
    // The tooltip learns of mouse movement through these relayed messages; before OnInitDialog
    // creates it there is no window to relay to.
    if (m_toolTip.GetSafeHwnd() != nullptr)
        m_toolTip.RelayEvent(pMsg);
    return CPropertyPage::PreTranslateMessage(pMsg);
}

void CResultSetPageBasic::OnCancel() { EndSheetOf(*this, kSheetCancel); }

// Tests only for emptiness: "0" or "abc" enables the button too, and OnRerunQuery turns such input
// down.
void CResultSetPageBasic::OnSoftLimitChanged() {
    CWnd *rerun = GetDlgItem(kRerunQuery);
    if (rerun == nullptr)
        return;
    CString typed;
    GetDlgItemText(kSoftLimit, typed);
    rerun->EnableWindow(!typed.IsEmpty());
}

void CResultSetPageBasic::OnShowResults() { EndSheetOf(*this, kSheetShowResults); }

void CResultSetPageBasic::OnRerunQuery() {
    CString typed;
    GetDlgItemText(kSoftLimit, typed);
    // _wtol yields 0 for text that does not start with a number, so "abc", "0" and "-5" all fail
    // the check below, while "12abc" counts as 12. A refused value leaves the sheet open and the
    // remembered limit unchanged.
    const long limit = _wtol(typed);
    if (limit < 1) {
        AfxMessageBox(IDS_SOFT_LIMIT_TOO_SMALL, MB_OK | MB_ICONSTOP);
        return;
    }
    CQueryDoc::s_rememberedSoftLimit = limit;
    EndSheetOf(*this, kSheetRerunQuery);
}

void CResultSetPageBasic::OnCancelQuery() { EndSheetOf(*this, kSheetCancel); }

// Takes effect at the click, so the choice stands even if the sheet is then cancelled.
void CResultSetPageBasic::OnSessionSwitch() {
    CQueryDoc::s_useSessionSoftLimit = m_sessionSwitch.GetCheck() == BST_CHECKED ? 1 : 0;
}

// ---- the Advanced page ----

int CResultSetPageAdvanced::s_showAlone = 0;

BEGIN_MESSAGE_MAP(CResultSetPageAdvanced, CPropertyPage)
ON_BN_CLICKED(kBrowse, OnBrowse)
ON_BN_CLICKED(kExportAll, OnExport)
ON_BN_CLICKED(kCancelExport, OnCancelExport)
END_MESSAGE_MAP()

CResultSetPageAdvanced::CResultSetPageAdvanced(AdSessionPtr session, UINT nIDTemplate)
    : CPropertyPage(nIDTemplate), m_session(session) {}

void CResultSetPageAdvanced::DoDataExchange(CDataExchange *pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_CBString(pDX, kDelimiter, m_strDelimiter);
    DDX_Text(pDX, kFileName, m_strFileName);
}

BOOL CResultSetPageAdvanced::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The delimiter starts as the tab choice at each opening, whereas a file name already set is
    // kept.
    m_strDelimiter.LoadString(IDS_DELIMITER_TAB);
    if (m_strFileName.IsEmpty())
        m_strFileName = kDefaultExportFile;
    if (auto *choices = static_cast<CComboBox *>(GetDlgItem(kDelimiter)))
        deskpanes::FillDelimiterChoices(*choices);
    // The base call's exchange ran before the list was filled and the defaults were set, so a
    // second one is needed to show them.
    UpdateData(FALSE);
    return TRUE;
}

// Ends whichever window is modal: the page itself when it was opened alone, otherwise the sheet
// around it. The switch is cleared first so that it serves one opening only.
void CResultSetPageAdvanced::End(INT_PTR code) {
    if (s_showAlone != 0) {
        s_showAlone = 0;
        EndDialog(static_cast<int>(code));
        return;
    }
    EndSheetOf(*this, code);
}

void CResultSetPageAdvanced::OnCancel() { End(kSheetCancel); }

void CResultSetPageAdvanced::OnCancelExport() { End(kSheetCancel); }

void CResultSetPageAdvanced::OnBrowse() {
    // Fetches what was typed or picked so far; otherwise the write-back after browsing would put
    // the old delimiter back over the person's choice.
    UpdateData(TRUE);
    if (deskpanes::BrowseForExportFile(m_strFileName, L".csv",
                                       L" (*.csv)|*.csv|All Files (*.*)|*.*||", this))
        UpdateData(FALSE);
}

void CResultSetPageAdvanced::OnExport() {
    if (!UpdateData(TRUE))
        return;
    if (m_strFileName.IsEmpty()) {
        AfxMessageBox(IDS_FILE_NAME_EMPTY, MB_OK);
        return;
    }
    // A choice that is not accepted keeps the page open, as an empty file name does.
    if (!deskpanes::DelimiterFromChoice(m_strDelimiter))
        return;
    UpdateData(FALSE);
    End(kSheetExportAll);
}

// ---- the page alone, for the workspace tree's whole-result export ----

namespace deskpanes {

// Fills the hook with a function that runs the page as a modal dialog of its own and returns its
// end code.
void InstallResultExportPage() {
    ResultExportPageHook() = [](AdSessionPtr session, CString &path,
                                CString &delimiter) -> INT_PTR {
        CResultSetPageAdvanced page(session);
        // The switch is the page's until it ends; a page that never ran must not leave it set
        // for the next sheet.
        CResultSetPageAdvanced::s_showAlone = 1;
        const INT_PTR answer = page.DoModal();
        CResultSetPageAdvanced::s_showAlone = 0;
        // The page's members outlive its window, so they can still be read here. Any other answer,
        // such as a cancel, leaves the caller's path and delimiter as they were.
        if (answer == kSheetExportAll) {
            path = page.m_strFileName;
            delimiter = page.m_strDelimiter;
        }
        return answer;
    };
}

} // namespace deskpanes
