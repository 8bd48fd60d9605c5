// The e-mail rules object: session binding, the trace switch, the rule query, the two caches
// and the processing of a record's rules. Every failure of a platform call leaves an entry
// point as the automation error the platform raised; the session's string mode is restored on
// every way out of ProcessEmailRules.
#include "EmailRules.h"

#include "lumarc/com/late_binding.h"
#include "mail/basic_error.h"
#include "mail/basic_strings.h"
#include "mail/collection_object.h"
#include "mail/late_calls.h"

#include <windows.h>

#include <cwchar>

using lumarc::mail::AsObject;
using lumarc::mail::AsString;
using lumarc::mail::BasicError;
using lumarc::mail::Call;

namespace {

// Name under which the rule collection is kept on the session. ProcessEmailRules picks it up at
// its start and puts it back at its end, so a later rules object on the same session finds the
// copies already loaded.
constexpr wchar_t kRulesCacheValue[] = L"_WZEN_EmailObject_RulesCache";
// Only the presence of this session value counts: SetSession turns the caches off when it exists,
// whatever it holds.
constexpr wchar_t kNoCacheValue[] = L"_WZEN_No_EmailRules_Cache";
constexpr wchar_t kRuleType[] = L"Email_Rule";
// Shared by a rule that cannot be loaded and by the collected failures of a run, so a caller can
// tell the two apart only by the text.
constexpr long kProcessingError = static_cast<long>(0x80040BB8);

std::wstring Decimal(long number) { return std::to_wstring(number); }

// The trace switch: a non-empty plain string "EmailSendVB" under the diagnostic key of the
// current user. Only the type and the narrow size are asked for.
bool TraceSwitchOn() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velmora Software\\Lumarc\\Diagnostic", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // No data buffer is passed, so only type and size come back. The size counts the terminating
    // null: an empty string gives 1, and "1" gives 2, which turns tracing on.
    LONG status = RegQueryValueExA(key, "EmailSendVB", nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ && size > 1;
}

// Keeps the session's string mode at 2 for a scope and gives the old one back however the
// scope is left.
class StringModeScope {
public:
    // The old mode is read before the new one is set. If either call throws, the constructor has
    // not finished and the destructor does not run.
    explicit StringModeScope(IDispatch *session) : session_(session) {
        mode_ = Call(session_, L"GetBasicReturnStringMode");
        Call(session_, L"SetBasicReturnStringMode", {CComVariant(2)});
    }
    ~StringModeScope() {
        try {
            // The exception must not leave a destructor: destructors are noexcept by default, and
            // it would end the process.
            Call(session_, L"SetBasicReturnStringMode", {mode_});
        } catch (const BasicError &) {
            // The session refusing its own mode back leaves nothing more to restore.
        }
    }
    StringModeScope(const StringModeScope &) = delete;
    StringModeScope &operator=(const StringModeScope &) = delete;

private:
    // Not counted: the creator must hold the session for longer than this scope lives.
    IDispatch *session_;
    CComVariant mode_;
};

// A copy kept in the shared cache: the seventeen values in load order, in an array variant,
// so the cache holds no object of this library.
CComVariant PackRule(const RuleCopy &rule) {
    // The order is a contract with RuleFromValues, which reads by index. A new field must go to
    // the same place in both, and in the query of CachedRule.
    const std::vector<CComVariant> values = {rule.dbid,
                                             rule.version,
                                             rule.displayFields.c_str(),
                                             rule.includeDefect,
                                             rule.showPrevious,
                                             rule.ccActioner,
                                             rule.toUsers.c_str(),
                                             rule.ccUsers.c_str(),
                                             rule.toGroups.c_str(),
                                             rule.ccGroups.c_str(),
                                             rule.toAddrFields.c_str(),
                                             rule.ccAddrFields.c_str(),
                                             rule.toAdditional.c_str(),
                                             rule.ccAdditional.c_str(),
                                             rule.fromAddr.c_str(),
                                             rule.subjectFields.c_str(),
                                             rule.name.c_str()};
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    // SafeArrayPutElement stores a copy of each variant, strings included, so the local vector may
    // go away afterwards.
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<CComVariant *>(&values[i]));
    CComVariant packed;
    // Setting the type and the pointer by hand gives the array to the variant, which destroys it
    // when it is cleared.
    packed.vt = VT_ARRAY | VT_VARIANT;
    packed.parray = array;
    return packed;
}

