// A trend chart (state transitions per month over two years) on 1,000,000 history lines through
// AdResultSet, against the same GROUP BY written by hand in plain SQLite on the same file, in one
// run of a private home; the two take turns, round after round (Turns), and the last line is the
// median of the rounds' ratios (goal: within 2x). The records and their history are bulk loaded,
// since only reading is measured.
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
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr long kRecords = 250000; // four history lines each

AdSessionPtr g_session;
std::string g_databaseFile;
long g_defectType = 0;

// A local time `days` and `seconds` after 2024-01-01 in the store's form.
std::wstring Stamp(long days, long seconds) {
    std::tm when{};
    when.tm_year = 124;
    when.tm_mday = 1 + static_cast<int>(days);
    when.tm_sec = static_cast<int>(seconds);
    std::time_t time = timegm(&when);
    gmtime_r(&time, &when);
    wchar_t text[32];
    std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &when);
    return text;
}

// Records submitted over 600 days, opened, resolved and closed days to weeks later.
void PrepareHistory() {
    g_session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    lumarc::store::Session &engine = lumarc::metadata::EngineOf(g_session.get());
    g_databaseFile = engine.Data().Path().string();
    g_defectType = engine.Model().FindType(L"Defect")->id;
    const wchar_t *severities[] = {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"};
    lumarc::store::testing::BulkLoad(
        L"Defect", kRecords, [&](long i, lumarc::store::testing::BulkRecord &record) {
            record.values = {{L"headline", L"Trend record " + std::to_wstring(i)},
                             {L"severity", severities[i % 4]}};
            long day = i * 7919 % 600;
            long second = i * 104729 % 86400;
            record.history = {
                {Stamp(day, second), L"Submit", L"", L"Submitted"},
                {Stamp(day + 1 + i % 9, second), L"Open", L"Submitted", L"Opened"},
                {Stamp(day + 5 + i % 40, second), L"Resolve", L"Opened", L"Resolved"},
                {Stamp(day + 50 + i % 70, second), L"Close", L"Resolved", L"Closed"},
            };
        });
}

AdQueryDefPtr TrendQuery() {
    AdEntityDef *defects = GetEntityDef(g_session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(g_session, defects, 1);
    query->BuildChartDef()->Legend1Field = L"State";
    query->SetTrendType(AD_TREND_STATE_TRANSITIONS);
    query->SetTrendIntervalFunc(AD_FUNCTION_MONTH);
    query->SetTrendStartDate(L"2024-01-01");
    query->SetTrendEndDate(L"2025-12-31");
    query->BuildTrendField(defects->GetFieldPath(L"State", 0));
    return query;
}

// The sum of the counts of every row: both sides must agree on it.
long TrendThroughTheStore() {
    AdResultSetPtr results = BuildResultSet(g_session, TrendQuery());
    results->Execute();
    long total = 0;
    int status = 0;
    double count = 0;
    for (results->MoveNext(status); status == 1; results->MoveNext(status))
        if (results->GetColumnDouble(AD_TREND_COLUMN_COUNT, &count))
            total += static_cast<long>(count);
    return total;
}

long TrendByHand() {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(g_databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT strftime('%Y-%m', action_timestamp) AS period, new_state, "
                       "COUNT(DISTINCT entity_dbid) FROM history WHERE entitydef_id = ?1 AND "
                       "new_state <> old_state AND action_timestamp >= '2024-01-01 00:00:00' AND "
                       "action_timestamp < '2026-01-01 00:00:00' GROUP BY period, new_state "
                       "ORDER BY period, new_state",
                       -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, g_defectType);
    long total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        total += sqlite3_column_int64(statement, 2);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return total;
}

constexpr int kRounds = 5;

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    PrepareHistory();
    long storeTotal = -1;
    long handTotal = -2;
    lumarc::bench::Turns turns;
    const size_t store = turns.Add(1, [&](int) { storeTotal = TrendThroughTheStore(); });
    const size_t hand = turns.Add(1, [&](int) { handTotal = TrendByHand(); });
    turns.Run(kRounds);
    // Different counts mean one side measured the wrong thing: no number then.
    if (storeTotal != handTotal || storeTotal <= 0)
        lumarc::bench::Refuse("trend_bench", {{"trend_query_vs_group_by", "<2"}},
                              "the store counted " + std::to_string(storeTotal) +
                                  " transitions, the GROUP BY " + std::to_string(handTotal));
    const double ratio = turns.Ratio(store, hand);
    std::printf("\ntrend through the store %.1f ms, hand-written GROUP BY %.1f ms (medians of %d "
                "rounds): %.2fx, the median of the rounds' ratios (goal within 2x)\n",
                turns.Times(store).Wall() / 1000, turns.Times(hand).Wall() / 1000, kRounds, ratio);
    g_session = nullptr;
    lumarc::bench::PrintResult("trend_query_vs_group_by", ratio, "<2");
    return std::isnan(ratio) ? 1 : 0;
}
