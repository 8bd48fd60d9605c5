// A mail handler for the host's tests, registered as "mailtest.EchoHandler": it implements the
// host's MailHandler interface from its published table, uses every host object late-bound, as a
// real handler does, and answers each mail with what it saw. A mail whose subject is "fail" is
// refused with an error text; the host's own answers are left alone.
#include "lumarc/mailhost/mail_handler.h"

#include "atlcom.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/dllentry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The type library description, the class's IDispatchImpl base and the server macro at the end all
// have to use this same id.
const GUID LIBID_MailTestLib = {
    0x4251B096, 0xB5A4, 0x4E7E, {0x98, 0xBC, 0x12, 0x06, 0x29, 0x2C, 0xD9, 0x1A}};
const CLSID CLSID_EchoHandler = {
    0xF61A9998, 0x125B, 0x4549, {0x80, 0x5D, 0x3B, 0x7F, 0x90, 0x1B, 0xA2, 0x52}};

// Built on the first call and kept for the life of the module, so the returned reference stays
// valid.
const lumarc::com::TypeLibraryDescription &DescribeMailTestLibrary() {
    using namespace lumarc::com;
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"MailTestLib";
        description.libid = LIBID_MailTestLib;
        // Taking the host's own description keeps the names and dispatch ids identical on both
        // sides.
        description.interfaces.push_back(lumarc::mailhost::DescribeMailHandler());
        description.coclasses.push_back(
            {L"EchoHandler", CLSID_EchoHandler, L"", {IID_MailHandler}});
        return description;
    }();
    return library;
}

// A late-bound call that gives the result as it is; failures become a C++ exception.
struct CallFailed {
    // Carries the error text from Call to the catch in HandleMessage, which returns it as the
    // result.
    std::wstring description;
};

// Passes the method and property-get flags together, so one helper serves both properties such as
// Subject and methods such as Send.
CComVariant Call(IDispatch *object, const wchar_t *name,
                 std::initializer_list<CComVariant> args = {}) {
    // Elements of an initializer_list are const; the vector provides a modifiable array for the
    // call.
    std::vector<CComVariant> copies(args);
    CComVariant result;
    lumarc::com::AutomationError error;
    HRESULT hr = lumarc::com::CallByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                         copies.empty() ? nullptr : copies.data(),
                                         static_cast<UINT>(copies.size()), &result, &error);
    if (FAILED(hr))
        throw CallFailed{error.description.empty() ? L"call failed" : error.description};
    return result;
}

// A value without a text form reads as an empty string and is not an error.
std::wstring Text(const CComVariant &value) {
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || !text.bstrVal)
        return L"";
    return std::wstring(text.bstrVal, SysStringLen(text.bstrVal));
}

// The pointer is borrowed, so the variant has to outlive its use. Anything that is not an object
// gives null.
IDispatch *Object(const CComVariant &value) {
    return value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
}

