// The script-host side of VaultAuto's tests.
#include "dispatch_client.h"

#include "lumarc/com/server_library.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "objbase.h"
#include "winreg.h"

#include <cwctype>

namespace vaultauto_test {

// Plays the script host for the test suites: the fixture registers the anchor and VaultAuto and
// creates an object by ProgID, and Call then drives that object through IDispatch. A call goes
// from member name to dispatch id to Invoke, and its outcome comes back in a CallResult for the
// Expect helpers to check. Tear-down mirrors set-up: objects are released first, then unused
// libraries are freed, and COM is closed last.
std::wstring VaultAutoPath() { return lumarc::text::FromUtf8(VAULTAUTO_LIBRARY); }

std::wstring AnchorPath() { return lumarc::com::PlatformLibraryPath(L"comanchor"); }

void ScriptHost::SetUp() {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // VaultAuto does not load while the anchor class is unregistered, so the anchor goes first.
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(AnchorPath()), S_OK);
    ASSERT_EQ(lumarc::com::RegisterServerLibrary(VaultAutoPath()), S_OK);
}

void ScriptHost::TearDown() {
    CoFreeUnusedLibraries();
    CoUninitialize();
}

void ScriptHost::SetUpWithObject(const wchar_t *progId, CComPtr<IDispatch> &object, bool sample) {
    lumarc::store::testing::UseFastPasswordHashes();
    if (sample)
        lumarc::store::testing::SampleStore();
    ScriptHost::SetUp();
    object = CreateByProgId(progId);
    ASSERT_TRUE(object);
}

void ScriptHost::TearDownWithObject(CComPtr<IDispatch> &object) {
    // A fault that a test armed but never reached must not fire in the next test's set-up.
    lumarc::store::ClearInjectedFaults();
    // The reference has to go while COM is still initialised; left to the fixture's destructor,
    // the release would come after CoUninitialize.
    object.Release();
    ScriptHost::TearDown();
}

// Works in two steps, ProgID to CLSID and CLSID to in-process object. The first failure ends up in
// `result` when the caller passes one, and the returned pointer is then null.
CComPtr<IDispatch> CreateByProgId(const wchar_t *progId, HRESULT *result) {
    CComPtr<IDispatch> object;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void **>(&object));
    if (result)
        *result = hr;
    return object;
}

CallResult Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments) {
    CallResult result;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    result.hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result.hr))
        return result;
    // Invoke expects positional arguments last first, so {a, b, c} is handed over as {c, b, a}.
    // These copies are plain structures that own nothing; `arguments` keeps the strings alive
    // during the call and frees them afterwards.
    std::vector<VARIANTARG> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr,
                          static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    result.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                               &result.value, &exception, &argumentError);
    // Here hr only says that the exception record is filled; the method's own failure code is in
    // its scode.
    if (result.hr == DISP_E_EXCEPTION) {
        result.scode = exception.scode;
        if (exception.bstrSource)
            result.source = exception.bstrSource;
        if (exception.bstrDescription)
            result.description = exception.bstrDescription;
    }
    // The caller of Invoke owns these strings. SysFreeString accepts null, so fields that were not
    // filled need no check.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return result;
}

// Returns nullopt for a missing key, a missing value or one that is not REG_SZ, so that a test can
// tell absent from empty. A null name reads the key's default value.
std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring &path,
                                             const wchar_t *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::wstring> text;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The size counts UTF-16 bytes, so half of it is the number of characters.
        std::wstring buffer(size / 2 + 1, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()),
                             &size) == ERROR_SUCCESS)
            text = buffer.c_str();
    }
    RegCloseKey(key);
    return text;
}

bool RegistryKeyExists(HKEY root, const std::wstring &path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void ExpectReported(const CallResult &result, const wchar_t *progId) {
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.scode, E_FAIL);
    EXPECT_EQ(result.source, progId);
}

void ExpectSilentFailure(const CallResult &result) {
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.scode, E_FAIL);
    EXPECT_EQ(result.source, L"");
    EXPECT_EQ(result.description, L"");
}

// If a silent failure left the thread's error object in place, this source and description would
// turn up in the result of the next failing call.
void LeaveStaleErrorInfo() {
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(L"Stale.Source"));
    create->SetDescription(const_cast<LPOLESTR>(L"an older failure"));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
}

void ExpectMember(IDispatch *object, ITypeInfo *type, const wchar_t *member, DISPID id,
                  const std::wstring &help) {
    SCOPED_TRACE(member);
    std::wstring lower(member);
    for (wchar_t &c : lower)
        c = static_cast<wchar_t>(towlower(c));
    LPOLESTR names[] = {lower.data()};
    DISPID found = DISPID_UNKNOWN;
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found), S_OK);
    EXPECT_EQ(found, id);
    CComBSTR memberHelp;
    ASSERT_EQ(type->GetDocumentation(found, nullptr, &memberHelp, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(memberHelp), help);
}

void ExpectInterface(IDispatch *object, const wchar_t *name, CComPtr<ITypeInfo> &type) {
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type), S_OK);
    CComBSTR documented, help;
    // Member id -1 asks for the documentation of the type itself instead of one of its members.
    ASSERT_EQ(type->GetDocumentation(-1, &documented, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(documented, name);
    EXPECT_STREQ(help, (std::wstring(name) + L" Interface").c_str());
}

// Derives the expected help from the member's name, so it fits only interfaces whose help strings
// all follow that pattern.
void ExpectMethods(IDispatch *object, ITypeInfo *type, const std::vector<MethodId> &methods) {
    for (const MethodId &method : methods)
        ExpectMember(object, type, method.member, method.id,
                     std::wstring(L"method ") + method.member);
}

} // namespace vaultauto_test
