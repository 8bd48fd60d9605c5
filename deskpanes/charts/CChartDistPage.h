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

    // Template 1216's controls.
    static constexpr UINT kTemplate = 1216;
    static constexpr UINT kYField = 5103;
    static constexpr UINT kFunction = 5106;
    static constexpr UINT kLegend1Field = 5109;
    static constexpr UINT kLegend1Sort = 5111;
    static constexpr UINT kLegend2Field = 5112;
    static constexpr UINT kLegend2Sort = 5113;
    static constexpr UINT kXField = 5119;
    static constexpr UINT kXSort = 5122;
    static constexpr UINT kShowAllFields = 5260;

    // The page's choices, as the controls show them (words are the chart word lists').
    CString m_yField;
    CString m_xField;
    CString m_legend1Field;
    CString m_legend2Field;
    CString m_function;
    CString m_xSort;
    CString m_legend2Sort;
    CString m_legend1Sort;
    int m_showAllFields = 1;

protected:
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_sourceQueryDef;
    AdSessionPtr m_session;

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;

    afx_msg void OnShowAllFields();
    afx_msg void OnSelchangeYField();
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Clears and, when every rule holds, sets the sheet's parameters-accepted flag; a broken
    // rule is shown in a message box.
    BOOL CheckParameters();
    void FillFieldList(UINT id);
    void SetUpFields();
    void WriteQueryFields();
    AdFieldPath *FieldPathOf(const CString &name) const;
};
