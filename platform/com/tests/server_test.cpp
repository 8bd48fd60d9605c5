// An in-process server end to end, as a script host uses it: registered by its own registrar
// script, created by ProgID, driven through IDispatch only; unloaded when unused, refused when
// its start-up fails, unregistered again.
#include "com_test_support.h"

#include "comtest_ids.h"
#include "lumarc/com/anchor.h"
#include "lumarc/com/guid.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/text.h"

#include "winbase.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using comtest::Invoke;
using comtest::KeyExists;
using comtest::ReadText;
using lumarc::com::FormatGuid;

// Wraps a variant the caller owns as a by-reference argument. Just the pointer is stored, so the
// target must outlive the call, and destroying the wrapper leaves the target alone.
CComVariant ByRef(VARIANT *target) {
    CComVariant reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = target;
    return reference;
}

// Registers the calculator server before each test and keeps one live object for the test body.
// Tests that need the server idle or unregistered have to release calculator_ themselves.
class Calculator : public comtest::ComFixture {
protected:
    void SetUp() override {
        ComFixture::SetUp();
        // Registration has to come first, since Create looks the class up by its ProgID.
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(path_), S_OK);
        calculator_ = Create();
        // A fatal check, so test bodies can use calculator_ without testing it for null.
        ASSERT_TRUE(calculator_);
    }
    void TearDown() override {
        // Members are destroyed after TearDown has returned, so the object is released by hand
        // while the base fixture's set-up is still in place. A test that already released it
        // leaves a null pointer, for which this does nothing.
        calculator_.Release();
        ComFixture::TearDown();
    }

    // Static so that a worker thread can call it without capturing the fixture. The checks are
    // EXPECTs because ASSERT cannot return from a function with a result; on failure the caller
    // gets a null pointer.
    static CComPtr<IDispatch> Create() {
        CLSID clsid;
        CComPtr<IDispatch> object;
        EXPECT_EQ(CLSIDFromProgID(L"ComTest.Calculator", &clsid), S_OK);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void **>(&object)),
                  S_OK);
        return object;
    }

    // Resolves a name through the late-binding helper. A failed lookup is reported as a test
    // failure here, and the id is still returned for the caller's own comparison.
    DISPID Id(const wchar_t *name) {
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(lumarc::com::GetDispatchId(calculator_, name, &id), S_OK);
        return id;
    }

    const std::wstring path_ = comtest::LibraryPath(L"comtest_calculator");
    CComPtr<IDispatch> calculator_;
};

TEST_F(Calculator, RegistrationWritesTheClassItsProgIdsAndItsTypeLibrary) {
    const std::wstring clsid = FormatGuid(CLSID_Calculator);
    const std::wstring libid = FormatGuid(LIBID_ComTestLib);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"ComTest.Calculator.1\\CLSID"), clsid);
    // The ProgID without a version leads to the versioned one through CurVer.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"ComTest.Calculator\\CurVer"), L"ComTest.Calculator.1");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid), L"Calculator Class");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32"), path_);
    EXPECT_EQ(
        ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel"),
        L"Apartment");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\TypeLib"), libid);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"TypeLib\\" + libid + L"\\1.0"),
              L"ComTest 1.0 Type Library");
    // Below the version come the locale, 0 for neutral, and the platform. The type library is
    // found in the server's own file, so the path is that of the library.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"TypeLib\\" + libid + L"\\1.0\\0\\win64"), path_);
    const std::wstring interfaceKey = L"Interface\\" + FormatGuid(IID_ICalculator);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, interfaceKey), L"ICalculator");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, interfaceKey + L"\\TypeLib"), libid);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, interfaceKey + L"\\TypeLib", L"Version"), L"1.0");

    LPOLESTR progId = nullptr;
    // The reverse lookup gives the versioned ProgID, in memory the caller must free with
    // CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Calculator, &progId), S_OK);
    EXPECT_STREQ(progId, L"ComTest.Calculator.1");
    CoTaskMemFree(progId);
}