// An empty TMPDIR is treated like an unset one.
std::string TempFolder() {
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

class CEchoHandler : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CEchoHandler, &CLSID_EchoHandler>,
                     public IDispatchImpl<MailHandler, &IID_MailHandler, &LIBID_MailTestLib> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CEchoHandler)
    COM_INTERFACE_ENTRY(MailHandler)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHODIMP Initialize(BSTR Name, IDispatch *MBUser) override {
        // A null BSTR stands for an empty string, and a wstring cannot be built from a null
        // pointer.
        name_ = Name ? Name : L"";
        try {
            userAddress_ = Text(Call(MBUser, L"Address"));
        } catch (const CallFailed &) {
            // C++ exceptions must not cross the COM boundary, so the failure is turned into an
            // HRESULT.
            return E_FAIL;
        }
        return S_OK;
    }

    STDMETHODIMP HandleMessage(IDispatch *Mess, BSTR *result) override {
        // The outcome is told through the text, empty for success, while the HRESULT stays S_OK.
        // For MailHost a refusal is therefore a completed call with a non-empty result.
        std::wstring answerText;
        try {
            CComVariant message = Call(Mess, L"Message");
            std::wstring subject = Text(Call(Object(message), L"Subject"));
            // rfind at position 0 tests for a prefix only. The check comes before Answer is
            // requested, so nothing is composed for such a mail.
            if (subject.rfind(L"LMHandler Mail: ", 0) == 0) {
                *result = SysAllocString(L"");
                return S_OK;
            }
            CComVariant answer = Call(Mess, L"Answer");
            CComVariant answerMessage = Call(Object(answer), L"Message");
            // Every append is a late-bound call of its own and can throw into the catch below.
            auto append = [&](const std::wstring &text) {
                Call(Object(answerMessage), L"AppendText", {CComVariant(text.c_str())});
            };
            if (subject == L"fail") {
                // The refusal goes out twice: in the answer that is sent and in the result that
                // the host reads.
                append(L"LM Error: failing on request");
                Call(Object(answer), L"Send");
                *result = SysAllocString(L"LM Error: failing on request");
                return S_OK;
            }
            CComVariant sender = Call(Object(message), L"Sender");
            append(L"Mailbox: " + name_ + L" " + userAddress_ + L"\r\n");
            append(L"From: " + Text(Call(Object(sender), L"Name")) + L" <" +
                   Text(Call(Object(sender), L"Address")) + L">\r\n");
            append(L"Subject: " + subject + L"\r\n");
            CComVariant attachments = Call(Object(message), L"Attachments");
            // lVal is read without conversion, so this relies on Count returning a 32-bit integer
            // variant.
            long count = Call(Object(attachments), L"Count").lVal;
            // Items are numbered from 1, and the loop goes one past Count on purpose: with two
            // attachments it also asks for item 3, and the answer shows whether the host gave
            // Nothing for it.
            for (long i = 1; i <= count + 1; ++i) {
                CComVariant item =
                    Call(Object(attachments), L"Item", {CComVariant(static_cast<SHORT>(i))});
                if (!Object(item)) {
                    append(L"Attachment " + std::to_wstring(i) + L": Nothing\r\n");
                    continue;
                }
                std::wstring file = Text(Call(Object(item), L"FileName"));
                std::string folder = TempFolder();
                // Widens the folder byte by byte, which is right for ASCII paths.
                std::wstring path = std::wstring(folder.begin(), folder.end()) + L"\\" + file;
                Call(Object(item), L"SaveToPath", {CComVariant(path.c_str())});
                append(L"Attachment " + std::to_wstring(i) + L": " + file + L"\r\n");
            }
            append(L"Body:\r\n" + Text(Call(Object(message), L"Body")));
            // Sent last, once all the text has been appended.
            Call(Object(answer), L"Send");
        } catch (const CallFailed &failure) {
            *result = SysAllocString(failure.description.c_str());
            return S_OK;
        }
        *result = SysAllocString(L"");
        return S_OK;
    }

    STDMETHODIMP Finalize() override {
        // The file is opened for appending, so its number of lines tells how often Finalize ran.
        std::string marker = TempFolder() + "/echo-finalized";
        if (FILE *file = std::fopen(marker.c_str(), "a")) {
            std::fputs("finalized\n", file);
            std::fclose(file);
        }
        return S_OK;
    }

    STDMETHODIMP Configure(SHORT, BSTR *MailBoxName, BSTR *ProductName, IDispatch *,
                           VARIANT_BOOL *result) override {
        // The argument goes in and out: the caller's string is freed before its pointer is
        // replaced, or it would leak.
        SysFreeString(*ProductName);
        *ProductName = SysAllocString(L"Lumarc");
        (void)MailBoxName;
        *result = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP MboxUpdate(BSTR, IDispatch *, VARIANT_BOOL *result) override {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP MboxDelete(BSTR) override { return S_OK; }

private:
    // Both are set by Initialize and read for each answer, so Initialize has to come before
    // HandleMessage.
    std::wstring name_;
    std::wstring userAddress_;
};

CComModule handlerModule;

// Links the class id to the C++ class, so that a request for the id can create the handler.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_EchoHandler, CEchoHandler)
END_OBJECT_MAP()

} // namespace

LUMARC_TYPE_LIBRARY(DescribeMailTestLibrary)

LUMARC_COM_SERVER_LIBRARY(handlerModule, ObjectMap, &LIBID_MailTestLib)
