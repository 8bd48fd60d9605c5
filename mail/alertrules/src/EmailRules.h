// The e-mail rules object: bound to a hook's session, it finds the active rules of a record's
// type, decides for each whether it fires for the action and sends the notification mail of
// each rule that does. Rule copies are cached in a collection object kept as a session value,
// so the objects a session's hooks create one after another share them.
#pragma once

#include "AlertRulesIds.h"

#include "atlcom.h"
#include "mail/keyed_collection.h"

#include <optional>
#include <string>
#include <vector>

// A rule's cached copy, as the load query reads it.
struct RuleCopy {
    LONG dbid = 0;
    LONG version = 0;
    std::wstring displayFields;
    LONG includeDefect = 0;
    LONG showPrevious = 0;
    LONG ccActioner = 0;
    std::wstring toUsers, ccUsers, toGroups, ccGroups;
    std::wstring toAddrFields, ccAddrFields, toAdditional, ccAdditional;
    std::wstring fromAddr, subjectFields, name;
};

class CEmailRules
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CEmailRules, &CLSID_Email_Rules>,
      public ISupportErrorInfo,
      public IDispatchImpl<_Email_Rules, &IID__Email_Rules, &LIBID_Lumarc_Email, 1, 1> {
public:
    CEmailRules();
    ~CEmailRules();

    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CEmailRules)
    COM_INTERFACE_ENTRY(_Email_Rules)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    void FinalRelease();

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    STDMETHODIMP GetRule(IDispatch **rules, IDispatch **result) override;
    STDMETHODIMP GetTextAddrs(IDispatch **rule, BSTR *fname, SHORT *addrtype,
                              BSTR *result) override;
    STDMETHODIMP ProcessEmailRules(VARIANT *v) override;
    STDMETHODIMP SetSession(VARIANT *s) override;
    STDMETHODIMP ClearSession() override;
    STDMETHODIMP ResetCache() override;
    STDMETHODIMP GetPublicQueries(VARIANT *result) override;
    STDMETHODIMP GetCachedRule(IDispatch **rules, VARIANT *result) override;
    STDMETHODIMP Get_TextAddrsList(BSTR *TextAddrs, SHORT *addrtype, BSTR *result) override;

private:
    // ---- the object (EmailRules.cpp) ----
    void TraceMsg(const std::wstring &text);
    void DoClearSession();
    void DoResetCache();
    CComPtr<IDispatch> BuildRuleQuery(const std::wstring &recordTypeName);
    // The rule of the row, from the cache or loaded; a rule that cannot be loaded (or whose
    // stale copy cannot be refreshed) raises, so it is reported rather than sent to the
    // recipients of an old copy.
    RuleCopy CachedRule(IDispatch *rules);
    CComPtr<IDispatch> RuleRecord(IDispatch *rules);

    // ---- rule evaluation (RuleEvaluation.cpp) ----
    bool RuleFires(IDispatch *row, IDispatch *record);
    bool CheckQuery(const std::wstring &queryName, IDispatch *record, long op);

    // ---- the notification (NotificationMail.cpp) ----
    std::wstring SendEmailMsg(const RuleCopy &rule, IDispatch *record);
    std::wstring AddRecipient(const std::wstring &address, long cc);
    std::wstring GetUserAddress(const std::wstring &login, long cc);
    std::wstring GetGroupAddresses(const std::wstring &group, long cc);
    std::wstring GetUserListAddresses(const std::wstring &listText, long cc);
    std::wstring GetGroupListAddresses(const std::wstring &listText, long cc);
    std::wstring ListAddresses(const std::wstring &listText, long cc,
                               std::wstring (CEmailRules::*addresses)(const std::wstring &, long));
    std::wstring GetFieldAddresses(const std::wstring &fieldNames, IDispatch *record, long cc);
    std::wstring SplitAtCommas(std::wstring text, long cc);
    std::wstring TextAddrsList(const std::wstring &textAddrs, long cc);

    CComPtr<IDispatch> m_session;
    CComPtr<IDispatch> m_workspace;
    CComPtr<IDispatch> m_mailMessage;
    lumarc::mail::KeyedCollection<CComPtr<IDispatch>> m_recordCache;
    CComPtr<IDispatch> m_ruleCache; // a collection object; may be shared through the session
    bool m_traceEnabled = false;
    bool m_cacheEnabled = false;
};

// The list helpers of the rule fields (texts of one item per line).
namespace alertrules {
// True when `name` is one of the lines of `listText`, compared whole and exactly after a
// carriage return at the line's end is dropped; an empty name is never listed.
bool IsListed(const std::wstring &listText, const std::wstring &name);
// `listText` with every line feed replaced by a comma.
std::wstring JoinWithCommas(const std::wstring &listText);
// Blanks and carriage returns removed from both ends.
std::wstring TrimAddress(const std::wstring &text);
// A number column or field value: a field never filled in (empty, or no value) counts as 0.
LONG NumberOf(const VARIANT &value);
} // namespace alertrules
