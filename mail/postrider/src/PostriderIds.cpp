// postrider's identifiers and its type library, one table per interface.
#include "PostriderIds.h"

#include "lumarc/mailhost/mail_handler.h"

extern "C" {
// Defines the library's identifiers and builds its type description on the first call of
// DescribePostriderLibrary; later calls get the same object. The header has to be included here,
// because its extern declarations give these constants external linkage, which const objects at
// namespace scope otherwise lack in C++. The description pairs the dispatch ids of the header with
// member pointers of _MessageHandler, then adds the host's interface and the coclass that carries
// both.
const GUID LIBID_postrider = {
    0x6465C26A, 0x124A, 0x4C0C, {0xAC, 0xF2, 0x36, 0xD9, 0xA6, 0xFC, 0x57, 0xFC}};
// Shared by the object map in Postrider.cpp, the CComCoClass base of CMessageHandler and the
// coclass entry below, so the class a client creates is the one the type library describes.
const CLSID CLSID_MessageHandler = {
    0x714D3C75, 0xD98B, 0x4CAD, {0x93, 0x7C, 0x7D, 0x7D, 0x72, 0x82, 0x9D, 0xF7}};
const IID IID__MessageHandler = {
    0xDB18A659, 0xCDB9, 0x4BB2, {0x88, 0x56, 0x23, 0x45, 0x07, 0xEB, 0xCF, 0x99}};
}

const lumarc::com::TypeLibraryDescription &DescribePostriderLibrary() {
    using namespace lumarc::com;
    // The lambda runs once, when control first passes here. Other threads wait for it meanwhile,
    // and an exception leaves the object unbuilt, so the next call tries again.
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"postrider";
        // Must stay the id that both IDispatchImpl bases of CMessageHandler and
        // postriderModule.Init name.
        description.libid = LIBID_postrider;
        description.help = L"postrider 1.0 Type Library";
        // Parameter kinds follow the C++ signatures: a plain value is In, a pointer to a caller's
        // variable is InOut, the trailing result pointer is Retval. Sess is therefore InOut in
        // MailHandler_MboxUpdate (IDispatch **) but In in MboxUpdate (IDispatch *). The member
        // pointers are taken from _MessageHandler because HandleMessage has a single form there;
        // CMessageHandler declares two.
        description.interfaces.push_back(
            InterfaceBuilder<_MessageHandler>(L"_MessageHandler", IID__MessageHandler,
                                              L"MessageHandler's default interface")
                .Method(L"GetRest", kDispGetRest, &_MessageHandler::GetRest, L"method GetRest",
                        InOut<VT_I2>(L"Index"), InOut<VT_BSTR>(L"str"), InOut<VT_BSTR>(L"Token"),
                        Retval<VT_BOOL>(L"result"))
                .Method(L"GetNextToken", kDispGetNextToken, &_MessageHandler::GetNextToken,
                        L"method GetNextToken", InOut<VT_I2>(L"Index"), InOut<VT_BSTR>(L"str"),
                        InOut<VT_BSTR>(L"Token"), Retval<VT_BOOL>(L"result"))
                .Method(L"MailHandler_MboxUpdate", kDispMboxUpdate,
                        &_MessageHandler::MailHandler_MboxUpdate, L"method MailHandler_MboxUpdate",
                        InOut<VT_BSTR>(L"MailBoxName"), InOut<VT_DISPATCH>(L"Sess"),
                        Retval<VT_BOOL>(L"result"))
                .Method(L"MailHandler_MboxDelete", kDispMboxDelete,
                        &_MessageHandler::MailHandler_MboxDelete, L"method MailHandler_MboxDelete",
                        InOut<VT_BSTR>(L"MailBoxName"))
                .Method(L"getRegistryString", kDispGetRegistryString,
                        &_MessageHandler::getRegistryString, L"method getRegistryString",
                        InOut<VT_I4>(L"hKey"), InOut<VT_BSTR>(L"strPath"),
                        InOut<VT_BSTR>(L"strValue"), Retval<VT_VARIANT>(L"result"))
                .Method(L"Initialize", kDispInitialize, &_MessageHandler::Initialize,
                        L"MailHandler: reads the settings and logs on", In<VT_BSTR>(L"Name"),
                        In<VT_DISPATCH>(L"MBUser"))
                .Method(L"HandleMessage", kDispHandleMessage, &_MessageHandler::HandleMessage,
                        L"MailHandler: handles one mail", In<VT_VARIANT>(L"Mess"),
                        Retval<VT_BSTR>(L"result"))
                .Method(L"Finalize", kDispFinalize, &_MessageHandler::Finalize,
                        L"MailHandler: lets the session go")
                .Method(L"Configure", kDispConfigure, &_MessageHandler::Configure,
                        L"MailHandler: shows the mailbox set-up wizard", In<VT_I2>(L"AddMode"),
                        InOut<VT_BSTR>(L"MailBoxName"), InOut<VT_BSTR>(L"ProductName"),
                        In<VT_DISPATCH>(L"Sess"), Retval<VT_BOOL>(L"result"))
                .Method(L"MboxUpdate", kDispMboxUpdate2, &_MessageHandler::MboxUpdate,
                        L"MailHandler: answers true", In<VT_BSTR>(L"MailBoxName"),
                        In<VT_DISPATCH>(L"Sess"), Retval<VT_BOOL>(L"result"))
                .Method(L"MboxDelete", kDispMboxDelete2, &_MessageHandler::MboxDelete,
                        L"MailHandler: does nothing", In<VT_BSTR>(L"MailBoxName"))
                .Build());
        // The host's interface, as its type library gives it.
        description.interfaces.push_back(lumarc::mailhost::DescribeMailHandler());
        // Both interfaces listed here are described above. _MessageHandler stands first, the one
        // that the class's COM map also hands out for IDispatch.
        description.coclasses.push_back({L"MessageHandler",
                                         CLSID_MessageHandler,
                                         L"MessageHandler Class",
                                         {IID__MessageHandler, IID_MailHandler}});
        return description;
    }();
    return library;
}
