// The chart-kind page (CQueryTypePage.h): the kind chosen becomes the chart query's trend type
// when the page is left, through the sheet's change of kind.
#include "CQueryTypePage.h"

#include "CChartProperites.h"

#include <AdEntityDef.h>
#include <LMHelp.h>

namespace {

constexpr UINT kDistribution = 5249;
constexpr UINT kTrend = 5250;
constexpr UINT kAging = 5251;
constexpr UINT kQueryTypeExplanation = 5252;
constexpr UINT kQueryTypeRunQuery = 5284;

// Explanations of the kinds 0, 1 and 2.
constexpr UINT IDS_KIND_EXPLANATION = 1659;

constexpr wchar_t kQueryTypePageHelpTopic[] = L"lm_native_client/specify_chart_dialog.htm";

// The kind a stored trend type shows as: 1 and 2 trend, 3 aging, anything else distribution.
int KindOfTrendType(AdTrendType_t type) {
    switch (type) {
    case AD_TREND_STATE_TRANSITIONS:
    case AD_TREND_TOTALS:
        return 1;
    case AD_TREND_AGING:
        return 2;
    default:
        return 0;
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CQueryTypePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CQueryTypePage, CPropertyPage)
ON_BN_CLICKED(kAging, OnAgingChart)
ON_BN_CLICKED(kDistribution, OnDistributionChart)
ON_BN_CLICKED(kTrend, OnTrendChart)
ON_BN_CLICKED(kQueryTypeRunQuery, OnRunQuery)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()

CQueryTypePage::CQueryTypePage(AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(1215), m_queryDef(query), m_sourceQueryDef(source) {}
CQueryTypePage::~CQueryTypePage() = default;

void CQueryTypePage::DoDataExchange(CDataExchange *pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kQueryTypeExplanation, m_helpText);
    DDX_Radio(pDX, kDistribution, m_kind);
    DDX_Check(pDX, kQueryTypeRunQuery, m_runQuery);
}

BOOL CQueryTypePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (m_sourceQueryDef)
        GetDlgItem(kQueryTypeRunQuery)->EnableWindow(FALSE);
    if (CChartProperites *sheet = CChartProperites::Of(this))
        m_runQuery = sheet->GetRunQuery();
    AdTrendType_t type = m_queryDef->GetTrendType();
    if (AdEntityDef *entity = m_queryDef->GetPrimaryEntity()) {
        // Only a record type with states has a history to chart over time.
        if (entity->GetType() == AD_STATELESS_TYPE) {
            type = AD_TREND_DISTRIBUTION;
            CheckRadioButton(kDistribution, kAging, kDistribution);
            GetDlgItem(kAging)->EnableWindow(FALSE);
            GetDlgItem(kTrend)->EnableWindow(FALSE);
        }
        // A family keeps the kind it was stored with, but none other can be chosen.
        if (entity->IsFamily()) {
            GetDlgItem(kAging)->EnableWindow(FALSE);
            GetDlgItem(kTrend)->EnableWindow(FALSE);
        }
    }
    m_kind = KindOfTrendType(type);
    UpdateData(FALSE);
    KindClicked();
    return TRUE;
}

void CQueryTypePage::KindClicked() {
    UpdateData(TRUE);
    if (m_kind >= 0 && m_kind <= 2)
        m_helpText.LoadString(IDS_KIND_EXPLANATION + static_cast<UINT>(m_kind));
    UpdateData(FALSE);
}

void CQueryTypePage::OnAgingChart() { KindClicked(); }
void CQueryTypePage::OnDistributionChart() { KindClicked(); }
void CQueryTypePage::OnTrendChart() { KindClicked(); }
void CQueryTypePage::OnRunQuery() { UpdateData(TRUE); }

BOOL CQueryTypePage::OnSetActive() {
    CChartProperites *sheet = CChartProperites::Of(this);
    if (sheet != nullptr && sheet->m_wizard != 0)
        sheet->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

BOOL CQueryTypePage::OnKillActive() {
    UpdateData(TRUE);
    CChartProperites *sheet = CChartProperites::Of(this);
    if (sheet == nullptr)
        return CPropertyPage::OnKillActive();
    const AdTrendType_t type = m_queryDef->GetTrendType();
    // A type above aging is nobody's kind and never starts the sheet over.
    if (type >= AD_TREND_DISTRIBUTION && type <= AD_TREND_AGING && KindOfTrendType(type) != m_kind)
        sheet->ChangeChartKind(m_kind);
    if (sheet->m_wizard != 0)
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    sheet->SetRunQuery(m_runQuery);
    return CPropertyPage::OnKillActive();
}

LRESULT CQueryTypePage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kQueryTypePageHelpTopic);
    return TRUE;
}
