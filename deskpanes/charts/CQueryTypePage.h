// CQueryTypePage: the first page of the wizard that defines a new chart, where the person picks
// a distribution, trend or aging chart and whether the chart runs when the wizard ends.
#pragma once

#include <AdQueryDef.h>
#include <afxdlgs.h>

class CQueryTypePage : public CPropertyPage {
    DECLARE_DYNAMIC(CQueryTypePage)

public:
    CQueryTypePage(AdQueryDefPtr query, AdQueryDefPtr source);
    ~CQueryTypePage() override;

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
};
