// alertrules' COM identity: library, class, interface and record ids, the dual interface
// _Email_Rules as C++ sees it, the rule-cache record and the type library description that
// drives IDispatch and writes the IDL.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
extern const GUID LIBID_Lumarc_Email;
extern const CLSID CLSID_Email_Rules;
extern const IID IID__Email_Rules;
extern const GUID GUID_EmailRuleCacheItem;
}

// The record a rule's cached copy is handed out as; the layout follows the field order.
struct EmailRuleCacheItem {
    LONG dbid;
    SHORT version;
    BSTR Display_Fields;
    SHORT Include_Defect;
    SHORT Show_Previous;
    SHORT CC_Actioner;
    BSTR To_Users;
    BSTR CC_Users;
    BSTR To_Groups;
    BSTR CC_Groups;
    BSTR To_Addr_Fields;
    BSTR CC_Addr_Fields;
    BSTR To_Additional;
    BSTR CC_Additional;
    BSTR From_Addr;
    BSTR Subject_Fields;
    BSTR Name;
};

// Dispatch ids of _Email_Rules; the interface's callers bind by name.
enum EmailRulesDispid : DISPID {
    kDispGetRule = 1,
    kDispGetTextAddrs = 2,
    kDispProcessEmailRules = 3,
    kDispSetSession = 4,
    kDispClearSession = 5,
    kDispResetCache = 6,
    kDispGetPublicQueries = 7,
    kDispGetCachedRule = 8,
    kDispGet_TextAddrsList = 9,
};

// Every parameter is passed by reference, as the rule hooks' scripts pass them.
struct _Email_Rules : IDispatch {
    STDMETHOD(GetRule)(IDispatch **rules, IDispatch **result) = 0;
    STDMETHOD(GetTextAddrs)(IDispatch **rule, BSTR *fname, SHORT *addrtype, BSTR *result) = 0;
    STDMETHOD(ProcessEmailRules)(VARIANT *v) = 0;
    STDMETHOD(SetSession)(VARIANT *s) = 0;
    STDMETHOD(ClearSession)() = 0;
    STDMETHOD(ResetCache)() = 0;
    STDMETHOD(GetPublicQueries)(VARIANT *result) = 0;
    STDMETHOD(GetCachedRule)(IDispatch **rules, VARIANT *result) = 0;
    STDMETHOD(Get_TextAddrsList)(BSTR *TextAddrs, SHORT *addrtype, BSTR *result) = 0;
};
LUMARC_DECLARE_IID_OF(_Email_Rules)

// The type library "Lumarc_Email" 1.1.
const lumarc::com::TypeLibraryDescription &DescribeLumarcEmailLibrary();
