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

    // ---- added with the page's behaviour ----
    // The explanation of the kind chosen, shown in static 5252.
    CString m_helpText;
    // 0 distribution, 1 trend, 2 aging (the radio group from 5249).
    int m_kind = 0;
    // The "Run Query" check box.
    int m_runQuery = 0;
    // ---- end ----

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;

    // ---- added with the page's behaviour ----
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    afx_msg void OnAgingChart();
    afx_msg void OnDistributionChart();
    afx_msg void OnTrendChart();
    afx_msg void OnRunQuery();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Takes the radios and loads the explanation of the kind now chosen.
    void KindClicked();
    // ---- end ----
};
