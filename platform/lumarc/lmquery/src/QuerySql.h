// Making SQL from a query definition: joins along reference paths, the filter tree with bound
// values, sort, grouping and aggregates, the dbid columns. Identifiers come from the schema only
// (through QuoteIdentifier); every value of a filter is a bound parameter.
#pragma once

#include "AdQueryDef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumarc::query {

struct SqlValue {
    bool isNumber = false;
    int64_t number = 0;
    std::wstring text;
};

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
};

struct SqlOptions {
    long limit = 0; // > 0: at most limit + 1 rows, so that a cut can be told
};

Sql MakeSql(const AdQueryDef &queryDef, const SqlOptions &options);
std::wstring WideOf(const std::string &utf8);

} // namespace lumarc::query
