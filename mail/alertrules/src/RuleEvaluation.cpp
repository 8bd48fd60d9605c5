// Whether a rule fires for the action performed on a record: its action types, actions, source
// and target states, changed fields and filter query, combined by its operator (0: every
// criterion that is set must hold; 1: one that holds suffices). Names are matched whole, one
// per line, never as parts of longer names.
#include "EmailRules.h"

#include "mail/basic_strings.h"
#include "mail/late_calls.h"

using lumarc::mail::AsLong;
using lumarc::mail::AsObject;
using lumarc::mail::AsString;
using lumarc::mail::BasicError;
using lumarc::mail::Call;

namespace alertrules {

// Comparing whole lines keeps "Close" from matching a line "Closed". The loop copies each item
// because dropping the carriage return changes it; one is removed at most, and blanks are left in
// place and count in the comparison.
bool IsListed(const std::wstring &listText, const std::wstring &name) {
    if (name.empty())
        return false;
    std::optional<std::vector<std::wstring>> items = lumarc::mail::SplitLines(listText);
    if (!items)
        return false;
    for (std::wstring item : *items) {
        if (!item.empty() && item.back() == L'\r')
            item.pop_back();
        if (item == name)
            return true;
    }
    return false;
}

// Used to put a list on one line of the trace. Carriage returns are not touched.
std::wstring JoinWithCommas(const std::wstring &listText) {
    std::wstring joined = listText;
    for (wchar_t &c : joined)
        if (c == L'\n')
            c = L',';
    return joined;
}

// Tabs and line feeds are not trimmed, nor is anything inside the text. For " ann \r" the first
// kept position is 1 and the last is 3, so three characters remain; a text of nothing but blanks
// and carriage returns gives an empty one.
std::wstring TrimAddress(const std::wstring &text) {
    size_t first = text.find_first_not_of(L" \r");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(L" \r");
    return text.substr(first, last - first + 1);
}

// The empty string needs its own test because column values arrive here as text: RuleFires passes
// the operator column as a string, and one never filled in has to read as 0.
LONG NumberOf(const VARIANT &value) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL ||
        (value.vt == VT_BSTR && (value.bstrVal == nullptr || *value.bstrVal == L'\0')))
        return 0;
    return lumarc::mail::AsLong(value);
}

} // namespace alertrules

namespace {

// The name is what a rule's action type list is compared with; changesFields tells whether the
// changed-fields criterion applies to that type.
struct ActionType {
    const wchar_t *name;
    bool changesFields;
};

// Indexed by the platform's action type minus 1, so the order matters: type 7 is entry 6, DELETE.
// A new entry also needs the range check in RuleFires to be widened.
constexpr ActionType kActionTypes[] = {
    {L"SUBMIT", true},     {L"MODIFY", true},       {L"CHANGE_STATE", true},
    {L"DUPLICATE", false}, {L"UNDUPLICATE", false}, {L"IMPORT", true},
    {L"DELETE", false},    {L"BASE", true},         {L"RECORD_SCRIPT_ALIAS", true},
};

} // namespace

