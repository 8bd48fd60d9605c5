// SQL of query definitions over the store's tables: one table per record type (dbid key, one
// column per field), multi-line texts, reference lists, attachments and history in side tables.
#include "QuerySql.h"

#include "QueryErrors.h"
#include "TrendSql.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/ValueText.h"
#include "lumarc/text.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace lumarc::query {
namespace {

using store::FieldDef;
using store::FieldType;
using store::QuoteIdentifier;
using store::RecordTypeDef;

std::string Q(const std::wstring &name) { return QuoteIdentifier(name); }

// Rows a sorted query with side tables' values reads with a lookup each before its run reads the
// rest from the sort that carries the values (Sql::later): some twenty screens of a grid, a
// fraction of a second of lookups on any store, where a reader that goes on past them is most
// likely reading through (Ctrl+End, an export, an automation walk).
constexpr int64_t kLaterRowsAfter = 1000;

class Builder {
public:
    Builder(const AdQueryDef &queryDef, const store::Session &engine)
        : def_(queryDef), engine_(engine), model_(engine.Model()) {
        primary_ = model_.FindTypeById(queryDef.GetPrimaryEntity()->GetDbId());
        if (!primary_)
            Fail(kNoRecordType);
        if (primary_->family) {
            for (long member : primary_->familyMembers)
                if (const RecordTypeDef *type = model_.FindTypeById(member))
                    members_.push_back(type);
        } else {
            members_.push_back(primary_);
        }
        if (members_.empty())
            Fail(kNoRecordType);
    }

    Sql Make(const SqlOptions &options);
    RecordScope Scope(const SqlOptions &options, const AdFieldFilter *skip,
                      const std::vector<const AdFieldPath *> &paths, Sql &sql);

private:
    struct Target {
        std::string alias;
        const RecordTypeDef *type;
        const FieldDef *field;
    };

    std::string Param(SqlValue value) {
        sql_.values.push_back(std::move(value));
        return "?" + std::to_string(sql_.values.size());
    }
    std::string Param(int64_t number) {
        SqlValue value;
        value.isNumber = true;
        value.number = number;
        return Param(value);
    }
    std::string Param(const std::wstring &text) {
        SqlValue value;
        value.text = text;
        return Param(value);
    }

    Target Resolve(const AdFieldPath *path);
    std::string ValueOf(const Target &target);
    static bool OfSideTable(const Target &target);
    static std::string SortedThenRead(const std::vector<std::string> &selected,
                                      const std::vector<bool> &afterSort, const std::string &from,
                                      const std::string &where, const std::string &order);
    std::string ListMembers(const Target &target, const std::string &what);
    std::string Condition(const AdFilterNode *node);
    std::string Comparison(const AdFieldFilter &filter);
    SqlValue ValueFor(const FieldDef &field, const CString &text);
    static int ColumnType(const FieldDef &field);

