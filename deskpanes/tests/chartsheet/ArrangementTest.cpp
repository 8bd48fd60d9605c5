// How the chart sheet arranges its pages: the wizard of a new chart with its chart-kind page
// first, the kind's parameter page and title following the kind chosen; the sheet of an existing
// chart; a chart with declared SQL; the style page following the chart type; and the chart-kind
// page's rules for record types without states and for families.
#include "ChartSheetFixture.h"

#include "CUtils.h"

#include <AdQueryFunctions.h>
#include <lumarc/mfc/user_actions.h>

namespace chartsheet_test {
namespace {

using lumarc::mfc::ClickButton;
using Strings = std::vector<std::string>;

class ArrangementTest : public ChartSheetTest {};

TEST_F(ArrangementTest, ANewChartStartsWithItsKindAndTheSheetFollowsTheKindChosen) {
    AdQueryDefPtr chart = NewChart();
    OnSheet([&](HWND sheet) {
        EXPECT_EQ(Caption(sheet), L"Distribution Chart");
        EXPECT_EQ(Pages(sheet), (Strings{"CQueryTypePage", "CChartDistPage", "CLabelsPage",
                                         "CTypesPage", "CBarStyle"}));
        ASSERT_EQ(ActivePage(sheet), "CQueryTypePage");
        EXPECT_TRUE(Usable(sheet, ID_WIZNEXT));
        EXPECT_FALSE(Usable(sheet, ID_WIZBACK));
        EXPECT_FALSE(Usable(sheet, IDOK)) << "a wizard";
        HWND kind = CurrentPage(sheet);
        EXPECT_TRUE(Checked(kind, kDistribution));
        EXPECT_EQ(ControlText(kind, kExplanation), Text(1659));

        // Each kind: its explanation on the click, its parameter page and title on Next.
        const struct {
            int radio;
            UINT explanation;
            const char *page;
            const wchar_t *title;
            AdTrendType_t stored;
        } kinds[] = {
            {kTrend, 1660, "CChartTrendPage", L"Trend Chart", AD_TREND_TOTALS},
            {kAging, 1661, "CChartAgingPage", L"Aging Chart", AD_TREND_AGING},
            {kDistribution, 1659, "CChartDistPage", L"Distribution Chart", AD_TREND_DISTRIBUTION}};
        for (const auto &k : kinds) {
            SCOPED_TRACE(k.page);
            ASSERT_EQ(ActivePage(sheet), "CQueryTypePage");
            ASSERT_TRUE(ClickButton(kind, k.radio));
            EXPECT_EQ(ControlText(kind, kExplanation), Text(k.explanation));
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            EXPECT_EQ(ActivePage(sheet), k.page);
            EXPECT_EQ(Caption(sheet), k.title);
            EXPECT_EQ(Pages(sheet), (Strings{"CQueryTypePage", k.page, "CLabelsPage", "CTypesPage",
                                             "CBarStyle"}));
            EXPECT_EQ(SheetOf(sheet)->m_queryDef->GetTrendType(), k.stored);
            ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
        }
    });
    EXPECT_EQ(CUtils(Session()).DefineChart(chart, nullptr), 0) << "cancelled";
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_EQ(chart->GetTrendType(), AD_TREND_DISTRIBUTION) << "the caller's query is untouched";
}

TEST_F(ArrangementTest, AnExistingChartShowsItsParametersAndDisplayPagesInATabbedSheet) {
    AdQueryDefPtr working = CopyQueryDef(Session(), SeverityChart());
    const INT_PTR answer = EditChart(working, [&](HWND sheet) {
        EXPECT_EQ(Caption(sheet), L"Distribution Chart");
        EXPECT_EQ(Pages(sheet),
                  (Strings{"CChartDistPage", "CLabelsPage", "CTypesPage", "CBarStyle"}));
        EXPECT_TRUE(Usable(sheet, IDOK));
        EXPECT_EQ(::GetDlgItem(sheet, ID_WIZNEXT), nullptr);

        // Bar to pie: the pie's style page takes the bar's place, the others stay.
        ClickTab(sheet, 2);
        ASSERT_EQ(ActivePage(sheet), "CTypesPage");
        HWND types = CurrentPage(sheet);
        EXPECT_TRUE(Checked(types, kBar));
        ASSERT_TRUE(ClickButton(types, kPie));
        EXPECT_EQ(Pages(sheet),
                  (Strings{"CChartDistPage", "CLabelsPage", "CTypesPage", "CPieStyle"}));
        ClickTab(sheet, 3);
        EXPECT_EQ(ActivePage(sheet), "CPieStyle");
        // Coming back does not choose a type again: the chart keeps the person's.
        ClickTab(sheet, 2);
        EXPECT_TRUE(Checked(CurrentPage(sheet), kPie));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(working->GetChartDef()->ChartType, 3);
}

TEST_F(ArrangementTest, AChartWithDeclaredSqlHasOnlyTheDisplayPages) {
    for (int wizard : {1, 0}) {
        SCOPED_TRACE(wizard);
        AdQueryDefPtr chart = NewChart();
        chart->SetDeclaredSQL(L"SELECT severity, COUNT(*) FROM Defect GROUP BY severity");
        chart->GetChartDef()->ChartType = 1;
        std::wstring caption;
        Strings pages;
        OnSheet([&](HWND sheet) {
            caption = Caption(sheet);
            pages = Pages(sheet);
        });
        CChartProperites sheet(Session(), chart, nullptr, wizard, nullptr, nullptr);
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(caption, L"Chart Properties");
        EXPECT_EQ(pages, (Strings{"CLabelsPage", "CTypesPage", "CPlotStyle"}));
    }
}

TEST_F(ArrangementTest, TheKindPageKeepsRecordTypesWithoutHistoryToDistributionCharts) {
    const struct {
        const wchar_t *recordType;
        AdTrendType_t stored;
        int checked;
        bool otherKinds;
        AdTrendType_t afterNext;
        const char *parameters;
    } cases[] = {
        // No states: distribution alone, and a stored trend type is reset when the page is left.
        {L"Customer", AD_TREND_TOTALS, kDistribution, false, AD_TREND_DISTRIBUTION,
         "CChartDistPage"},
        // A family keeps the kind it was stored with, and offers no other.
        {L"WorkItems", AD_TREND_STATE_TRANSITIONS, kTrend, false, AD_TREND_STATE_TRANSITIONS,
         "CChartTrendPage"},
        // Both trend types show as a trend chart and stay as they are.
        {L"Defect", AD_TREND_STATE_TRANSITIONS, kTrend, true, AD_TREND_STATE_TRANSITIONS,
         "CChartTrendPage"},
        {L"Defect", AD_TREND_TOTALS, kTrend, true, AD_TREND_TOTALS, "CChartTrendPage"},
        {L"Defect", AD_TREND_AGING, kAging, true, AD_TREND_AGING, "CChartAgingPage"},
        // A type above aging is shown as a distribution chart and never changed.
        {L"Defect", 7, kDistribution, true, 7, "CChartDistPage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.recordType) + " " + std::to_string(c.stored));
        AdQueryDefPtr chart = NewChart(c.recordType);
        chart->SetTrendType(c.stored);
        AdTrendType_t afterNext = -1;
        std::string parameters;
        OnSheet([&](HWND sheet) {
            HWND kind = CurrentPage(sheet);
            for (int radio : {kDistribution, kTrend, kAging})
                EXPECT_EQ(Checked(kind, radio), radio == c.checked) << radio;
            EXPECT_TRUE(Usable(kind, kDistribution));
            EXPECT_EQ(Usable(kind, kTrend), c.otherKinds);
            EXPECT_EQ(Usable(kind, kAging), c.otherKinds);
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            afterNext = SheetOf(sheet)->m_queryDef->GetTrendType();
            parameters = ActivePage(sheet);
        });
        EXPECT_EQ(CUtils(Session()).DefineChart(chart, nullptr), 0);
        EXPECT_EQ(afterNext, c.afterNext);
        EXPECT_EQ(parameters, c.parameters);
    }
}

TEST_F(ArrangementTest, RunQueryIsHandedBackWhenTheKindPageIsLeft) {
    const struct {
        bool fromGrid;
        bool usable;
        bool uncheck;
        int handedBack;
    } cases[] = {{false, true, true, 0}, {false, true, false, 1}, {true, false, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fromGrid ? "from a grid query" : "new");
        int handedBack = -1;
        OnSheet([&](HWND sheet) {
            HWND kind = CurrentPage(sheet);
            EXPECT_EQ(Usable(kind, kRunQuery), c.usable);
            EXPECT_TRUE(Checked(kind, kRunQuery)) << "the sheet's flag at its start";
            if (c.uncheck) {
                ASSERT_TRUE(ClickButton(kind, kRunQuery));
            }
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            handedBack = SheetOf(sheet)->GetRunQuery();
        });
        CUtils(Session()).DefineChart(NewChart(), c.fromGrid ? GridQuery() : nullptr);
        EXPECT_EQ(handedBack, c.handedBack);
    }
}

} // namespace
} // namespace chartsheet_test
