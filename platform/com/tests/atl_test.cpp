// The ATL subset inside one program: smart pointers and value holders, object roots and COM
// maps, creation that fails in FinalConstruct, the module's lock count and class factories,
// and AtlReportError.
#include "com_test_support.h"

#include "atlcom.h"
#include "comtest_ids.h"
#include "lumarc/com/registrar.h"

#include <gtest/gtest.h>

namespace {

// Minimal custom interface that both COM classes below implement. Poke gives the tests a call to
// make through the interface pointer that leaves a visible trace on the object.
struct IProbe : IUnknown {
    STDMETHOD(Poke)() = 0;
};
const IID IID_IProbe = {
    0x56E265DC, 0x3738, 0x49FB, {0x80, 0xAD, 0x91, 0xCC, 0xD5, 0x0E, 0xBD, 0x82}};
const CLSID CLSID_Probe = {
    0x9DD7920F, 0x840F, 0x4589, {0x8D, 0xF0, 0x3D, 0x40, 0x82, 0xF4, 0x49, 0x67}};
const CLSID CLSID_Refusing = {
    0x7377F0B7, 0x18F2, 0x4414, {0xBB, 0x28, 0xC5, 0xF3, 0x3A, 0x2E, 0xC6, 0x10}};

// Counted outside the objects because a test reads it after the object is gone. CProbe and
// CRefusing both add to it, so SetUp has to zero it before a test can expect exactly 1.
int finalReleases = 0;

// The ordinary, creatable class. Its COM map lists IProbe and ISupportErrorInfo and nothing else,
// so a query for IDispatch fails, and it refuses to be part of an aggregate.
class CProbe : public CComObjectRootEx<CComSingleThreadModel>,
               public CComCoClass<CProbe, &CLSID_Probe>,
               public IProbe,
               public ISupportErrorInfoImpl<&IID_IProbe> {
public:
    DECLARE_NO_REGISTRY()
    DECLARE_NOT_AGGREGATABLE(CProbe)

    BEGIN_COM_MAP(CProbe)
    COM_INTERFACE_ENTRY(IProbe)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    void FinalRelease() { ++finalReleases; }
    STDMETHODIMP Poke() override {
        ++pokes;
        return S_OK;
    }
    // Read through the raw CProbe pointer, so a test must look at it while it still holds a
    // reference.
    int pokes = 0;
};

// The class whose creation cannot succeed: FinalConstruct returns E_OUTOFMEMORY, and creation has
// to pass that code on and get rid of the half-made object.
class CRefusing : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CRefusing, &CLSID_Refusing>,
                  public IProbe {
public:
    DECLARE_NO_REGISTRY()

    BEGIN_COM_MAP(CRefusing)
    COM_INTERFACE_ENTRY(IProbe)
    END_COM_MAP()

    HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
    // Runs even though FinalConstruct failed, so a FinalRelease must cope with an object that was
    // never fully set up.
    void FinalRelease() { ++finalReleases; }
    STDMETHODIMP Poke() override { return S_OK; }
};

// The table handed to module_.Init. GetClassObject finds a class factory only for the CLSIDs
// listed here; CTwoSided is absent and is created with new instead.
BEGIN_OBJECT_MAP(ProbeMap)
OBJECT_ENTRY(CLSID_Probe, CProbe)
OBJECT_ENTRY(CLSID_Refusing, CRefusing)
END_OBJECT_MAP()

} // namespace

// Ties the interface type to its IID, for calls such as CRefusing::CreateInstance(&probe) that
// pass a typed pointer and no IID.
LUMARC_DECLARE_IID_OF(IProbe)

namespace {

// Gives each test its own module, initialised with ProbeMap and terminated afterwards, so lock
// counts start from zero and do not carry over between tests.
class Atl : public ::testing::Test {
protected:
    void SetUp() override {
        finalReleases = 0;
        // A null name yields the handle of the running test program, which is therefore also where
        // UpdateRegistryFromResource looks for its script.
        module_.Init(ProbeMap, GetModuleHandleW(nullptr));
    }
    void TearDown() override { module_.Term(); }

