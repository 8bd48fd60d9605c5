// The aging chart's parameter page (CChartAgingPage.h).
#include "CChartAgingPage.h"

// PLACEHOLDER: template 1218 and the page's behaviour land with the aging page.
IMPLEMENT_DYNAMIC(CChartAgingPage, CPropertyPage)

CChartAgingPage::CChartAgingPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(1218), m_queryDef(query), m_sourceQueryDef(source), m_session(session) {}
CChartAgingPage::~CChartAgingPage() = default;