    const AdQueryDef &def_;
    const store::Session &engine_;
    const store::SchemaModel &model_;
    const RecordTypeDef *primary_ = nullptr;
    std::vector<const RecordTypeDef *> members_;
    const RecordTypeDef *root_ = nullptr; // the member whose table is t0
    // In a family, a path that a member lacks reads as NULL there; elsewhere it is an error.
    bool lenient_ = false;
    const PromptedAnswers *answers_ = nullptr;
    // A comparison that selects something other than records (the trend filter) reads as true.
    const AdFilterNode *skip_ = nullptr;
    std::map<std::wstring, std::string> aliases_; // path prefix (folded) -> join alias
    std::string joins_;
    Sql sql_;
};

Builder::Target Builder::Resolve(const AdFieldPath *path) {
    if (!path)
        Fail(kUnknownFieldPath, {{L"type", primary_->name.c_str()}, {L"path", L""}});
    std::wstring text = metadata::Wide(path->GetName());
    const RecordTypeDef *type = root_;
    std::string alias = "t0";
    std::wstring prefix;
    size_t start = 0;
    while (true) {
        size_t dot = text.find(L'.', start);
        std::wstring segment = text.substr(start, dot == std::wstring::npos ? dot : dot - start);
        const FieldDef *field = type->FindField(segment);
        if (!field && lenient_)
            return {alias, type, nullptr};
        if (!field)
            Fail(kUnknownFieldPath, {{L"type", primary_->name.c_str()}, {L"path", text.c_str()}});
        if (dot == std::wstring::npos)
            return {alias, type, field};
        const RecordTypeDef *next = model_.FindTypeById(field->referenceTypeId);
        if (field->type != FieldType::Reference || !next)
            Fail(kUnknownFieldPath, {{L"type", primary_->name.c_str()}, {L"path", text.c_str()}});
        prefix += text::FoldCase(segment) + L".";
        auto found = aliases_.find(prefix);
        if (found == aliases_.end()) {
            std::string joined = "t" + std::to_string(aliases_.size() + 1);
            joins_ += " LEFT JOIN " + Q(next->TableName()) + " " + joined + " ON " + joined +
                      ".\"dbid\" = " + alias + "." + Q(field->dbName);
            found = aliases_.emplace(prefix, joined).first;
        }
        alias = found->second;
        type = next;
        start = dot + 1;
    }
}

std::string Builder::ListMembers(const Target &target, const std::string &what) {
    const RecordTypeDef *referred = model_.FindTypeById(target.field->referenceTypeId);
    if (!referred)
        Fail(kUnknownFieldPath,
             {{L"type", primary_->name.c_str()}, {L"path", target.field->name.c_str()}});
    return "FROM \"ref_list\" l JOIN " + Q(referred->TableName()) +
           " r ON r.\"dbid\" = l.\"target_dbid\" WHERE l.\"entity_dbid\" = " + target.alias +
           ".\"dbid\" AND l.\"fielddef_id\" = " + Param(int64_t{target.field->id}) + what;
}

std::string Builder::ValueOf(const Target &target) {
    if (!target.field)
        return "NULL";
    const FieldDef &field = *target.field;
    const std::string &a = target.alias;
    switch (field.type) {
    case FieldType::State: {
        std::string text = "CASE " + a + "." + Q(store::kStateColumn);
        for (const store::StateDef &state : target.type->states)
            text += " WHEN " + Param(int64_t{state.id}) + " THEN " + Param(state.name);
        return text + " END";
    }
    case FieldType::Mastership: {
        std::string text = "CASE " + a + "." + Q(store::kMastershipColumn);
        for (const store::ReplicaEntry &replica : engine_.Replicas())
            text += " WHEN " + Param(int64_t{replica.dbid}) + " THEN " + Param(replica.name);
        return text + " END";
    }
    case FieldType::Reference: {
        const RecordTypeDef *referred = model_.FindTypeById(field.referenceTypeId);
        // Untranslated references are the referred records' dbids.
        if (!def_.GetTranslateReferenceFields())
            return a + "." + Q(field.dbName);
        if (!referred)
            return "NULL";
        return "(SELECT x.\"id\" FROM " + Q(referred->TableName()) + " x WHERE x.\"dbid\" = " + a +
               "." + Q(field.dbName) + ")";
    }
    case FieldType::MultiLineText:
        return "(SELECT m.\"text\" FROM \"multiline_text\" m WHERE m.\"entity_dbid\" = " + a +
               ".\"dbid\" AND m.\"entity_fielddef_id\" = " + Param(int64_t{field.id}) + ")";
    case FieldType::ReferenceList:
        return "(SELECT group_concat(r.\"id\", char(10)) " + ListMembers(target, "") + ")";
    case FieldType::AttachmentList:
        return "(SELECT group_concat(f.\"filename\", char(10)) FROM \"attachments\" f WHERE "
               "f.\"entity_dbid\" = " +
               a + ".\"dbid\" AND f.\"fielddef_id\" = " + Param(int64_t{field.id}) + ")";
    case FieldType::History:
        // One entry per line in the order of the entries, its parts separated by TAB: the
        // entry's number, timestamp, user, action, old state, new state. The grid's history
        // rule drops the first part of a cell, which is then the number the line order tells.
        // The reading connection's aggregate orders and joins them (ReadingConnection.h).
        return std::string("(SELECT ") + store::kHistoryLinesFunction +
               "(h.\"history_id\", h.\"action_timestamp\", h.\"user_name\", "
               "h.\"action_name\", h.\"old_state\", h.\"new_state\") FROM \"history\" h WHERE "
               "h.\"entity_dbid\" = " +
               a + ".\"dbid\")";
    default:
        return a + "." + Q(field.dbName);
    }
}

// A value the record's own row does not hold, read from a side table by the record's dbid alone:
// a multi-line text, a list, the attachments' names, the history.
bool Builder::OfSideTable(const Target &target) {
    if (!target.field || target.alias != "t0")
        return false;
    switch (target.field->type) {
    case FieldType::MultiLineText:
    case FieldType::ReferenceList:
    case FieldType::AttachmentList:
    case FieldType::History:
        return true;
    default:
        return false;
    }
}

// The name SQLite gives a value of a select list without AS: a column's own name, else the
// expression's text.
std::string FlatName(const std::string &value) {
    const size_t dot = value.find(".\"");
    if (dot == std::string::npos || value.back() != '"' || value.size() < dot + 3)
        return value;
    std::string name;
    for (size_t i = dot + 2; i + 1 < value.size(); ++i) {
        if (value[i] == '"') {
            if (value[i + 1] != '"')
                return value;
            ++i;
        }
        name += value[i];
    }
    for (size_t i = 0; i < dot; ++i)
        if (!std::isalnum(static_cast<unsigned char>(value[i])))
            return value;
    return name;
}

// A sorted query whose shown values include side tables' (OfSideTable) that are not sort keys:
// the records are sorted by their keys, with only their own columns and dbid, and those values
// are read after the sort, for the rows read. Sorted with the records, every value went through
// SQLite's sort: the sort of a store of large descriptions read and carried all of them (the
// store's size in sort files) before its first row, where a mail or a grid's first screen reads a
// few thousand.
// The sort is the first and only FROM-clause subquery of an outer query that neither sorts,
// groups nor joins, and whose select list holds subqueries (the side values). SQLite then runs the
// subquery as a co-routine through its merge sorter and hands out its rows in its order, reading
// the side values for each row as it is handed out; it does not merge such a subquery into the
// outer query. A LIMIT on the subquery would keep it apart too, but SQLite sorts a limited select
// into a b-tree, one insert a row, many times slower than its merge sorter when keys arrive in
// scattered order. The row order relies on that plan, not on SQL's meaning: the query tests hold
// it. The columns bear the names the flat statement gives them, so the text reads the same in a
// SQL tab; the values (`t0."dbid"` read as the subquery's dbid) and the order (the same keys,
// dbid last) are the flat statement's.
std::string Builder::SortedThenRead(const std::vector<std::string> &selected,
                                    const std::vector<bool> &afterSort, const std::string &from,
                                    const std::string &where, const std::string &order) {
    std::string inner = "SELECT t0.\"dbid\" AS \"dbid\"";
    std::string outer = "SELECT ";
    for (size_t i = 0; i < selected.size(); ++i) {
        if (afterSort[i]) {
            outer += (i ? ", " : "") + selected[i];
            continue;
        }
        const std::string column = "\"c" + std::to_string(i + 1) + "\"";
        inner += ", " + selected[i] + " AS " + column;
        outer += (i ? ", t0." : "t0.") + column + " AS " + Q(text::FromUtf8(FlatName(selected[i])));
    }
    inner += " FROM " + from;
    if (where != "1")
        inner += " WHERE " + where;
    inner += " ORDER BY " + order;
    return outer + " FROM (" + inner + ") t0";
}

int Builder::ColumnType(const FieldDef &field) {
    switch (field.type) {
    case FieldType::ShortText:
        return AD_COLUMN_TEXT;
    case FieldType::MultiLineText:
        return AD_COLUMN_LONG_TEXT;
    case FieldType::Integer:
    case FieldType::DbId:
        return AD_COLUMN_INTEGER;
    case FieldType::DateTime:
        return AD_COLUMN_DATE_TIME;
    case FieldType::History:
        return AD_COLUMN_TEXT;
    default:
        return AD_COLUMN_OTHER_TEXT;
    }
}

SqlValue Builder::ValueFor(const FieldDef &field, const CString &given) {
    std::wstring text = metadata::Wide(given);
    SqlValue value;
    value.text = text;
    if (field.type == FieldType::Integer || field.type == FieldType::DbId) {
        if (std::optional<int64_t> number = store::ParseWholeNumber(text)) {
            value.isNumber = true;
            value.number = *number;
        }
    } else if (field.type == FieldType::DateTime) {
        if (std::optional<std::wstring> date = store::CanonicalDateTime(text))
            value.text = *date;
    }
    return value;
}

std::string Builder::Comparison(const AdFieldFilter &filter) {
    // A prompted comparison takes this run's answer when there is one, else its own values.
    CStringArray answered;
    const CStringArray *given = &filter.GetValues();
    if (!filter.GetPrompt().IsEmpty() && answers_) {
        auto found = answers_->find(filter.GetFilterId());
        if (found != answers_->end()) {
            for (const std::wstring &value : found->second)
                answered.Add(value.c_str());
            given = &answered;
        }
    }
    const CStringArray &values = *given;
    // A prompted comparison nobody answered leaves the rows alone.
    if (!filter.GetPrompt().IsEmpty() && values.GetSize() == 0)
        return "1";
    Target target = Resolve(filter.GetFieldPath());
    AdCompOp_t op = filter.GetCompOp();
    auto need = [&] { CheckValueCount(filter, values.GetSize()); };
    auto list = [&]() {
        std::string text;
        for (INT_PTR i = 0; i < values.GetSize(); ++i)
            text += (i ? ", " : "") + Param(ValueFor(*target.field, values[i]));
        return text;
    };
    if (!target.field)
        return op == AD_COMP_OP_IS_NULL ? "1" : "0";
    if (target.field->type == FieldType::ReferenceList &&
        (op == AD_COMP_OP_EQ || op == AD_COMP_OP_IN || op == AD_COMP_OP_NEQ ||
         op == AD_COMP_OP_NOT_IN)) {
        need();
        std::string exists =
            "EXISTS (SELECT 1 " + ListMembers(target, "") + " AND r.\"id\" IN (" + list() + "))";
        return (op == AD_COMP_OP_EQ || op == AD_COMP_OP_IN) ? exists : "NOT " + exists;
    }
    std::string e = ValueOf(target);
    switch (op) {
    case AD_COMP_OP_EQ:
    case AD_COMP_OP_IN:
        need();
        return e + " IN (" + list() + ")";
    case AD_COMP_OP_NEQ:
    case AD_COMP_OP_NOT_IN:
        need();
        return "(" + e + " IS NULL OR " + e + " NOT IN (" + list() + "))";
    case AD_COMP_OP_LT:
    case AD_COMP_OP_LTE:
    case AD_COMP_OP_GT:
    case AD_COMP_OP_GTE: {
        need();
        const char *sign = op == AD_COMP_OP_LT    ? " < "
                           : op == AD_COMP_OP_LTE ? " <= "
                           : op == AD_COMP_OP_GT  ? " > "
                                                  : " >= ";
        return e + sign + Param(ValueFor(*target.field, values[0]));
    }
    case AD_COMP_OP_LIKE:
    case AD_COMP_OP_NOT_LIKE: {
        need();
        std::wstring pattern = L"%";
        for (wchar_t c : metadata::Wide(values[0])) {
            if (c == L'%' || c == L'_' || c == L'\\')
                pattern += L'\\';
            pattern += c;
        }
        pattern += L'%';
        std::string like = e + " LIKE " + Param(pattern) + " ESCAPE '\\'";
        return op == AD_COMP_OP_LIKE ? like : "(" + e + " IS NULL OR NOT " + like + ")";
    }
    case AD_COMP_OP_BETWEEN:
    case AD_COMP_OP_NOT_BETWEEN: {
        need();
        std::string between = e + " BETWEEN " + Param(ValueFor(*target.field, values[0])) +
                              " AND " + Param(ValueFor(*target.field, values[1]));
        return op == AD_COMP_OP_BETWEEN ? between : "(" + e + " IS NULL OR NOT " + between + ")";
    }
    case AD_COMP_OP_IS_NULL:
        return "(" + e + " IS NULL OR " + e + " = '')";
    case AD_COMP_OP_IS_NOT_NULL:
        return "(" + e + " IS NOT NULL AND " + e + " <> '')";
    default:
        Fail(kUnknownText,
             {{L"text", CString(std::to_wstring(op).c_str())}, {L"kind", L"comparison"}});
    }
}

std::string Builder::Condition(const AdFilterNode *node) {
    if (!node || node == skip_)
        return "1";
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node))
        return Comparison(*comparison);
    // Parts that hold for every record (an unanswered prompt, the trend filter) drop out of an
    // AND, so a filter that keeps every record reads as "1".
    const bool any = node->GetBoolOp() == AD_BOOL_OP_OR;
    std::string text;
    for (int i = 0; i < node->NumChildren(); ++i) {
        std::string part = Condition(node->GetChild(i));
        if (part == "1" && !any)
            continue;
        text += (text.empty() ? "" : any ? " OR " : " AND ") + part;
    }
    return text.empty() ? "1" : "(" + text + ")";
}

