// Trend and aging charts as one SQL statement over the store's history lines: the time periods
// from the trend settings, the records from the query's own filter, and the counts per period,
// state and second legend value (the columns AD_TREND_COLUMN_* and AD_AGING_COLUMN_* of
// AdQueryTypes.h).
#pragma once

#include "QuerySql.h"

namespace lumarc::query {

// Periods of a trend (and buckets of an aging chart) beyond this many are refused.
constexpr long kMaxTrendPeriods = 100000;

// The SQL of a query for which AdQueryDef::IsTrendChart() holds.
Sql MakeTrendSql(const AdQueryDef &queryDef, const store::Session &engine,
                 const SqlOptions &options);

} // namespace lumarc::query
