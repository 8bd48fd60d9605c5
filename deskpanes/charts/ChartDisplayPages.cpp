// The chart sheet's display pages (ChartDisplayPages.h).
#include "ChartDisplayPages.h"

// PLACEHOLDER: the templates and the pages' behaviour land with the chart sheet.
IMPLEMENT_DYNAMIC(CLabelsPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CChartPreviewPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CTypesPage, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CAreaStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CBarStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CSbarStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CPlotStyle, CChartPreviewPage)
IMPLEMENT_DYNAMIC(CPieStyle, CChartPreviewPage)

CLabelsPage::CLabelsPage(AdQueryDefPtr query, CPChartObj *chart)
    : CPropertyPage(1206), m_queryDef(query), m_pChartObj(chart) {}
CLabelsPage::~CLabelsPage() = default;
CChartPreviewPage::CChartPreviewPage(UINT templateId, AdQueryDefPtr query, CPChartObj *chart)
    : CPropertyPage(templateId), m_queryDef(query), m_pChartObj(chart) {}
CChartPreviewPage::~CChartPreviewPage() = default;
CTypesPage::CTypesPage(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1207, query, chart) {}
CAreaStyle::CAreaStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1213, query, chart) {}
CBarStyle::CBarStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1210, query, chart) {}
CSbarStyle::CSbarStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1211, query, chart) {}
CPlotStyle::CPlotStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1212, query, chart) {}
CPieStyle::CPieStyle(AdQueryDefPtr query, CPChartObj *chart)
    : CChartPreviewPage(1214, query, chart) {}