std::string DateFunction(AdDbFunction_t function, const std::string &e) {
    switch (function) {
    case AD_FUNCTION_DAY:
        return "strftime('%Y-%m-%d', " + e + ")";
    case AD_FUNCTION_WEEK:
        return "strftime('%Y-W%W', " + e + ")";
    case AD_FUNCTION_MONTH:
        return "strftime('%Y-%m', " + e + ")";
    case AD_FUNCTION_YEAR:
        return "strftime('%Y', " + e + ")";
    default:
        return e;
    }
}

const char *AggregateFunction(AdDbAggregate_t aggregate) {
    switch (aggregate) {
    case AD_AGGREGATE_COUNT:
        return "COUNT";
    case AD_AGGREGATE_SUM:
        return "SUM";
    case AD_AGGREGATE_AVERAGE:
        return "AVG";
    case AD_AGGREGATE_MIN:
        return "MIN";
    case AD_AGGREGATE_MAX:
        return "MAX";
    default:
        return nullptr;
    }
}

Sql Builder::Make(const SqlOptions &options) {
    answers_ = options.answers;
    bool grouped = false;
    for (int i = 1; i <= def_.GetFieldCount(); ++i) {
        const AdQueryFieldDef *field = def_.GetField(i);
        grouped = grouped || field->GetAggregate() != AD_AGGREGATE_NONE || field->IsGroupBy();
    }
    const bool family = members_.size() > 1 || primary_->family;
    lenient_ = family;

    // The value of every field in each member's table. A single record type is queried
    // directly, so that SQLite streams its rows; a family's members are joined by UNION ALL
    // below an outer query that sorts and groups.
    std::vector<std::string> values(static_cast<size_t>(def_.GetFieldCount()));
    std::vector<int> types(values.size(), AD_COLUMN_TEXT);
    std::vector<bool> dates(values.size(), false);
    std::vector<bool> ofSideTables(values.size(), false);
    std::string from;
    std::string where;
    for (size_t m = 0; m < members_.size(); ++m) {
        root_ = members_[m];
        aliases_.clear();
        joins_.clear();
        std::string select = "SELECT ";
        for (int i = 1; i <= def_.GetFieldCount(); ++i) {
            Target target = Resolve(def_.GetField(i)->GetFieldPath());
            size_t index = static_cast<size_t>(i - 1);
            if (m == 0 && target.field) {
                types[index] = ColumnType(*target.field);
                dates[index] = target.field->type == FieldType::DateTime;
            }
            std::string value = ValueOf(target);
            ofSideTables[index] = !family && OfSideTable(target);
            if (family)
                select += value + " AS \"f" + std::to_string(i) + "\", ";
            else
                values[index] = value;
        }
        std::string condition = Condition(def_.GetTopFilterNode());
        std::string source = Q(root_->TableName()) + " t0" + joins_;
        if (!family) {
            from = source;
            where = condition;
            break;
        }
        select += "t0.\"dbid\" AS \"dbid\", " + Param(root_->name) + " AS \"type\" FROM " + source;
        if (condition != "1")
            select += " WHERE " + condition;
        from += (m ? " UNION ALL " : "(") + select;
    }
    std::string dbid = "t0.\"dbid\"";
    if (family) {
        from += ") t0";
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = "t0.\"f" + std::to_string(i + 1) + "\"";
        where = "1";
    }

    std::vector<std::string> selected;
    std::vector<bool> afterSort; // of each selected value: read after the sort (SortedThenRead)
    std::vector<std::string> groupBy;
    std::vector<std::pair<std::pair<int, int>, std::string>> orderBy; // (order, position)
    if (def_.GetDbIdFirst() && !grouped) {
        selected.push_back(dbid);
        afterSort.push_back(false);
        sql_.columns.push_back({L"dbid", AD_COLUMN_INTEGER});
    }
    for (int i = 1; i <= def_.GetFieldCount(); ++i) {
        const AdQueryFieldDef *field = def_.GetField(i);
        size_t index = static_cast<size_t>(i - 1);
        std::string e = values[index];
        int type = types[index];
        if (field->IsGroupBy() && dates[index] && field->GetFunction() != AD_FUNCTION_NONE) {
            e = DateFunction(field->GetFunction(), e);
            type = AD_COLUMN_TEXT;
        }
        if (const char *aggregate = AggregateFunction(field->GetAggregate())) {
            e = std::string(aggregate) + "(" + e + ")";
            if (field->GetAggregate() == AD_AGGREGATE_COUNT)
                type = AD_COLUMN_INTEGER;
            else if (field->GetAggregate() == AD_AGGREGATE_AVERAGE)
                type = AD_COLUMN_FLOAT;
        } else if (grouped) {
            groupBy.push_back(e);
        }
        if (field->GetSortType() != AD_SORT_NONE)
            orderBy.push_back({{field->GetSortOrder(), i},
                               e + (field->GetSortType() == AD_SORT_DESC ? " DESC" : " ASC")});
        if (field->GetIsShown()) {
            selected.push_back(e);
            afterSort.push_back(!grouped && ofSideTables[index] &&
                                field->GetSortType() == AD_SORT_NONE);
            sql_.columns.push_back({field->GetLabel(), type});
        }
    }
    if (!grouped) {
        selected.push_back(dbid);
        selected.push_back(family ? std::string("t0.\"type\"") : Param(members_.front()->name));
        sql_.hiddenDbId = true;
    }
    afterSort.resize(selected.size(), false);
    if (selected.empty())
        selected.push_back("NULL");

    std::string text = "SELECT ";
    for (size_t i = 0; i < selected.size(); ++i)
        text += (i ? ", " : "") + selected[i];
    text += " FROM " + from;
    if (where != "1")
        text += " WHERE " + where;
    if (!groupBy.empty()) {
        text += " GROUP BY ";
        for (size_t i = 0; i < groupBy.size(); ++i)
            text += (i ? ", " : "") + groupBy[i];
    }
    sql_.body = text;
    std::stable_sort(orderBy.begin(), orderBy.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string order;
    for (const auto &entry : orderBy)
        order += (order.empty() ? "" : ", ") + entry.second;
    const bool sorted = !order.empty();
    // Rows of equal sort keys keep the records' order, so repeated runs agree.
    if (!grouped)
        order += (order.empty() ? "" : ", ") + dbid;
    if (!order.empty())
        text += " ORDER BY " + order;
    // One value bound for both statements: the rows it keeps are one past the limit.
    const std::string limit =
        options.limit > 0 ? " LIMIT " + Param(int64_t{options.limit} + 1) : std::string();
    text += limit;
    sql_.text = text;
    if (sorted && std::find(afterSort.begin(), afterSort.end(), true) != afterSort.end()) {
        // The rows past the first screens come from the flat statement, whose sort carries every
        // value: read through, it reads the side tables in the records' order where the
        // lookups after the sort would go wherever the keys take them (LaterRows).
        sql_.later.sql = std::move(sql_.text);
        sql_.later.after = kLaterRowsAfter;
        sql_.text = SortedThenRead(selected, afterSort, from, where, order) + limit;
    }
    return sql_;
}

RecordScope Builder::Scope(const SqlOptions &options, const AdFieldFilter *skip,
                           const std::vector<const AdFieldPath *> &paths, Sql &sql) {
    if (members_.size() > 1 || primary_->family || primary_->kind != store::RecordKind::StateBased)
        Fail(kTrendNeedsStates, {{L"type", primary_->name.c_str()}});
    answers_ = options.answers;
    skip_ = skip;
    sql_ = std::move(sql);
    root_ = primary_;
    RecordScope scope;
    scope.type = primary_;
    for (const AdFieldPath *path : paths)
        scope.values.push_back(ValueOf(Resolve(path)));
    scope.where = Condition(def_.GetTopFilterNode());
    scope.from = Q(root_->TableName()) + " t0" + joins_;
    sql = std::move(sql_);
    return scope;
}

} // namespace

