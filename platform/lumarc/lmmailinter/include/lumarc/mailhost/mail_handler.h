// The host's interface that a mailbox's handler implements, "MailHandler" of the type library
// lmmailinter: a handler library adds this description to its own type library so the members
// are dispatched by these names and ids. The host itself calls the members late-bound by name,
// so a handler is reached whichever way it offers them.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
extern const IID IID_MailHandler;
}

// Dispatch ids of MailHandler, in the interface's order.
enum MailHandlerDispid : DISPID {
    kDispMailHandlerInitialize = 1,
    kDispMailHandlerHandleMessage = 2,
    kDispMailHandlerFinalize = 3,
    kDispMailHandlerConfigure = 4,
    kDispMailHandlerMboxUpdate = 5,
    kDispMailHandlerMboxDelete = 6,
};

struct MailHandler : IDispatch {
    STDMETHOD(Initialize)(BSTR Name, IDispatch *MBUser) = 0;
    // "" when the mail was handled, else the error text.
    STDMETHOD(HandleMessage)(IDispatch *Mess, BSTR *result) = 0;
    STDMETHOD(Finalize)() = 0;
    STDMETHOD(Configure)
    (SHORT AddMode, BSTR *MailBoxName, BSTR *ProductName, IDispatch *Sess,
     VARIANT_BOOL *result) = 0;
    STDMETHOD(MboxUpdate)(BSTR MailBoxName, IDispatch *Sess, VARIANT_BOOL *result) = 0;
    STDMETHOD(MboxDelete)(BSTR MailBoxName) = 0;
};
LUMARC_DECLARE_IID_OF(MailHandler)

namespace lumarc::mailhost {

// The interface's table (names, ids, parameters) bound to MailHandler's members.
lumarc::com::InterfaceDescription DescribeMailHandler();

} // namespace lumarc::mailhost
