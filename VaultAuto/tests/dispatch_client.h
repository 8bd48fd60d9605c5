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

std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring &path,
                                             const wchar_t *name = nullptr);
bool RegistryKeyExists(HKEY root, const std::wstring &path);

} // namespace vaultauto_test
