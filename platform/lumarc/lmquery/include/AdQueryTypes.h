// The numbers of lmquery's enumerations (callers pass literals: BuildFilter(..., 13, ...)) and
// the text forms that the transport formats write and read back.
#pragma once

#include <afx.h>

// Comparisons of a field filter.
typedef int AdCompOp_t;
constexpr AdCompOp_t AD_COMP_OP_EQ = 1;
constexpr AdCompOp_t AD_COMP_OP_NEQ = 2;
constexpr AdCompOp_t AD_COMP_OP_LT = 3;
constexpr AdCompOp_t AD_COMP_OP_LTE = 4;
constexpr AdCompOp_t AD_COMP_OP_GT = 5;
constexpr AdCompOp_t AD_COMP_OP_GTE = 6;
constexpr AdCompOp_t AD_COMP_OP_LIKE = 7; // contains
constexpr AdCompOp_t AD_COMP_OP_NOT_LIKE = 8;
constexpr AdCompOp_t AD_COMP_OP_BETWEEN = 9;
constexpr AdCompOp_t AD_COMP_OP_NOT_BETWEEN = 10;
constexpr AdCompOp_t AD_COMP_OP_IS_NULL = 11;
constexpr AdCompOp_t AD_COMP_OP_IS_NOT_NULL = 12;
constexpr AdCompOp_t AD_COMP_OP_IN = 13;
constexpr AdCompOp_t AD_COMP_OP_NOT_IN = 14;
// How many values a comparison takes: `least`, and any number beyond it when `more` is set. Lists
// (EQ, NEQ, IN, NOT_IN) take one or more, the ranges two, the emptiness tests none, the others one.
void AdCompOpValueCount(AdCompOp_t op, int &least, BOOL &more);

typedef int AdBoolOp_t;
constexpr AdBoolOp_t AD_BOOL_OP_AND = 1;
constexpr AdBoolOp_t AD_BOOL_OP_OR = 2;

typedef int AdSort_t;
constexpr AdSort_t AD_SORT_NONE = 0;
constexpr AdSort_t AD_SORT_ASC = 1;
constexpr AdSort_t AD_SORT_DESC = 2;

typedef int AdDbAggregate_t;
constexpr AdDbAggregate_t AD_AGGREGATE_NONE = 0;
constexpr AdDbAggregate_t AD_AGGREGATE_COUNT = 1;
constexpr AdDbAggregate_t AD_AGGREGATE_SUM = 2;
constexpr AdDbAggregate_t AD_AGGREGATE_AVERAGE = 3;
constexpr AdDbAggregate_t AD_AGGREGATE_MIN = 4;
constexpr AdDbAggregate_t AD_AGGREGATE_MAX = 5;

// Date functions of grouped date columns and trend intervals.
typedef int AdDbFunction_t;
constexpr AdDbFunction_t AD_FUNCTION_NONE = 0;
constexpr AdDbFunction_t AD_FUNCTION_DAY = 1;
constexpr AdDbFunction_t AD_FUNCTION_WEEK = 2;
constexpr AdDbFunction_t AD_FUNCTION_MONTH = 3;
constexpr AdDbFunction_t AD_FUNCTION_YEAR = 4;

typedef int AdTrendType_t;
constexpr AdTrendType_t AD_TREND_DISTRIBUTION = 0;
constexpr AdTrendType_t AD_TREND_STATE_TRANSITIONS = 1;
constexpr AdTrendType_t AD_TREND_TOTALS = 2;
constexpr AdTrendType_t AD_TREND_AGING = 3;

// The result columns of a trend chart (AdQueryDef::IsTrendChart, trend types 1 and 2), one row
// per time period and data set, periods in time order: the period (the period's start as a store
// date, date only when periods start at midnight), the count, the state, and the second legend
// field's value when the chart has one.
constexpr long AD_TREND_COLUMN_PERIOD = 1;
constexpr long AD_TREND_COLUMN_COUNT = 2;
constexpr long AD_TREND_COLUMN_STATE = 3;
constexpr long AD_TREND_COLUMN_LEGEND2 = 4;

// The result columns of an aging chart (trend type 3), rows in the same order: first what the
// desktop's aging grid shows after its own bucket column - the count, the state, the second
// legend field's value when the chart has one - and last the bucket's age ("0-6", "7-13",
// "14+"; the last column, 3 or 4).
constexpr long AD_AGING_COLUMN_COUNT = 1;
constexpr long AD_AGING_COLUMN_STATE = 2;
constexpr long AD_AGING_COLUMN_LEGEND2 = 3;

// Types of result columns.
constexpr int AD_COLUMN_TEXT = 1;
constexpr int AD_COLUMN_LONG_TEXT = 2;
constexpr int AD_COLUMN_OTHER_TEXT = 3;
constexpr int AD_COLUMN_INTEGER = 4;
constexpr int AD_COLUMN_DATE_TIME = 5;
constexpr int AD_COLUMN_FLOAT = 6;

// Text forms. Every value has one text, and the reader takes it back (without case); an unknown
// text throws a KeMsgException, an unknown number gives "".
CString AdCompOpToString(AdCompOp_t op);
AdCompOp_t AdStringToCompOp(const wchar_t *text);
CString AdBoolOpToString(AdBoolOp_t op);
AdBoolOp_t AdStringToBoolOp(const wchar_t *text);
CString AdSortToString(AdSort_t sort);
AdSort_t AdStringToSort(const wchar_t *text);
CString AdDbFunctionToString(AdDbFunction_t function);
AdDbFunction_t AdStringToDbFunction(const wchar_t *text);
CString AdDbAggregateToString(AdDbAggregate_t aggregate);
AdDbAggregate_t AdStringToDbAggregate(const wchar_t *text);
CString AdTrendTypeToString(AdTrendType_t type);
AdTrendType_t AdStringToTrendType(const wchar_t *text);
