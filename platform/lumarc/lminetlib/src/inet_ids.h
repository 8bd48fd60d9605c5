// The COM identity of the mail component: library, class and interface ids, the dual interface
// as C++ sees it and the type library description that drives its IDispatch.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern const GUID LIBID_KEINETLib;
extern const CLSID CLSID_KeMailMessage;
extern const IID IID_IKeMailMessage;

// Dispatch ids of IKeMailMessage.
enum KeMailMessageDispid : DISPID {
    kDispSetFrom = 1,
    kDispAddTo = 2,
    kDispAddCc = 3,
    kDispSetSubject = 4,
    kDispMoreBody = 5,
    kDispDeliverWithStatus = 6,
};

// Text arguments arrive by reference (the callers pass their own variables) or by value; both
// reach the member as a pointer to the text.
struct IKeMailMessage : IDispatch {
    STDMETHOD(SetFrom)(BSTR *address) = 0;
    STDMETHOD(AddTo)(BSTR *address) = 0;
    STDMETHOD(AddCc)(BSTR *address) = 0;
    STDMETHOD(SetSubject)(BSTR *subject) = 0;
    STDMETHOD(MoreBody)(BSTR *text) = 0;
    STDMETHOD(DeliverWithStatus)(BSTR *status) = 0;
};
LUMARC_DECLARE_IID_OF(IKeMailMessage)

// The type library "KEINETLib" 1.0.
const lumarc::com::TypeLibraryDescription &DescribeKeInetLibrary();