// A rule from its seventeen values in load order (value(0) is the dbid ... value(16) the name).
template <class Value> RuleCopy RuleFromValues(Value value) {
    RuleCopy rule;
    rule.dbid = alertrules::NumberOf(value(0));
    rule.version = alertrules::NumberOf(value(1));
    rule.displayFields = AsString(value(2));
    rule.includeDefect = alertrules::NumberOf(value(3));
    rule.showPrevious = alertrules::NumberOf(value(4));
    rule.ccActioner = alertrules::NumberOf(value(5));
    rule.toUsers = AsString(value(6));
    rule.ccUsers = AsString(value(7));
    rule.toGroups = AsString(value(8));
    rule.ccGroups = AsString(value(9));
    rule.toAddrFields = AsString(value(10));
    rule.ccAddrFields = AsString(value(11));
    rule.toAdditional = AsString(value(12));
    rule.ccAdditional = AsString(value(13));
    rule.fromAddr = AsString(value(14));
    rule.subjectFields = AsString(value(15));
    rule.name = AsString(value(16));
    return rule;
}

// Something other than an array of variants yields a default RuleCopy instead of an error.
// CachedRule then judges it by its version like a stored copy.
RuleCopy UnpackRule(const VARIANT &packed) {
    if (packed.vt != (VT_ARRAY | VT_VARIANT) || packed.parray == nullptr)
        return RuleCopy();
    return RuleFromValues([&](LONG index) {
        CComVariant element;
        SafeArrayGetElement(packed.parray, &index, &element);
        return element;
    });
}

// The record handed out by GetCachedRule.
HRESULT RuleRecordVariant(const RuleCopy &rule, VARIANT *result) {
    CComPtr<IRecordInfo> info;
    HRESULT hr =
        GetRecordInfoFromGuids(LIBID_Lumarc_Email, 1, 1, 0, GUID_EmailRuleCacheItem, &info);
    if (FAILED(hr))
        return hr;
    // RecordCreate allocates the record from the type library's field list; the cast relies on
    // that list matching the struct.
    auto *item = static_cast<EmailRuleCacheItem *>(info->RecordCreate());
    if (item == nullptr)
        return E_OUTOFMEMORY;
    item->dbid = rule.dbid;
    item->version = static_cast<SHORT>(rule.version);
    // Each string is a new allocation owned by the record, so the result stays valid after the
    // RuleCopy is gone.
    item->Display_Fields = SysAllocString(rule.displayFields.c_str());
    item->Include_Defect = static_cast<SHORT>(rule.includeDefect);
    item->Show_Previous = static_cast<SHORT>(rule.showPrevious);
    item->CC_Actioner = static_cast<SHORT>(rule.ccActioner);
    item->To_Users = SysAllocString(rule.toUsers.c_str());
    item->CC_Users = SysAllocString(rule.ccUsers.c_str());
    item->To_Groups = SysAllocString(rule.toGroups.c_str());
    item->CC_Groups = SysAllocString(rule.ccGroups.c_str());
    item->To_Addr_Fields = SysAllocString(rule.toAddrFields.c_str());
    item->CC_Addr_Fields = SysAllocString(rule.ccAddrFields.c_str());
    item->To_Additional = SysAllocString(rule.toAdditional.c_str());
    item->CC_Additional = SysAllocString(rule.ccAdditional.c_str());
    item->From_Addr = SysAllocString(rule.fromAddr.c_str());
    item->Subject_Fields = SysAllocString(rule.subjectFields.c_str());
    item->Name = SysAllocString(rule.name.c_str());
    VariantInit(result);
    result->vt = VT_RECORD;
    result->pvRecord = item;
    // A record variant needs its IRecordInfo to be copied or cleared. Detach passes this reference
    // on to the caller along with the record.
    result->pRecInfo = info.Detach();
    return S_OK;
}

// Keeps the error details for the caller under the interface id that InterfaceSupportsErrorInfo
// confirms, and gives back the HRESULT to return. Entry points use it because a C++ exception must
// not cross a COM call.
HRESULT Fail(const BasicError &error) {
    return lumarc::mail::ReportAutomationError(error, IID__Email_Rules);
}

} // namespace

CEmailRules::CEmailRules() = default;
CEmailRules::~CEmailRules() = default;

// Runs when the last reference is gone. The trace comes first because it is written through the
// session that the next call releases.
void CEmailRules::FinalRelease() {
    TraceMsg(L"Terminating email rules object");
    DoClearSession();
}