    CComModule module_;
};

TEST_F(Atl, ObjectsAnswerTheirComMapAndCountInTheModule) {
    CComObject<CProbe> *object = nullptr;
    // The new object starts with a reference count of zero, though it already counts in the
    // module. The CComPtr below takes the first reference, which is why m_dwRef is then 1 and not
    // 2.
    ASSERT_EQ(CComObject<CProbe>::CreateInstance(&object), S_OK);
    EXPECT_EQ(module_.GetLockCount(), 1);
    CComPtr<IProbe> probe(object);
    EXPECT_EQ(object->m_dwRef, 1);

    // The conversion is a QueryInterface, so on success it adds a second reference to the same
    // object.
    CComQIPtr<ISupportErrorInfo> support(probe);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProbe), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_TRUE(probe.IsEqualObject(support)) << "one identity through every interface";
    // IDispatch is not in the COM map, so the query fails and the pointer stays null.
    CComQIPtr<IDispatch> none(probe);
    EXPECT_FALSE(none);
    // One reference for probe and one for support. The identity comparison and the failed query
    // must have given back whatever they took.
    EXPECT_EQ(object->m_dwRef, 2);

    CComPtr<IProbe> copy = probe;
    EXPECT_EQ(object->m_dwRef, 3);
    copy.Release();
    support.Release();
    probe->Poke();
    EXPECT_EQ(object->pokes, 1);
    // With copy and support released the count is down to 1, so this call destroys the object. The
    // object pointer dangles from here on, and only finalReleases and the module can still be
    // checked.
    probe.Release();
    EXPECT_EQ(finalReleases, 1);
    EXPECT_EQ(module_.GetLockCount(), 0);
}

TEST_F(Atl, FinalConstructFailureFailsCreation) {
    IProbe *probe = nullptr;
    // The error is FinalConstruct's own code, and the out pointer stays null, so the caller has
    // nothing to release.
    EXPECT_EQ(CRefusing::CreateInstance(&probe), E_OUTOFMEMORY);
    EXPECT_EQ(probe, nullptr);
    EXPECT_EQ(finalReleases, 1) << "the failed object was destroyed";
    EXPECT_EQ(module_.GetLockCount(), 0);
}

