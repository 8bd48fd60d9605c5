// The mail component's identifiers and its type library, one table for the interface.
#include "inet_ids.h"

// The extern declarations in inet_ids.h give these const objects external linkage; without that
// include they would be local to this file and uses elsewhere would not link.
const GUID LIBID_KEINETLib = {
    0x76BAB035, 0x9DAC, 0x4B38, {0x86, 0x19, 0x6B, 0xB6, 0xF9, 0x9A, 0x94, 0x9F}};
const CLSID CLSID_KeMailMessage = {
    0x19774695, 0x26F7, 0x4100, {0x92, 0x9F, 0x2E, 0xE8, 0x9A, 0xDD, 0x1E, 0x7C}};
const IID IID_IKeMailMessage = {
    0xDDCF4E1D, 0x1719, 0x455A, {0x8D, 0x8A, 0xBD, 0xA2, 0x9F, 0x2D, 0xC4, 0xE1}};

const lumarc::com::TypeLibraryDescription &DescribeKeInetLibrary() {
    using namespace lumarc::com;
    // The lambda runs once, on the first call, and C++ guards that initialisation against
    // concurrent callers. Later calls return a reference to the same object.
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"KEINETLib";
        description.libid = LIBID_KEINETLib;
        description.help = L"KEINET 1.0 Type Library";
        // Each entry ties a name and dispatch id to a member pointer, so a new method needs its
        // enum value, its declaration in IKeMailMessage and an entry here. DeliverWithStatus
        // describes its BSTR pointer as the return value, not as an argument.
        description.interfaces.push_back(
            InterfaceBuilder<IKeMailMessage>(L"IKeMailMessage", IID_IKeMailMessage,
                                             L"IKeMailMessage Interface")
                .Method(L"SetFrom", kDispSetFrom, &IKeMailMessage::SetFrom, L"method SetFrom",
                        In<VT_BSTR>(L"address"))
                .Method(L"AddTo", kDispAddTo, &IKeMailMessage::AddTo, L"method AddTo",
                        In<VT_BSTR>(L"address"))
                .Method(L"AddCc", kDispAddCc, &IKeMailMessage::AddCc, L"method AddCc",
                        In<VT_BSTR>(L"address"))
                .Method(L"SetSubject", kDispSetSubject, &IKeMailMessage::SetSubject,
                        L"method SetSubject", In<VT_BSTR>(L"subject"))
                .Method(L"MoreBody", kDispMoreBody, &IKeMailMessage::MoreBody, L"method MoreBody",
                        In<VT_BSTR>(L"text"))
                .Method(L"DeliverWithStatus", kDispDeliverWithStatus,
                        &IKeMailMessage::DeliverWithStatus, L"method DeliverWithStatus",
                        Retval<VT_BSTR>(L"status"))
                .Build());
        // The interface id here must match the one given to the builder above, and the class id is
        // the one the module's object map registers.
        description.coclasses.push_back(
            {L"MAILMSG", CLSID_KeMailMessage, L"KEINET Mail Message", {IID_IKeMailMessage}});
        return description;
    }();
    return library;
}
