// Trend and aging charts computed by the store: defects with dated history (the store's clock
// set for each action), charts run through result sets, and the counts compared with what a
// Python script computes from the same history lines read with the sqlite3 shell.
#include "QueryFixture.h"
#include "TrendSql.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/testing/DatedLife.h"
#include "lumarc/store/testing/ScopedClock.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

namespace lumarc::query::testing {
namespace {

using store::testing::ScopedClock;
using store::testing::Sqlite3;

// One step of a record's life: at `when`, `action` (Submit makes the record) and the commit.
using Step = lumarc::store::testing::LifeStep;

// One defect to replay through the store. The headline doubles as its key: two tests pick a record
// by it ("walks through", "reopened"), so renaming a life here means changing them too.
struct Life {
    const wchar_t *headline;
    const wchar_t *severity;
    const wchar_t *platform; // null: none
    // Played in this order, oldest first. Two steps may share a second, as in "resolved at once",
    // where Open and Resolve both fall on 2025-02-01 00:00:00.
    std::vector<Step> steps;
};

// The lives cover the cases that matter: entries on period boundaries, a state left and entered
// again, a stay of no length (two actions in one second), a modification that keeps the state,
// history before the charts start, and a record the queries' own filter leaves out (4-Minor).
const std::vector<Life> kLives = {
    {L"walks through",
     L"2-Major",
     L"Linux",
     {{L"2025-01-03 10:00:00", L"Submit"},
      {L"2025-01-20 09:00:00", L"Open"},
      {L"2025-02-10 12:00:00", L"Resolve"},
      {L"2025-03-05 08:00:00", L"Close"}}},
    {L"resolved at once",
     L"3-Average",
     L"Windows",
     {{L"2025-01-15 16:30:00", L"Submit"},
      {L"2025-02-01 00:00:00", L"Open"},
      {L"2025-02-01 00:00:00", L"Resolve"}}},
    {L"edited and opened late",
     L"1-Critical",
     nullptr,
     {{L"2025-02-28 23:59:59", L"Submit"},
      {L"2025-03-10 11:00:00", L"modify"},
      {L"2025-04-02 14:00:00", L"Open"}}},
    {L"reopened",
     L"2-Major",
     L"Linux",
     {{L"2025-01-31 12:00:00", L"Submit"},
      {L"2025-03-31 18:00:00", L"Open"},
      {L"2025-04-15 10:00:00", L"Resolve"},
      {L"2025-04-20 10:00:00", L"Reopen"},
      {L"2025-05-02 09:00:00", L"Resolve"}}},
    {L"old one",
     L"3-Average",
     L"Windows",
     {{L"2024-12-20 08:00:00", L"Submit"}, {L"2025-03-01 00:00:00", L"Open"}}},
    {L"minor, filtered out",
     L"4-Minor",
     L"Linux",
     {{L"2025-01-10 10:00:00", L"Submit"}, {L"2025-02-10 10:00:00", L"Open"}}},
};

// The clock while the charts run (their "now" when they have no end date).
constexpr const wchar_t *kNow = L"2025-06-30 12:00:00";

// One chart described once for both sides of the comparison: ChartQuery turns it into a query and
// Expected writes it as JSON for the script. A new setting has to reach both, or they count
// different things.
struct Chart {
    const char *name;
    // Goes to the script as its number, unlike the unit, which goes as a word.
    AdTrendType_t type;
    AdDbFunction_t unit;
    long size;
    const wchar_t *start; // trends only
    const wchar_t *end;   // null: now
    long count;           // aging only
    bool cumulative;
    std::vector<const wchar_t *> states; // empty: every state
    bool legend2;                        // the platform as second legend
    bool filtered = true;                // the query's own filter leaves out 4-Minor
};

// The script's word for an interval unit. Month has no case of its own but is the default, so
// another unit needs a case here, or the script would count it by months.
const char *UnitWord(AdDbFunction_t unit) {
    switch (unit) {
    case AD_FUNCTION_DAY:
        return "day";
    case AD_FUNCTION_WEEK:
        return "week";
    case AD_FUNCTION_YEAR:
        return "year";
    default:
        return "month";
    }
}

// The returned text brings its own quotes, so Expected adds none around the dates and state names
// it writes.
std::string Json(const std::wstring &text) {
    return lumarc::testing::JsonString(lumarc::text::ToUtf8(text));
}

// Each test starts from a store in which kLives have been played and the clock stands at kNow. The
// charts are then checked against the script's counts or against rows written out by hand.
class TrendTest : public QueryTest {
protected:
    // The order matters: the base fixture comes first because Engine() needs its session, and the
    // clock must exist before the first life, since Live dereferences it.
    void SetUp() override {
        QueryTest::SetUp();
        clock_.emplace(kNow);
        for (const Life &life : kLives)
            Live(life);
        // Playing the lives moves the clock to their own dates. Without this reset a chart with no
        // end date would end at some life's last step, while the script is told that now is kNow.
        clock_->Set(kNow);
    }

