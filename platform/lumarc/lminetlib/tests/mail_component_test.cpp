// KEINET.MAILMSG as its clients use it: registered from the library, created by ProgID, called
// late-bound with texts by reference (and by value), delivering to the outbox.
#include "lumarc/inet/outbox.h"

#include "mail_reader.h"

#include "atlbase.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadWithPython;

// Each test starts COM, registers the library and then creates its objects by ProgID. A failed
// ASSERT in SetUp keeps the test body from running, so the helpers can count on a registered
// class.
class MailComponent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Must come before any Create(), which looks the ProgID up; the path is widened from UTF-8
        // for the call.
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(lumarc::text::FromUtf8(LMINETLIB_LIBRARY)),
                  S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; when creation
    // fails the caller gets a null pointer to test for.
    static CComPtr<IDispatch> Create() {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(L"KEINET.MAILMSG", &clsid), S_OK);
        CComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void **>(&object)),
                  S_OK);
        return object;
    }

    // A call with one text argument passed by reference, as the rule scripts pass variables.
    static HRESULT CallByRef(IDispatch *object, const wchar_t *member, const wchar_t *text) {
        // Owns the string for the whole call: the VARIANT below only points at this BSTR and must
        // not be cleared, or the text would be freed twice.
        CComBSTR value(text);
        VARIANT argument;
        argument.vt = VT_BYREF | VT_BSTR;
        argument.pbstrVal = &value;
        return lumarc::com::CallByName(object, member, DISPATCH_METHOD, &argument, 1, nullptr,
                                       nullptr);
    }
    static HRESULT CallByValue(IDispatch *object, const wchar_t *member, const wchar_t *text) {
        // CComVariant makes its own BSTR copy of the text and frees it on return.
        CComVariant argument(text);
        return lumarc::com::CallByName(object, member, DISPATCH_METHOD, &argument, 1, nullptr,
                                       nullptr);
    }
    // Separates two outcomes: the call itself must give S_OK, while the fate of the mail comes
    // back as text, empty for a delivered one.
    static std::wstring Deliver(IDispatch *object) {
        CComVariant status;
        EXPECT_EQ(lumarc::com::CallByName(object, L"DeliverWithStatus", DISPATCH_METHOD, nullptr, 0,
                                          &status, nullptr),
                  S_OK);
        EXPECT_EQ(status.vt, VT_BSTR);
        // A null BSTR is a valid empty string, but building a std::wstring from a null pointer is
        // undefined.
        return status.bstrVal ? std::wstring(status.bstrVal) : L"";
    }
};

TEST_F(MailComponent, ComposesAndDeliversAMailInCallOrder) {
    CComPtr<IDispatch> mail = Create();
    ASSERT_TRUE(mail);
    EXPECT_EQ(CallByRef(mail, L"SetFrom", L"rules@example.org"), S_OK);
    EXPECT_EQ(CallByRef(mail, L"AddTo", L"first@example.org"), S_OK);
    // The lower-case name also checks that members are found whatever their case.
    EXPECT_EQ(CallByRef(mail, L"addto", L""), S_OK) << "an empty address is accepted";
    EXPECT_EQ(CallByValue(mail, L"AddTo", L" second@example.org"), S_OK);
    EXPECT_EQ(CallByRef(mail, L"AddCc", L"copy@example.org"), S_OK);
    EXPECT_EQ(CallByRef(mail, L"SetSubject", L"Defect  Überlauf im Zähler"), S_OK);
    EXPECT_EQ(CallByValue(mail, L"MoreBody", L"Headline: Überlauf\r\n"), S_OK);
    EXPECT_EQ(CallByRef(mail, L"MoreBody", L"State(Previous): Open\r\n"), S_OK);
    EXPECT_EQ(Deliver(mail), L"");

    auto files = FilesIn(lumarc::inet::OutboxDirectory());
    ASSERT_EQ(files.size(), 1u);
    auto read = ReadWithPython(files);
    EXPECT_EQ(read[0].Field("From"), L"rules@example.org");
    // Three AddTo calls give two recipients in call order: the empty one is dropped and the blank
    // before the second is trimmed.
    EXPECT_EQ(read[0].Field("To"), L"first@example.org, second@example.org");
    EXPECT_EQ(read[0].Field("Cc"), L"copy@example.org");
    EXPECT_EQ(read[0].Field("Subject"), L"Defect  Überlauf im Zähler");
    // The two MoreBody texts are joined with nothing between them, and their CR LF line ends are
    // read back as LF.
    EXPECT_EQ(read[0].Field("body"), L"Headline: Überlauf\nState(Previous): Open\n");
}

TEST_F(MailComponent, DeliveryFailuresAreTheStatusNotAnError) {
    CComPtr<IDispatch> empty = Create();
    EXPECT_EQ(Deliver(empty), L"No recipients");

    CComPtr<IDispatch> mail = Create();
    CallByRef(mail, L"AddTo", L"a@example.org");
    lumarc::inet::SetForcedDeliveryFailure(L"Mail server not reachable");
    EXPECT_EQ(Deliver(mail), L"Mail server not reachable");
    // An empty text lifts the forced failure, which would otherwise fail the last delivery too.
    lumarc::inet::SetForcedDeliveryFailure(L"");
    // Checked before the last delivery, since that one does write a file.
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());
    EXPECT_EQ(Deliver(mail), L"") << "the same object delivers once the failure is gone";
}

// A plain TEST, so the fixture's SetUp does not run for it; RTLD_NOW makes an unresolved symbol
// fail the load at once rather than at a later call.
TEST(MailComponentLibrary, LoadsAndUnloadsInABareProcess) {
    // No CoInitialize, no registration, nothing in $LUMARC_HOME.
    void *handle = dlopen(LMINETLIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // Has to stop the test, because dlsym with a null handle may search the whole program instead
    // of this library.
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char *name :
         {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    EXPECT_EQ(dlclose(handle), 0);
}

} // namespace
