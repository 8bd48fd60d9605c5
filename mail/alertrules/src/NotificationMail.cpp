// The notification mail of a rule that fires: sender, To and Cc recipients from users, groups,
// fields of the record and literal addresses, the subject from record fields and the body from
// the record's fields, delivered through the mail component. A failure becomes the status text.
#include "EmailRules.h"

#include "mail/basic_strings.h"
#include "mail/late_calls.h"

using lumarc::mail::AsLong;
using lumarc::mail::AsObject;
using lumarc::mail::AsString;
using lumarc::mail::BasicError;
using lumarc::mail::Call;

namespace {

// The value of a record's field as text.
std::wstring FieldText(IDispatch *record, const wchar_t *member, const std::wstring &name) {
    // The member name is a parameter so that one helper reads both the current value
    // (GetFieldValue) and the value before the action (GetFieldOriginalValue); both calls hand
    // back an object whose GetValue gives the text.
    CComPtr<IDispatch> value = AsObject(Call(record, member, {CComVariant(name.c_str())}));
    return AsString(Call(value, L"GetValue"));
}

// Line breaks of a field value put into a subject line would end the header: blanks instead.
std::wstring OneLine(std::wstring text) {
    // Characters are replaced one for one, so the length stays the same: "a\r\nb" becomes "a", two
    // blanks, "b".
    for (wchar_t &c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    return text;
}

// SplitLines may return no value at all; that case becomes an empty list here, so callers can loop
// over the result without a check of their own.
std::vector<std::wstring> Lines(const std::wstring &text) {
    std::optional<std::vector<std::wstring>> items = lumarc::mail::SplitLines(text);
    return items ? *items : std::vector<std::wstring>();
}

} // namespace

// Adds one address to m_mailMessage, as Cc when cc is nonzero and as To otherwise. The message
// must already exist. The returned text, a blank and the address, is a record of what was added:
// SendEmailMsg traces it and uses it to see whether there is any recipient.
std::wstring CEmailRules::AddRecipient(const std::wstring &address, long cc) {
    // Blanks and carriage returns around an address are no part of it, and an empty one is no
    // recipient at all.
    std::wstring trimmed = alertrules::TrimAddress(address);
    if (trimmed.empty())
        return std::wstring();
    CComVariant text(trimmed.c_str());
    lumarc::mail::CallWith(m_mailMessage, cc != 0 ? L"AddCc" : L"AddTo", &text, 1);
    return L" " + trimmed;
}

// Looks the login up as a "users" entity and adds the user's e-mail address. A user who is not
// active, or whose email field does not have value status 2, leaves the address empty, and
// AddRecipient then adds nothing and returns an empty text.
std::wstring CEmailRules::GetUserAddress(const std::wstring &login, long cc) {
    CComPtr<IDispatch> user = AsObject(
        Call(m_session, L"GetEntity", {CComVariant(L"users"), CComVariant(login.c_str())}));
    std::wstring address;
    CComPtr<IDispatch> active = AsObject(Call(user, L"GetFieldValue", {CComVariant(L"is_active")}));
    CComPtr<IDispatch> email = AsObject(Call(user, L"GetFieldValue", {CComVariant(L"email")}));
    std::wstring activeText = AsString(Call(active, L"GetValue"));
    if (activeText == L"1" && AsLong(Call(email, L"GetValueStatus")) == 2)
        address = AsString(Call(email, L"GetValue"));
    return AddRecipient(address, cc);
}

// Finds the group's members with a query on users instead of reading the group itself. Both
// conditions hang on the same filter operator: membership in the group and is_active equal to 1,
// so inactive members are left out as they are in GetUserAddress.
std::wstring CEmailRules::GetGroupAddresses(const std::wstring &group, long cc) {
    CComPtr<IDispatch> query = AsObject(Call(m_session, L"BuildQuery", {CComVariant(L"users")}));
    Call(query, L"BuildField", {CComVariant(L"email")});
    CComPtr<IDispatch> filter = AsObject(Call(query, L"BuildFilterOperator", {CComVariant(1)}));
    Call(filter, L"BuildFilter",
         {CComVariant(L"groups"), CComVariant(1), CComVariant(group.c_str())});
    Call(filter, L"BuildFilter", {CComVariant(L"is_active"), CComVariant(1), CComVariant(1)});
    CComPtr<IDispatch> rows = AsObject(Call(m_session, L"BuildResultSet", {CComVariant(query.p)}));
    Call(rows, L"Execute");
    std::wstring result;
    // The email field is the one field built into the query, hence column 1. A member without an
    // address yields an empty text, which AddRecipient skips.
    while (AsLong(Call(rows, L"MoveNext")) == 1)
        result += AddRecipient(AsString(Call(rows, L"GetColumnValue", {CComVariant(1)})), cc);
    return result;
}

std::wstring CEmailRules::GetUserListAddresses(const std::wstring &listText, long cc) {
    return ListAddresses(listText, cc, &CEmailRules::GetUserAddress);
}

std::wstring CEmailRules::GetGroupListAddresses(const std::wstring &listText, long cc) {
    return ListAddresses(listText, cc, &CEmailRules::GetGroupAddresses);
}

// Shared loop of the user and group lists; the member pointer chooses what a name is resolved
// with. The first occurrence of a name is kept, so "ann\nbob\nann" resolves ann and then bob.
// Names are compared exactly, and just within this one list: an address reached through both a
// user and a group list is added for each.
std::wstring CEmailRules::ListAddresses(const std::wstring &listText, long cc,
                                        std::wstring (CEmailRules::*addresses)(const std::wstring &,
                                                                               long)) {
    // A rule's load repeats a list's values once per row of the other lists: each name once.
    std::vector<std::wstring> items = Lines(listText);
    std::wstring result;
    for (size_t i = 0; i < items.size(); ++i) {
        bool repeated = false;
        for (size_t j = 0; j < i && !repeated; ++j)
            repeated = items[j] == items[i];
        if (!repeated)
            result += (this->*addresses)(items[i], cc);
    }
    return result;
}

// Takes the text by value because the loop cuts off the front piece by piece. For "ann, bob," it
// adds "ann", then " bob" trimmed to "bob", and the empty rest after the last comma is dropped by
// AddRecipient. A text without a comma goes through whole as the final piece.
std::wstring CEmailRules::SplitAtCommas(std::wstring text, long cc) {
    std::wstring result;
    for (size_t comma = text.find(L','); comma != std::wstring::npos; comma = text.find(L',')) {
        result += AddRecipient(text.substr(0, comma), cc);
        text.erase(0, comma + 1);
    }
    return result + AddRecipient(text, cc);
}

// Takes recipients from the record's own fields, one field name per line. The field type decides
// how a value is read: types 5 and 6 as references to users or groups, type 1 as a single text
// split at commas, type 2 as lines that are each split at commas. Fields of other types contribute
// nothing.
std::wstring CEmailRules::GetFieldAddresses(const std::wstring &fieldNames, IDispatch *record,
                                            long cc) {
    CComPtr<IDispatch> type =
        AsObject(Call(m_session, L"GetEntityDef", {Call(record, L"GetEntityDefName")}));
    std::wstring result;
    for (const std::wstring &name : Lines(fieldNames)) {
        std::wstring dbName =
            AsString(Call(type, L"LookupFieldDefDbNameByName", {CComVariant(name.c_str())}));
        CComPtr<IDispatch> value =
            AsObject(Call(record, L"GetFieldValue", {CComVariant(name.c_str())}));
        // A field whose value status is not 2 is passed over before its type is looked at, so it
        // neither adds a recipient nor stops the remaining fields.
        if (AsLong(Call(value, L"GetValueStatus")) != 2)
            continue;
        long kind = AsLong(Call(type, L"GetFieldDefType", {CComVariant(name.c_str())}));
        if (kind == 5 || kind == 6) {
            CComPtr<IDispatch> refType =
                AsObject(Call(type, L"GetFieldReferenceEntityDef", {CComVariant(name.c_str())}));
            TraceMsg(L"REFERENCE FIELD: fieldname=" + name + L" fieldDBName=" + dbName);
            std::wstring refName = AsString(Call(refType, L"GetName"));
            // References to other record types hold no names that could be resolved to an address,
            // so such a field is skipped.
            if (refName != L"users" && refName != L"groups")
                continue;
            CComVariant fieldName =
                Call(type, L"LookupFieldDefNamebyDbName", {CComVariant(dbName.c_str())});
            CComPtr<IDispatch> listed = AsObject(Call(record, L"GetFieldValue", {fieldName}));
            std::wstring part;
            // The values of a reference field are names, not addresses: each goes through the same
            // lookup as a name in the rule's own lists, including the check for active users.
            for (const std::wstring &item :
                 lumarc::mail::StringsOfArray(Call(listed, L"GetValueAsList")))
                part +=
                    refName == L"users" ? GetUserAddress(item, cc) : GetGroupAddresses(item, cc);
            result += L" " + part;
        } else if (kind == 1) {
            result += SplitAtCommas(AsString(Call(value, L"GetValue")), cc);
        } else if (kind == 2) {
            for (const std::wstring &line : Lines(AsString(Call(value, L"GetValue"))))
                result += SplitAtCommas(line, cc);
        }
    }
    return result;
}

// Here a line is one address as it stands; unlike the text fields of a record, it is not split at
// commas.
std::wstring CEmailRules::TextAddrsList(const std::wstring &textAddrs, long cc) {
    std::wstring result;
    for (const std::wstring &item : Lines(textAddrs))
        result += AddRecipient(item, cc);
    return result;
}

// Builds and delivers the mail of one rule. The result is the delivery's status text, the error
// text if a step raised a BasicError, or an empty text when there was nobody to send to.
// Recipients are added to the message as their lists are resolved, so the message has to be
// created first.
std::wstring CEmailRules::SendEmailMsg(const RuleCopy &rule, IDispatch *record) {
    try {
        TraceMsg(L"Creating KEINET.MAILMSG object");
        // A new message for each rule keeps the recipients and body of the previous rule out of
        // this one. It stays in m_mailMessage after the return, where GetTextAddrs and
        // Get_TextAddrsList find it.
        m_mailMessage = lumarc::mail::CreateObject(L"KEINET.MAILMSG");
        std::wstring from = rule.fromAddr;
        if (from.empty() || from == L"Current User")
            from = AsString(Call(m_session, L"GetUserEmail"));
        // If neither the rule nor the session supplies a sender, SetFrom is not called at all.
        if (!from.empty()) {
            CComVariant text(from.c_str());
            lumarc::mail::CallWith(m_mailMessage, L"SetFrom", &text, 1);
        }
        // One statement per step: the recipients are added in this order.
        std::wstring to = GetUserListAddresses(rule.toUsers, 0) + L" ";
        to += GetGroupListAddresses(rule.toGroups, 0) + L" ";
        to += GetFieldAddresses(rule.toAddrFields, record, 0) + L" ";
        to += TextAddrsList(rule.toAdditional, 0);
        TraceMsg(L"to: " + to);
        std::wstring cc = GetUserListAddresses(rule.ccUsers, 1) + L" ";
        cc += GetGroupListAddresses(rule.ccGroups, 1) + L" ";
        cc += GetFieldAddresses(rule.ccAddrFields, record, 1) + L" ";
        cc += TextAddrsList(rule.ccAdditional, 1);
        // The user of the session gets a copy through GetUserAddress, so the same conditions on
        // activity and e-mail value apply.
        if (rule.ccActioner == 1) {
            std::wstring login = AsString(Call(m_session, L"GetUserLoginName"));
            cc += L" " + GetUserAddress(login, 1);
        }
        TraceMsg(L"CC: " + cc);
        // The joining blanks alone make both texts non-empty: with no To recipient, `to` is still
        // three blanks. Hence the trim before the test. Returning here leaves the message
        // undelivered.
        if (lumarc::mail::Trim(to).empty() && lumarc::mail::Trim(cc).empty()) {
            TraceMsg(L"No users or groups to send email to.  Ignoring Email Rule");
            return std::wstring();
        }
        // The record type's name comes first, followed by the field values. The blank after the
        // name and the one before each value leave two blanks between the name and the first
        // value.
        std::wstring subject = AsString(Call(record, L"GetEntityDefName")) + L" ";
        for (const std::wstring &name : Lines(rule.subjectFields))
            subject += L" " + OneLine(FieldText(record, L"GetFieldValue", name));
        CComVariant subjectText(subject.c_str());
        lumarc::mail::CallWith(m_mailMessage, L"SetSubject", &subjectText, 1);
        TraceMsg(L"Subject: " + subject);

        // With includeDefect equal to 1 the body covers every field name the record reports, and
        // displayFields is not consulted.
        std::vector<std::wstring> names =
            rule.includeDefect == 1 ? lumarc::mail::StringsOfArray(Call(record, L"GetFieldNames"))
                                    : Lines(rule.displayFields);
        // MoreBody is called for this notice before any field is written, so that it stands at the
        // top of the body. Type 7 is the DELETE entry of the action type table in
        // RuleEvaluation.cpp.
        if (AsLong(Call(record, L"GetActionType")) == 7)
            Call(m_mailMessage, L"MoreBody",
                 {CComVariant(L"*****  This record has been deleted from the user database  "
                              L"*****\r\n\r\n")});
        for (const std::wstring &name : names) {
            Call(
                m_mailMessage, L"MoreBody",
                {CComVariant(
                    (name + L": " + FieldText(record, L"GetFieldValue", name) + L"\r\n").c_str())});
            // The previous value follows directly below the current one, for instance "State:
            // Closed" and then "State(Previous): Open".
            if (rule.showPrevious != 0)
                Call(m_mailMessage, L"MoreBody",
                     {CComVariant((name + L"(Previous): " +
                                   FieldText(record, L"GetFieldOriginalValue", name) + L"\r\n")
                                      .c_str())});
        }
        TraceMsg(L"Delivering mail message...");
        return AsString(Call(m_mailMessage, L"DeliverWithStatus"));
    } catch (const BasicError &error) {
        // The substitute text keeps a failure without a description from looking like the empty
        // result that means no recipients.
        std::wstring status =
            error.Description().empty() ? L"SendEmailMsg: Unknown error" : error.Description();
        TraceMsg(status);
        return status;
    }
}

// Adds the addresses of a text, one per line, to the current message and returns those added. A
// missing address type counts as 0 and so means To; a null text counts as empty. The returned
// string belongs to the caller.
STDMETHODIMP CEmailRules::Get_TextAddrsList(BSTR *TextAddrs, SHORT *addrtype, BSTR *result) {
    if (!result)
        return E_POINTER;
    try {
        std::wstring text = TextAddrs && *TextAddrs ? std::wstring(*TextAddrs) : std::wstring();
        if (!lumarc::mail::SplitLines(text)) {
            *result = SysAllocString(L"");
            return S_OK;
        }
        // Recipients can be added only to a message that SendEmailMsg has created. The test comes
        // after the one for an empty list, which needs no message and succeeds without one.
        if (!m_mailMessage)
            lumarc::mail::Raise(91);
        *result = SysAllocString(TextAddrsList(text, addrtype ? *addrtype : 0).c_str());
        return S_OK;
    } catch (const BasicError &error) {
        return lumarc::mail::ReportAutomationError(error, IID__Email_Rules);
    }
}

// Works as Get_TextAddrsList does, except that the text is read from a field of the given rule
// record. The field is passed by its database name and translated through the Email_Rule
// definition, since GetFieldValue is called with the field name.
STDMETHODIMP CEmailRules::GetTextAddrs(IDispatch **rule, BSTR *fname, SHORT *addrtype,
                                       BSTR *result) {
    if (!rule || !result)
        return E_POINTER;
    try {
        CComPtr<IDispatch> type =
            AsObject(Call(m_session, L"GetEntityDef", {CComVariant(L"Email_Rule")}));
        CComVariant field = Call(type, L"LookupFieldDefNamebyDbName",
                                 {CComVariant(fname && *fname ? *fname : L"")});
        CComPtr<IDispatch> value = AsObject(Call(*rule, L"GetFieldValue", {field}));
        std::wstring text = AsString(Call(value, L"GetValue"));
        if (!lumarc::mail::SplitLines(text)) {
            *result = SysAllocString(L"");
            return S_OK;
        }
        if (!m_mailMessage)
            lumarc::mail::Raise(91);
        *result = SysAllocString(TextAddrsList(text, addrtype ? *addrtype : 0).c_str());
        return S_OK;
    } catch (const BasicError &error) {
        return lumarc::mail::ReportAutomationError(error, IID__Email_Rules);
    }
}
