// Trend and aging charts opened from the tree draw the store's trend computation: periods (or
// age buckets) as points, states as sets, counts as values, equal to what a Python script
// computes from the same history lines read with the sqlite3 shell. Drill-down is refused.
#include "TrendChartFixture.h"

#include <DeskpanesIds.h>

#include "testing/test_support.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/kits/chart_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <set>
#include <sstream>

namespace charts_test {
namespace {

// The oracle's periods in order (the chart writes them in the desktop's date form).
std::vector<std::string> Periods(const std::vector<std::string> &rows) {
    std::vector<std::string> periods;
    for (const std::string &row : rows) {
        const std::string period = row.substr(0, row.find('|'));
        if (periods.empty() || periods.back() != period)
            periods.push_back(period);
    }
    return periods;
}

// The oracle's rows in point order, then in the order the chart draws its sets.
std::vector<std::string> InSetOrder(const std::vector<std::string> &rows, CPChartObj &chart) {
    std::vector<std::string> ordered;
    for (const std::string &period : Periods(rows))
        for (int set = 0; set < chart.GetSetCount(); ++set) {
            const std::string suffix =
                "|" + lumarc::text::ToUtf8(chart.GetSetLabel(set).GetString());
            std::string found = period + "|0" + suffix;
            for (const std::string &row : rows)
                if (row.rfind(period + "|", 0) == 0 && row.size() > suffix.size() &&
                    row.compare(row.size() - suffix.size(), suffix.size(), suffix) == 0)
                    found = row;
            ordered.push_back(found);
        }
    return ordered;
}

struct TrendCase {
    const char *name;
    TrendChart chart;
};

class TrendCasesTest : public TrendChartTest, public ::testing::WithParamInterface<TrendCase> {};

TEST_P(TrendCasesTest, TheChartDrawsTheCountsOfTheHistory) {
    const TrendChart &chart = GetParam().chart;
    SaveTrend(L"Trend", chart);
    CChartDoc *document = Open(L"Trend");
    ASSERT_NE(document, nullptr);
    // Drawn, not shown as rows: a trend chart's axes are the computation's.
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_EQ(FrameOf(document)->m_tabs.back(), 0);
    EXPECT_EQ(document->GetChartDef()->XField, CString());
    EXPECT_EQ(document->GetChartDef()->Legend1Field, CString(L"State"));
    CPChartObj *drawn = ChartOf(document);
    const std::vector<std::string> expected = Expected(chart);
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> periods = Periods(expected);
    EXPECT_EQ(drawn->GetPointCount(), static_cast<int>(periods.size()));
    EXPECT_EQ(DrawnRows(*drawn, periods), InSetOrder(expected, *drawn));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TrendCasesTest, ::testing::Values(
    TrendCase{"transitions_by_month", {AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, "month", 1,
                                       L"2025-01-01", L"2025-05-31", 1}},
    TrendCase{"totals_by_two_weeks", {AD_TREND_TOTALS, AD_FUNCTION_WEEK, "week", 2,
                                      L"2025-01-06", L"2025-04-30", 1}},
    TrendCase{"aging_by_weeks_until_now", {AD_TREND_AGING, AD_FUNCTION_DAY, "day", 7, nullptr,
                                           nullptr, 5}}),
    [](const ::testing::TestParamInfo<TrendCase> &info) { return std::string(info.param.name); });
// clang-format on

// The data pane of an aging chart: one row per state and age bucket, the chart's own values,
// after the chart beside it has read the result. Sorted by the counts and exported, the rows
// keep together; the host hears the count of those rows.
TEST_F(TrendChartTest, AnAgingChartsDataPaneHasARowPerStateAndBucket) {
    // Now is 2025-06-30 12:00; buckets of a week: 0-6, 7-13 and 14+ days in the last state.
    Live(L"aging pane fresh", {{L"2025-06-28 10:00:00", L"Submit"}});
    Live(L"aging pane a week old", {{L"2025-06-20 10:00:00", L"Submit"}});
    Live(L"aging pane opened lately",
         {{L"2025-06-01 10:00:00", L"Submit"}, {L"2025-06-27 10:00:00", L"Open"}});
    Live(L"aging pane opened long ago",
         {{L"2025-05-01 10:00:00", L"Submit"}, {L"2025-05-02 10:00:00", L"Open"}});
    clock_->Set(kTrendNow);
    SaveAging(L"Aging pane", L"aging pane", nullptr);
    CChartDoc *document = Open(L"Aging pane");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CPChartObj *chart = ChartOf(document);
    ASSERT_EQ(chart->GetSetCount(), 2) << "drawn first";
    ASSERT_EQ(chart->GetPointCount(), 3);
    CGridView *grid = GridOf(document);
    ASSERT_NE(grid, nullptr);
    // Sets named by the state alone: the bucket, the count and the state, each column headed
    // with what it shows.
    const std::vector<std::string> headers = {"Time Period", "Count", "State"};
    EXPECT_EQ(GridRow(*grid, 0), headers);

    // "period|count|state" of every row the pane shows, top to bottom.
    auto rows = [&] {
        std::vector<std::string> shown;
        for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row) {
            std::string text;
            for (ROWCOL col = 1; col <= 3; ++col)
                text += (col > 1 ? "|" : "") +
                        lumarc::text::ToUtf8(grid->GetValueRowCol(row, col).GetString());
            shown.push_back(text);
        }
        return shown;
    };
    const std::vector<std::string> drawn = [&] {
        std::vector<std::string> texts;
        for (int set = 0; set < chart->GetSetCount(); ++set)
            for (int point = 0; point < chart->GetPointCount(); ++point) {
                std::ostringstream text;
                text << lumarc::text::ToUtf8(chart->GetPointLabel(point).GetString()) << '|'
                     << chart->GetValue(set, point) << '|'
                     << lumarc::text::ToUtf8(chart->GetSetLabel(set).GetString());
                texts.push_back(text.str());
            }
        return texts;
    }();
    const std::multiset<std::string> expected = {"0-6|1|Submitted", "7-13|1|Submitted",
                                                 "14+|0|Submitted", "0-6|1|Opened",
                                                 "7-13|0|Opened",   "14+|1|Opened"};
    ASSERT_EQ(grid->GetRowCount(), 6u);
    EXPECT_EQ(rows(), drawn) << "set by set, each set's periods in the chart's order";
    EXPECT_EQ(std::multiset<std::string>(drawn.begin(), drawn.end()), expected);

