// The text forms of lmquery's enumerations. One table per enumeration serves both directions,
// so that what is written is always read back.
#include "AdQueryTypes.h"

#include "QueryErrors.h"

#include <cwctype>
#include <utility>

namespace {

using Entry = std::pair<int, const wchar_t *>;

// Scans the table in order and gives the text of the first entry with this value. A value that has
// no entry gives an empty string rather than a failure, and FromText refuses that string, since no
// entry's text is empty.
template <size_t N> CString ToText(const Entry (&table)[N], int value) {
    for (const Entry &entry : table)
        if (entry.first == value)
            return entry.second;
    return CString();
}

// Compares without regard to case, one character at a time, until either text ends.
bool SameText(const wchar_t *a, const wchar_t *b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    // Equal only if both texts ended together: "LT" against "LTE" leaves the loop with a
    // terminator facing 'E', so a prefix is no match.
    return *a == *b;
}

// The reverse of ToText. It has no return after the last line, so it relies on Fail never coming
// back; `kind` only words the message.
template <size_t N>
int FromText(const Entry (&table)[N], const wchar_t *text, const wchar_t *kind) {
    // Null is looked up as empty text, which matches no entry and so ends in the failure below.
    const wchar_t *given = text ? text : L"";
    for (const Entry &entry : table)
        if (SameText(entry.second, given))
            return entry.first;
    lumarc::query::Fail(lumarc::query::kUnknownText, {{L"text", given}, {L"kind", kind}});
}

// Both directions take the first match, so a value or a text repeated within one table would leave
// the later entry unreachable. Order is otherwise free, as whole texts are compared.
const Entry kCompOps[] = {
    {AD_COMP_OP_EQ, L"EQ"},           {AD_COMP_OP_NEQ, L"NEQ"},
    {AD_COMP_OP_LT, L"LT"},           {AD_COMP_OP_LTE, L"LTE"},
    {AD_COMP_OP_GT, L"GT"},           {AD_COMP_OP_GTE, L"GTE"},
    {AD_COMP_OP_LIKE, L"LIKE"},       {AD_COMP_OP_NOT_LIKE, L"NOT_LIKE"},
    {AD_COMP_OP_BETWEEN, L"BETWEEN"}, {AD_COMP_OP_NOT_BETWEEN, L"NOT_BETWEEN"},
    {AD_COMP_OP_IS_NULL, L"IS_NULL"}, {AD_COMP_OP_IS_NOT_NULL, L"IS_NOT_NULL"},
    {AD_COMP_OP_IN, L"IN"},           {AD_COMP_OP_NOT_IN, L"NOT_IN"},
};
const Entry kBoolOps[] = {{AD_BOOL_OP_AND, L"AND"}, {AD_BOOL_OP_OR, L"OR"}};
// The full words are the only ones read: "ascending" is accepted, "ASC" is refused.
const Entry kSorts[] = {
    {AD_SORT_NONE, L"NONE"}, {AD_SORT_ASC, L"ASCENDING"}, {AD_SORT_DESC, L"DESCENDING"}};
// "NONE" stands in three tables; each caller passes its own table, so the text gives that
// enumeration's value.
const Entry kFunctions[] = {{AD_FUNCTION_NONE, L"NONE"},
                            {AD_FUNCTION_DAY, L"DAY"},
                            {AD_FUNCTION_WEEK, L"WEEK"},
                            {AD_FUNCTION_MONTH, L"MONTH"},
                            {AD_FUNCTION_YEAR, L"YEAR"}};
const Entry kAggregates[] = {{AD_AGGREGATE_NONE, L"NONE"},   {AD_AGGREGATE_COUNT, L"COUNT"},
                             {AD_AGGREGATE_SUM, L"SUM"},     {AD_AGGREGATE_AVERAGE, L"AVERAGE"},
                             {AD_AGGREGATE_MIN, L"MINIMUM"}, {AD_AGGREGATE_MAX, L"MAXIMUM"}};
const Entry kTrendTypes[] = {{AD_TREND_DISTRIBUTION, L"DISTRIBUTION"},
                             {AD_TREND_STATE_TRANSITIONS, L"STATE_TRANSITIONS"},
                             {AD_TREND_TOTALS, L"TOTALS"},
                             {AD_TREND_AGING, L"AGING"}};

} // namespace

CString AdCompOpToString(AdCompOp_t op) { return ToText(kCompOps, op); }
AdCompOp_t AdStringToCompOp(const wchar_t *text) { return FromText(kCompOps, text, L"comparison"); }
CString AdBoolOpToString(AdBoolOp_t op) { return ToText(kBoolOps, op); }
AdBoolOp_t AdStringToBoolOp(const wchar_t *text) {
    return FromText(kBoolOps, text, L"boolean operator");
}
CString AdSortToString(AdSort_t sort) { return ToText(kSorts, sort); }
AdSort_t AdStringToSort(const wchar_t *text) { return FromText(kSorts, text, L"sort kind"); }
CString AdDbFunctionToString(AdDbFunction_t function) { return ToText(kFunctions, function); }
AdDbFunction_t AdStringToDbFunction(const wchar_t *text) {
    return FromText(kFunctions, text, L"function");
}
CString AdDbAggregateToString(AdDbAggregate_t aggregate) { return ToText(kAggregates, aggregate); }
AdDbAggregate_t AdStringToDbAggregate(const wchar_t *text) {
    return FromText(kAggregates, text, L"aggregate");
}
// Distribution is also what numbers above 3 mean, but only 0 writes its text.
CString AdTrendTypeToString(AdTrendType_t type) { return ToText(kTrendTypes, type); }
// A trend type without an entry is written as empty text, which is refused here.
AdTrendType_t AdStringToTrendType(const wchar_t *text) {
    return FromText(kTrendTypes, text, L"trend type");
}
