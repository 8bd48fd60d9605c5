// The chart property sheet (CChartProperites.h): the pages it owns, their arrangement for the
// chart kind and type of the query it edits, the change of kind, its help, and its place in the
// chart property seam.
#include "CChartProperites.h"

#include "CChartAgingPage.h"
#include "CChartDistPage.h"
#include "CChartTrendPage.h"
#include "CChartView.h"
#include "CQueryTypePage.h"
#include "ChartDisplayPages.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesState.h"

#include <AdQueryFunctions.h>

namespace {

// Help contexts of the pages are this base plus the page's template id.
constexpr DWORD kPageHelpBase = 0x20000;

// Titles of the sheet by chart kind.
constexpr UINT IDS_TREND_CHART = 61447;
constexpr UINT IDS_AGING_CHART = 61448;
constexpr UINT IDS_DISTRIBUTION_CHART = 61449;

} // namespace

// The sheet and its pages share one query, and that query's trend type and chart type decide which
// pages are present. A parameters page comes first, after the type page in the wizard, then
// labels, types and one style page at the end. Changing the kind alters the query first and then
// arranges the pages again from it.
IMPLEMENT_DYNAMIC(CChartProperites, CPropSheetContextHelp)

BEGIN_MESSAGE_MAP(CChartProperites, CPropSheetContextHelp)
ON_COMMAND(ID_HELP, OnContextHelp)
END_MESSAGE_MAP()

CChartProperites::CChartProperites(AdSessionPtr session, AdQueryDefPtr query, CPChartObj *chart,
                                   int wizard, CWnd *parent, AdQueryDefPtr source)
    : CPropSheetContextHelp(1514u, parent), m_queryDef(query), m_sourceQueryDef(source),
      m_wizard(wizard), m_pChartObj(chart), m_session(session) {
    // Taken before any page can touch the query, because ChangeChartKind returns to this state.
    m_openingCopy = CopyQueryDef(m_session, m_queryDef);
    // The type page appears only in the wizard and only for a query without declared SQL. The
    // three parameter pages are made here with the source query; outside the wizard ArrangePages
    // makes the one it needs, without a source.
    if (m_queryDef->GetDeclaredSQL().IsEmpty() && m_wizard != 0) {
        m_pQueryTypePage = new CQueryTypePage(m_queryDef, m_sourceQueryDef);
        m_pDistPage = new CChartDistPage(m_session, m_queryDef, m_sourceQueryDef);
        m_pTrendPage = new CChartTrendPage(m_session, m_queryDef, m_sourceQueryDef);
        m_pAgingPage = new CChartAgingPage(m_session, m_queryDef, m_sourceQueryDef);
        AddPage(m_pQueryTypePage);
    }
    // All five style pages are made now, but ArrangePages adds only the one that fits the chart
    // type. These pages must exist before that call.
    m_pLabelsPage = new CLabelsPage(m_queryDef, m_pChartObj);
    m_pTypesPage = new CTypesPage(m_queryDef, m_pChartObj);
    m_pAreaStyle = new CAreaStyle(m_queryDef, m_pChartObj);
    m_pBarStyle = new CBarStyle(m_queryDef, m_pChartObj);
    m_pSbarStyle = new CSbarStyle(m_queryDef, m_pChartObj);
    m_pPlotStyle = new CPlotStyle(m_queryDef, m_pChartObj);
    m_pPieStyle = new CPieStyle(m_queryDef, m_pChartObj);
    ArrangePages();
    if (m_wizard != 0)
        SetWizardMode();
}

