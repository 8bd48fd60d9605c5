// The display pages of the chart property sheet: labels, chart type and one style page per chart
// type. Each writes the chart definition of the sheet's chart query as the person changes it;
// the type and style pages show a live preview of their own.
#pragma once

#include <AdQueryDef.h>
#include <CPChartObj.h>
#include <afxdlgs.h>

class CLabelsPage : public CPropertyPage {
    DECLARE_DYNAMIC(CLabelsPage)
public:
    CLabelsPage(AdQueryDefPtr query, CPChartObj *chart);
    ~CLabelsPage() override;

protected:
    AdQueryDefPtr m_queryDef;
    CPChartObj *m_pChartObj;
};

// The chart-type page and the style pages draw a preview.
class CChartPreviewPage : public CPropertyPage {
    DECLARE_DYNAMIC(CChartPreviewPage)
public:
    CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart);
    ~CChartPreviewPage() override;

protected:
    AdQueryDefPtr m_queryDef;
    CPChartObj *m_pChartObj;
};

class CTypesPage : public CChartPreviewPage {
    DECLARE_DYNAMIC(CTypesPage)
public:
    CTypesPage(AdQueryDefPtr query, CPChartObj *chart);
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
};
