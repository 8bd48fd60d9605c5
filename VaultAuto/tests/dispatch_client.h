// What the tests need to act as a script host: VaultAuto and the anchor registered into the
// test's own registry, objects created by ProgID, and late-bound calls by member name whose
// failures come back with the exception's source and description.
#pragma once

#include "atlbase.h"
#include "oleauto.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vaultauto_test {

std::wstring VaultAutoPath();
std::wstring AnchorPath();

// A COM-initialised thread with the anchor and VaultAuto registered.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host's set-up with fast password hashes, the sample installation when `sample` is
    // true, and `object` created by ProgID; the matching tear-down also clears the store's
    // injected faults.
    void SetUpWithObject(const wchar_t *progId, CComPtr<IDispatch> &object, bool sample = true);
    void TearDownWithObject(CComPtr<IDispatch> &object);
};

CComPtr<IDispatch> CreateByProgId(const wchar_t *progId, HRESULT *result = nullptr);

struct CallResult {
    HRESULT hr = E_UNEXPECTED;
    CComVariant value;
    SCODE scode = S_OK; // the failure the method returned, when hr is DISP_E_EXCEPTION
    std::wstring source;
    std::wstring description;
};

// Looks the member up by name (as a script does) and calls it as a method with `arguments` in
// natural order.
CallResult Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments = {});

// A failure reported by the error convention: E_FAIL with the class's ProgID as source.
void ExpectReported(const CallResult &result, const wchar_t *progId);
// A failed precondition: E_FAIL with no source and no text, whatever the thread held before.
void ExpectSilentFailure(const CallResult &result);
// Error information of an earlier, unrelated failure, left on the thread as a careless caller
// would leave it.
void LeaveStaleErrorInfo();

// The object's type information, documented as interface `name` with help "<name> Interface".
void ExpectInterface(IDispatch *object, const wchar_t *name, CComPtr<ITypeInfo> &type);

// A method and the dispatch id scripts reach it under; its help string is "method <name>".
struct MethodId {
    const wchar_t *member;
    DISPID id;
};
void ExpectMethods(IDispatch *object, ITypeInfo *type, const std::vector<MethodId> &methods);

// The member is found by its name in lower case (scripts spell names in any case) under `id`,
// and the type information gives `help` as its help string.
void ExpectMember(IDispatch *object, ITypeInfo *type, const wchar_t *member, DISPID id,
                  const std::wstring &help);

std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring &path,
                                             const wchar_t *name = nullptr);
bool RegistryKeyExists(HKEY root, const std::wstring &path);

} // namespace vaultauto_test
