// The MailHandler interface's identity and its one table.
#include "lumarc/mailhost/mail_handler.h"

extern "C" {
// DescribeMailHandler puts this identity in the table, and a handler names the same constant in
// its own class and coclass entry, so host and handler agree on one value.
const IID IID_MailHandler = {
    0xDE0E616D, 0xB125, 0x419E, {0xA1, 0x21, 0x7D, 0x10, 0xDC, 0xFC, 0xD3, 0x74}};
}

namespace lumarc::mailhost {

// Each entry ties a name and dispatch id to a member pointer and lists its arguments in the order
// of the C++ signature, so a changed signature has to be changed here too. MailHost calls
// Initialize, HandleMessage and Finalize by these very strings.
lumarc::com::InterfaceDescription DescribeMailHandler() {
    using namespace lumarc::com;
    // Retval marks the last pointer parameter as the call's result: HandleMessage takes one
    // object, and its text comes back to a late-bound caller as the return value.
    return InterfaceBuilder<MailHandler>(L"MailHandler", IID_MailHandler, L"Mail handler")
        .Method(L"Initialize", kDispMailHandlerInitialize, &MailHandler::Initialize,
                L"method Initialize", In<VT_BSTR>(L"Name"), In<VT_DISPATCH>(L"MBUser"))
        .Method(L"HandleMessage", kDispMailHandlerHandleMessage, &MailHandler::HandleMessage,
                L"method HandleMessage", In<VT_DISPATCH>(L"Mess"), Retval<VT_BSTR>(L"result"))
        .Method(L"Finalize", kDispMailHandlerFinalize, &MailHandler::Finalize, L"method Finalize")
        .Method(L"Configure", kDispMailHandlerConfigure, &MailHandler::Configure,
                L"method Configure", In<VT_I2>(L"AddMode"), InOut<VT_BSTR>(L"MailBoxName"),
                InOut<VT_BSTR>(L"ProductName"), In<VT_DISPATCH>(L"Sess"),
                Retval<VT_BOOL>(L"result"))
        .Method(L"MboxUpdate", kDispMailHandlerMboxUpdate, &MailHandler::MboxUpdate,
                L"method MboxUpdate", In<VT_BSTR>(L"MailBoxName"), In<VT_DISPATCH>(L"Sess"),
                Retval<VT_BOOL>(L"result"))
        .Method(L"MboxDelete", kDispMailHandlerMboxDelete, &MailHandler::MboxDelete,
                L"method MboxDelete", In<VT_BSTR>(L"MailBoxName"))
        .Build();
}

} // namespace lumarc::mailhost
