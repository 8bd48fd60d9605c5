// The trend chart's parameter page and its date edit (CChartTrendPage.h).
#include "CChartTrendPage.h"

#include "ChartFieldLists.h"
#include "DeskpanesReport.h"
#include "DeskpanesState.h"
#include "DeskpanesStrings.h"
#include "TrendPageSteps.h"

#include <AdEnumText.h>

namespace {

constexpr UINT kStartDateButton = 5117;
constexpr UINT kTrendEndDateButton = 5124;
constexpr UINT kTrendShowAllFields = 5260;
constexpr UINT kTrendLegend2 = 5107;
constexpr UINT kTrendLegend2Sort = 5114;
constexpr UINT kTrendCumulative = 5132;
constexpr UINT kInterval = 5312;
constexpr UINT kTrendEndDate = 5120;
constexpr UINT kStartDate = 5115;
// First radio of the count group: DDX_Radio starts here, so m_countMode is 0 for this button and 1
// for kShowTransitions.
constexpr UINT kShowTotals = 5130;
constexpr UINT kShowTransitions = 5131;
constexpr UINT kTrendSelectStates = 5129;

constexpr wchar_t kTrendPageHelpTopic[] = L"lm_native_client/parameters_dlg_trend_chart.htm";

} // namespace

IMPLEMENT_DYNAMIC(CMaskEditValue, CPMaskEdit)

BEGIN_MESSAGE_MAP(CMaskEditValue, CPMaskEdit)
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CMaskEditValue::CMaskEditValue() = default;
CMaskEditValue::~CMaskEditValue() = default;

// The click arrives in client coordinates and is turned into screen coordinates, the form
// OpenDatePopup also passes to PopupCalc. The base class handler is not called, so the edit's own
// right-click handling does not run.
void CMaskEditValue::OnRButtonDown(UINT, CPoint point) {
    ClientToScreen(&point);
    PopupCalc(point);
}

IMPLEMENT_DYNAMIC(CChartTrendPage, CTrendParamsPage)

BEGIN_MESSAGE_MAP(CChartTrendPage, CTrendParamsPage)
ON_BN_CLICKED(kTrendShowAllFields, OnShowAllFields)
ON_BN_CLICKED(kTrendSelectStates, OnSelectStates)
ON_BN_CLICKED(kShowTotals, OnShowTotals)
ON_BN_CLICKED(kShowTransitions, OnShowTransitions)
ON_BN_CLICKED(kTrendEndDateButton, OnEndDateButton)
ON_BN_CLICKED(kStartDateButton, OnStartDateButton)
END_MESSAGE_MAP()

CChartTrendPage::CChartTrendPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CTrendParamsPage(1217, kTrendPageHelpTopic), m_queryDef(query), m_sourceQueryDef(source),
      m_session(session) {}

CChartTrendPage::~CChartTrendPage() = default;

// The dates travel as plain text without validation here; CheckParameters parses them later, so
// UpdateData(TRUE) alone does not prove that a date can be read.
void CChartTrendPage::DoDataExchange(CDataExchange *pDX) {
    CTrendParamsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kStartDateButton, m_startDateButton);
    DDX_Control(pDX, kTrendEndDateButton, m_endDateButton);
    DDX_Check(pDX, kTrendShowAllFields, m_showAllFields);
    DDX_CBString(pDX, kTrendLegend2, m_legend2);
    DDX_CBString(pDX, kTrendLegend2Sort, m_legend2Sort);
    DDX_Check(pDX, kTrendCumulative, m_cumulative);
    DDX_CBString(pDX, kInterval, m_interval);
    DDX_Text(pDX, kTrendEndDate, m_endDate);
    DDX_Text(pDX, kStartDate, m_startDate);
    DDX_Radio(pDX, kShowTotals, m_countMode);
}

