// The aging chart's parameter page (CChartAgingPage.h).
#include "CChartAgingPage.h"

#include "CChartTrendPage.h"
#include "ChartFieldLists.h"
#include "DeskpanesReport.h"
#include "DeskpanesState.h"
#include "DeskpanesStrings.h"
#include "TrendPageSteps.h"

#include <AdEnumText.h>
#include <algorithm>
#include <commctrl.h>

namespace {

// These are control ids in template 1218, which the constructor passes to the base page. The
// message map, the data exchange and the spin set-up find their controls by these numbers, so they
// have to match the template.
constexpr UINT kEndDateButton = 5126;
constexpr UINT kShowAllFields = 5260;
constexpr UINT kLegend2 = 5253;
constexpr UINT kLegend2Sort = 5254;
constexpr UINT kIntervalSize = 5256;
constexpr UINT kIntervalCount = 5258;
constexpr UINT kCumulative = 5132;
constexpr UINT kEndDate = 5123;
constexpr UINT kIntervalUnit = 5257;
constexpr UINT kSelectStates = 5255;
constexpr UINT kSizeSpin = 5262;
constexpr UINT kCountSpin = 5263;

// The spin controls offer 1..1000; larger numbers may still be typed.
constexpr int kSpinLowest = 1;
constexpr int kSpinHighest = 1000;

constexpr wchar_t kAgingPageHelpTopic[] = L"lm_native_client/parameters_dlg_aging_chart.htm";

} // namespace

// The page edits the chart query it was given. OnInitDialog loads the stored settings into the
// members, CheckParameters judges the members, and WriteAgingSettings stores them; OnKillActive
// runs the last two, in that order, once the controls have been read.
IMPLEMENT_DYNAMIC(CChartAgingPage, CTrendParamsPage)

BEGIN_MESSAGE_MAP(CChartAgingPage, CTrendParamsPage)
ON_BN_CLICKED(kShowAllFields, OnShowAllFields)
ON_BN_CLICKED(kSelectStates, OnSelectStates)
ON_BN_CLICKED(kEndDateButton, OnEndDateButton)
END_MESSAGE_MAP()

CChartAgingPage::CChartAgingPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CTrendParamsPage(1218, kAgingPageHelpTopic), m_queryDef(query), m_sourceQueryDef(source),
      m_session(session) {}

// Defined here because the header only forward-declares CMaskEditValue, and the unique_ptr needs
// the complete type to delete it.
CChartAgingPage::~CChartAgingPage() = default;

// The size and count are exchanged as integers, so text that is not a number makes
// UpdateData(TRUE) fail. The end date is exchanged as plain text and is parsed only in
// WriteAgingSettings.
void CChartAgingPage::DoDataExchange(CDataExchange *pDX) {
    CTrendParamsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kEndDateButton, m_endDateButton);
    DDX_Check(pDX, kShowAllFields, m_showAllFields);
    DDX_CBString(pDX, kLegend2, m_legend2);
    DDX_CBString(pDX, kLegend2Sort, m_legend2Sort);
    DDX_Text(pDX, kIntervalSize, m_intervalSize);
    DDX_Text(pDX, kIntervalCount, m_intervalCount);
    DDX_Check(pDX, kCumulative, m_cumulative);
    DDX_Text(pDX, kEndDate, m_endDate);
    DDX_CBString(pDX, kIntervalUnit, m_intervalUnit);
}

BOOL CChartAgingPage::OnInitDialog() {
    CTrendParamsPage::OnInitDialog();
    AdChartDef *chart = m_queryDef->BuildChartDef();
    m_cumulative = chart->Cumulative;
    DeskpanesReported<bool>([&] {
        // A stored size of 0 or less is shown as 1, the smallest value CheckParameters accepts.
        // The count below is treated the same way.
        m_intervalSize = static_cast<int>(std::max(1L, m_queryDef->GetTrendIntervalSize()));
        SendDlgItemMessage(kSizeSpin, UDM_SETRANGE32, kSpinLowest, kSpinHighest);
        deskpanes::FillWordList(this, kIntervalUnit, deskpanes::IntervalUnitWords(), 0);
        AdDbFunction_t unit = m_queryDef->GetTrendIntervalFunc();
        if (unit == AD_FUNCTION_NONE)
            unit = AD_FUNCTION_MONTH;
        m_intervalUnit =
            AdEnumToString(deskpanes::IntervalUnitWords(), unit, AD_FUNCTION_DAY, AD_FUNCTION_YEAR);
        m_intervalCount = static_cast<int>(std::max(1L, m_queryDef->GetTrendIntervalCount()));
        SendDlgItemMessage(kCountSpin, UDM_SETRANGE32, kSpinLowest, kSpinHighest);
        // The stored date's text is kept in m_endDate, so the closing UpdateData(FALSE) does not
        // write an empty string over it.
        m_endDate = deskpanes::AttachDateEditor(m_endDateEditor, kEndDate, this,
                                                m_queryDef->GetTrendEndDate());
        deskpanes::FillWordList(this, kLegend2Sort, deskpanes::SortWords(), 1);
        m_queryDef->BuildTrendField(deskpanes::TrendStateField(m_queryDef));
        auto *legends = static_cast<CComboBox *>(GetDlgItem(kLegend2));
        deskpanes::FillLegendList(m_session, legends, m_queryDef, m_showAllFields,
                                  static_cast<CButton *>(GetDlgItem(kShowAllFields)),
                                  m_sourceQueryDef);
        deskpanes::ShowSecondLegend(legends, m_queryDef, m_showAllFields, m_legend2, m_legend2Sort);
        return true;
    });
    UpdateData(FALSE);
    return TRUE;
}