TEST_F(Calculator, NamesResolveInAnyLetterCase) {
    for (const wchar_t *name : {L"Add", L"add", L"ADD", L"aDd"})
        EXPECT_EQ(Id(name), kDispAdd);
    EXPECT_EQ(Id(L"total"), kDispTotal);

    // GetIDsOfNames takes pointers to non-const strings, hence the casts on the literals.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Subtract")};
    // Starts at 0 so that the DISPID_UNKNOWN expected below must have been written by the failing
    // call.
    DISPID id = 0;
    EXPECT_EQ(calculator_->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // The first name is the member and those after it are its parameters. A parameter's id is its
    // zero-based position, so the second parameter of Concat gets 1, and its letter case is
    // ignored too.
    LPOLESTR withParameter[] = {const_cast<LPOLESTR>(L"concat"), const_cast<LPOLESTR>(L"SECOND")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(calculator_->GetIDsOfNames(IID_NULL, withParameter, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], kDispConcat);
    EXPECT_EQ(ids[1], 1);
}

TEST_F(Calculator, ArgumentsArriveInOrderConvertedToTheirParameters) {
    auto joined = Invoke(calculator_, kDispConcat, DISPATCH_METHOD,
                         {CComVariant(L"left-"), CComVariant(L"right")});
    ASSERT_EQ(joined.hr, S_OK);
    // Concat is not symmetric, so swapped arguments would show up as "right-left".
    EXPECT_TRUE(joined.value == CComVariant(L"left-right"));

    // "2" and 3.5 become INTs 2 and 4 (half to even).
    auto sum =
        Invoke(calculator_, kDispAdd, DISPATCH_METHOD, {CComVariant(L"2"), CComVariant(3.5)});
    ASSERT_EQ(sum.hr, S_OK);
    // The comparison covers the type as well as the value: the sum is declared as VT_INT, so a
    // plain CComVariant(6), which is VT_I4, would not be equal.
    EXPECT_TRUE(sum.value == CComVariant(6, VT_INT));

    // The argument that did not convert is named by its DISPPARAMS index (last argument 0).
    auto mismatch =
        Invoke(calculator_, kDispAdd, DISPATCH_METHOD, {CComVariant(L"two"), CComVariant(1)});
    EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
    // DISPPARAMS stores arguments last to first. "two" is the first of two arguments, so it sits
    // at index 1 and the number 1 at index 0.
    EXPECT_EQ(mismatch.argumentError, 1u);

    // Add has two required parameters, so both one argument and three are refused on the count
    // alone.
    EXPECT_EQ(Invoke(calculator_, kDispAdd, DISPATCH_METHOD, {CComVariant(1)}).hr,
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Invoke(calculator_, kDispAdd, DISPATCH_METHOD,
                     {CComVariant(1), CComVariant(2), CComVariant(3)})
                  .hr,
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Invoke(calculator_, 99, DISPATCH_METHOD).hr, DISP_E_MEMBERNOTFOUND);
}

TEST_F(Calculator, ByReferenceArgumentsAreWrittenBack) {
    CComVariant left(L"left");
    CComVariant right(5);
    // The two variants change type as well as value, since Swap exchanges them whole: left goes
    // from a string to an integer and right the other way.
    ASSERT_EQ(Invoke(calculator_, kDispSwap, DISPATCH_METHOD, {ByRef(&left), ByRef(&right)}).hr,
              S_OK);
    EXPECT_TRUE(left == CComVariant(5));
    EXPECT_TRUE(right == CComVariant(L"left"));

    // A reference of the parameter's own kind is handed over as it is.
    SHORT counter = 41;
    CComVariant typed;
    typed.vt = VT_BYREF | VT_I2;
    // The variant points straight at the local, so the member's increment is visible in counter
    // without any copy back.
    typed.piVal = &counter;
    ASSERT_EQ(Invoke(calculator_, kDispIncrement, DISPATCH_METHOD, {typed}).hr, S_OK);
    EXPECT_EQ(counter, 42);

    // A reference of another kind gets the result converted to its own kind.
    LONG wide = 9;
    CComVariant wideReference;
    wideReference.vt = VT_BYREF | VT_I4;
    wideReference.plVal = &wide;
    // Increment takes a SHORT reference, so the LONG 9 is converted to a SHORT, raised to 10, and
    // converted back into wide.
    ASSERT_EQ(Invoke(calculator_, kDispIncrement, DISPATCH_METHOD, {wideReference}).hr, S_OK);
    EXPECT_EQ(wide, 10);

    // A variant reference takes the parameter's kind with the result.
    CComVariant held(L"7");
    ASSERT_EQ(Invoke(calculator_, kDispIncrement, DISPATCH_METHOD, {ByRef(&held)}).hr, S_OK);
    // The string "7" is read as the SHORT 7, and the result 8 is stored as a SHORT instead of
    // being turned back into a string.
    EXPECT_TRUE(held == CComVariant(SHORT(8)));

    // A value passed by value stays the caller's.
    CComVariant byValue(SHORT(1));
    ASSERT_EQ(Invoke(calculator_, kDispIncrement, DISPATCH_METHOD, {byValue}).hr, S_OK);
    EXPECT_TRUE(byValue == CComVariant(SHORT(1)));
}

TEST_F(Calculator, PropertiesTakeTheirValueAsTheNamedArgument) {
    // The string is converted to the LONG that put_Total takes, so the get below returns the
    // number 12 and not the text.
    ASSERT_EQ(Invoke(calculator_, kDispTotal, DISPATCH_PROPERTYPUT, {CComVariant(L"12")}).hr, S_OK);
    auto total = Invoke(calculator_, kDispTotal, DISPATCH_PROPERTYGET);
    ASSERT_EQ(total.hr, S_OK);
    EXPECT_TRUE(total.value == CComVariant(12));
    // Script hosts ask for "method or property get" when they read a value.
    auto either = Invoke(calculator_, kDispTotal, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    ASSERT_EQ(either.hr, S_OK);
    EXPECT_TRUE(either.value == CComVariant(12));
    // Total is described as a property, so asking for a method alone does not find it even though
    // the id exists.
    EXPECT_EQ(Invoke(calculator_, kDispTotal, DISPATCH_METHOD).hr, DISP_E_MEMBERNOTFOUND);

    ASSERT_EQ(Invoke(calculator_, kDispName, DISPATCH_PROPERTYPUT, {CComVariant(L"sum")}).hr, S_OK);
    EXPECT_TRUE(Invoke(calculator_, kDispName, DISPATCH_PROPERTYGET).value == CComVariant(L"sum"));

    // A put whose value is not the DISPID_PROPERTYPUT argument is refused.
    CComVariant value(3);
    // The fields are the arguments, the ids of named arguments, the argument count and the named
    // count. Here one value is passed with nothing named.
    DISPPARAMS positional = {&value, nullptr, 1, 0};
    EXPECT_EQ(calculator_->Invoke(kDispTotal, IID_NULL, 0, DISPATCH_PROPERTYPUT, &positional,
                                  nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    // Named arguments other than that are not taken.
    DISPID named = 0;
    DISPPARAMS namedCall = {&value, &named, 1, 1};
    EXPECT_EQ(calculator_->Invoke(kDispIncrement, IID_NULL, 0, DISPATCH_METHOD, &namedCall, nullptr,
                                  nullptr, nullptr),
              DISP_E_NONAMEDARGS);
}

TEST_F(Calculator, FailuresBecomeExceptionsCarryingTheThreadsErrorInformation) {
    // Fail leaves error information on the thread and returns E_FAIL. Invoke then moves that
    // information into the exception and reports DISP_E_EXCEPTION, with the member's own code kept
    // in scode.
    auto failed = Invoke(calculator_, kDispFail, DISPATCH_METHOD, {CComVariant(L"went wrong")});
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.exception.scode, E_FAIL);
    EXPECT_EQ(failed.source, L"ComTest.Calculator.1");
    EXPECT_EQ(failed.description, L"went wrong");
    EXPECT_EQ(failed.exception.bstrHelpFile, nullptr);
    // S_FALSE means the thread has no error information left, so a later failure cannot pick up
    // this text by mistake.
    IErrorInfo *left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the exception took the error information";

    // This member returns E_FAIL without setting error information. The call is still an
    // exception, but with empty texts. Text left over from the failure before it would show up
    // here.
    auto quiet = Invoke(calculator_, kDispFailQuietly, DISPATCH_METHOD);
    EXPECT_EQ(quiet.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(quiet.exception.scode, E_FAIL);
    EXPECT_EQ(quiet.description, L"");
    EXPECT_EQ(quiet.source, L"");

    // The largest SHORT cannot be incremented, so the member reports an overflow with its own
    // error code, which must arrive in scode unchanged.
    SHORT largest = 32767;
    CComVariant reference;
    reference.vt = VT_BYREF | VT_I2;
    reference.piVal = &largest;
    auto overflow = Invoke(calculator_, kDispIncrement, DISPATCH_METHOD, {reference});
    EXPECT_EQ(overflow.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(overflow.exception.scode, DISP_E_OVERFLOW);
    EXPECT_EQ(overflow.description, L"Overflow");

    // The late-bound helper gives the exception's own number, source and description.
    lumarc::com::AutomationError error;
    CComVariant description(L"by name");
    // Unlike a raw Invoke, the helper returns the member's own E_FAIL and not DISP_E_EXCEPTION.
    // The name is looked up in any letter case here as well.
    EXPECT_EQ(lumarc::com::CallByName(calculator_, L"FAIL", DISPATCH_METHOD, &description, 1,
                                      nullptr, &error),
              E_FAIL);
    EXPECT_EQ(error.number, E_FAIL);
    EXPECT_EQ(error.source, L"ComTest.Calculator.1");
    EXPECT_EQ(error.description, L"by name");
}

TEST_F(Calculator, OptionalArgumentsAndArrayResults) {
    // The second parameter is optional. Left out, the result is the first value alone; given, both
    // are joined with a slash.
    EXPECT_TRUE(Invoke(calculator_, kDispDescribe, DISPATCH_METHOD, {CComVariant(5)}).value ==
                CComVariant(L"5"));
    EXPECT_TRUE(
        Invoke(calculator_, kDispDescribe, DISPATCH_METHOD, {CComVariant(5), CComVariant(L"x")})
            .value == CComVariant(L"5/x"));
    EXPECT_EQ(Invoke(calculator_, kDispDescribe, DISPATCH_METHOD).hr, DISP_E_BADPARAMCOUNT);
    // A variant of type VT_ERROR holding DISP_E_PARAMNOTFOUND is automation's way of passing an
    // argument as omitted. For a required parameter this counts as missing, and the error differs
    // from the one for a short argument list.
    CComVariant missing(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR);
    EXPECT_EQ(Invoke(calculator_, kDispDescribe, DISPATCH_METHOD, {missing}).hr,
              DISP_E_PARAMNOTOPTIONAL);

    auto words = Invoke(calculator_, kDispSplitWords, DISPATCH_METHOD, {CComVariant(L"a bb ccc")});
    ASSERT_EQ(words.hr, S_OK);
    ASSERT_EQ(words.value.vt, VT_ARRAY | VT_BSTR);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(words.value.parray, 1, &lower);
    SafeArrayGetUBound(words.value.parray, 1, &upper);
    // The server numbers the words from 1, so three words give bounds 1..3 and upper can serve
    // directly as the index of the last word.
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
    BSTR last = nullptr;
    SafeArrayGetElement(words.value.parray, &upper, &last);
    EXPECT_EQ(comtest::Text(last), L"ccc");
    SysFreeString(last);

    // With no words the member leaves its result untouched, so the caller sees an empty variant
    // and not an empty array.
    EXPECT_EQ(Invoke(calculator_, kDispSplitWords, DISPATCH_METHOD, {CComVariant(L"")}).value.vt,
              VT_EMPTY);
}

TEST_F(Calculator, DispatchDriverCallsByNameAndDispatchId) {
    CComVariant a(20), b(22), result;
    ASSERT_EQ(calculator_.Invoke2(L"Add", &a, &b, &result), S_OK);
    EXPECT_TRUE(result == CComVariant(42, VT_INT));
    CComVariant name(L"driver");
    ASSERT_EQ(calculator_.PutPropertyByName(L"name", &name), S_OK);
    ASSERT_EQ(calculator_.GetPropertyByName(L"NAME", &result), S_OK);
    EXPECT_TRUE(result == CComVariant(L"driver"));
    // InvokeN takes the arguments in DISPPARAMS order, last first. "2" is therefore the second
    // parameter and "1" the first, which joins to "12".
    CComVariant reversed[2] = {CComVariant(L"2"), CComVariant(L"1")};
    ASSERT_EQ(calculator_.InvokeN(kDispConcat, reversed, 2, &result), S_OK);
    EXPECT_TRUE(result == CComVariant(L"12"));
    EXPECT_EQ(calculator_.Invoke0(L"NoSuchMember", &result), DISP_E_UNKNOWNNAME);
}

TEST_F(Calculator, LateBoundCallsNeedTheRegisteredTypeLibrary) {
    // Removes the library and its interface entry but leaves the class registered, so creation
    // still works and the calls alone fail.
    ASSERT_EQ(UnRegisterTypeLib(LIBID_ComTestLib, 1, 0, 0, SYS_WIN64), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + FormatGuid(LIBID_ComTestLib)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\" + FormatGuid(IID_ICalculator)));
    // A new object is used, made while the library is already unregistered.
    CComPtr<IDispatch> fresh = Create();
    DISPID id;
    EXPECT_EQ(lumarc::com::GetDispatchId(fresh, L"Add", &id), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(Invoke(fresh, kDispAdd, DISPATCH_METHOD, {CComVariant(1), CComVariant(2)}).hr,
              TYPE_E_LIBNOTREGISTERED);

    ITypeLib *library = nullptr;
    // The description is read back from the server's file and registered again, which restores the
    // state the other calls depend on.
    ASSERT_EQ(LoadTypeLib(path_.c_str(), &library), S_OK);
    ASSERT_EQ(RegisterTypeLib(library, path_.c_str(), nullptr), S_OK);
    library->Release();
    // The same object now resolves the name, so the earlier failed lookup must not have been
    // remembered.
    EXPECT_EQ(lumarc::com::GetDispatchId(fresh, L"Add", &id), S_OK);
    EXPECT_EQ(id, kDispAdd);
}

using CanUnloadNow = HRESULT (*)();

// Gives the library's unload query, or null if the library is not loaded. GetModuleHandleW takes
// no reference, so the returned pointer must not be called once the library has been unloaded.
CanUnloadNow CanUnloadNowOf(const wchar_t *library) {
    HMODULE module = GetModuleHandleW(library);
    return module ? reinterpret_cast<CanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"))
                  : nullptr;
}

TEST_F(Calculator, DllCanUnloadNowFollowsObjectsAndServerLocks) {
    CanUnloadNow canUnload = CanUnloadNowOf(L"comtest_calculator");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE) << "an object is alive";
    // The second object is created before the first is released, so the number of live objects
    // goes 1, 2, 1, 0 and the server must stay in use until the last step.
    CComPtr<IDispatch> second = Create();
    calculator_.Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    second.Release();
    EXPECT_EQ(canUnload(), S_OK);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_Calculator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&factory)),
              S_OK);
    EXPECT_EQ(canUnload(), S_OK) << "a factory alone does not hold the server";
    // A lock counts as use even with no object alive, so the query changes from S_OK to S_FALSE.
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    // This asks the loaded servers whether they can go. The lock makes this one answer no, so its
    // module must still be found.
    CoFreeUnusedLibraries();
    EXPECT_NE(GetModuleHandleW(L"comtest_calculator"), nullptr) << "locked servers stay";
    factory->LockServer(FALSE);
    // The factory's code lives in the library, so it has to be released before the library is
    // unloaded below.
    factory.Release();
    EXPECT_EQ(canUnload(), S_OK);

    // From here canUnload points into an unloaded module and must not be called again.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(L"comtest_calculator"), nullptr);
    // The next creation loads it again.
    calculator_ = Create();
    EXPECT_EQ(Invoke(calculator_, kDispAdd, DISPATCH_METHOD, {CComVariant(1), CComVariant(1)}).hr,
              S_OK);
}

TEST_F(Calculator, UnregistrationRemovesEveryKeyItWrote) {
    // The fixture's object is released while its library is still registered. CComPtr sets itself
    // to null, so the release in TearDown is harmless.
    calculator_.Release();
    ASSERT_EQ(lumarc::com::UnregisterServerLibrary(path_), S_OK);
    const std::wstring clsid = FormatGuid(CLSID_Calculator);
    // The expected keys cover both ProgIDs, the class, the type library and the interface,
    // matching what the registration test reads.
    for (const std::wstring &key :
         {std::wstring(L"ComTest.Calculator.1"), std::wstring(L"ComTest.Calculator"),
          L"CLSID\\" + clsid, L"TypeLib\\" + FormatGuid(LIBID_ComTestLib),
          L"Interface\\" + FormatGuid(IID_ICalculator)})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << lumarc::text::ToUtf8(key);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "a key the script never removes";

    // The class is asked for by its CLSID, so the failure comes from the missing class entry and
    // not from a ProgID lookup.
    IUnknown *object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(Calculator, EachThreadUsesItsOwnObjectsAndErrorInformation) {
    // Error information belongs to a thread. The main thread sets its own first, then a worker
    // fails a call, and the main thread's must still be there afterwards.
    ICreateErrorInfo *created = nullptr;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(L"main"));
    // Queries the readable interface from the same object and holds its own reference, so the
    // creating interface can be released next.
    CComQIPtr<IErrorInfo> mainError(created);
    created->Release();
    SetErrorInfo(0, mainError);

    std::thread([] {
        // A failed ASSERT leaves the lambda and not the test, so the main thread still goes on to
        // its own checks.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        {
            // The inner block ends the life of the object and the call result before
            // CoUninitialize, since COM objects must not be released after it.
            CComPtr<IDispatch> own = Create();
            auto failed = Invoke(own, kDispFail, DISPATCH_METHOD, {CComVariant(L"worker")});
            EXPECT_EQ(failed.description, L"worker");
        }
        CoUninitialize();
    }).join();

    IErrorInfo *still = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &still), S_OK);
    // Comparing pointers shows that it is the very same object, neither replaced nor consumed by
    // the worker's failure. GetErrorInfo hands over a reference, which is released next.
    EXPECT_EQ(still, mainError.p);
    still->Release();
    // The worker's CoUninitialize let go of its load only.
    EXPECT_EQ(Invoke(calculator_, kDispAdd, DISPATCH_METHOD, {CComVariant(2), CComVariant(2)}).hr,
              S_OK);
}

// A controlling object that aggregates the calculator and counts its own references.
class Outer : public IUnknown {
public:
    // Answers IUnknown with itself, so it is the identity of the whole, and passes other requests
    // to the inner object. Interfaces obtained that way count their references on this object.
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Never deletes: the object lives on the test's stack, and the count is there to be inspected.
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    // Starts at 1 for the test that owns the object.
    ULONG references = 1;
    // The inner object's own IUnknown, filled in by CoCreateInstance. Its reference is not counted
    // here and must be released separately.
    IUnknown *inner = nullptr;
};

TEST_F(Calculator, AggregatedObjectsDelegateTheirIdentity) {
    Outer outer;
    IDispatch *refused = nullptr;
    // Aggregation is allowed only when IUnknown is asked for at creation, because the outer object
    // needs the inner one's own IUnknown. IDispatch is therefore refused.
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void **>(&refused)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CoCreateInstance(CLSID_Calculator, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&outer.inner)),
              S_OK);
    IDispatch *dispatch = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    EXPECT_EQ(outer.references, 2u) << "the inner interface counts on the outer object";
    IUnknown *identity = nullptr;
    // Asking the inner interface for IUnknown must lead back to the outer object, or clients would
    // see two identities for one object.
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown *>(&outer));
    identity->Release();
    auto sum = Invoke(dispatch, kDispAdd, DISPATCH_METHOD, {CComVariant(3), CComVariant(4)});
    EXPECT_TRUE(sum.value == CComVariant(7, VT_INT));
    dispatch->Release();
    // The references taken through identity and dispatch have both been given back, leaving the
    // initial 1.
    EXPECT_EQ(outer.references, 1u);
    // Released last, since this reference keeps the aggregated calculator alive.
    outer.inner->Release();
}