Sql MakeSql(const AdQueryDef &queryDef, const SqlOptions &options) {
    // A session that has logged off fails here, as the platform's failure.
    return AdStoreCall([&] {
        AdSessionPtr session = queryDef.GetSession();
        const store::Session &engine = metadata::EngineOf(session.get());
        if (queryDef.IsTrendChart()) {
            // A limit's probe reads the rows of the whole statement: a chart's rows are few.
            Sql trend = MakeTrendSql(queryDef, engine, options);
            if (trend.body.empty())
                trend.body = trend.text;
            return trend;
        }
        Builder builder(queryDef, engine);
        return builder.Make(options);
    });
}

RecordScope ScopeRecords(const AdQueryDef &queryDef, const store::Session &engine,
                         const SqlOptions &options, const AdFieldFilter *skip,
                         const std::vector<const AdFieldPath *> &paths, Sql &sql) {
    Builder builder(queryDef, engine);
    return builder.Scope(options, skip, paths, sql);
}

std::wstring WideOf(const std::string &utf8) { return text::FromUtf8(utf8); }

Sql ProbeAfter(std::string_view body, const std::vector<SqlValue> &values, long rows) {
    Sql probe;
    probe.values = values;
    SqlValue offset;
    offset.isNumber = true;
    offset.number = rows;
    probe.values.push_back(offset);
    // The body on lines of its own, so that a comment ending hand-written SQL ends there. Made in
    // room taken at once: the body may be megabytes, and a text grown past it holds twice that.
    const std::string head = "SELECT 1 FROM (\n";
    const std::string tail = "\n) LIMIT 1 OFFSET ?" + std::to_string(probe.values.size());
    probe.text.reserve(head.size() + body.size() + tail.size());
    probe.text.append(head).append(body).append(tail);
    return probe;
}

