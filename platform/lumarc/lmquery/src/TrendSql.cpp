// Trend and aging charts over the store's history lines (see TrendSql.h). Each history line
// records an action with the state before and after it; a line whose states differ is the
// record entering its new state, and a record stands in a state from such a line until its next
// line. Periods and buckets are computed in SQL from bound dates; the record filter, the
// second legend and the result order come from the query definition.
#include "TrendSql.h"

#include "QueryErrors.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Clock.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/ValueText.h"

#include <algorithm>
#include <cstdint>

namespace lumarc::query {
namespace {

// A local time without a zone, as the store writes it; seconds count as in SQLite's
// strftime('%s'), which reads such a text as if it were UTC, so both sides agree.
struct Moment {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Moment CivilFromSeconds(int64_t seconds) {
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Moment moment;
    moment.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    moment.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    moment.year = static_cast<int>(yoe + era * 400 + (moment.month <= 2));
    moment.hour = static_cast<int>(rest / 3600);
    moment.minute = static_cast<int>(rest / 60 % 60);
    moment.second = static_cast<int>(rest % 60);
    return moment;
}

int64_t SecondsOf(const Moment &moment) {
    return DaysFromCivil(moment.year, moment.month, moment.day) * 86400 + moment.hour * 3600 +
           moment.minute * 60 + moment.second;
}

// A date the definition accepted (the store's forms); `dateOnly` tells whether it named a time.
Moment MomentOf(const CString &text, bool *dateOnly = nullptr) {
    std::wstring given = metadata::Wide(text);
    std::optional<std::wstring> canonical = store::CanonicalDateTime(given);
    if (!canonical)
        Fail(kNotADate, {{L"date", text}});
    Moment moment;
    std::swscanf(canonical->c_str(), L"%d-%d-%d %d:%d:%d", &moment.year, &moment.month, &moment.day,
                 &moment.hour, &moment.minute, &moment.second);
    if (dateOnly) {
        size_t first = given.find_first_not_of(L" \t");
        size_t split = given.find_first_of(L" T", first == std::wstring::npos ? 0 : first);
        *dateOnly = split == std::wstring::npos ||
                    given.find_first_not_of(L" \t", split) == std::wstring::npos;
    }
    return moment;
}

bool StartsAMonth(const Moment &moment) {
    return moment.day == 1 && moment.hour == 0 && moment.minute == 0 && moment.second == 0;
}

std::wstring TextOf(const Moment &moment) {
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", moment.year, moment.month,
                  moment.day, moment.hour, moment.minute, moment.second);
    return buffer;
}

class TrendBuilder {
public:
    TrendBuilder(const AdQueryDef &queryDef, const store::Session &engine,
                 const SqlOptions &options)
        : def_(queryDef), engine_(engine), options_(options), chart_(*queryDef.GetChartDef()) {}

    Sql Make();

private:
    std::string Param(const std::wstring &text) {
        SqlValue value;
        value.text = text;
        sql_.values.push_back(value);
        return "?" + std::to_string(sql_.values.size());
    }
    std::string Param(int64_t number) {
        SqlValue value;
        value.isNumber = true;
        value.number = number;
        sql_.values.push_back(value);
        return "?" + std::to_string(sql_.values.size());
    }

    void Settings();
    std::string CalendarPoint(const std::string &anchor, const Moment &at,
                              const std::string &months);
    std::string PeriodStart(const std::string &k);
    std::string PeriodOf(const std::string &x);
    std::string BucketOf(const std::string &x);
    std::string StateCondition(const std::string &state);
    // The join that keeps the query's records, and their second legend value. A type's history
    // lines are exactly its records' (a deleted record's lines go with it), so a query that keeps
    // every record and has no second legend reads the lines alone.
    bool EveryRecord() const { return scope_.where == "1" && !legend2_; }
    std::string Records(const std::string &alias) const {
        return EveryRecord() ? "" : " JOIN recs r ON r.dbid = " + alias + ".dbid";
    }
    std::string Legend() const { return EveryRecord() ? "NULL" : "r.l2"; }
    std::string TrendCounts();
    std::string AgingCounts();