    store::Session &Engine() { return metadata::EngineOf(session_.get()); }

    void Live(const Life &life) {
        // These values go with the Submit action alone; the steps after it don't repeat them.
        lumarc::store::testing::LifeValues submitted = {{L"headline", life.headline},
                                                        {L"severity", life.severity}};
        // A null platform is left out of the submitted values rather than sent as an empty one.
        // The SQL in Expected turns the missing value into ''.
        if (life.platform)
            submitted.emplace_back(L"platform", life.platform);
        // Values are looked up by action name, so the Resolve entry can be passed for every life,
        // also for one that has no such step. "reopened" resolves twice and gets the resolution
        // Fixed both times.
        lumarc::store::testing::LiveRecord(
            Engine(), *clock_, L"Defect", life.steps,
            {{L"Submit", submitted}, {L"Resolve", {{L"resolution", L"Fixed"}}}});
    }

    // A chart query on Defect that leaves out the 4-Minor records by its own filter.
    AdQueryDefPtr ChartQuery(const Chart &chart) {
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
        AdChartDef *def = query->BuildChartDef();
        // The top node is built even when the chart has no filter of its own, so a test can hang
        // further conditions on it through GetTopFilterNode().
        AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_AND);
        if (chart.filtered)
            query->BuildFilter(top, L"severity", AD_COMP_OP_NEQ, L"4-Minor");
        query->SetTrendType(chart.type);
        query->SetTrendIntervalFunc(chart.unit);
        query->SetTrendIntervalSize(chart.size);
        query->SetTrendIntervalCount(chart.count);
        // Aging charts leave the start null and get no start date; they are laid out by the number
        // of buckets instead.
        if (chart.start)
            query->SetTrendStartDate(chart.start);
        // Passed on even when null, because null is how a chart says that it runs until now.
        query->SetTrendEndDate(chart.end);
        AdFieldPath *state = defects_->GetFieldPath(L"State", 0);
        query->BuildTrendField(state);
        // No states means no trend filter at all, which counts every state. An IN filter without
        // values would be a different request.
        if (!chart.states.empty()) {
            // Built with no values; the loop adds one for each state, so {Opened, Resolved}
            // becomes a single IN condition with two values.
            AdFieldFilter *filter =
                query->BuildTrendFilter(nullptr, state, AD_COMP_OP_IN, nullptr, 0);
            for (const wchar_t *name : chart.states)
                filter->AddValue(name);
        }
        def->Cumulative = chart.cumulative ? 1 : 0;
        def->Legend1Field = L"State";
        // The second legend takes two steps: the chart names the field and the query has to fetch
        // it. The layout test reaches this field as GetField(1) to set its label, so don't build
        // another field before it.
        if (chart.legend2) {
            def->Legend2Field = L"platform";
            query->BuildField(L"platform");
        }
        return query;
    }

    // The rows of a chart as "period|count|state[|legend]" (an aging chart's period is its last
    // column).
    std::vector<std::string> ChartRows(const Chart &chart) {
        AdResultSetPtr results = BuildResultSet(session_, ChartQuery(chart));
        results->Execute();
        std::vector<std::string> rows;
        for (auto row : ReadAll(results)) {
            // Moves the bucket to the front so that aging rows read like the others: count 2,
            // Opened, bucket 0 becomes 0|2|Opened. The check for an empty row keeps end() - 1
            // valid.
            if (chart.type == AD_TREND_AGING && !row.empty())
                std::rotate(row.begin(), row.end() - 1, row.end());
            std::string text;
            // The bar depends on whether any text has been gathered yet, not on the cell, so an
            // empty legend after the state still leaves its bar: 2025-01-01|1|Opened| and nothing
            // behind it.
            for (const std::wstring &cell : row)
                text += (text.empty() ? "" : "|") + Narrow(cell);
            rows.push_back(text);
        }
        return rows;
    }

