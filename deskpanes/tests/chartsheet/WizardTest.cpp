// The wizard that defines a new chart, walked with Next, Back, Finish and Cancel: Finish hands the
// defined chart back and Cancel leaves the caller's query as it was; a change of kind starts
// over from the query as the wizard opened it; the type page chooses a type that fits a new
// chart until the person picks one; Finish waits for accepted parameters.
#include "ChartSheetFixture.h"

#include "CUtils.h"

#include <lumarc/mfc/user_actions.h>

namespace chartsheet_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::TypeText;
using Strings = std::vector<std::string>;

class WizardTest : public ChartSheetTest {
protected:
    // On the distribution page: defects counted by severity.
    static void CountBySeverity(HWND sheet) {
        // A failed assertion leaves only this helper and its caller goes on. WalkToStyle therefore
        // checks the active page again after the next click, where a failure here would show.
        ASSERT_EQ(ActivePage(sheet), "CChartDistPage");
        HWND page = CurrentPage(sheet);
        ASSERT_TRUE(ChooseText(page, kXField, L"severity"));
        ASSERT_TRUE(ChooseText(page, kFunction, L"Count"));
    }
    static bool FinishOffered(HWND sheet) {
        // The button can be there but disabled, as it is while no parameters have been accepted,
        // so being visible is not enough.
        HWND finish = ::GetDlgItem(sheet, ID_WIZFINISH);
        return ::IsWindowVisible(finish) && ::IsWindowEnabled(finish);
    }
    // Kind, parameters, labels (with the title), type, style: on the style page.
    static void WalkToStyle(HWND sheet, const wchar_t *title) {
        // No kind is clicked first: the wizard opens with the distribution chart chosen, so Next
        // leads straight to the distribution page.
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        CountBySeverity(sheet);
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        ASSERT_EQ(ActivePage(sheet), "CLabelsPage");
        ASSERT_TRUE(TypeText(::GetDlgItem(CurrentPage(sheet), kTitle), title));
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        ASSERT_EQ(ActivePage(sheet), "CTypesPage");
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        // A new distribution chart without a second legend field gets the bar type from the type
        // page, so the bar style page comes next.
        ASSERT_EQ(ActivePage(sheet), "CBarStyle");
    }
};

TEST_F(WizardTest, FinishHandsTheChartBackAndCancelLeavesTheQueryAsItWas) {
    AdQueryDefPtr chart = NewChart();
    // The count is taken before the wizard runs, so that fields added on the distribution page
    // would show in the caller's query after Cancel.
    const int fields = chart->GetFieldCount();
    CUtils utils(Session());

    // The walk is queued before DefineChart, which shows the wizard and returns only when it is
    // closed.
    OnSheet([&](HWND sheet) {
        WalkToStyle(sheet, L"Cancelled");
        EXPECT_TRUE(FinishOffered(sheet)) << "the parameters were accepted";
        EXPECT_TRUE(ClickButton(sheet, IDCANCEL));
    });
    EXPECT_EQ(utils.DefineChart(chart, nullptr), 0);
    // A title was typed and severity chosen before Cancel, so finding both empty shows that the
    // wizard edits its own copy.
    EXPECT_TRUE(chart->GetChartDef()->Title.IsEmpty());
    EXPECT_TRUE(chart->GetChartDef()->XField.IsEmpty());
    EXPECT_EQ(chart->GetFieldCount(), fields);

    OnSheet([&](HWND sheet) {
        // The same query object goes through the wizard again, and this time Finish must bring the
        // title and field into it.
        WalkToStyle(sheet, L"By severity");
        EXPECT_TRUE(ClickButton(sheet, ID_WIZFINISH));
    });
    EXPECT_EQ(utils.DefineChart(chart, nullptr), 1) << "a chart that runs";
    EXPECT_EQ(chart->GetChartDef()->Title, CString(L"By severity"));
    EXPECT_EQ(chart->GetChartDef()->XField, CString(L"severity"));
    EXPECT_EQ(chart->GetTrendType(), AD_TREND_DISTRIBUTION);
    EXPECT_EQ(utils.GetRunChartQuery(), 1);
    EXPECT_EQ(m_driver.dialogs.size(), 2u);
}