// Holds the paths of two servers, where the holder needs the anchor in order to start. Nothing is
// registered here, so each test sets up the combination it needs.
class Holder : public comtest::ComFixture {
protected:
    const std::wstring anchor_ = lumarc::com::PlatformLibraryPath(L"comanchor");
    const std::wstring holder_ = comtest::LibraryPath(L"comtest_holder");
};

TEST_F(Holder, AServerWhoseStartUpFailsIsNotLoadedAndCreationFails) {
    // The anchor must be registered first: registering the holder loads it, and its start-up fails
    // without the anchor, as the last check shows.
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(anchor_), S_OK);
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(holder_), S_OK);
    IUnknown *held = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Holder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&held)),
              S_OK);
    CanUnloadNow anchorCanUnload = CanUnloadNowOf(L"comanchor");
    ASSERT_NE(anchorCanUnload, nullptr);
    EXPECT_EQ(anchorCanUnload(), S_FALSE) << "the holder keeps its anchor";
    held->Release();
    // Unloading the holder releases the anchor, which is then unused as well.
    CoFreeUnusedLibraries();
    // Both must be gone before the next step; a holder still loaded would not go through its
    // start-up again.
    EXPECT_EQ(GetModuleHandleW(L"comtest_holder"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"comanchor"), nullptr);

    ASSERT_EQ(lumarc::com::UnregisterServerLibrary(anchor_), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Lumarc.ComAnchor"));
    // The holder's class is still registered, so the lookup succeeds and the failure comes from
    // loading the library. That is why the code is not REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(CLSID_Holder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&held)),
              HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
    // The pointer still had its old value from the released object, so null here shows that the
    // failed creation cleared it.
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"comtest_holder"), nullptr);
    // Registration has to load the library as well, so it fails with the same start-up error.
    EXPECT_EQ(lumarc::com::RegisterServerLibrary(holder_),
              HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
}

TEST_F(Holder, TheAnchorIsCreatableByItsProgId) {
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(anchor_), S_OK);
    CComPtr<IUnknown> anchor;
    // Goes through the ProgID, so this covers the registered name as well as the class.
    EXPECT_EQ(anchor.CoCreateInstance(L"Lumarc.ComAnchor", nullptr, CLSCTX_INPROC_SERVER), S_OK);
    CComPtr<IDispatch> notDispatch;
    EXPECT_EQ(anchor.QueryInterface(&notDispatch), E_NOINTERFACE);
    IUnknown *aggregated = nullptr;
    // IUnknown is requested here, so the refusal comes from the class not supporting aggregation
    // at all, unlike the calculator, which refuses just the wrong interface.
    EXPECT_EQ(CoCreateInstance(CLSID_LumarcComAnchor, anchor, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&aggregated)),
              CLASS_E_NOAGGREGATION);
}

} // namespace