    // What the Python script expects of each chart, from the history read by the sqlite3 shell.
    std::vector<std::vector<std::string>> Expected(const std::vector<Chart> &charts) {
        // Reads the tables directly, without the query code under test, so the two computations
        // share the history but not the counting. 4-Minor records are read too; each chart says
        // for itself whether the script should drop them.
        std::string history = Sqlite3(
            store::testing::DatabaseFile(sample::kDatabase),
            "SELECT h.entity_dbid, h.history_id, h.action_timestamp, h.old_state, h.new_state, "
            "d.severity, IFNULL(d.platform, '') FROM history h JOIN Defect d ON d.dbid = "
            "h.entity_dbid;");
        // Each char is widened by itself before Json makes UTF-8 of the text, so this relies on
        // the selected columns holding plain ASCII, as the values in kLives do.
        std::string input = "{\"history\": " + Json(std::wstring(history.begin(), history.end())) +
                            ", \"states\": [\"Submitted\", \"Opened\", \"Resolved\", "
                            "\"Closed\", \"Duplicate\"], \"cases\": [";
        // All charts go into one input, so the script runs once. Its answers are matched to the
        // charts by position alone, as the names are not sent.
        for (size_t i = 0; i < charts.size(); ++i) {
            const Chart &chart = charts[i];
            std::ostringstream out;
            out << (i ? ", " : "") << "{\"type\": " << chart.type << ", \"unit\": \""
                << UnitWord(chart.unit) << "\", \"size\": " << chart.size
                << ", \"count\": " << chart.count
                << ", \"cumulative\": " << (chart.cumulative ? "true" : "false")
                << ", \"legend2\": " << (chart.legend2 ? "true" : "false")
                << ", \"exclude_severity\": " << (chart.filtered ? "\"4-Minor\"" : "null")
                << ", \"now\": " << Json(kNow)
                << ", \"start\": " << (chart.start ? Json(chart.start) : "null")
                << ", \"end\": " << (chart.end ? Json(chart.end) : "null") << ", \"states\": [";
            for (size_t s = 0; s < chart.states.size(); ++s)
                out << (s ? ", " : "") << Json(chart.states[s]);
            out << "]}";
            input += out.str();
        }
        input += "]}";
        lumarc::testing::ProcessResult python =
            lumarc::testing::RunProcess({lumarc::testing::Python(), TREND_ORACLE}, input);
        // An ASSERT can't be used in a function that returns a value. If the script fails, its
        // error text is shown here and the caller's check of the number of blocks stops the test.
        EXPECT_EQ(python.status, 0) << python.err;
        // Starts with one open block for the first chart's rows. Each "--" closes the current
        // block and opens the next, so the lines a, --, -- give {a}, {} and one block too many.
        std::vector<std::vector<std::string>> blocks(1);
        std::istringstream lines(python.out);
        for (std::string line; std::getline(lines, line);) {
            if (line == "--")
                blocks.emplace_back();
            else
                blocks.back().push_back(line);
        }
        // Drops the block opened by the last "--", which belongs to no chart. If the script
        // printed nothing, this leaves no blocks at all.
        blocks.pop_back();
        return blocks;
    }

