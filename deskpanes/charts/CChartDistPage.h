// CChartDistPage: the parameters of a distribution chart - the field counted or summed on the
// vertical axis with its function, the field whose values are the categories with its sort, and
// up to two legend fields - written into the chart part and the fields of the chart query.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxdlgs.h>

class CChartDistPage : public CPropertyPage {
    DECLARE_DYNAMIC(CChartDistPage)

public:
    CChartDistPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source);
    ~CChartDistPage() override;
    AdSessionPtr GetSession() const { return m_session; }

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;
};