    const AdQueryDef &def_;
    const store::Session &engine_;
    const SqlOptions &options_;
    const AdChartDef &chart_;
    Sql sql_;
    RecordScope scope_;
    bool aging_ = false;
    bool legend2_ = false;
    bool calendar_ = false; // periods of months (or years) rather than of days
    int64_t unitSize_ = 1;  // interval units per period
    int64_t size_ = 1;      // days or months per period
    int64_t count_ = 1;     // aging buckets
    Moment start_;
    Moment end_; // the first second after the chart's time
    std::string startParam_, endParam_, typeParam_;
};

void TrendBuilder::Settings() {
    aging_ = def_.GetTrendType() == AD_TREND_AGING;
    int64_t size = std::clamp<int64_t>(def_.GetTrendIntervalSize(), 1, kMaxTrendPeriods);
    unitSize_ = size;
    switch (def_.GetTrendIntervalFunc()) {
    case AD_FUNCTION_DAY:
        size_ = size;
        break;
    case AD_FUNCTION_WEEK:
        size_ = 7 * size;
        break;
    case AD_FUNCTION_YEAR:
        calendar_ = true;
        size_ = 12 * size;
        break;
    default:
        calendar_ = true;
        size_ = size;
        break;
    }
    // The chart ends with its end date's day (or second, when it names a time), else now.
    bool dateOnly = false;
    Moment end = def_.GetTrendEndDate().IsEmpty() ? MomentOf(store::NowTimestamp().c_str())
                                                  : MomentOf(def_.GetTrendEndDate(), &dateOnly);
    end_ = CivilFromSeconds(SecondsOf(end) + (dateOnly ? 86400 : 1));
    endParam_ = Param(TextOf(end_));
    if (aging_) {
        count_ = def_.GetTrendIntervalCount();
        if (count_ > kMaxTrendPeriods)
            Fail(kTooManyPeriods, {{L"limit", CString(std::to_wstring(kMaxTrendPeriods).c_str())}});
        return;
    }
    if (def_.GetTrendStartDate().IsEmpty())
        Fail(kTrendNeedsStart);
    start_ = MomentOf(def_.GetTrendStartDate());
    startParam_ = Param(TextOf(start_));
    // A month is at least 28 days: refused before SQLite is asked to make the periods.
    const int64_t shortest = (calendar_ ? 28 : 1) * size_ * 86400;
    if ((SecondsOf(end_) - SecondsOf(start_)) / shortest >= kMaxTrendPeriods)
        Fail(kTooManyPeriods, {{L"limit", CString(std::to_wstring(kMaxTrendPeriods).c_str())}});
}

// The moment `months` (an SQL integer) calendar months from `anchor` (a bound date at `at`),
// on the anchor's day of the month or the month's last day when it is shorter.
std::string TrendBuilder::CalendarPoint(const std::string &anchor, const Moment &at,
                                        const std::string &months) {
    wchar_t time[16];
    std::swprintf(time, 16, L" %02d:%02d:%02d", at.hour, at.minute, at.second);
    return "(min(date(" + anchor + ", 'start of month', (" + months + ") || ' months', " +
           Param(int64_t{at.day - 1}) + " || ' days'), date(" + anchor + ", 'start of month', ((" +
           months + ") + 1) || ' months', '-1 days')) || " + Param(time) + ")";
}

std::string TrendBuilder::PeriodStart(const std::string &k) {
    if (calendar_)
        return CalendarPoint(startParam_, start_, "(" + k + ") * " + Param(size_));
    return "datetime(" + startParam_ + ", ((" + k + ") * " + Param(size_) + ") || ' days')";
}

// The period of a time x with start <= x < end.
std::string TrendBuilder::PeriodOf(const std::string &x) {
    if (!calendar_)
        return "((CAST(strftime('%s', " + x + ") AS INTEGER) - " + Param(SecondsOf(start_)) +
               ") / " + Param(size_ * 86400) + ")";
    // Whole months since the start's month; in a period's first month the day decides.
    std::string months = "(CAST(substr(" + x + ", 1, 4) AS INTEGER) * 12 + CAST(substr(" + x +
                         ", 6, 2) AS INTEGER) - " +
                         Param(int64_t{start_.year} * 12 + start_.month) + ")";
    std::string size = Param(size_);
    // From the first of a month at midnight no time of a period's first month comes earlier.
    if (StartsAMonth(start_))
        return "(" + months + " / " + size + ")";
    return "(" + months + " / " + size + " - (CASE WHEN " + months + " % " + size + " = 0 AND " +
           x + " < " + CalendarPoint(startParam_, start_, months) + " THEN 1 ELSE 0 END))";
}

// The aging bucket of an entry time x < end: 0 for the youngest; the last bucket also holds
// everything older.
std::string TrendBuilder::BucketOf(const std::string &x) {
    std::string bucket;
    if (!calendar_) {
        bucket = "((" + Param(SecondsOf(end_)) + " - CAST(strftime('%s', " + x +
                 ") AS INTEGER) - 1) / " + Param(size_ * 86400) + ")";
    } else {
        // Whole months back from the end's month; in a bucket's last month the day decides.
        std::string months = "(" + Param(int64_t{end_.year} * 12 + end_.month) +
                             " - (CAST(substr(" + x + ", 1, 4) AS INTEGER) * 12 + CAST(substr(" +
                             x + ", 6, 2) AS INTEGER)))";
        std::string size = Param(size_);
        // Up to the first of a month at midnight every time of a bucket's last month is older.
        std::string later =
            StartsAMonth(end_)
                ? std::string()
                : " AND " + x + " >= " + CalendarPoint(endParam_, end_, "-" + months);
        bucket = "(" + months + " / " + size + " - (CASE WHEN " + months + " % " + size + " = 0" +
                 later + " THEN 1 ELSE 0 END))";
    }
    return "min(" + bucket + ", " + Param(count_ - 1) + ")";
}

// The states the chart counts: those of the trend filter, else every state.
std::string TrendBuilder::StateCondition(const std::string &state) {
    std::string condition = state + " <> ''";
    const AdFieldFilter *filter = def_.GetTrendFilter();
    if (!filter || filter->GetValues().GetSize() == 0)
        return condition;
    AdCompOp_t op = filter->GetCompOp();
    bool exclude = op == AD_COMP_OP_NEQ || op == AD_COMP_OP_NOT_IN;
    if (!exclude && op != AD_COMP_OP_EQ && op != AD_COMP_OP_IN)
        return condition;
    std::string list;
    for (INT_PTR i = 0; i < filter->GetValues().GetSize(); ++i)
        list += (i ? ", " : "") + Param(metadata::Wide(filter->GetValues()[i]));
    return condition + " AND " + state + (exclude ? " NOT IN (" : " IN (") + list + ")";
}

// Periods from the start while they begin before the end, each ending where the next begins.
// Transitions count the records entering a state in a period; totals the records standing in
// it at any time of the period (a stay runs from a line to the record's next line).
std::string TrendBuilder::TrendCounts() {
    std::string text =
        "periods(k, ps) AS (SELECT 0, " + startParam_ + " UNION ALL SELECT k + 1, " +
        PeriodStart("k + 1") + " FROM periods WHERE k + 1 < " + Param(int64_t{kMaxTrendPeriods}) +
        " AND " + PeriodStart("k + 1") + " < " + endParam_ +
        "), bounds(k, ps, pe) AS (SELECT k, ps, COALESCE(LEAD(ps) OVER (ORDER BY k), " + endParam_ +
        ") FROM periods WHERE ps < " + endParam_ + "), ";
    if (def_.GetTrendType() == AD_TREND_STATE_TRANSITIONS)
        return text + "hits(k, state, dbid) AS (SELECT " + PeriodOf("h.\"action_timestamp\"") +
               ", h.\"new_state\", h.\"entity_dbid\" FROM \"history\" h WHERE h.\"entitydef_id\" "
               "= " +
               typeParam_ + " AND h.\"action_timestamp\" >= " + startParam_ +
               " AND h.\"action_timestamp\" < " + endParam_ +
               " AND h.\"new_state\" <> h.\"old_state\" AND " + StateCondition("h.\"new_state\"") +
               "), counts(k, state, l2, n) AS (SELECT x.k, x.state, " + Legend() +
               ", COUNT(DISTINCT x.dbid) FROM hits x" + Records("x") + " GROUP BY 1, 2, 3)";
    // Stays of no length (two lines in the same second) count for no period.
    return text +
           "stays(dbid, state, ts, te) AS (SELECT h.\"entity_dbid\", h.\"new_state\", "
           "h.\"action_timestamp\", LEAD(h.\"action_timestamp\") OVER (PARTITION BY "
           "h.\"entity_dbid\" ORDER BY h.\"history_id\") FROM \"history\" h WHERE "
           "h.\"entitydef_id\" = " +
           typeParam_ +
           "), live(dbid, state, te, k, kz) AS (SELECT dbid, state, te, CASE WHEN ts < " +
           startParam_ + " THEN 0 ELSE " + PeriodOf("ts") +
           " END, CASE WHEN te IS NULL OR te >= " + endParam_ +
           " THEN (SELECT MAX(k) FROM bounds) ELSE " + PeriodOf("te") + " END FROM stays WHERE " +
           StateCondition("state") + " AND ts < " + endParam_ +
           " AND (te IS NULL OR (te > ts AND te > " + startParam_ +
           "))), spans(dbid, state, te, k, kz) AS (SELECT dbid, state, te, k, kz FROM live UNION "
           "ALL SELECT dbid, state, te, k + 1, kz FROM spans WHERE k < kz), counts(k, state, l2, "
           "n) AS (SELECT s.k, s.state, " +
           Legend() + ", COUNT(DISTINCT s.dbid) FROM spans s JOIN bounds b ON b.k = s.k" +
           Records("s") + " WHERE s.te IS NULL OR b.ps < s.te GROUP BY 1, 2, 3)";
}

// Records in a counted state at the end, by the time since they last entered it.
std::string TrendBuilder::AgingCounts() {
    std::string size = Param(unitSize_);
    std::string last = Param(count_ - 1);
    return "buckets(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM buckets WHERE k + 1 < " +
           Param(count_) + "), bounds(k, ps) AS (SELECT k, CASE WHEN k = " + last + " THEN (k * " +
           size + ") || '+' WHEN " + size + " = 1 THEN CAST(k AS TEXT) ELSE (k * " + size +
           ") || '-' || ((k + 1) * " + size +
           " - 1) END FROM buckets), entered(dbid, state, ts, line) AS (SELECT h.\"entity_dbid\", "
           "h.\"new_state\", h.\"action_timestamp\", MAX(h.\"history_id\") FROM \"history\" h "
           "WHERE h.\"entitydef_id\" = " +
           typeParam_ + " AND h.\"new_state\" <> h.\"old_state\" AND h.\"action_timestamp\" < " +
           endParam_ + " GROUP BY h.\"entity_dbid\"), counts(k, state, l2, n) AS (SELECT " +
           BucketOf("x.ts") + ", x.state, " + Legend() + ", COUNT(*) FROM entered x" +
           Records("x") + " WHERE " + StateCondition("x.state") + " GROUP BY 1, 2, 3)";
}

Sql TrendBuilder::Make() {
    std::vector<const AdFieldPath *> paths;
    const AdQueryFieldDef *legendField = nullptr;
    if (!chart_.Legend2Field.IsEmpty()) {
        AdFieldPath *path = def_.PathOf(chart_.Legend2Field);
        paths.push_back(path);
        legendField = def_.LookupField(path);
        legend2_ = true;
    }
    scope_ = ScopeRecords(def_, engine_, options_, def_.GetTrendFilter(), paths, sql_);
    typeParam_ = Param(int64_t{scope_.type->id});
    Settings();

    std::string text = "WITH RECURSIVE recs(dbid, l2) AS (SELECT t0.\"dbid\", " +
                       (legend2_ ? scope_.values.front() : std::string("NULL")) + " FROM " +
                       scope_.from + (scope_.where == "1" ? "" : " WHERE " + scope_.where) + "), ";
    text += aging_ ? AgingCounts() : TrendCounts();
    // Every data set has a row for every period, so that gaps read as 0 and running sums
    // carry over them.
    text += ", sets(state, l2) AS (SELECT DISTINCT state, l2 FROM counts), grid(k, ps, state, "
            "l2, n) AS (SELECT b.k, b.ps, s.state, s.l2, COALESCE(c.n, 0) FROM bounds b CROSS "
            "JOIN sets s LEFT JOIN counts c ON c.k = b.k AND c.state = s.state AND c.l2 IS s.l2) ";
    bool midnight = start_.hour == 0 && start_.minute == 0 && start_.second == 0;
    std::string label = aging_ || !midnight ? "ps" : "substr(ps, 1, 10)";
    std::string count = chart_.Cumulative
                            ? "SUM(n) OVER (PARTITION BY state, l2 ORDER BY k ROWS UNBOUNDED "
                              "PRECEDING)"
                            : "n";
    const std::string sets = count + ", state" + (legend2_ ? ", l2" : "");
    text += "SELECT " + (aging_ ? sets + ", " + label : label + ", " + sets) + " FROM grid";
    std::string order = "CASE state";
    for (size_t i = 0; i < scope_.type->states.size(); ++i)
        order += " WHEN " + Param(scope_.type->states[i].name) + " THEN " + std::to_string(i);
    order += " END";
    text += " ORDER BY k, " + order;
    if (legend2_)
        text += legendField && legendField->GetSortType() == AD_SORT_DESC ? ", l2 DESC" : ", l2";
    if (options_.limit > 0)
        text += " LIMIT " + Param(int64_t{options_.limit} + 1);
    sql_.text = text;

    const SqlColumn period{L"Time Period", aging_ ? AD_COLUMN_TEXT : AD_COLUMN_DATE_TIME};
    if (!aging_)
        sql_.columns.push_back(period);
    sql_.columns.push_back({L"Count", AD_COLUMN_INTEGER});
    // The state column holds the records' states, so it is headed by the state field: a chart
    // part's first legend may name another field (an imported chart's lone second legend).
    const store::FieldDef *stateField = scope_.type->StateField();
    sql_.columns.push_back(
        {CString(stateField ? stateField->name.c_str() : store::kStateField), AD_COLUMN_TEXT});
    if (legend2_)
        sql_.columns.push_back(
            {legendField ? legendField->GetLabel() : chart_.Legend2Field, AD_COLUMN_TEXT});
    // An aging chart names its buckets last: the desktop's aging grid shows them in a column of
    // its own before the others, and heads each further column with the result column before it.
    if (aging_)
        sql_.columns.push_back(period);
    return sql_;
}

} // namespace

Sql MakeTrendSql(const AdQueryDef &queryDef, const store::Session &engine,
                 const SqlOptions &options) {
    return TrendBuilder(queryDef, engine, options).Make();
}

} // namespace lumarc::query