std::string DeclaredText(const AdQueryDef &queryDef) {
    const CString &declared = queryDef.GetDeclaredSQL();
    return text::ToUtf8(
        std::wstring_view(declared.GetString(), static_cast<size_t>(declared.GetLength())));
}

std::string_view DeclaredBody(std::string_view text) {
    size_t end = text.size();
    while (end > 0 &&
           (text[end - 1] == ';' || std::isspace(static_cast<unsigned char>(text[end - 1]))))
        --end;
    return text.substr(0, end);
}

namespace {

void Prompted(const AdFilterNode *node, std::vector<AdFieldFilter *> &found) {
    if (!node)
        return;
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node)) {
        int least = 1;
        BOOL more = FALSE;
        AdCompOpValueCount(comparison->GetCompOp(), least, more);
        if (!comparison->GetPrompt().IsEmpty() && (least > 0 || more))
            found.push_back(const_cast<AdFieldFilter *>(comparison));
        return;
    }
    for (int i = 0; i < node->NumChildren(); ++i)
        Prompted(node->GetChild(i), found);
}

} // namespace

std::vector<AdFieldFilter *> PromptedFilters(const AdQueryDef &queryDef) {
    std::vector<AdFieldFilter *> found;
    Prompted(queryDef.GetTopFilterNode(), found);
    return found;
}