TEST_F(WizardTest, ChangingTheKindStartsOverFromTheQueryAsTheWizardOpenedIt) {
    AdQueryDefPtr chart = NewChart();
    const int fields = chart->GetFieldCount();
    OnSheet([&](HWND sheet) {
        CChartProperites *object = SheetOf(sheet);
        WalkToStyle(sheet, L"Between");
        EXPECT_EQ(object->m_parametersAccepted, 1);
        // Four steps back lead from style over type, labels and distribution to the chart kind.
        for (int back = 0; back < 4; ++back)
            ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
        ASSERT_EQ(ActivePage(sheet), "CQueryTypePage");
        // Going back alone discards nothing. Only leaving this page with another kind starts over.
        EXPECT_EQ(object->m_queryDef->GetChartDef()->Title, CString(L"Between"));

        ASSERT_TRUE(ClickButton(CurrentPage(sheet), kTrend));
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(ActivePage(sheet), "CChartTrendPage");
        AdChartDef *now = object->m_queryDef->GetChartDef();
        EXPECT_TRUE(now->Title.IsEmpty());
        // The trend page may fill in an X field of its own, so the check only rules out severity,
        // the one chosen in the first round.
        EXPECT_TRUE(now->XField.IsEmpty() || now->XField != L"severity");
        EXPECT_EQ(object->m_queryDef->GetFieldCount(), fields);
        // The acceptance belonged to the dropped parameters, so it must go with them; otherwise
        // Finish would stay on offer for a chart with none.
        EXPECT_EQ(object->m_parametersAccepted, 0);

        // Back to a distribution chart: nothing of the first round is left.
        ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
        ASSERT_TRUE(ClickButton(CurrentPage(sheet), kDistribution));
        ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
        ASSERT_EQ(ActivePage(sheet), "CChartDistPage");
        EXPECT_TRUE(object->m_queryDef->GetChartDef()->XField.IsEmpty());
        EXPECT_EQ(object->m_queryDef->GetTrendType(), AD_TREND_DISTRIBUTION);
    });
    // The callback ends without pressing Finish, and the answer is 0 just as after Cancel.
    EXPECT_EQ(CUtils(Session()).DefineChart(chart, nullptr), 0);
}

TEST_F(WizardTest, TheTypePageChoosesATypeThatFitsANewChartUntilThePersonPicksOne) {
    // A plain distribution gets bars (2), one with a second legend field gets stacked bars (4),
    // and totals and aging get lines (1).
    const struct {
        AdTrendType_t trend;
        const wchar_t *legend2;
        int type;
        const char *style;
    } cases[] = {{AD_TREND_DISTRIBUTION, L"", 2, "CBarStyle"},
                 {AD_TREND_DISTRIBUTION, L"priority", 4, "CSbarStyle"},
                 {AD_TREND_TOTALS, L"", 1, "CPlotStyle"},
                 {AD_TREND_AGING, L"", 1, "CPlotStyle"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.trend) + " " + lumarc::text::ToUtf8(c.legend2));
        // Declared SQL: the wizard shows the display pages alone.
        AdQueryDefPtr chart = NewChart();
        chart->SetDeclaredSQL(L"SELECT severity, COUNT(*) FROM Defect GROUP BY severity");
        chart->SetTrendType(c.trend);
        // Every case starts as a pie, a type that no case expects, so the change made by the type
        // page can be seen.
        chart->GetChartDef()->ChartType = 3;
        chart->GetChartDef()->Legend2Field = c.legend2;
        OnSheet([&](HWND sheet) {
            CChartProperites *object = SheetOf(sheet);
            // The type is still the pie while the labels page is on show. The choice is made on
            // reaching the type page, and the last page of the sheet is then replaced to match.
            EXPECT_EQ(Pages(sheet), (Strings{"CLabelsPage", "CTypesPage", "CPieStyle"}));
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            ASSERT_EQ(ActivePage(sheet), "CTypesPage");
            EXPECT_EQ(object->m_queryDef->GetChartDef()->ChartType, c.type);
            EXPECT_EQ(Pages(sheet), (Strings{"CLabelsPage", "CTypesPage", c.style}));
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            EXPECT_EQ(ActivePage(sheet), c.style);
            EXPECT_FALSE(FinishOffered(sheet)) << "no parameters were accepted";

            // The person's choice survives going back and forth.
            ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
            ASSERT_TRUE(ClickButton(CurrentPage(sheet), kArea));
            ASSERT_TRUE(ClickButton(sheet, ID_WIZBACK));
            // This enters the type page a second time, where the fitting type would be chosen
            // again if the person's pick were not remembered. Area, 5, must stay, along with its
            // style page.
            ASSERT_TRUE(ClickButton(sheet, ID_WIZNEXT));
            EXPECT_EQ(object->m_queryDef->GetChartDef()->ChartType, 5);
            EXPECT_TRUE(Checked(CurrentPage(sheet), kArea));
            EXPECT_EQ(Pages(sheet), (Strings{"CLabelsPage", "CTypesPage", "CAreaStyle"}));
        });
        EXPECT_EQ(CUtils(Session()).DefineChart(chart, nullptr), 0);
    }
}

} // namespace
} // namespace chartsheet_test
