// Making SQL from a query definition: joins along reference paths, the filter tree with bound
// values, sort, grouping and aggregates, the dbid columns. Identifiers come from the schema only
// (through QuoteIdentifier); every value of a filter is a bound parameter.
#pragma once

#include "AdQueryDef.h"

#include "lumarc/store/QueryRun.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {
class Session;
struct RecordTypeDef;
} // namespace lumarc::store

namespace lumarc::query {

// A bound value of the made SQL, handed to the store's run as it is.
using SqlValue = store::QueryValue;

struct SqlColumn {
    CString label;
    int type = AD_COLUMN_TEXT;
};

struct Sql {
    std::string text;               // UTF-8
    std::vector<SqlValue> values;   // ?1, ?2 ... in order
    std::vector<SqlColumn> columns; // the result columns callers see
    // The record's dbid and its record type's name follow the result columns.
    bool hiddenDbId = false;
    // The statement without its order and limit: what the rows are, not how they come.
    std::string body;
    // Where a local run reads the rows past the first few screens from, if elsewhere.
    store::LaterRows later;
};

// The answers of one run to prompted comparisons, by AdFieldFilter::GetFilterId.
using PromptedAnswers = std::map<long, std::vector<std::wstring>>;

struct SqlOptions {
    long limit = 0; // > 0: at most limit + 1 rows, so that a cut can be told
    // Answers used in place of the prompted comparisons' own values; null: none.
    const PromptedAnswers *answers = nullptr;
};

Sql MakeSql(const AdQueryDef &queryDef, const SqlOptions &options);

// A statement that gives one row when the run of `sql` has more than `rows` rows, and none
// otherwise: its body in a subquery, unsorted, so SQLite stops at that row (the rows before it
// are stepped over inside SQLite, never handed out).
// `body` is the run's statement without its order and limit (Sql::body, or of hand-written SQL
// DeclaredBody), `values` the run's.
Sql ProbeAfter(std::string_view body, const std::vector<SqlValue> &values, long rows);
// The definition's declared SQL as UTF-8, made once from the text the definition holds.
std::string DeclaredText(const AdQueryDef &queryDef);
// The body of hand-written SQL: its text without the semicolons and blanks that end it, as a
// part of `text` (a stored query's text may be megabytes).
std::string_view DeclaredBody(std::string_view text);
// The records a query keeps, for SQL that builds on them (trend and aging): its record type's
// table as t0 with the joins its paths need, its filter with `skip` read as true, and the value
// of each of `paths` per record. Parameters are appended to `sql.values`. Refuses a family or a
// record type without states.
struct RecordScope {
    const store::RecordTypeDef *type = nullptr;
    std::string from;  // "table t0 LEFT JOIN ..."
    std::string where; // "1" when the filter keeps every record
    std::vector<std::string> values;
};
RecordScope ScopeRecords(const AdQueryDef &queryDef, const store::Session &engine,
                         const SqlOptions &options, const AdFieldFilter *skip,
                         const std::vector<const AdFieldPath *> &paths, Sql &sql);

// The prompted comparisons of the filter tree that take values, depth first.
std::vector<AdFieldFilter *> PromptedFilters(const AdQueryDef &queryDef);
// Throws kWrongValueCount unless `count` values suit the comparison's operator.
void CheckValueCount(const AdFieldFilter &filter, INT_PTR count);
// Throws unless the answer suits the comparison: no values (the comparison is left out of the
// run), or as many as its operator takes, each of the field's kind (whole numbers for number
// fields, dates for date fields).
void CheckAnswer(const AdFieldFilter &filter, const std::vector<std::wstring> &values);
std::wstring WideOf(const std::string &utf8);

} // namespace lumarc::query