STDMETHODIMP CEmailRules::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID__Email_Rules ? S_OK : S_FALSE;
}

// Does nothing without a session or with the switch off, so callers need no check of their own.
// The text is still built before the call.
void CEmailRules::TraceMsg(const std::wstring &text) {
    if (!m_session || !m_traceEnabled)
        return;
    try {
        Call(m_session, L"OutputDebugString",
             {CComVariant((L"EMail Rules (alertrules.dll): " + text + L"\r\n").c_str())});
    } catch (const BasicError &) {
        // A trace that cannot be written changes nothing the rules do.
    }
}

// The trace must come before the flag and the session go. The two caches are left alone here;
// SetSession and ResetCache are what renew them.
void CEmailRules::DoClearSession() {
    TraceMsg(L"Clearing session");
    m_traceEnabled = false;
    m_workspace.Release();
    m_session.Release();
    m_mailMessage.Release();
}

void CEmailRules::DoResetCache() {
    TraceMsg(L"Resetting cache");
    m_recordCache.Clear();
    // Replaces the collection instead of emptying it. If the old one is also held by the session,
    // it lives on there with its contents, and the next ProcessEmailRules takes it up again.
    m_ruleCache.Attach(lumarc::mail::CreateCollectionObject());
}

// Must come before the other working calls. The trace switch is read only here, so a change in the
// registry takes effect at the next SetSession. If a later step fails, the new session stays bound
// although the call reports an error.
STDMETHODIMP CEmailRules::SetSession(VARIANT *s) {
    try {
        m_session = s ? AsObject(*s) : CComPtr<IDispatch>();
        m_traceEnabled = TraceSwitchOn();
        TraceMsg(L"Setting global session");
        m_workspace = AsObject(Call(m_session, L"GetWorkSpace"));
        // The negation matters: the value's presence means no caching. It is asked once per
        // binding and holds for both caches.
        m_cacheEnabled =
            !lumarc::mail::AsBool(Call(m_session, L"HasValue", {CComVariant(kNoCacheValue)}));
        DoResetCache();
        return S_OK;
    } catch (const BasicError &error) {
        return Fail(error);
    }
}

STDMETHODIMP CEmailRules::ClearSession() {
    DoClearSession();
    return S_OK;
}

STDMETHODIMP CEmailRules::ResetCache() {
    DoResetCache();
    return S_OK;
}

STDMETHODIMP CEmailRules::GetPublicQueries(VARIANT *result) {
    if (!result)
        return E_POINTER;
    try {
        TraceMsg(L"Getting my public queries");
        CComVariant queries = Call(m_workspace, L"GetUneditedQueries", {CComVariant(1)});
        // The caller's variant may be uninitialised, so it is set to empty before Detach moves the
        // queries into it; clearing unknown contents could free a stray pointer.
        VariantInit(result);
        return queries.Detach(result);
    } catch (const BasicError &error) {
        return Fail(error);
    }
}

// Finds the active rules for one record type and returns the executed result set, which stands
// before its first row: the caller must call MoveNext before reading a column.
CComPtr<IDispatch> CEmailRules::BuildRuleQuery(const std::wstring &recordTypeName) {
    CComPtr<IDispatch> query = AsObject(Call(m_session, L"BuildQuery", {CComVariant(kRuleType)}));
    CComPtr<IDispatch> type = AsObject(Call(m_session, L"GetEntityDef", {CComVariant(kRuleType)}));
    auto field = [&](const wchar_t *dbName) {
        return Call(type, L"LookupFieldDefNamebyDbName", {CComVariant(dbName)});
    };
    // Column numbers follow this order and other methods read by number: 1 is the dbid, 2 the
    // version, 3 the name. New fields may only be added behind the existing ones.
    for (const wchar_t *dbName : {L"dbid", L"version", L"name", L"change_fields", L"filter_query",
                                  L"actions", L"action_types", L"source_states", L"target_states"})
        Call(query, L"BuildField", {field(dbName)});
    CComVariant op = field(L"Operator_Value");
    // Operator_Value is added only if the rule type knows the field. Being last, it shifts no
    // other column when it is absent.
    if (lumarc::mail::AsBool(Call(type, L"IsFieldDefName", {op})))
        Call(query, L"BuildField", {op});
    CComPtr<IDispatch> group = AsObject(Call(query, L"BuildFilterOperator", {CComVariant(1)}));
    Call(group, L"BuildFilter",
         {field(L"entity_def"), CComVariant(1), CComVariant(recordTypeName.c_str())});
    Call(group, L"BuildFilter", {field(L"Is_Active_Rule"), CComVariant(1), CComVariant(L"1")});
    CComPtr<IDispatch> rows = AsObject(Call(m_session, L"BuildResultSet", {CComVariant(query.p)}));
    Call(rows, L"Execute");
    return rows;
}

