// The chart-kind page (CQueryTypePage.h).
#include "CQueryTypePage.h"

// PLACEHOLDER: template 1215 and the page's behaviour land with the chart sheet.
IMPLEMENT_DYNAMIC(CQueryTypePage, CPropertyPage)

CQueryTypePage::CQueryTypePage(AdQueryDefPtr query, AdQueryDefPtr source)
    : CPropertyPage(1215), m_queryDef(query), m_sourceQueryDef(source) {}
CQueryTypePage::~CQueryTypePage() = default;