// Fills the members from the query and shows them with the one UpdateData(FALSE) at the end. A
// value set after that call would not reach its control.
BOOL CChartTrendPage::OnInitDialog() {
    AdChartDef *chart = m_queryDef->BuildChartDef();
    CTrendParamsPage::OnInitDialog();
    m_cumulative = chart->Cumulative;
    DeskpanesReported<bool>([&] {
        m_startDate = deskpanes::AttachDateEditor(m_startDateEditor, kStartDate, this,
                                                  m_queryDef->GetTrendStartDate());
        m_endDate = deskpanes::AttachDateEditor(m_endDateEditor, kTrendEndDate, this,
                                                m_queryDef->GetTrendEndDate());
        deskpanes::FillWordList(this, kInterval, deskpanes::IntervalUnitWords(), 0);
        AdDbFunction_t unit = m_queryDef->GetTrendIntervalFunc();
        // A query without an interval starts with month, because CheckParameters refuses an empty
        // interval.
        if (unit == AD_FUNCTION_NONE)
            unit = AD_FUNCTION_MONTH;
        // WriteTrendSettings turns the word back with the same word table and the same day-to-year
        // range, so the two calls must change together.
        m_interval =
            AdEnumToString(deskpanes::IntervalUnitWords(), unit, AD_FUNCTION_DAY, AD_FUNCTION_YEAR);
        deskpanes::FillWordList(this, kTrendLegend2Sort, deskpanes::SortWords(), 1);
        // Any type other than state transitions is set to totals in the query as soon as the page
        // opens, not only when it is left.
        if (m_queryDef->GetTrendType() == AD_TREND_STATE_TRANSITIONS) {
            m_countMode = 1;
        } else {
            m_countMode = 0;
            m_queryDef->SetTrendType(AD_TREND_TOTALS);
        }
        // Must follow the choice above, since it reads m_countMode.
        EnableCumulative();
        m_queryDef->BuildTrendField(deskpanes::TrendStateField(m_queryDef));
        auto *legends = static_cast<CComboBox *>(GetDlgItem(kTrendLegend2));
        deskpanes::FillLegendList(m_session, legends, m_queryDef, m_showAllFields,
                                  static_cast<CButton *>(GetDlgItem(kTrendShowAllFields)),
                                  m_sourceQueryDef);
        deskpanes::ShowSecondLegend(legends, m_queryDef, m_showAllFields, m_legend2, m_legend2Sort);
        return true;
    });
    UpdateData(FALSE);
    return TRUE;
}

// Goes by the member, not the radio, so callers bring m_countMode up to date first. Disabling
// leaves the tick as it is; WriteTrendSettings ignores it for totals.
void CChartTrendPage::EnableCumulative() {
    if (CWnd *box = GetDlgItem(kTrendCumulative))
        box->EnableWindow(m_countMode == 1);
}

void CChartTrendPage::OnShowTotals() {
    // Without this the box would follow the radio chosen before the click.
    UpdateData(TRUE);
    EnableCumulative();
}

void CChartTrendPage::OnShowTransitions() {
    UpdateData(TRUE);
    EnableCumulative();
}

// The editor is null if OnInitDialog did not get as far as attaching it; the button then does
// nothing.
void CChartTrendPage::OpenDatePopup(CMaskEditValue *editor, const CString &date) {
    if (editor == nullptr)
        return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    editor->SetData(date, 0, 0, 1);
    editor->PopupCalc(cursor);
}

void CChartTrendPage::OnStartDateButton() {
    // Takes the date as typed up to now; otherwise the pop-up would be given the text of the last
    // exchange.
    UpdateData(TRUE);
    OpenDatePopup(m_startDateEditor.get(), m_startDate);
}

void CChartTrendPage::OnEndDateButton() {
    UpdateData(TRUE);
    OpenDatePopup(m_endDateEditor.get(), m_endDate);
}

void CChartTrendPage::OnShowAllFields() {
    // The refill below depends on m_showAllFields, so the new state of the check box has to be
    // read first.
    UpdateData(TRUE);
    deskpanes::FillLegendList(
        m_session, static_cast<CComboBox *>(GetDlgItem(kTrendLegend2)), m_queryDef, m_showAllFields,
        static_cast<CButton *>(GetDlgItem(kTrendShowAllFields)), m_sourceQueryDef);
}

void CChartTrendPage::OnSelectStates() { deskpanes::SelectTrendStates(this, m_queryDef); }

// Judges the members, not the controls, so the caller needs a successful UpdateData(TRUE) first.
// The accepted flag is cleared at the start and set only at the end, so each early return leaves
// the parameters unaccepted.
BOOL CChartTrendPage::CheckParameters() {
    deskpanes::SetParametersAccepted(this, 0);
    CString start = m_startDate;
    CString end = m_endDate;
    start.Trim();
    end.Trim();
    if (start.IsEmpty()) {
        AfxMessageBox(IDS_CHART_NO_START_DATE, MB_OK);
        return FALSE;
    }
    COleDateTime startValue;
    if (!deskpanes::ParseTypedDate(start, startValue)) {
        AfxMessageBox(IDS_CHART_BAD_START_DATE, MB_OK);
        GotoDlgCtrl(GetDlgItem(kStartDate));
        return FALSE;
    }
    COleDateTime endValue;
    // The end date is optional, and without one the order is not compared. Equal dates pass: a
    // start and end both on 1 May are accepted, a start on 2 May is not.
    if (!end.IsEmpty()) {
        if (!deskpanes::ParseTypedDate(end, endValue)) {
            AfxMessageBox(IDS_CHART_BAD_END_DATE, MB_OK);
            GotoDlgCtrl(GetDlgItem(kTrendEndDate));
            return FALSE;
        }
        if (startValue > endValue) {
            AfxMessageBox(IDS_CHART_START_AFTER_END, MB_OK);
            return FALSE;
        }
    }
    if (deskpanes::PlainWord(m_interval).IsEmpty()) {
        AfxMessageBox(IDS_CHART_NO_INTERVAL, MB_OK);
        return FALSE;
    }
    deskpanes::SetParametersAccepted(this, 1);
    return TRUE;
}