CChartProperites::~CChartProperites() {
    // The pages' windows are the sheet's children: they go with the sheet's window, before the
    // page objects do.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

CChartProperites::PageOwner::~PageOwner() {
    // AddPage does not take ownership, so pages are deleted here whether or not they were ever
    // added. Deleting a null pointer does nothing, so parameter pages that were never made need no
    // test. A new page member has to be listed here too.
    CPropertyPage *pages[] = {m_sheet.m_pQueryTypePage, m_sheet.m_pDistPage,   m_sheet.m_pTrendPage,
                              m_sheet.m_pAgingPage,     m_sheet.m_pLabelsPage, m_sheet.m_pTypesPage,
                              m_sheet.m_pAreaStyle,     m_sheet.m_pBarStyle,   m_sheet.m_pSbarStyle,
                              m_sheet.m_pPieStyle,      m_sheet.m_pPlotStyle};
    for (CPropertyPage *page : pages)
        delete page;
}

// Gives null when the page has no parent or its parent is not this kind of sheet, so callers have
// to test the result.
CChartProperites *CChartProperites::Of(CWnd *page) {
    return page != nullptr ? DYNAMIC_DOWNCAST(CChartProperites, page->GetParent()) : nullptr;
}

CPropertyPage *CChartProperites::StylePageFor(int chartType) const {
    switch (chartType) {
    case 1:
        return m_pPlotStyle;
    case 2:
        return m_pBarStyle;
    case 3:
        return m_pPieStyle;
    case 4:
        return m_pSbarStyle;
    case 5:
        return m_pAreaStyle;
    default:
        return nullptr;
    }
}

BOOL CChartProperites::IsStylePage(CPropertyPage *page) const {
    // The null test matters because a style page pointer that is itself null would otherwise
    // match.
    return page != nullptr && (page == m_pPlotStyle || page == m_pBarStyle || page == m_pPieStyle ||
                               page == m_pSbarStyle || page == m_pAreaStyle);
}

// This only adds pages, so the sheet must be empty or hold just the type page beforehand. A query
// with declared SQL gets no parameters page, and its title is not set here.
void CChartProperites::ArrangePages() {
    if (m_queryDef->GetDeclaredSQL().IsEmpty()) {
        CPropertyPage *parameters = nullptr;
        UINT title = IDS_DISTRIBUTION_CHART;
        switch (m_queryDef->GetTrendType()) {
        case AD_TREND_STATE_TRANSITIONS:
        case AD_TREND_TOTALS:
            if (m_pTrendPage == nullptr)
                m_pTrendPage = new CChartTrendPage(m_session, m_queryDef, nullptr);
            parameters = m_pTrendPage;
            title = IDS_TREND_CHART;
            break;
        case AD_TREND_AGING:
            if (m_pAgingPage == nullptr)
                m_pAgingPage = new CChartAgingPage(m_session, m_queryDef, nullptr);
            parameters = m_pAgingPage;
            title = IDS_AGING_CHART;
            break;
        // A query with no trend type, or one not named above, is treated as a distribution chart
        // and keeps the title chosen at the start.
        default:
            if (m_pDistPage == nullptr)
                m_pDistPage = new CChartDistPage(m_session, m_queryDef, nullptr);
            parameters = m_pDistPage;
            break;
        }
        AddPage(parameters);
        CString text;
        text.LoadString(title);
        SetTitle(text);
    }
    AddPage(m_pLabelsPage);
    AddPage(m_pTypesPage);
    if (AdChartDef *chart = m_queryDef->GetChartDef())
        if (CPropertyPage *style = StylePageFor(chart->ChartType))
            AddPage(style);
}

void CChartProperites::ShowStylePage() {
    // The arrangement adds the style page last.
    if (GetPageCount() > 0 && IsStylePage(GetPage(GetPageCount() - 1)))
        RemovePage(GetPageCount() - 1);
    if (AdChartDef *chart = m_queryDef->GetChartDef())
        if (CPropertyPage *style = StylePageFor(chart->ChartType))
            AddPage(style);
}

void CChartProperites::ChangeChartKind(int kind) {
    // Starting over from the opening copy drops whatever the previous kind's page set.
    CopyExistingQueryDef(m_session, m_queryDef, m_openingCopy);
    switch (kind) {
    case 1:
        m_queryDef->SetTrendType(AD_TREND_TOTALS);
        break;
    case 2:
        m_queryDef->SetTrendType(AD_TREND_AGING);
        break;
    default:
        m_queryDef->ResetTrendType();
        break;
    }
    // Acceptance belonged to the previous kind's page; the new one has to pass its own check.
    m_parametersAccepted = 0;
    // Page 0, the type page, stays because the kind is chosen there. With four pages, indexes 3, 2
    // and 1 go in turn.
    while (GetPageCount() > 1)
        RemovePage(GetPageCount() - 1);
    ArrangePages();
}

BOOL CChartProperites::OnInitDialog() {
    // The words are loaded before the base class sets up the dialog, because the pages fill their
    // lists from them.
    deskpanes::LoadChartWords();
    return CPropSheetContextHelp::OnInitDialog();
}

void CChartProperites::OnContextHelp() {
    const struct {
        CPropertyPage *page;
        UINT templateId;
    } pages[] = {{m_pQueryTypePage, 1215}, {m_pDistPage, 1216},   {m_pTrendPage, 1217},
                 {m_pAgingPage, 1218},     {m_pLabelsPage, 1206}, {m_pTypesPage, 1207},
                 {m_pAreaStyle, 1213},     {m_pBarStyle, 1210},   {m_pSbarStyle, 1211},
                 {m_pPieStyle, 1214},      {m_pPlotStyle, 1212}};
    CPropertyPage *active = GetActivePage();
    CWinApp *app = AfxGetApp();
    if (active == nullptr || app == nullptr)
        return;
    // The active page is found by its address, and the help context is the base plus its template
    // id: the distribution page gives 0x20000 + 1216 = 132288. Pages never made are null and
    // cannot match.
    for (const auto &entry : pages)
        if (entry.page == active) {
            app->WinHelp(kPageHelpBase + entry.templateId, HELP_CONTEXT);
            return;
        }
}

namespace deskpanes {

void InstallChartSeams() {
    ChartDefaultsHook() = [](AdChartDef *chart) { CChartDoc::InitChartDef(chart); };
    // The sheet opened through this hook is a wizard with no chart object and no parent window.
    ChartPropertiesHook() = [](AdSessionPtr session, AdQueryDefPtr working, AdQueryDefPtr source,
                               int &runQuery) -> INT_PTR {
        // A sheet that cannot be built is reported and counts as cancelled.
        INT_PTR answer = IDCANCEL;
        DeskpanesReported<int>([&] {
            CChartProperites sheet(session, working, nullptr, 1, nullptr, source);
            answer = sheet.DoModal();
            // Read while the sheet still exists, as it is destroyed at the end of this block. If
            // building it fails, runQuery keeps the caller's value.
            runQuery = sheet.GetRunQuery();
            return 1;
        });
        return answer;
    };
}

} // namespace deskpanes