void CChartAgingPage::OnEndDateButton() {
    // The pop-up starts from what the edit shows, not from the page's last saved text.
    if (!m_endDateEditor)
        return;
    // GetCursorPos gives screen coordinates, so the calendar opens at the mouse even when the
    // button was pressed from the keyboard.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_endDateEditor->PopupCalc(cursor);
}

void CChartAgingPage::OnShowAllFields() {
    // The new tick has to reach m_showAllFields before the list is refilled. It is exchanged ahead
    // of the two numbers, so a half-typed number does not hold it back.
    UpdateData(TRUE);
    deskpanes::FillLegendList(m_session, static_cast<CComboBox *>(GetDlgItem(kLegend2)), m_queryDef,
                              m_showAllFields, static_cast<CButton *>(GetDlgItem(kShowAllFields)),
                              m_sourceQueryDef);
}

void CChartAgingPage::OnSelectStates() { deskpanes::SelectTrendStates(this, m_queryDef); }

// Judges the members, not the controls, so the caller runs UpdateData(TRUE) first. The accepted
// flag is cleared at the start so that each early return leaves it cleared.
BOOL CChartAgingPage::CheckParameters() {
    deskpanes::SetParametersAccepted(this, 0);
    if (m_intervalSize <= 0) {
        AfxMessageBox(IDS_CHART_NO_INTERVAL_SIZE, MB_OK);
        return FALSE;
    }
    if (deskpanes::PlainWord(m_intervalUnit).IsEmpty()) {
        AfxMessageBox(IDS_CHART_NO_INTERVAL_UNIT, MB_OK);
        return FALSE;
    }
    if (m_intervalCount <= 0) {
        AfxMessageBox(IDS_CHART_NO_INTERVAL_COUNT, MB_OK);
        return FALSE;
    }
    deskpanes::SetParametersAccepted(this, 1);
    return TRUE;
}

// The interval settings are stored before the date is looked at. With size 2, count 6 and an
// unreadable date, 2 and 6 are already in the query when the page stays; the next attempt simply
// sets them again.
BOOL CChartAgingPage::WriteAgingSettings() {
    const CString unit = deskpanes::PlainWord(m_intervalUnit);
    if (!DeskpanesReported<bool>([&] {
            m_queryDef->SetTrendType(AD_TREND_AGING);
            m_queryDef->SetTrendIntervalSize(m_intervalSize);
            // This reverses the conversion in OnInitDialog, so both must use the same word list
            // and the same day-to-year bounds.
            m_queryDef->SetTrendIntervalFunc(static_cast<AdDbFunction_t>(AdStringToEnum(
                deskpanes::IntervalUnitWords(), unit, AD_FUNCTION_DAY, AD_FUNCTION_YEAR)));
            // For an aging chart XField holds the unit word; OnKillActive compares against it to
            // notice a changed unit.
            m_queryDef->BuildChartDef()->XField = unit;
            m_queryDef->SetTrendIntervalCount(m_intervalCount);
            m_queryDef->SetTrendIntervalNum(0);
            return true;
        }))
        return FALSE;
    CString endText = m_endDate;
    endText.Trim();
    COleDateTime end;
    // The check leaves the end date alone; one that is not a date is refused here, never stored.
    if (!endText.IsEmpty() && !deskpanes::ParseTypedDate(endText, end)) {
        AfxMessageBox(IDS_CHART_BAD_END_DATE, MB_OK);
        GotoDlgCtrl(GetDlgItem(kEndDate));
        return FALSE;
    }
    if (!DeskpanesReported<bool>([&] {
            if (endText.IsEmpty())
                m_queryDef->SetTrendEndDate(nullptr);
            else
                m_queryDef->SetTrendEndDate(deskpanes::StoreDateText(end));
            return true;
        })) {
        GotoDlgCtrl(GetDlgItem(kEndDate));
        return FALSE;
    }
    return TRUE;
}

// Returning FALSE keeps the page active. The cumulative choice is stored before any check, so it
// survives even when the page is left backwards or unaccepted.
BOOL CChartAgingPage::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    AdChartDef *chart = m_queryDef->BuildChartDef();
    chart->Cumulative = m_cumulative;
    // Going back skips the checks and the remaining writes, so an unfinished page does not hold
    // the user.
    if (LeavingBack())
        return TRUE;
    const CString unit = deskpanes::PlainWord(m_intervalUnit);
    // XField still holds the previous unit here, because WriteAgingSettings replaces it further
    // down; this test must stay ahead of that call. A label the user typed is kept while the unit
    // stays the same and is rebuilt when it changes.
    if (chart->XAxisLabel.IsEmpty() || chart->XField != unit) {
        CString format;
        format.LoadString(IDS_CHART_AGE_IN_UNITS);
        chart->XAxisLabel.Format(format, unit.GetString());
    }
    if (chart->YAxisLabel.IsEmpty())
        chart->YAxisLabel = L"Count";
    // In the wizard nothing more is written until CheckParameters has accepted the page; only the
    // labels and the cumulative choice are stored by then.
    if (deskpanes::IsChartWizard(this) && !deskpanes::ParametersAccepted(this))
        return TRUE;
    if (!CheckParameters())
        return FALSE;
    // A sort without a second legend has nothing to order, so it is dropped before the legend is
    // written.
    if (m_legend2.IsEmpty())
        m_legend2Sort.Empty();
    if (!WriteAgingSettings())
        return FALSE;
    // A failure here is shown, and the page is still left.
    DeskpanesReported<bool>([&] {
        deskpanes::WriteSecondLegendAndFilter(m_queryDef, m_legend2, m_legend2Sort,
                                              m_sourceQueryDef);
        return true;
    });
    chart->Legend1Field = L"State";
    UpdateData(FALSE);
    return CTrendParamsPage::OnKillActive();
}