// Expects a result set standing on a row with the dbid in column 1 and the version in column 2, as
// BuildRuleQuery gives it. It returns the stored copy when the versions agree and otherwise loads
// the rule and stores it.
RuleCopy CEmailRules::CachedRule(IDispatch *rules) {
    CComVariant dbidValue = Call(rules, L"GetColumnValue", {CComVariant(1)});
    LONG dbid = alertrules::NumberOf(dbidValue);
    LONG version = alertrules::NumberOf(Call(rules, L"GetColumnValue", {CComVariant(2)}));
    std::wstring key = Decimal(dbid);
    // A plain pointer into the object that m_ruleCache holds. It is null when there is no
    // collection, and the rule is then loaded without being stored.
    lumarc::mail::VariantCollection *cache =
        m_ruleCache ? lumarc::mail::CollectionOf(m_ruleCache) : nullptr;
    if (m_cacheEnabled && cache) {
        TraceMsg(L"GetCachedRule existing version  - " + Decimal(version));
        if (cache->Contains(key)) {
            RuleCopy cached = UnpackRule(cache->Item(key));
            TraceMsg(L"GetCachedRule localversion  - " + Decimal(cached.version));
            // Equality, not order, decides: a stored version 1 against a row with version 2 is
            // dropped and loaded again, and so is a 3 against a 2.
            if (cached.version == version) {
                TraceMsg(L"GetCachedRule cached - " + Decimal(dbid));
                return cached;
            }
            TraceMsg(L"GetCachedRule version out of date - " + Decimal(dbid));
            // The old entry must go first, because the fresh copy is added under the same key
            // below.
            cache->Remove(key);
        } else {
            TraceMsg(L"GetCachedRule not cached - " + Decimal(dbid));
        }
    } else {
        TraceMsg(L"GetCachedRule not cached - " + Decimal(dbid));
    }

    CComPtr<IDispatch> type = AsObject(Call(m_session, L"GetEntityDef", {CComVariant(kRuleType)}));
    CComPtr<IDispatch> query = AsObject(Call(m_session, L"BuildQuery", {CComVariant(kRuleType)}));
    auto field = [&](const wchar_t *dbName) {
        return Call(type, L"LookupFieldDefNamebyDbName", {CComVariant(dbName)});
    };
    for (const wchar_t *dbName :
         {L"dbid", L"version", L"display_fields", L"include_defect", L"show_previous",
          L"cc_actioner", L"to_users", L"cc_users", L"to_groups", L"cc_groups", L"to_addr_fields",
          L"cc_addr_fields", L"to_additional", L"cc_additional", L"from_addr", L"subject_fields",
          L"name"})
        Call(query, L"BuildField", {field(dbName)});
    CComPtr<IDispatch> group = AsObject(Call(query, L"BuildFilterOperator", {CComVariant(1)}));
    Call(group, L"BuildFilter", {field(L"dbid"), CComVariant(1), dbidValue});
    CComPtr<IDispatch> rows = AsObject(Call(m_session, L"BuildResultSet", {CComVariant(query.p)}));
    Call(rows, L"Execute");
    // No row means the rule cannot be found by its dbid any more. During ProcessEmailRules this
    // error stops only this rule and is reported under its name.
    if (alertrules::NumberOf(Call(rows, L"MoveNext")) != 1) {
        TraceMsg(L"Error in retrieving the Email_rule with dbid" + Decimal(dbid));
        lumarc::mail::Raise(kProcessingError, L"",
                            L"The rule with dbid " + Decimal(dbid) + L" could not be loaded.");
    }
    auto column = [&](LONG number) { return Call(rows, L"GetColumnValue", {CComVariant(number)}); };
    // The shift by one turns index 0 into column 1, so value(6), the To users, comes from column
    // 7. The single-valued fields are taken from this first row alone.
    RuleCopy rule = RuleFromValues([&](LONG index) { return column(index + 1); });
    // The user and group lists gather the values of every row (one row per value).
    rule.toUsers.clear();
    rule.ccUsers.clear();
    rule.toGroups.clear();
    rule.ccGroups.clear();
    // Joins with line breaks and leaves out empty values: "alice", "" and "bob" give "alice\nbob".
    // Repeated values are kept.
    auto append = [](std::wstring &list, const std::wstring &value) {
        if (value.empty())
            return;
        list += list.empty() ? value : L"\n" + value;
    };
    // The test comes last because the MoveNext above already stands on the first row; a plain
    // while loop would lose that row's users and groups.
    do {
        append(rule.toUsers, AsString(column(7)));
        append(rule.ccUsers, AsString(column(8)));
        append(rule.toGroups, AsString(column(9)));
        append(rule.ccGroups, AsString(column(10)));
    } while (alertrules::NumberOf(Call(rows, L"MoveNext")) == 1);
    if (m_cacheEnabled && cache) {
        // Stored only after the last row was read, so a load that fails halfway leaves no partial
        // rule in the cache.
        cache->Add(PackRule(rule), key);
        TraceMsg(L"GetCachedRule RuleCache count - " + Decimal(cache->Count()));
    }
    return rule;
}