void CheckValueCount(const AdFieldFilter &filter, INT_PTR count) {
    AdCompOp_t op = filter.GetCompOp();
    int least = 1;
    BOOL more = FALSE;
    AdCompOpValueCount(op, least, more);
    if (more ? count < least : count != least)
        Fail(kWrongValueCount,
             {{L"op", AdCompOpToString(op)},
              {L"path", filter.GetFieldPath() ? filter.GetFieldPath()->GetName() : CString()},
              {L"count", CString(std::to_wstring(least).c_str())}});
}

void CheckAnswer(const AdFieldFilter &filter, const std::vector<std::wstring> &values) {
    if (values.empty())
        return;
    CheckValueCount(filter, static_cast<INT_PTR>(values.size()));
    const AdFieldPath *path = filter.GetFieldPath();
    AdFieldDef *field = path ? path->GetFieldDef() : nullptr;
    AdFieldType_t type = field ? field->GetFieldType() : 0;
    CString name = path ? path->GetName() : CString();
    for (const std::wstring &value : values) {
        if ((type == AD_FIELD_INTEGER || type == AD_FIELD_DBID) && !store::ParseWholeNumber(value))
            Fail(kNotANumber, {{L"value", value.c_str()}, {L"field", name}});
        if (type == AD_FIELD_DATE_TIME && !store::CanonicalDateTime(value))
            Fail(kNotADateFor, {{L"value", value.c_str()}, {L"field", name}});
    }
}

} // namespace lumarc::query

void AdCompOpValueCount(AdCompOp_t op, int &least, BOOL &more) {
    least = 1;
    more = FALSE;
    switch (op) {
    case AD_COMP_OP_EQ:
    case AD_COMP_OP_IN:
    case AD_COMP_OP_NEQ:
    case AD_COMP_OP_NOT_IN:
        more = TRUE;
        break;
    case AD_COMP_OP_BETWEEN:
    case AD_COMP_OP_NOT_BETWEEN:
        least = 2;
        break;
    case AD_COMP_OP_IS_NULL:
    case AD_COMP_OP_IS_NOT_NULL:
        least = 0;
        break;
    default:
        break;
    }
}