// Tests the criteria in a fixed order: action type, action, source state, target state, changed
// fields, filter query. It stops as soon as the outcome is settled, by the first failure when they
// are ANDed or the first match when they are ORed, so the query, which has to be executed, comes
// last. A rule with no criterion set fires under operator 0 and does not under operator 1.
bool CEmailRules::RuleFires(IDispatch *row, IDispatch *record) {
    using alertrules::IsListed;
    using alertrules::JoinWithCommas;
    TraceMsg(L"In RuleFires() Process");
    CComPtr<IDispatch> type =
        AsObject(Call(m_session, L"GetEntityDef", {CComVariant(L"Email_Rule")}));
    // The numbers are column positions in the rule query's row and must stay in step with the
    // order of that query's fields.
    auto column = [&](LONG number) {
        return AsString(Call(row, L"GetColumnValue", {CComVariant(number)}));
    };
    TraceMsg(L"processing rule " + column(3));
    long actionType = AsLong(Call(record, L"GetActionType"));
    // A record outside an action (a script calling the rules on its own) has no action type:
    // the rule does not fire, quietly, rather than failing as a platform call would.
    if (actionType < 1 || actionType > 9)
        return false;
    const ActionType &kind = kActionTypes[actionType - 1];

    long op = 0;
    CComVariant opField =
        Call(type, L"LookupFieldDefNamebyDbName", {CComVariant(L"Operator_Value")});
    // The operator column is read only if the Email_Rule type has such a field. Without it op
    // stays 0 and the criteria are ANDed.
    if (lumarc::mail::AsBool(Call(type, L"IsFieldDefName", {opField}))) {
        std::wstring text = column(10);
        op = alertrules::NumberOf(CComVariant(text.c_str()));
    }
    TraceMsg(op == 0 ? L"Email Rule criteria are ANDed" : L"Email Rule criteria are ORed");
    const wchar_t *notSent = L").  Notification email will not be sent.";

    // One criterion of names: met when the current name is listed in the rule's column.
    auto criterion = [&](long number, const wchar_t *label, const std::wstring &current,
                         const std::wstring &what) -> int {
        std::wstring list = column(number);
        if (list.empty()) {
            TraceMsg(std::wstring(label) + L" criteria not set. (ignored)");
            return 0;
        }
        if (IsListed(list, current)) {
            TraceMsg(std::wstring(label) + L" criteria met.");
            return op == 1 ? 1 : 0;
        }
        std::wstring message = what + L" (" + current + L") not one of (" + JoinWithCommas(list);
        if (op == 0) {
            TraceMsg(message + notSent);
            return -1;
        }
        TraceMsg(message + L").");
        return 0;
    };

    // A verdict of 1 means fire, -1 means do not fire, and 0 means undecided, go on. With op 0 a
    // met criterion gives 0 and an unmet one -1; with op 1 a met one gives 1 and an unmet one 0. A
    // criterion that is not set gives 0 either way. Each later step runs only on 0, which also
    // spares its calls to the record.
    int verdict = criterion(7, L"ActionTypes", kind.name, L"Current actiontype");
    if (verdict == 0)
        verdict = criterion(6, L"Actions", AsString(Call(record, L"GetActionName")), L"Action");
    if (verdict == 0) {
        // The source state is the State field's value from before the action; the target state
        // below is the record's present one.
        CComPtr<IDispatch> old =
            AsObject(Call(record, L"GetFieldOriginalValue", {CComVariant(L"State")}));
        verdict = criterion(8, L"SourceStates", AsString(Call(old, L"GetValue")), L"Source state");
    }
    if (verdict == 0)
        verdict = criterion(9, L"TargetStates", AsString(Call(record, L"LookupStateName")),
                            L"Destination state");
    if (verdict != 0)
        return verdict > 0;

    if (!kind.changesFields) {
        TraceMsg(L"This is a non-field-changing action.  Field changed criteria ignored.");
    } else if (column(4).empty()) {
        TraceMsg(L"Field changed criteria not set. (ignored)");
    } else {
        std::wstring listed = column(4);
        CComVariant fields = Call(record, L"GetFieldsUpdatedThisEntireAction");
        // Anything but an array counts as no updated fields. That fails an ANDed rule at once,
        // while an ORed one still has its query to try.
        if (!(fields.vt & VT_ARRAY) || fields.parray == nullptr) {
            if (op == 0) {
                TraceMsg(L"No fields updated.  Notification will not be sent.");
                return false;
            }
            TraceMsg(L"No fields updated.");
        } else {
            bool matched = true;
            std::wstring updated;
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(fields.parray, 1, &lower);
            SafeArrayGetUBound(fields.parray, 1, &upper);
            // The array may hold variants or plain object pointers, and SafeArrayGetElement writes
            // a different type for each, so the receiving variable has to match.
            VARTYPE elementType = VT_EMPTY;
            SafeArrayGetVartype(fields.parray, &elementType);
            for (LONG i = lower; i <= upper; ++i) {
                CComVariant element;
                if (elementType == VT_VARIANT) {
                    SafeArrayGetElement(fields.parray, &i, &element);
                } else {
                    IDispatch *object = nullptr;
                    SafeArrayGetElement(fields.parray, &i, &object);
                    // SafeArrayGetElement has already added a reference to the object. Setting the
                    // variant's members directly hands that reference over, and the variant
                    // releases it; assigning the pointer would add a second one.
                    element.vt = VT_DISPATCH;
                    element.pdispVal = object;
                }
                std::wstring name = AsString(Call(AsObject(element), L"GetName"));
                updated += name + L",";
                matched = IsListed(listed, name);
                // One listed field is enough. An ORed rule fires right here; an ANDed one leaves
                // the loop and still has to pass the filter query.
                if (matched) {
                    TraceMsg(L"Field changed criteria met.");
                    if (op == 1)
                        return true;
                    break;
                }
            }
            if (!matched) {
                // Removes the comma after the last name. The text cannot be empty here, because
                // matched turns false only in a pass that has appended a name.
                updated.pop_back();
                std::wstring message =
                    L"Updated field(s) (" + updated + L") not one of (" + JoinWithCommas(listed);
                if (op == 0) {
                    TraceMsg(message + L"). Notification email will not be sent");
                    return false;
                }
                TraceMsg(message + L").");
            }
        }
    }

    // With op 0 every earlier criterion has passed by now, and with op 1 none has matched, so in
    // both cases the query's answer is the rule's answer.
    if (CheckQuery(column(5), record, op)) {
        TraceMsg(L"Filter Query criteria were met.  Notification mail will be sent.");
        return true;
    }
    if (op == 1)
        TraceMsg(L"None of the criteria were met.  Notification mail will not be sent.");
    return false;
}

