// postrider's COM identity: the type library, the MessageHandler class and its default
// dispatch interface as C++ sees it.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
extern const GUID LIBID_postrider;
extern const CLSID CLSID_MessageHandler;
extern const IID IID__MessageHandler;
}

// Dispatch ids of _MessageHandler, in the interface's order.
enum MessageHandlerDispid : DISPID {
    kDispGetRest = 1,
    kDispGetNextToken = 2,
    kDispMboxUpdate = 3,
    kDispMboxDelete = 4,
    kDispGetRegistryString = 5,
    // The members of the host's MailHandler interface that the class implements; a host that
    // late-binds reaches them by name on the same dispatch interface.
    kDispInitialize = 101,
    kDispHandleMessage = 102,
    kDispFinalize = 103,
    kDispConfigure = 104,
    kDispMboxUpdate2 = 105,
    kDispMboxDelete2 = 106,
};

struct _MessageHandler : IDispatch {
    STDMETHOD(GetRest)(SHORT *Index, BSTR *str, BSTR *Token, VARIANT_BOOL *result) = 0;
    STDMETHOD(GetNextToken)(SHORT *Index, BSTR *str, BSTR *Token, VARIANT_BOOL *result) = 0;
    STDMETHOD(MailHandler_MboxUpdate)
    (BSTR *MailBoxName, IDispatch **Sess, VARIANT_BOOL *result) = 0;
    STDMETHOD(MailHandler_MboxDelete)(BSTR *MailBoxName) = 0;
    STDMETHOD(getRegistryString)(LONG *hKey, BSTR *strPath, BSTR *strValue, VARIANT *result) = 0;
    // MailHandler
    STDMETHOD(Initialize)(BSTR Name, IDispatch *MBUser) = 0;
    STDMETHOD(HandleMessage)(VARIANT Mess, BSTR *result) = 0;
    STDMETHOD(Finalize)() = 0;
    STDMETHOD(Configure)
    (SHORT AddMode, BSTR *MailBoxName, BSTR *ProductName, IDispatch *Sess,
     VARIANT_BOOL *result) = 0;
    STDMETHOD(MboxUpdate)(BSTR MailBoxName, IDispatch *Sess, VARIANT_BOOL *result) = 0;
    STDMETHOD(MboxDelete)(BSTR MailBoxName) = 0;
};
LUMARC_DECLARE_IID_OF(_MessageHandler)

// The type library "postrider" 1.0.
const lumarc::com::TypeLibraryDescription &DescribePostriderLibrary();