    // The person turns to the data and clicks into it: the host hears its count.
    TurnToGrid(document);
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 1, 2));
    lumarc::mfc::PumpMessages();
    std::vector<DeskClientMessage> counts = Frame().Received(UM_RECORDCOUNT);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().wParam, 1u);
    EXPECT_EQ(counts.back().lParam, 6);

    // The counts' column header pressed, then Sort Descending: largest first, each row keeping
    // its period and state.
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 0, 2));
    lumarc::mfc::PumpMessages();
    Pick(33251);
    const std::vector<std::string> sorted = rows();
    ASSERT_EQ(sorted.size(), 6u);
    EXPECT_EQ(std::multiset<std::string>(sorted.begin(), sorted.end()), expected);
    std::vector<std::string> counted;
    for (const std::string &row : sorted)
        counted.push_back(row.substr(row.find('|') + 1, 1));
    EXPECT_EQ(counted, (std::vector<std::string>{"1", "1", "1", "1", "0", "0"}));

    // Exported, all rows: the header line and the six rows as the pane shows them.
    const std::vector<std::vector<std::string>> exported =
        ExportAll(lumarc::testing::MakeScratchDir("charts-aging-pane") + "/aging.txt");
    ASSERT_EQ(exported.size(), 7u);
    EXPECT_EQ(exported[0], headers);
    for (size_t row = 1; row < exported.size(); ++row) {
        ASSERT_EQ(exported[row].size(), 3u);
        EXPECT_EQ(exported[row][0] + "|" + exported[row][1] + "|" + exported[row][2],
                  sorted[row - 1]);
    }
}

// Sets named by the state and a second field: the grid's last two columns show the two parts
// of a set's name, headed by the chart's fields; a set without a value of the second field
// shows its state and an empty last column. The exported file's first line is the same header.
TEST_F(TrendChartTest, AnAgingChartsDataPaneHeadsEachColumnWithWhatItShows) {
    // Now is 2025-06-30 12:00: fresh is in its first week, the other has been open for weeks.
    Live(L"two parts fresh", {{L"2025-06-28 10:00:00", L"Submit"}}, L"Linux");
    Live(L"two parts opened long ago",
         {{L"2025-05-01 10:00:00", L"Submit"}, {L"2025-05-02 10:00:00", L"Open"}});
    clock_->Set(kTrendNow);
    SaveAging(L"Aging by platform", L"two parts", L"platform");
    CChartDoc *document = Open(L"Aging by platform");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CPChartObj *chart = ChartOf(document);
    ASSERT_EQ(chart->GetSetCount(), 2);
    EXPECT_EQ(chart->GetSetLabel(0), CString(L"Submitted;Linux"));
    EXPECT_EQ(chart->GetSetLabel(1), CString(L"Opened;"));
    CGridView *grid = GridOf(document);
    ASSERT_NE(grid, nullptr);

    const std::vector<std::string> headers = {"Time Period", "Count", "State", "platform"};
    EXPECT_EQ(GridRow(*grid, 0), headers);
    const std::vector<std::vector<std::string>> shown = {
        {"0-6", "1", "Submitted", "Linux"}, {"7-13", "0", "Submitted", "Linux"},
        {"14+", "0", "Submitted", "Linux"}, {"0-6", "0", "Opened", ""},
        {"7-13", "0", "Opened", ""},        {"14+", "1", "Opened", ""}};
    ASSERT_EQ(grid->GetRowCount(), shown.size());
    for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row)
        EXPECT_EQ(GridRow(*grid, row), shown[row - 1]) << "row " << row;

    TurnToGrid(document);
    const std::vector<std::vector<std::string>> exported =
        ExportAll(lumarc::testing::MakeScratchDir("charts-aging-headers") + "/aging.txt");
    ASSERT_EQ(exported.size(), shown.size() + 1);
    EXPECT_EQ(exported[0], headers);
    for (size_t row = 1; row < exported.size(); ++row)
        EXPECT_EQ(exported[row], shown[row - 1]) << "row " << row;
}

TEST_F(TrendChartTest, ATrendChartRefusesToDrillDown) {
    SaveTrend(L"Refusing", {AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, "month", 1,
                            L"2025-01-01", L"2025-05-31", 1});
    CChartDoc *document = Open(L"Refusing");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CDocTemplate *grids = m_app->m_pGridTemplate;
    m_driver.messageBoxes.clear();
    ASSERT_TRUE(DoubleClickChartPoint(ChartOf(document), 0, 0));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Boxes(),
              std::vector<std::wstring>{L"Drill down is unavailable in trend and aging charts."});
    EXPECT_EQ(grids->GetFirstDocPosition(), nullptr);
}

} // namespace
} // namespace charts_test