// Runs the named query narrowed to this record by its dbid and reports whether exactly one row
// comes back. No row means the record does not satisfy the query; a second row is traced and also
// counts as not met.
bool CEmailRules::CheckQuery(const std::wstring &queryName, IDispatch *record, long op) {
    if (queryName.empty()) {
        TraceMsg(L"Query criteria not set. (ignored)");
        // A query that is not set must not decide the rule: it counts as met when the criteria are
        // ANDed and as not met when they are ORed.
        return op == 0;
    }
    bool result = false;
    try {
        CComPtr<IDispatch> query =
            AsObject(Call(m_workspace, L"GetQueryDef", {CComVariant(queryName.c_str())}));
        // The dbid condition goes on a new top node, which the query's own conditions are combined
        // with.
        CComPtr<IDispatch> node = AsObject(Call(query, L"CreateTopNode", {CComVariant(1)}));
        std::wstring dbid = AsString(Call(record, L"GetDbId"));
        Call(node, L"BuildFilter",
             {CComVariant(L"dbid"), CComVariant(1), CComVariant(dbid.c_str())});
        CComPtr<IDispatch> rows =
            AsObject(Call(m_session, L"BuildResultSet", {CComVariant(query.p)}));
        Call(rows, L"Execute");
        if (AsLong(Call(rows, L"MoveNext")) == 1) {
            if (AsLong(Call(rows, L"MoveNext")) == 1)
                TraceMsg(L"CheckQuery: More than own row returned from query");
            else
                result = true;
        }
    } catch (const BasicError &) {
        // A query that cannot be found or run counts as not met. The error ends here, so it does
        // not reach RuleFires or its caller; an ANDed rule then sends no mail.
        TraceMsg(L"Unexpected exception while processing email rules (CheckQuery)");
        result = false;
    }
    if (result)
        TraceMsg(L"Query criteria met.");
    else if (op == 0)
        TraceMsg(L"Query criteria not met.  Notification email will not be sent.");
    else
        TraceMsg(L"Query criteria not met.");
    return result;
}
