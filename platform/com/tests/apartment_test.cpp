// The per-thread run time: CoInitialize counting, creation refused where nothing can be
// created, and error information that belongs to one thread.
#include "com_test_support.h"

#include "comtest_ids.h"
#include "lumarc/com/guid.h"
#include "lumarc/com/registrar.h"
#include "lumarc/com/server_library.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The class is never registered in this test, so the error code tells the states apart:
// CO_E_NOTINITIALIZED before initialisation, REGDB_E_CLASSNOTREG once the thread is usable.
TEST(Apartment, InitialisationIsCountedPerThread) {
    IUnknown *object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success and adds to the count. The refused call on the next line does not,
    // which is why two CoUninitialize calls suffice below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    // Another thread starts uninitialised and counts for itself.
    std::thread([] {
        IClassFactory *factory = nullptr;
        EXPECT_EQ(CoGetClassObject(CLSID_Calculator, CLSCTX_INPROC_SERVER, nullptr,
                                   IID_IClassFactory, reinterpret_cast<void **>(&factory)),
                  CO_E_NOTINITIALIZED);
        // The multithreaded mode just refused on the main thread is accepted here, so the mode
        // belongs to the thread as well.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();

    // Two initialisations need two CoUninitialize calls; the first leaves the thread usable.
    CoUninitialize();
    // Getting as far as the missing registration shows that one initialisation is still in force.
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              CO_E_NOTINITIALIZED);
    // An extra CoUninitialize is ignored: the next initialisation is a first one again.
    CoUninitialize();
    // S_OK rather than S_FALSE shows that the count stopped at zero and did not go negative.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

// The tests below make no CoInitialize call of their own and rely on the fixture for it.
class Creation : public comtest::ComFixture {};

TEST_F(Creation, UnregisteredClassesAndNamesAreRefused) {
    // Starts as a non-null dummy so that the null check below proves the failed call cleared it.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(
        CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"ComTest.Calculator", &clsid), CO_E_CLASSSTRING);
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Calculator, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
}

TEST_F(Creation, OnlyInProcessServersExist) {
    // Registered first, so that the refusal below can only come from the requested context and not
    // from a missing class.
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(comtest::LibraryPath(L"comtest_calculator")),
              S_OK);
    IUnknown *object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    // CLSCTX_ALL includes the in-process context, so the same class is now created. ASSERT is
    // needed because `object` is used right after.
    ASSERT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    object->Release();
}

TEST_F(Creation, AServerThatCannotBeUsedFailsWithTheLoadersReason) {
    const struct {
        std::wstring path;
        HRESULT hr;
    } cases[] = {
        {L"/no/such/folder/libnothing.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        // A library that is no server: it lacks DllGetClassObject.
        {lumarc::com::PlatformLibraryPath(L"platwin"), CO_E_ERRORINDLL},
    };
    // The cases reuse one CLSID. ForceRemove replaces the key on each pass, so the second case
    // does not see the first one's path.
    for (const auto &c : cases) {
        // Adds the path to a failure message, which otherwise would not tell which case failed.
        SCOPED_TRACE(lumarc::text::ToUtf8(c.path));
        std::wstring script = L"HKCR { NoRemove CLSID { ForceRemove " +
                              lumarc::com::FormatGuid(CLSID_Calculator) +
                              L" { InprocServer32 = s '" + c.path + L"' } } }";
        ASSERT_EQ(lumarc::com::RunRegistrarScript(script, true, {}), S_OK);
        IUnknown *object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void **>(&object)),
                  c.hr);
        EXPECT_EQ(object, nullptr);
    }
}

// Error information with `description`, made the thread's.
void SetDescription(const wchar_t *description) {
    // The object is written through ICreateErrorInfo but handed over as IErrorInfo, hence the
    // query below. A failing ASSERT leaves just this helper, not the test that called it.
    ICreateErrorInfo *created = nullptr;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(description));
    CComQIPtr<IErrorInfo> errorInfo(created);
    // The smart pointer has its own reference, so the one from CreateErrorInfo can go now.
    created->Release();
    ASSERT_EQ(SetErrorInfo(0, errorInfo), S_OK);
}

std::wstring TakeDescription() {
    IErrorInfo *errorInfo = nullptr;
    if (GetErrorInfo(0, &errorInfo) != S_OK)
        return L"<none>";
    CComBSTR description;
    errorInfo->GetDescription(&description);
    errorInfo->Release();
    return comtest::Text(description);
}

TEST(ErrorInformation, BelongsToOneThreadAndIsTakenOnce) {
    SetDescription(L"main thread");
    std::thread([] {
        // The main thread's description is still pending at this point, yet it is not visible
        // here.
        EXPECT_EQ(TakeDescription(), L"<none>");
        SetDescription(L"second thread");
        EXPECT_EQ(TakeDescription(), L"second thread");
        // Left untaken on purpose: the check after the join shows that it does not reach the main
        // thread.
        SetDescription(L"left behind when the thread ends");
    }).join();
    EXPECT_EQ(TakeDescription(), L"main thread");
    EXPECT_EQ(TakeDescription(), L"<none>") << "GetErrorInfo takes it";

    // A thread holds one error object, so the second call replaces the first instead of queueing
    // behind it.
    SetDescription(L"replaced");
    SetDescription(L"replacement");
    EXPECT_EQ(TakeDescription(), L"replacement");
    SetDescription(L"cleared");
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(TakeDescription(), L"<none>");
}

TEST(ErrorInformation, FieldsNeverSetReadAsNothing) {
    ICreateErrorInfo *created = nullptr;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    CComQIPtr<IErrorInfo> errorInfo(created);
    // The GUID is the one field set. Reading it back shows that both interfaces reach the same
    // object.
    created->SetGUID(IID_ICalculator);
    created->Release();
    GUID guid;
    errorInfo->GetGUID(&guid);
    EXPECT_EQ(guid, IID_ICalculator);
    // The dummy pointer here and the 7 below make sure that the getters really write null and 0,
    // rather than leaving their arguments untouched.
    BSTR source = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(errorInfo->GetSource(&source), S_OK);
    EXPECT_EQ(source, nullptr);
    DWORD context = 7;
    errorInfo->GetHelpContext(&context);
    EXPECT_EQ(context, 0u);
}

} // namespace