    // Optional so that SetUp can make it after the base fixture is ready, instead of when the test
    // object is constructed.
    std::optional<ScopedClock> clock_;
};

// Checks what the other tests rest on: every action is stamped with the time set for its step, not
// with the time the test runs.
TEST_F(TrendTest, HistoryLinesCarryTheTimeOfTheStoresClock) {
    // Ordered by history_id, not by timestamp, so the lines come in the order they were written
    // and a wrong stamp can't rearrange them.
    std::string stamps =
        Sqlite3(store::testing::DatabaseFile(sample::kDatabase),
                "SELECT h.action_name || ' ' || h.action_timestamp FROM history h JOIN Defect d "
                "ON d.dbid = h.entity_dbid WHERE d.headline = 'reopened' ORDER BY h.history_id;");
    EXPECT_EQ(stamps, "Submit 2025-01-31 12:00:00\nOpen 2025-03-31 18:00:00\n"
                      "Resolve 2025-04-15 10:00:00\nReopen 2025-04-20 10:00:00\n"
                      "Resolve 2025-05-02 09:00:00\n");
}

// Rows are compared as ordered lists, so the store and the script must agree on the order of
// periods and states as well as on the counts.
TEST_F(TrendTest, CountsMatchAComputationOverTheSameHistory) {
    // clang-format off
    const std::vector<Chart> charts = {
        // name, type, unit, size, start, end, buckets, cumulative, states, second legend,
        // own filter
        {"transitions by month", AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, 1,
         L"2025-01-01", L"2025-05-31", 1, false, {}, false},
        {"cumulative transitions by week until now", AD_TREND_STATE_TRANSITIONS,
         AD_FUNCTION_WEEK, 1, L"2025-01-06", nullptr, 1, true, {L"Opened", L"Resolved"}, false},
        {"transitions from the 31st, months clamped", AD_TREND_STATE_TRANSITIONS,
         AD_FUNCTION_MONTH, 1, L"2025-01-31", L"2025-06-30", 1, false, {}, true},
        {"transitions by two months, end with a time", AD_TREND_STATE_TRANSITIONS,
         AD_FUNCTION_MONTH, 2, L"2024-12-15 12:00:00", L"2025-05-02 09:00:00", 1, false, {},
         false},
        {"totals by month", AD_TREND_TOTALS, AD_FUNCTION_MONTH, 1, L"2025-01-01",
         L"2025-05-31", 1, false, {L"Opened"}, false},
        {"totals by ten days from a time of day", AD_TREND_TOTALS, AD_FUNCTION_DAY, 10,
         L"2025-01-25 06:00:00", L"2025-03-05", 1, false, {}, true},
        {"totals by year until now", AD_TREND_TOTALS, AD_FUNCTION_YEAR, 1, L"2024-01-01",
         nullptr, 1, false, {}, false},
        {"totals by week", AD_TREND_TOTALS, AD_FUNCTION_WEEK, 1, L"2025-01-27", L"2025-03-09",
         1, false, {L"Submitted", L"Resolved"}, false},
        {"aging by weeks until now", AD_TREND_AGING, AD_FUNCTION_DAY, 7, nullptr, nullptr, 5,
         false, {L"Submitted", L"Opened"}, false},
        {"cumulative aging by month with a legend", AD_TREND_AGING, AD_FUNCTION_MONTH, 1,
         nullptr, L"2025-04-30", 3, true, {}, true},
        {"aging by two weeks at a time", AD_TREND_AGING, AD_FUNCTION_WEEK, 2, nullptr,
         L"2025-05-15 12:00:00", 4, false, {}, false},
        {"aging by year, one bucket", AD_TREND_AGING, AD_FUNCTION_YEAR, 1, nullptr, nullptr, 1,
         false, {L"Resolved", L"Closed"}, false},
        {"aging by month until now", AD_TREND_AGING, AD_FUNCTION_MONTH, 1, nullptr, nullptr, 4,
         false, {}, false},
        // Without a filter of its own or a second legend the query counts every record.
        {"every record: transitions by month", AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, 1,
         L"2025-01-01", L"2025-05-31", 1, false, {}, false, false},
        {"every record: cumulative totals by two weeks", AD_TREND_TOTALS, AD_FUNCTION_WEEK, 2,
         L"2025-01-06", nullptr, 1, true, {L"Opened"}, false, false},
        {"every record: aging by two months", AD_TREND_AGING, AD_FUNCTION_MONTH, 2, nullptr,
         L"2025-05-31", 3, false, {}, false, false},
    };
    // clang-format on
    std::vector<std::vector<std::string>> expected = Expected(charts);
    // Must stop the test, because the loop indexes both lists with the same i.
    ASSERT_EQ(expected.size(), charts.size());
    for (size_t i = 0; i < charts.size(); ++i) {
        SCOPED_TRACE(charts[i].name);
        // Two empty lists would compare equal and prove nothing, so a chart added above has to
        // cover some history. Charts that should be empty have their own test.
        EXPECT_FALSE(expected[i].empty()) << "the history gives this chart no rows";
        EXPECT_EQ(ChartRows(charts[i]), expected[i]);
    }
}

// A record counts for every period it stood in a state, also after it left it; transitions
// count it where it entered.
TEST_F(TrendTest, RecordsThatLeftAStateStillCountWhereTheyStoodInIt) {
    Chart totals{"", AD_TREND_TOTALS, AD_FUNCTION_MONTH, 1,    L"2025-01-01", L"2025-04-30",
                 1,  false,           {L"Opened"},       false};
    AdQueryDefPtr query = ChartQuery(totals);
    // Joins the severity condition under the same AND node. One record is left, so each count
    // below is 0 or 1.
    query->BuildFilter(query->GetTopFilterNode(), L"headline", AD_COMP_OP_EQ, L"walks through");
    Rows rows = Run(query);
    // The record is opened on January 20 and resolved on February 10, so it stood in Opened in
    // both months. March and April still get rows, with a count of 0.
    EXPECT_EQ(rows, (Rows{{L"2025-01-01", L"1", L"Opened"},
                          {L"2025-02-01", L"1", L"Opened"},
                          {L"2025-03-01", L"0", L"Opened"},
                          {L"2025-04-01", L"0", L"Opened"}}));

    // The same query is run again with its dates, state and headline filter kept; just the kind of
    // count changes.
    query->SetTrendType(AD_TREND_STATE_TRANSITIONS);
    AdChartDef *chart = query->GetChartDef();
    // The record enters Opened once, on January 20. The running sum carries that 1 through April,
    // where the totals above had dropped to 0.
    chart->Cumulative = 1;
    rows = Run(query);
    EXPECT_EQ(rows, (Rows{{L"2025-01-01", L"1", L"Opened"},
                          {L"2025-02-01", L"1", L"Opened"},
                          {L"2025-03-01", L"1", L"Opened"},
                          {L"2025-04-01", L"1", L"Opened"}}));
}

TEST_F(TrendTest, AChartWithoutMatchingHistoryHasNoRows) {
    // Three ways to count nothing: a range that ends years before the earliest life (2024-12-20),
    // a range that holds no period, and a state that no life enters.
    const Chart charts[] = {
        {"before any history",
         AD_TREND_TOTALS,
         AD_FUNCTION_MONTH,
         1,
         L"2020-01-01",
         L"2020-06-30",
         1,
         false,
         {},
         false},
        {"end before start",
         AD_TREND_STATE_TRANSITIONS,
         AD_FUNCTION_DAY,
         1,
         L"2025-03-01",
         L"2025-02-01",
         1,
         false,
         {},
         false},
        {"no record in the state",
         AD_TREND_AGING,
         AD_FUNCTION_DAY,
         1,
         nullptr,
         nullptr,
         3,
         false,
         {L"Duplicate"},
         false},
    };
    for (const Chart &chart : charts) {
        SCOPED_TRACE(chart.name);
        AdResultSetPtr results = BuildResultSet(session_, ChartQuery(chart));
        results->Execute();
        // The columns are there even without rows, so a caller can lay out an empty chart. No rows
        // of zeros appear either, unlike the chart above, where a state counted in one month also
        // gets rows for the others.
        EXPECT_EQ(results->GetColumnCount(), 3);
        EXPECT_TRUE(ReadAll(results).empty());
    }
}

TEST_F(TrendTest, TheResultColumnsAreTheChartsLayout) {
    Chart chart{
        "",  AD_TREND_TOTALS, AD_FUNCTION_MONTH, 1, L"2025-01-01", L"2025-02-28", 1, false, {},
        true};
    AdQueryDefPtr query = ChartQuery(chart);
    // The label differs from the field's name, platform, in its capital letter, so the heading
    // checked below must come from the label.
    query->GetField(1)->SetLabel(L"Platform");
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    ASSERT_EQ(results->GetColumnCount(), 4);
    EXPECT_EQ(results->GetColumnType(AD_TREND_COLUMN_PERIOD), AD_COLUMN_DATE_TIME);
    EXPECT_EQ(results->GetColumnType(AD_TREND_COLUMN_COUNT), AD_COLUMN_INTEGER);
    EXPECT_EQ(results->GetColumnLabel(AD_TREND_COLUMN_STATE), CString(L"State"));
    EXPECT_EQ(results->GetColumnLabel(AD_TREND_COLUMN_LEGEND2), CString(L"Platform"));

    // An aging chart's columns start with what its grid shows after the bucket: the count and
    // the two parts of a data set's name; the bucket comes last.
    chart.type = AD_TREND_AGING;
    chart.end = L"2025-06-30";
    chart.count = 3;
    // The label was set on the earlier query, not on the chart, so the new query needs it again.
    query = ChartQuery(chart);
    query->GetField(1)->SetLabel(L"Platform");
    results = BuildResultSet(session_, query);
    results->Execute();
    ASSERT_EQ(results->GetColumnCount(), 4);
    EXPECT_EQ(results->GetColumnLabel(AD_AGING_COLUMN_COUNT), CString(L"Count"));
    EXPECT_EQ(results->GetColumnType(AD_AGING_COLUMN_COUNT), AD_COLUMN_INTEGER);
    EXPECT_EQ(results->GetColumnLabel(AD_AGING_COLUMN_STATE), CString(L"State"));
    EXPECT_EQ(results->GetColumnLabel(AD_AGING_COLUMN_LEGEND2), CString(L"Platform"));
    // The bucket has no fixed column number: it comes after the legend, at 4 here and at 3 once
    // the second legend is gone.
    EXPECT_EQ(results->GetColumnLabel(4), CString(L"Time Period"));
    // Text and not a number, because the last bucket is open-ended and reads "2+".
    EXPECT_EQ(results->GetColumnType(4), AD_COLUMN_TEXT);
    Rows rows = ReadAll(results);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().back(), L"0");

