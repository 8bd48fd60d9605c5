// CChartAgingPage: the parameters of an aging chart - interval size and unit, number of
// intervals, an optional end date, the states counted and an optional second legend.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxdlgs.h>

#include "TrendPageSteps.h"

#include <memory>

class CMaskEditValue;

class CChartAgingPage : public CTrendParamsPage {
    DECLARE_DYNAMIC(CChartAgingPage)

public:
    CChartAgingPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source);
    ~CChartAgingPage() override;
    AdSessionPtr GetSession() const { return m_session; }

    // --- the aging page's own members ---
    BOOL CheckParameters() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    afx_msg void OnShowAllFields();
    afx_msg void OnSelectStates();
    afx_msg void OnEndDateButton();
    DECLARE_MESSAGE_MAP()

    // Writes the aging settings and the end date; FALSE when the page must stay.
    BOOL WriteAgingSettings();

    CBitmapButton m_endDateButton;
    int m_showAllFields = 1;
    CString m_legend2;
    CString m_legend2Sort;
    int m_intervalSize = 1;
    int m_intervalCount = 1;
    int m_cumulative = 0;
    CString m_endDate;
    CString m_intervalUnit;
    // --- end of the aging page's own members ---

    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;

    // --- the aging page's own members ---
    std::unique_ptr<CMaskEditValue> m_endDateEditor;
    // --- end of the aging page's own members ---
};
