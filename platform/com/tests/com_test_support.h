// Shared pieces of the platcom tests: the test servers' files, a fixture whose thread is
// initialised for COM, registry reads for checking what registration wrote, and a raw
// IDispatch::Invoke with arguments given in natural order.
#pragma once

#include "atlbase.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace comtest {

// "<test library folder>/lib<name>.so".
std::wstring LibraryPath(const wchar_t *name);

class ComFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

bool KeyExists(HKEY root, const std::wstring &path);
// A REG_SZ value (null name: the default value).
std::optional<std::wstring> ReadText(HKEY root, const std::wstring &path,
                                     const wchar_t *name = nullptr);
std::optional<DWORD> ReadDword(HKEY root, const std::wstring &path, const wchar_t *name);

std::wstring Text(BSTR text);

struct DispatchResult {
    HRESULT hr;
    CComVariant value;
    EXCEPINFO exception; // source and description copied out below, the BSTRs freed
    std::wstring source;
    std::wstring description;
    UINT argumentError;
};

// IDispatch::Invoke with `arguments` in natural order (reversed into DISPPARAMS); a property
// put passes its last argument as the DISPID_PROPERTYPUT named argument.
DispatchResult Invoke(IDispatch *object, DISPID id, WORD flags,
                      std::vector<VARIANT> arguments = {});

} // namespace comtest