    // The state column is headed by the state field, also when the first legend names another
    // field (an imported chart's lone second legend arrives there).
    chart.legend2 = false;
    query = ChartQuery(chart);
    // Replaces the State that ChartQuery has set. The trend field stays State, and the heading has
    // to follow that one.
    query->GetChartDef()->Legend1Field = L"platform";
    results = BuildResultSet(session_, query);
    results->Execute();
    ASSERT_EQ(results->GetColumnCount(), 3);
    EXPECT_EQ(results->GetColumnLabel(AD_AGING_COLUMN_STATE), CString(L"State"));
    EXPECT_EQ(results->GetColumnLabel(3), CString(L"Time Period"));
    rows = ReadAll(results);
    ASSERT_FALSE(rows.empty());
    // With a count of 3 the buckets are numbered from 0, so the last is 3 - 1 = 2, and the plus
    // marks that it also takes everything older.
    EXPECT_EQ(rows.back().back(), L"2+");
}

// The refusal is expected from Execute(). The query and the result set are built outside
// MessageOf, so they must accept these settings without a failure.
TEST_F(TrendTest, ChartsThatCannotBeCountedAreRefused) {
    struct Case {
        const char *name;
        std::function<void(AdQueryDefPtr &)> change;
        Message expected;
    };
    // Each change breaks a chart that is otherwise countable. Days from year one until kNow make
    // over 700,000 periods; kMaxTrendPeriods + 1 is the smallest bucket count above the limit.
    const Case cases[] = {
        {"no start date", [](AdQueryDefPtr &query) { query->SetTrendStartDate(L""); },
         kTrendNeedsStart},
        {"days since year one",
         [](AdQueryDefPtr &query) {
             query->SetTrendStartDate(L"0001-01-01");
             query->SetTrendIntervalFunc(AD_FUNCTION_DAY);
         },
         kTooManyPeriods},
        {"too many aging buckets",
         [](AdQueryDefPtr &query) {
             query->SetTrendType(AD_TREND_AGING);
             query->SetTrendIntervalCount(kMaxTrendPeriods + 1);
         },
         kTooManyPeriods},
    };
    Chart chart{"",   AD_TREND_TOTALS, AD_FUNCTION_MONTH, 1, L"2025-01-01", nullptr, 1, false, {},
                false};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh query for each case, so one case's change can't cause the next one's refusal.
        AdQueryDefPtr query = ChartQuery(chart);
        c.change(query);
        AdResultSetPtr results = BuildResultSet(session_, query);
        EXPECT_EQ(MessageOf([&] { results->Execute(); }), static_cast<int>(c.expected));
    }

    AdEntityDef *customers = GetEntityDef(session_, L"Customer");
    // Built by hand because ChartQuery is tied to Defect and its State field. Aging is chosen
    // since it runs without a start date, so a missing start can't be the reason for the refusal.
    AdQueryDefPtr stateless = BuildQueryDef(session_, customers, 1);
    stateless->BuildChartDef();
    stateless->SetTrendType(AD_TREND_AGING);
    AdResultSetPtr results = BuildResultSet(session_, stateless);
    EXPECT_EQ(MessageOf([&] { results->Execute(); }), static_cast<int>(kTrendNeedsStates));
}

} // namespace
} // namespace lumarc::query::testing
