// The trend chart's parameter page and its date edit (CChartTrendPage.h).
#include "CChartTrendPage.h"

// PLACEHOLDER: template 1217 and the page's behaviour land with the trend page.
IMPLEMENT_DYNAMIC(CMaskEditValue, CPMaskEdit)
BEGIN_MESSAGE_MAP(CMaskEditValue, CPMaskEdit)
END_MESSAGE_MAP()
CMaskEditValue::CMaskEditValue() = default;
CMaskEditValue::~CMaskEditValue() = default;
void CMaskEditValue::OnRButtonDown(UINT, CPoint) {}

IMPLEMENT_DYNAMIC(CChartTrendPage, CPropertyPage)

CChartTrendPage::CChartTrendPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(1217), m_queryDef(query), m_sourceQueryDef(source), m_session(session) {}
CChartTrendPage::~CChartTrendPage() = default;
