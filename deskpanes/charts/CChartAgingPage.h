// CChartAgingPage: the parameters of an aging chart - interval size and unit, number of
// intervals, an optional end date, the states counted and an optional second legend.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxdlgs.h>

class CChartAgingPage : public CPropertyPage {
    DECLARE_DYNAMIC(CChartAgingPage)

public:
    CChartAgingPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source);
    ~CChartAgingPage() override;
    AdSessionPtr GetSession() const { return m_session; }

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;
};