// The same lookup as for processing, with the result converted to the record type of the library.
// A failed conversion returns its HRESULT directly, without error details.
STDMETHODIMP CEmailRules::GetCachedRule(IDispatch **rules, VARIANT *result) {
    if (!rules || !result)
        return E_POINTER;
    try {
        return RuleRecordVariant(CachedRule(*rules), result);
    } catch (const BasicError &error) {
        return Fail(error);
    }
}

// Works like CachedRule but keeps the rule's live record object instead of its values. These
// objects stay in m_recordCache, which is private to this instance and is not shared through the
// session.
CComPtr<IDispatch> CEmailRules::RuleRecord(IDispatch *rules) {
    LONG dbid = alertrules::NumberOf(Call(rules, L"GetColumnValue", {CComVariant(1)}));
    LONG version = alertrules::NumberOf(Call(rules, L"GetColumnValue", {CComVariant(2)}));
    std::wstring key = Decimal(dbid);
    if (m_cacheEnabled) {
        TraceMsg(L"GetRule existing version  - " + Decimal(version));
        if (m_recordCache.Contains(key)) {
            CComPtr<IDispatch> cached = m_recordCache.Item(key);
            // Stays empty if the version cannot be read. The code then falls through to the
            // removal below, as it does for a wrong version.
            std::optional<LONG> local;
            try {
                // The version is read from the cached record itself, since no separate number is
                // stored beside it.
                local = alertrules::NumberOf(
                    Call(AsObject(Call(cached, L"GetFieldValue", {CComVariant(L"version")})),
                         L"GetValue"));
            } catch (const BasicError &) {
                // An unreadable copy is loaded again.
            }
            if (local) {
                TraceMsg(L"GetRule localversion  - " + Decimal(*local));
                if (*local == version) {
                    TraceMsg(L"GetRule cached - " + Decimal(dbid));
                    return cached;
                }
            }
            TraceMsg(L"GetRule version out of date - " + Decimal(dbid));
            m_recordCache.Remove(key);
        } else {
            TraceMsg(L"GetRule not cached - " + Decimal(dbid));
        }
    } else {
        TraceMsg(L"GetRule not cached - " + Decimal(dbid));
    }
    CComPtr<IDispatch> record =
        AsObject(Call(m_session, L"GetEntityByDbId", {CComVariant(kRuleType), CComVariant(dbid)}));
    if (m_cacheEnabled) {
        m_recordCache.Add(record, key);
        TraceMsg(L"GetRule RuleCache count - " + Decimal(m_recordCache.Count()));
    }
    return record;
}

// The caller receives its own reference through Detach and must release it. When the lookup raises
// an error, the result pointer is not written.
STDMETHODIMP CEmailRules::GetRule(IDispatch **rules, IDispatch **result) {
    if (!rules || !result)
        return E_POINTER;
    try {
        *result = RuleRecord(*rules).Detach();
        return S_OK;
    } catch (const BasicError &error) {
        return Fail(error);
    }
}

