// The script-host side of the object model's tests.
#include "ObjectModelFixture.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "objbase.h"
#include "testing/test_support.h"

namespace lumarc::objectmodel::testing {

namespace {

// Drives COM objects late-bound, as a script host does, and folds HRESULT, result and error
// description into one Outcome. Call and Assign look the member name up first and CallId takes the
// number as given; all three end in Invoke. The fixture's Value adds the expectation of S_OK to
// Call, and Object, Text and Number add a check of the result's VARIANT type to Value. SetUp has
// to initialise COM and register the server before it can create the session, and TearDown lets go
// in the opposite order.
Outcome Invoke(IDispatch *object, DISPID id, WORD flags, std::vector<CComVariant> &arguments) {
    Outcome outcome;
    lumarc::com::AutomationError error;
    outcome.hr = lumarc::com::CallById(object, id, flags, arguments.data(),
                                       static_cast<UINT>(arguments.size()), &outcome.value, &error);
    outcome.description = error.description;
    return outcome;
}

} // namespace

Outcome Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments) {
    DISPID id = DISPID_UNKNOWN;
    Outcome outcome;
    outcome.hr = lumarc::com::GetDispatchId(object, member, &id);
    // An unknown name ends here with the lookup's own HRESULT and an empty description.
    if (FAILED(outcome.hr))
        return outcome;
    // Both flags are sent because a name alone does not tell a method from a property get.
    return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments);
}

Outcome CallId(IDispatch *object, DISPID id, std::vector<CComVariant> arguments) {
    return Invoke(object, id, DISPATCH_METHOD, arguments);
}

Outcome Assign(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments,
               const CComVariant &value, bool byReference) {
    DISPID id = DISPID_UNKNOWN;
    Outcome outcome;
    outcome.hr = lumarc::com::GetDispatchId(object, member, &id);
    if (FAILED(outcome.hr))
        return outcome;
    // The new value goes last, after any index arguments: assigning 5 to item "a" sends {"a", 5}.
    arguments.push_back(value);
    return Invoke(object, id, byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                  arguments);
}

std::vector<std::wstring> Texts(const VARIANT &array) {
    std::vector<std::wstring> texts;
    EXPECT_EQ(array.vt, VT_ARRAY | VT_VARIANT);
    // EXPECT_EQ only records the failure and runs on, so this test keeps parray from being read
    // out of a VARIANT that holds something else.
    if (array.vt != (VT_ARRAY | VT_VARIANT))
        return texts;
    // The starting bounds describe an empty range, so the loop runs zero times if the bounds
    // cannot be read.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array.parray, 1, &low);
    SafeArrayGetUBound(array.parray, 1, &high);
    EXPECT_EQ(low, 0);
    for (LONG i = low; i <= high; ++i) {
        CComVariant element;
        SafeArrayGetElement(array.parray, &i, &element);
        EXPECT_EQ(element.vt, VT_BSTR);
        // A null BSTR is a valid empty text but must not reach the wstring constructor. A wrong
        // element still adds an entry, so positions match the array's.
        texts.push_back(element.vt == VT_BSTR && element.bstrVal ? element.bstrVal : L"");
    }
    return texts;
}

std::vector<CComPtr<IDispatch>> Objects(const VARIANT &array) {
    std::vector<CComPtr<IDispatch>> objects;
    EXPECT_EQ(array.vt, VT_ARRAY | VT_VARIANT);
    if (array.vt != (VT_ARRAY | VT_VARIANT))
        return objects;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array.parray, 1, &low);
    SafeArrayGetUBound(array.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        CComVariant element;
        SafeArrayGetElement(array.parray, &i, &element);
        EXPECT_EQ(element.vt, VT_DISPATCH);
        // The CComPtr takes its own reference, so the object outlives the element, which releases
        // its own at the end of each pass.
        objects.emplace_back(element.vt == VT_DISPATCH ? element.pdispVal : nullptr);
    }
    return objects;
}

CComPtr<IDispatch> CreateByProgId(const wchar_t *progId) {
    CComPtr<IDispatch> object;
    CLSID clsid;
    if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)))
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                         reinterpret_cast<void **>(&object));
    return object;
}

void ObjectModelTest::SetUp() {
    lumarc::store::testing::UseFastPasswordHashes();
    sample_ = &lumarc::store::testing::SampleStore();
    // A thread that is already initialised gives S_FALSE, so this also fails if an earlier
    // CoInitialize was left unbalanced.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(RegisterObjectModel(), S_OK);
    session_ = CreateByProgId(L"LUMARC.SESSION");
    ASSERT_TRUE(session_);
}

void ObjectModelTest::TearDown() {
    // The session must go before CoUninitialize; left to the member's destructor, it would be
    // released after COM had shut down.
    session_.Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

CComVariant ObjectModelTest::Value(IDispatch *object, const wchar_t *member,
                                   std::vector<CComVariant> arguments) {
    Outcome outcome = Call(object, member, std::move(arguments));
    // Only S_OK passes, so success codes such as S_FALSE fail here although Outcome::ok accepts
    // them.
    EXPECT_EQ(outcome.hr, S_OK) << "calling " << std::string(member, member + wcslen(member))
                                << ": "
                                << std::string(outcome.description.begin(),
                                               outcome.description.end());
    return outcome.value;
}

CComPtr<IDispatch> ObjectModelTest::Object(IDispatch *object, const wchar_t *member,
                                           std::vector<CComVariant> arguments) {
    CComVariant value = Value(object, member, std::move(arguments));
    EXPECT_EQ(value.vt, VT_DISPATCH);
    return CComPtr<IDispatch>(value.vt == VT_DISPATCH ? value.pdispVal : nullptr);
}

std::wstring ObjectModelTest::Text(IDispatch *object, const wchar_t *member,
                                   std::vector<CComVariant> arguments) {
    CComVariant value = Value(object, member, std::move(arguments));
    EXPECT_EQ(value.vt, VT_BSTR);
    return value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"";
}

LONG ObjectModelTest::Number(IDispatch *object, const wchar_t *member,
                             std::vector<CComVariant> arguments) {
    CComVariant value = Value(object, member, std::move(arguments));
    EXPECT_EQ(value.vt, VT_I4);
    // The type must be exactly VT_I4; a VT_I2 or VT_BOOL fails the test and yields -1.
    return value.vt == VT_I4 ? value.lVal : -1;
}

Outcome ObjectModelTest::LogOn(IDispatch *session, const store::sample::Account &account) {
    // Filled in by hand to send a 16-bit integer, since CComVariant(2) would be a VT_I4.
    CComVariant type;
    type.vt = VT_I2;
    type.iVal = 2;
    return Call(session, L"UserLogon",
                {CComVariant(account.login.c_str()), CComVariant(account.password.c_str()),
                 CComVariant(store::sample::kDatabase), type, CComVariant(L"")});
}

std::string RunPython(const std::string &script, const std::vector<std::string> &arguments) {
    // After -c the script sees its first argument as sys.argv[1].
    std::vector<std::string> argv{lumarc::testing::Python(), "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

} // namespace lumarc::objectmodel::testing
