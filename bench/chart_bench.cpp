// A distribution chart (defects counted by severity, with the priority as legend) over 1,000,000
// bulk-loaded records: the aggregated query run as the chart document runs it and turned into the
// chart object's data on a headless window, against the same GROUP BY written by hand in plain
// SQLite on the same file, in one run of a private home; the two take turns, round after round
// (Turns), and the last line is the median of the rounds' ratios (goal: within 2x).
#include "CPChartObj.h"
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/testing/BulkLoad.h"

#include "BenchSupport.h"
#include "SampleSession.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr long kRecords = 1000000;

AdSessionPtr g_session;
std::string g_databaseFile;
CWnd *g_host = nullptr;

// Severities skewed towards the middle, priorities 1 to 5 spread independently of them.
void LoadDefects() {
    g_session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    g_databaseFile = lumarc::metadata::EngineOf(g_session.get()).Data().Path().string();
    const wchar_t *severities[] = {L"1-Critical", L"2-Major",   L"2-Major", L"3-Average",
                                   L"3-Average",  L"3-Average", L"4-Minor"};
    lumarc::store::testing::BulkLoad(
        L"Defect", kRecords, [&](long i, lumarc::store::testing::BulkRecord &record) {
            record.values = {{L"headline", L"Chart record " + std::to_wstring(i)},
                             {L"severity", severities[i * 7919 % 7]},
                             {L"priority", std::to_wstring(1 + i * 104729 % 5)}};
        });
}

// The chart query as the chart document makes it: axes shown, grouped, counted, query type 3.
AdQueryDefPtr ChartQuery() {
    AdEntityDef *defects = GetEntityDef(g_session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(g_session, defects, 1);
    query->BuildField(L"severity")->SetIsGroupBy(1);
    query->BuildField(L"priority")->SetIsGroupBy(1);
    query->BuildField(L"dbid")->SetAggregate(AD_AGGREGATE_COUNT);
    AdChartDef *chart = query->BuildChartDef();
    chart->XField = L"severity";
    chart->Legend1Field = L"priority";
    chart->YField = L"dbid";
    query->SetQueryType(3);
    return query;
}

// The sum of the values drawn: both sides must agree on it.
double ChartThroughTheStore() {
    AdQueryDefPtr query = ChartQuery();
    AdResultSetPtr rows = BuildResultSet(g_session, query);
    rows->Execute();
    CPChartObj chart(0);
    chart.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), g_host, 0);
    if (!chart.ConstructChart(query->GetChartDef(), rows, TRUE))
        return -1;
    double total = 0;
    for (int set = 0; set < chart.GetSetCount(); ++set)
        for (int point = 0; point < chart.GetPointCount(); ++point)
            total += chart.GetValue(set, point);
    return total;
}

double GroupByHand() {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(g_databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT severity, priority, COUNT(dbid) FROM Defect "
                       "GROUP BY severity, priority",
                       -1, &statement, nullptr);
    double total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        total += static_cast<double>(sqlite3_column_int64(statement, 2));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return total;
}

constexpr int kRounds = 5;

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    LoadDefects();
    CWnd host;
    host.CreateEx(0, nullptr, L"chart bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
    g_host = &host;
    double storeTotal = -1;
    double handTotal = -2;
    lumarc::bench::Turns turns;
    const size_t store = turns.Add(1, [&](int) { storeTotal = ChartThroughTheStore(); });
    const size_t hand = turns.Add(1, [&](int) { handTotal = GroupByHand(); });
    turns.Run(kRounds);
    // Different totals mean one side measured the wrong thing: no number then.
    if (storeTotal != handTotal || storeTotal != kRecords)
        lumarc::bench::Refuse("chart_bench", {{"chart_query_vs_group_by", "<2"}},
                              "the chart drew " + std::to_string(std::lround(storeTotal)) +
                                  " records, the GROUP BY counted " +
                                  std::to_string(std::lround(handTotal)));
    const double ratio = turns.Ratio(store, hand);
    std::printf("\nchart through the store %.1f ms, hand-written GROUP BY %.1f ms (medians of %d "
                "rounds): %.2fx, the median of the rounds' ratios (goal within 2x)\n",
                turns.Times(store).Wall() / 1000, turns.Times(hand).Wall() / 1000, kRounds, ratio);
    host.DestroyWindow();
    g_session = nullptr;
    lumarc::bench::PrintResult("chart_query_vs_group_by", ratio, "<2");
    return std::isnan(ratio) ? 1 : 0;
}
