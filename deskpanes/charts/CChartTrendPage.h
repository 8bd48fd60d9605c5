// CChartTrendPage: the parameters of a trend chart - the time axis (start, end, interval), the
// states counted, an optional second legend and how to count - and CMaskEditValue, the date edit
// whose right mouse button opens the date pop-up.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <CPMaskEdit.h>
#include <afxdlgs.h>

class CMaskEditValue : public CPMaskEdit {
    DECLARE_DYNAMIC(CMaskEditValue)
public:
    CMaskEditValue();
    ~CMaskEditValue() override;

protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CChartTrendPage : public CPropertyPage {
    DECLARE_DYNAMIC(CChartTrendPage)

public:
    CChartTrendPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source);
    ~CChartTrendPage() override;
    AdSessionPtr GetSession() const { return m_session; }

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;
};