// Builds the list of rules for the record's type, then tests, loads and sends them one by one. A
// failure within one rule is collected and the loop goes on; a failure outside the loop ends the
// call at once. The record and a session bound by SetSession are both required.
STDMETHODIMP CEmailRules::ProcessEmailRules(VARIANT *v) {
    std::wstring errors;
    try {
        CComPtr<IDispatch> record = v ? AsObject(*v) : CComPtr<IDispatch>();
        TraceMsg(L"Processing Email rules");
        if (!m_session)
            lumarc::mail::Raise(91);
        // Declared before the mode scope, so it is released after it: the scope's destructor still
        // has a live session to call, even if m_session is released meanwhile.
        CComPtr<IDispatch> session = m_session;
        StringModeScope mode(session);
        // The first run on a session finds nothing here and uses the empty collection made by
        // SetSession. Later runs, even by a new rules object as the commit hook creates, find what
        // the earlier one stored.
        if (m_cacheEnabled &&
            lumarc::mail::AsBool(Call(session, L"HasValue", {CComVariant(kRulesCacheValue)}))) {
            TraceMsg(L"ProcessEmailRules - Rules are cached");
            CComPtr<IDispatch> shared =
                AsObject(Call(session, L"NameValue", {CComVariant(kRulesCacheValue)}));
            // An object that is not one of our collections is ignored, and this instance keeps its
            // own cache.
            if (lumarc::mail::CollectionOf(shared) != nullptr)
                m_ruleCache = shared;
            lumarc::mail::VariantCollection *cache = lumarc::mail::CollectionOf(m_ruleCache);
            TraceMsg(L"ProcessEmailRules - After reloading RuleCache count - " +
                     Decimal(cache ? cache->Count() : 0));
        } else {
            TraceMsg(L"ProcessEmailRules - Rules NOT cached");
        }
        CComPtr<IDispatch> rows = BuildRuleQuery(AsString(Call(record, L"GetEntityDefName")));
        while (alertrules::NumberOf(Call(rows, L"MoveNext")) == 1) {
            // A rule that cannot be evaluated, loaded or sent is reported by its name; the
            // other rules still run.
            std::wstring name, status;
            try {
                // A first name for messages, in case the rule fails before its full copy is
                // loaded.
                name = AsString(Call(rows, L"GetColumnValue", {CComVariant(3)}));
                // The continue skips the loading, the mail and the report, so a rule that does not
                // fire leaves no trace in the errors.
                if (!RuleFires(rows, record))
                    continue;
                RuleCopy rule = CachedRule(rows);
                name = rule.name;
                // A non-empty return is a problem text and is reported just like a raised error.
                status = SendEmailMsg(rule, record);
            } catch (const BasicError &error) {
                status = error.Description().empty() ? L"Unknown error" : error.Description();
                TraceMsg(status);
            }
            if (!status.empty()) {
                std::wstring message = L"Error processing Email Rule \"" + name + L"\" : " + status;
                TraceMsg(message);
                // Each message begins with a carriage return, so two failures form two lines after
                // an empty first one.
                errors += L"\r" + message;
            }
        }
        // Runs even when some rules failed, so that the copies loaded in this run are kept for the
        // next.
        if (m_cacheEnabled) {
            TraceMsg(L"ProcessEmailRules - About to set the Rules Cache on the session");
            CComVariant cacheValue(m_ruleCache.p);
            CComVariant args[2] = {CComVariant(kRulesCacheValue), cacheValue};
            // NameValue(name) = object: a property put with the object as the value.
            lumarc::com::AutomationError failure;
            HRESULT hr = lumarc::com::CallByName(session, L"NameValue", DISPATCH_PROPERTYPUTREF,
                                                 args, 2, nullptr, &failure);
            // A session that refuses the assignment by reference gets the same arguments as a
            // plain property put. Only when both fail is the error raised, and it is the second
            // one's.
            if (FAILED(hr))
                hr = lumarc::com::CallByName(session, L"NameValue", DISPATCH_PROPERTYPUT, args, 2,
                                             nullptr, &failure);
            if (FAILED(hr))
                throw lumarc::mail::FromAutomationError(failure);
        }
    } catch (const BasicError &error) {
        // The mode scope has already been unwound here, so the old string mode is back. Unlike the
        // path for collected errors below, this one leaves the session bound.
        return Fail(error);
    }
    TraceMsg(L"Done: Email rules Processing. Exiting ProcessEmailRules function");
    if (!errors.empty()) {
        // After collected errors the object lets go of its session, so the caller must call
        // SetSession again before the next record. The closing trace stands above because it still
        // needs that session.
        DoClearSession();
        return Fail(BasicError(kProcessingError, L"", errors));
    }
    return S_OK;
}
