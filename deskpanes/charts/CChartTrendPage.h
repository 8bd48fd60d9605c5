// CChartTrendPage: the parameters of a trend chart - the time axis (start, end, interval), the
// states counted, an optional second legend and how to count - and CMaskEditValue, the date edit
// whose right mouse button opens the date pop-up.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <CPMaskEdit.h>
#include <afxdlgs.h>

#include "TrendPageSteps.h"

#include <memory>

class CMaskEditValue : public CPMaskEdit {
    DECLARE_DYNAMIC(CMaskEditValue)
public:
    CMaskEditValue();
    ~CMaskEditValue() override;

protected:
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CChartTrendPage : public CTrendParamsPage {
    DECLARE_DYNAMIC(CChartTrendPage)

public:
    CChartTrendPage(AdSessionPtr session, AdQueryDefPtr query, AdQueryDefPtr source);
    ~CChartTrendPage() override;
    AdSessionPtr GetSession() const { return m_session; }

    // --- the trend page's own members ---
    BOOL CheckParameters() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    afx_msg void OnShowAllFields();
    afx_msg void OnSelectStates();
    afx_msg void OnShowTotals();
    afx_msg void OnShowTransitions();
    afx_msg void OnEndDateButton();
    afx_msg void OnStartDateButton();
    DECLARE_MESSAGE_MAP()

    // Enables "Show cumulative counts" only while transitions are counted.
    void EnableCumulative();
    void OpenDatePopup(CMaskEditValue *editor, const CString &date);
    // Writes the dates, interval and count settings; FALSE when the page must stay.
    BOOL WriteTrendSettings();

    CBitmapButton m_startDateButton;
    CBitmapButton m_endDateButton;
    int m_showAllFields = 1;
    CString m_legend2;
    CString m_legend2Sort;
    int m_cumulative = 0;
    CString m_interval;
    CString m_endDate;
    CString m_startDate;
    int m_countMode = -1; // 0 totals in each period, 1 state transitions
    // --- end of the trend page's own members ---

    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;

    // --- the trend page's own members ---
    std::unique_ptr<CMaskEditValue> m_endDateEditor;
    std::unique_ptr<CMaskEditValue> m_startDateEditor;
    // --- end of the trend page's own members ---
};
