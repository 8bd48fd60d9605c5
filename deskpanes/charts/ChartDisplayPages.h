// The display pages of the chart property sheet: labels, chart type and one style page per chart
// type. Each writes the chart definition of the sheet's chart query as the person changes it;
// the type and style pages show a live preview of their own.
#pragma once

#include <AdQueryDef.h>
#include <CPChartObj.h>
#include <afxdlgs.h>

#include <memory>
#include <vector>

class CLabelsPage : public CPropertyPage {
    DECLARE_DYNAMIC(CLabelsPage)
public:
    CLabelsPage(AdQueryDefPtr query, CPChartObj *chart);
    ~CLabelsPage() override;

    // ---- added with the pages' behaviour ----
    CString m_title;
    CString m_yLabel;
    CString m_xLabel;
    CString m_footer;
    // ---- end ----

protected:
    AdQueryDefPtr m_queryDef;
    CPChartObj *m_pChartObj;

    // ---- added with the pages' behaviour ----
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    afx_msg void OnLegendChanged();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
    // ---- end ----
};

// The chart-type page and the style pages draw a preview.
class CChartPreviewPage : public CPropertyPage {
    DECLARE_DYNAMIC(CChartPreviewPage)
public:
    CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart);
    ~CChartPreviewPage() override;

    // ---- added with the pages' behaviour ----
    // The page's own chart, over frame 5137 (null before the page's window exists).
    CPChartObj *GetPreview() const { return m_preview.get(); }
    // A check box of a style page and the chart definition's switch it shows.
    struct Switch {
        UINT id;
        int AdChartDef::*member;
    };
    // ---- end ----

protected:
    AdQueryDefPtr m_queryDef;
    CPChartObj *m_pChartObj;

    // ---- added with the pages' behaviour ----
    CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart,
                      const wchar_t *helpTopic, std::vector<Switch> switches);

    // A style page: the switches, the preview, and Finish once the parameters were accepted.
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

    // Makes the preview anew over frame 5137 (the page's window is new).
    void CreatePreview();
    // Builds the preview's data when the sheet's generation moved on, then draws.
    void DrawPreview();
    AdChartDef *Chart() const { return m_queryDef->GetChartDef(); }

    afx_msg void OnSwitchClicked(UINT id);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CPChartObj> m_preview;
    int m_generation = 0;
    const wchar_t *m_helpTopic = nullptr;
    std::vector<Switch> m_switches;
    // ---- end ----
};

class CTypesPage : public CChartPreviewPage {
    DECLARE_DYNAMIC(CTypesPage)
public:
    CTypesPage(AdQueryDefPtr query, CPChartObj *chart);

    // ---- added with the pages' behaviour ----
    // 0 bar, 1 stacked bar, 2 line, 3 area, 4 pie (-1 none).
    int m_typeIndex = -1;
    // 1 once the type is the person's (or the chart's own, when it exists already).
    int m_typeChosen = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    afx_msg void OnTypeClicked(UINT id);
    DECLARE_MESSAGE_MAP()
    // ---- end ----
};

class CAreaStyle : public CChartPreviewPage {
    DECLARE_DYNAMIC(CAreaStyle)
public:
    CAreaStyle(AdQueryDefPtr query, CPChartObj *chart);
};

class CBarStyle : public CChartPreviewPage {
    DECLARE_DYNAMIC(CBarStyle)
public:
    CBarStyle(AdQueryDefPtr query, CPChartObj *chart);

    // ---- added with the pages' behaviour ----
    // 0 adjacent, 1 separated.
    int m_spacing = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnSetActive() override;
    afx_msg void OnAdjacent();
    afx_msg void OnSeparated();
    DECLARE_MESSAGE_MAP()
    // ---- end ----
};

class CSbarStyle : public CChartPreviewPage {
    DECLARE_DYNAMIC(CSbarStyle)
public:
    CSbarStyle(AdQueryDefPtr query, CPChartObj *chart);
};

class CPlotStyle : public CChartPreviewPage {
    DECLARE_DYNAMIC(CPlotStyle)
public:
    CPlotStyle(AdQueryDefPtr query, CPChartObj *chart);
};

class CPieStyle : public CChartPreviewPage {
    DECLARE_DYNAMIC(CPieStyle)
public:
    CPieStyle(AdQueryDefPtr query, CPChartObj *chart);

    // ---- added with the pages' behaviour ----
    // 0 ascending, 1 descending, 2 data order (-1 none).
    int m_order = -1;
    // 0 cutoff, 1 percentile.
    int m_threshold = 0;
    // The cutoff or percentile shown in the edit.
    double m_value = 0.0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnSetActive() override;
    afx_msg void OnOrderClicked(UINT id);
    afx_msg void OnCutoff();
    afx_msg void OnPercentile();
    afx_msg void OnValueChanged();
    afx_msg void OnValueLeft();
    afx_msg void OnApplyClicked();
    DECLARE_MESSAGE_MAP()

private:
    void ChooseThreshold(int threshold);
    // ---- end ----
};