TEST_F(Atl, ClassFactoriesCreateAndLockTheServer) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(
        module_.GetClassObject(CLSID_Probe, IID_IClassFactory, reinterpret_cast<void **>(&factory)),
        S_OK);
    // Starts as a non-null value so that the check below proves the failed call wrote null.
    void *nothing = reinterpret_cast<void *>(1);
    // An interface's ID stands in for a CLSID that the object map does not contain.
    EXPECT_EQ(module_.GetClassObject(IID_IProbe, IID_IClassFactory, &nothing),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(nothing, nullptr);

    CComPtr<IProbe> probe;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProbe, reinterpret_cast<void **>(&probe)),
              S_OK);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_FALSE);
    // A non-null outer object makes the request an aggregation, which CProbe declines through
    // DECLARE_NOT_AGGREGATABLE.
    IUnknown *outer = probe;
    IUnknown *aggregated = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void **>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    probe.Release();
    // The factory is still held here, yet the server may unload: a reference to the factory does
    // not count as a lock, which is what LockServer is for.
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);

    factory->LockServer(TRUE);
    factory->LockServer(TRUE);
    // Locks nest: two calls with TRUE count as two, and each needs its own call with FALSE before
    // the server may unload.
    EXPECT_EQ(module_.GetLockCount(), 2);
    factory->LockServer(FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(module_.DllCanUnloadNow(), S_OK);

    EXPECT_EQ(module_.UpdateRegistryFromResource(404, TRUE),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(Atl, ReportedErrorsCarryTheInterfaceAndTheRegisteredProgId) {
    // No HRESULT is passed, so Error returns DISP_E_EXCEPTION. This half has to run before the
    // script below registers a ProgID for the class.
    EXPECT_EQ(CProbe::Error(L"unregistered", IID_IProbe), DISP_E_EXCEPTION);
    IErrorInfo *errorInfo = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so the later call can only
    // see the second error.
    ASSERT_EQ(GetErrorInfo(0, &errorInfo), S_OK);
    GUID guid;
    errorInfo->GetGUID(&guid);
    EXPECT_EQ(guid, IID_IProbe);
    CComBSTR source, description;
    errorInfo->GetSource(&source);
    errorInfo->GetDescription(&description);
    errorInfo->Release();
    EXPECT_EQ(source.m_str, nullptr) << "no ProgID is registered for the class";
    EXPECT_EQ(comtest::Text(description), L"unregistered");

    // The GUID is CLSID_Probe in text form; the two must stay equal, or the ProgID lands under a
    // class that the error report does not look up.
    const wchar_t script[] = L"HKCR { NoRemove CLSID { {9DD7920F-840F-4589-8DF0-3D4082F44967} { "
                             L"ProgID = s 'Test.Probe.1' } } }";
    ASSERT_EQ(lumarc::com::RunRegistrarScript(script, true, {}), S_OK);
    // An explicit HRESULT comes back unchanged, whereas the call above without one gave
    // DISP_E_EXCEPTION.
    EXPECT_EQ(AtlReportError(CLSID_Probe, L"registered", IID_IProbe, E_FAIL), E_FAIL);
    ASSERT_EQ(GetErrorInfo(0, &errorInfo), S_OK);
    source.Empty();
    errorInfo->GetSource(&source);
    errorInfo->Release();
    EXPECT_EQ(comtest::Text(source), L"Test.Probe.1");
}

// Two dual interfaces: the class has IDispatch twice and names the one it answers with.
struct ILeft : IDispatch {};
struct IRight : IDispatch {};
const IID IID_ILeft = {0x1A2B3C4D, 0x0001, 0x0002, {0, 1, 2, 3, 4, 5, 6, 7}};
const IID IID_IRight = {0x1A2B3C4D, 0x0001, 0x0003, {0, 1, 2, 3, 4, 5, 6, 7}};

// Contains two IDispatch bases, so a plain conversion to IDispatch would be ambiguous. A single
// set of overrides serves both, and the COM map settles which base is handed out.
class CTwoSided : public CComObjectRootEx<CComSingleThreadModel>, public ILeft, public IRight {
public:
    BEGIN_COM_MAP(CTwoSided)
    COM_INTERFACE_ENTRY(ILeft)
    COM_INTERFACE_ENTRY(IRight)
    COM_INTERFACE_ENTRY2(IDispatch, IRight)
    END_COM_MAP()

    // Neither side is ever invoked here; only which one answers matters.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return DISP_E_BADINDEX; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                        UINT *) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

TEST_F(Atl, AnInterfaceReachedThroughTwoBasesAnswersThroughTheNamedOne) {
    CComObjectNoLock<CTwoSided> *object = new CComObjectNoLock<CTwoSided>();
    // An object made with new has no references yet. This one belongs to the test and keeps the
    // object alive until the last line.
    object->AddRef();
    EXPECT_EQ(module_.GetLockCount(), 0) << "objects without the lock leave the module alone";
    IDispatch *dispatch = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    // Compared as raw addresses, because ILeft and IRight sit at different offsets inside the
    // object and only the address shows which one answered.
    EXPECT_EQ(static_cast<void *>(dispatch), static_cast<void *>(static_cast<IRight *>(object)));
    IUnknown *identity = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
    EXPECT_EQ(static_cast<void *>(identity), static_cast<void *>(static_cast<ILeft *>(object)))
        << "the first entry is the identity";
    identity->Release();
    dispatch->Release();
    // The two queries were balanced just above, so this drops the test's own reference, destroys
    // the object and returns 0.
    EXPECT_EQ(object->Release(), 0u);
}

TEST(AtlValues, TextsAndVariantsOwnTheirContents) {
    CComBSTR text(L"abc");
    CComBSTR copy = text;
    // Different addresses show that copying a CComBSTR allocates a new string; otherwise both
    // destructors would free the same one.
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == text);
    copy += L"def";
    EXPECT_TRUE(copy == L"abcdef");
    EXPECT_EQ(copy.Length(), 6u);
    CComBSTR empty;
    EXPECT_TRUE(empty == L"") << "null and empty are the same text";
    EXPECT_TRUE(empty == CComBSTR(L""));
    // Detach gives the string away and leaves copy null, so the test must free it itself with
    // SysFreeString.
    BSTR detached = copy.Detach();
    EXPECT_EQ(copy.m_str, nullptr);
    // The explicit length keeps all four characters: a, a null, b and c. The comparison with "a"
    // must then fail, so it cannot stop at the first null.
    CComBSTR embedded(4, L"a\0bc");
    EXPECT_EQ(embedded.Length(), 4u);
    EXPECT_FALSE(embedded == L"a");
    SysFreeString(detached);

    CComVariant number(SHORT(12));
    BSTR asText = nullptr;
    // CopyTo converts into a new string, 12 becoming "12", and leaves number itself a SHORT; the
    // ChangeType below converts it in place.
    ASSERT_EQ(number.CopyTo(&asText), S_OK);
    EXPECT_EQ(comtest::Text(asText), L"12");
    SysFreeString(asText);
    EXPECT_EQ(number.ChangeType(VT_BSTR), S_OK);
    EXPECT_TRUE(number == CComVariant(L"12"));
    VARIANT out;
    // The destination must be a valid VARIANT before Detach uses it.
    VariantInit(&out);
    ASSERT_EQ(number.Detach(&out), S_OK);
    EXPECT_EQ(number.vt, VT_EMPTY);
    CComVariant back;
    // Attach moves the contents and leaves out empty, so the string has one owner and is freed
    // once, by back.
    ASSERT_EQ(back.Attach(&out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_TRUE(back == CComVariant(L"12"));
}

} // namespace
