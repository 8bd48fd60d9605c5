// CChartProperites: the property sheet in which a chart is defined (as a wizard: chart kind,
// the kind's parameters, then how it looks) and edited (a tabbed sheet of the same pages without
// the chart-kind page). It owns its pages, arranges them for the chart kind and chart type of
// the chart query it edits, starts over from the query as it was when the sheet opened when the
// person changes the kind, and keeps the state the pages share.
#pragma once

#include "DeskpanesApi.h"

#include <AdQueryDef.h>
#include <AdSession.h>
#include <CPChartObj.h>
#include <CPropSheetContextHelp.h>

class CQueryTypePage;
class CChartDistPage;
class CChartTrendPage;
class CChartAgingPage;
class CLabelsPage;
class CTypesPage;
class CAreaStyle;
class CBarStyle;
class CSbarStyle;
class CPieStyle;
class CPlotStyle;

class DESKPANES_API CChartProperites : public CPropSheetContextHelp {
    DECLARE_DYNAMIC(CChartProperites)

public:
    // `query` is the caller's copy, edited in place; `chart` the chart whose data the previews
    // show (null for a new chart); `wizard` 1 to define a new chart; `source` the grid query a
    // new chart is made from (may be null).
    CChartProperites(AdSessionPtr session, AdQueryDefPtr query, CPChartObj *chart, int wizard,
                     CWnd *parent, AdQueryDefPtr source);
    ~CChartProperites() override;

    int GetRunQuery() const { return m_runQuery; }
    void SetRunQuery(int runQuery) { m_runQuery = runQuery; }
    AdSessionPtr GetSession() const { return m_session; }

    // 0 distribution, 1 trend, 2 aging: starts over from the query as the sheet opened it.
    void ChangeChartKind(int kind);
    // Replaces the style page by the one of the chart's present type.
    void ShowStylePage();

    // ---- added with the sheet's behaviour ----
    // The sheet a page is shown in (null for a page shown elsewhere).
    static CChartProperites *Of(CWnd *page);
    // ---- end ----

    // What the pages share.
    CQueryTypePage *m_pQueryTypePage = nullptr;
    CChartDistPage *m_pDistPage = nullptr;
    CChartTrendPage *m_pTrendPage = nullptr;
    CChartAgingPage *m_pAgingPage = nullptr;
    CLabelsPage *m_pLabelsPage = nullptr;
    CTypesPage *m_pTypesPage = nullptr;
    CAreaStyle *m_pAreaStyle = nullptr;
    CBarStyle *m_pBarStyle = nullptr;
    CSbarStyle *m_pSbarStyle = nullptr;
    CPieStyle *m_pPieStyle = nullptr;
    CPlotStyle *m_pPlotStyle = nullptr;
    AdQueryDefPtr m_queryDef;
    AdQueryDefPtr m_openingCopy;
    AdQueryDefPtr m_sourceQueryDef;
    int m_previewGeneration = 1;
    int m_wizard = 0;
    int m_parametersAccepted = 0;
    int m_runQuery = 1;
    CPChartObj *m_pChartObj = nullptr;
    AdSessionPtr m_session;

protected:
    BOOL OnInitDialog() override;
    // ---- added with the sheet's behaviour ----
    // ID_HELP: the active page's help context (0x20000 + its template) through the application.
    afx_msg void OnContextHelp();
    // ---- end ----
    DECLARE_MESSAGE_MAP()

    // ---- added with the sheet's behaviour ----
private:
    // Deletes the pages when the sheet goes, also when its construction failed half way.
    struct PageOwner {
        explicit PageOwner(CChartProperites &sheet) : m_sheet(sheet) {}
        ~PageOwner();
        PageOwner(const PageOwner &) = delete;
        PageOwner &operator=(const PageOwner &) = delete;
        CChartProperites &m_sheet;
    };
    // Adds the kind's parameter page (without declared SQL), labels, type and style.
    void ArrangePages();
    CPropertyPage *StylePageFor(int chartType) const;
    BOOL IsStylePage(CPropertyPage *page) const;
    PageOwner m_pageOwner{*this};
    // ---- end ----
};

namespace deskpanes {
// Puts the chart property sheet and the chart defaults into their seams (library start-up).
void InstallChartSeams();
} // namespace deskpanes
