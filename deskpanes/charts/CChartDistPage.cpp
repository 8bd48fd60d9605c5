// The distribution chart's parameter page (CChartDistPage.h).
#include "CChartDistPage.h"

// PLACEHOLDER: template 1216 and the page's behaviour land with the distribution page.
IMPLEMENT_DYNAMIC(CChartDistPage, CPropertyPage)

CChartDistPage::CChartDistPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(1216), m_queryDef(query), m_sourceQueryDef(source), m_session(session) {}
CChartDistPage::~CChartDistPage() = default;