// Runs after CheckParameters has passed. The start date, the end date and the remaining settings
// are written in three separate steps, so a failure in a later step keeps the page open with the
// earlier ones already in the query.
BOOL CChartTrendPage::WriteTrendSettings() {
    // The check has read both dates; they are stored in the store's form.
    COleDateTime start;
    COleDateTime end;
    CString endText = m_endDate;
    endText.Trim();
    deskpanes::ParseTypedDate(m_startDate, start);
    if (!DeskpanesReported<bool>([&] {
            m_queryDef->SetTrendStartDate(deskpanes::StoreDateText(start));
            return true;
        })) {
        GotoDlgCtrl(GetDlgItem(kStartDate));
        return FALSE;
    }
    if (!DeskpanesReported<bool>([&] {
            // An empty end date is passed on as null instead of as a formatted date.
            if (endText.IsEmpty() || !deskpanes::ParseTypedDate(endText, end))
                m_queryDef->SetTrendEndDate(nullptr);
            else
                m_queryDef->SetTrendEndDate(deskpanes::StoreDateText(end));
            return true;
        })) {
        GotoDlgCtrl(GetDlgItem(kTrendEndDate));
        return FALSE;
    }
    return DeskpanesReported<bool>([&] {
        m_queryDef->SetTrendIntervalFunc(static_cast<AdDbFunction_t>(AdStringToEnum(
            deskpanes::IntervalUnitWords(), m_interval, AD_FUNCTION_DAY, AD_FUNCTION_YEAR)));
        AdChartDef *chart = m_queryDef->BuildChartDef();
        // Cumulative counts belong to transitions only. If the box was ticked and the person then
        // switched to totals, m_cumulative is still 1, but 0 is stored.
        if (m_countMode == 1) {
            m_queryDef->SetTrendType(AD_TREND_STATE_TRANSITIONS);
            chart->Cumulative = m_cumulative;
        } else {
            m_queryDef->SetTrendType(AD_TREND_TOTALS);
            chart->Cumulative = 0;
        }
        return true;
    });
}

BOOL CChartTrendPage::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    AdChartDef *chart = m_queryDef->BuildChartDef();
    // Going back neither checks nor stores anything, so a half-filled page does not hold the
    // person there.
    if (LeavingBack())
        return TRUE;
    const CString word = deskpanes::PlainWord(m_interval);
    // The default label is renewed when the interval changes, while a label of the person's own
    // lasts as long as the interval stays. With XField at month, leaving with month keeps the
    // label; leaving with week replaces it.
    if (chart->XAxisLabel.IsEmpty() || chart->XField != word) {
        chart->XField = word;
        CString format;
        format.LoadString(IDS_CHART_INTERVAL_STARTING);
        chart->XAxisLabel.Format(format, word.GetString());
    }
    if (chart->YAxisLabel.IsEmpty())
        chart->YAxisLabel = L"Count";
    // In the wizard, unaccepted parameters let the page go without a check. The axis labels above
    // are already set by then, but dates, interval and legend are not written.
    if (deskpanes::IsChartWizard(this) && !deskpanes::ParametersAccepted(this))
        return TRUE;
    if (!CheckParameters())
        return FALSE;
    // A sort order means nothing without a second legend, so it is dropped before the legend is
    // written.
    if (m_legend2.IsEmpty())
        m_legend2Sort.Empty();
    if (!WriteTrendSettings())
        return FALSE;
    if (!DeskpanesReported<bool>([&] {
            deskpanes::WriteSecondLegendAndFilter(m_queryDef, m_legend2, m_legend2Sort,
                                                  m_sourceQueryDef);
            return true;
        }))
        return FALSE;
    chart->Legend1Field = L"State";
    // Shows the emptied sort order, so that a later read of the controls does not bring the old
    // one back.
    UpdateData(FALSE);
    return CTrendParamsPage::OnKillActive();
}
