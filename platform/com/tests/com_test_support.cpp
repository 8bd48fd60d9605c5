// The shared pieces of the platcom tests.
#include "com_test_support.h"

#include "lumarc/text.h"
#include "winreg.h"

#include <algorithm>
#include <climits>

namespace comtest {

std::wstring LibraryPath(const wchar_t *name) {
    return lumarc::text::FromUtf8(COMTEST_LIB_DIR) + L"/lib" + name + L".so";
}

// Every failure to open counts as absent, not just a missing key.
bool KeyExists(HKEY root, const std::wstring &path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<std::wstring> ReadText(HKEY root, const std::wstring &path, const wchar_t *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::wstring> text;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The size is in bytes and two bytes make a character: "abc" stored with its terminator is
        // 8 bytes, giving 5 elements. The extra zero ends the text even if the stored value has no
        // terminator.
        std::wstring buffer(size / 2 + 1, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                             &size) == ERROR_SUCCESS)
            text = buffer.c_str();
    }
    RegCloseKey(key);
    return text;
}

std::optional<DWORD> ReadDword(HKEY root, const std::wstring &path, const wchar_t *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The buffer holds exactly four bytes, so a longer value fails the query, and a value of
    // another type is turned down below.
    LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

// Taking the length from the BSTR keeps embedded nulls. A null BSTR reads as empty text, so
// telling the two apart needs the raw pointer.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

DispatchResult Invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> arguments) {
    // DISPPARAMS holds the last argument first: for (a, b), element 0 is b. That also puts a
    // property's new value at element 0, where the named argument must be.
    std::reverse(arguments.begin(), arguments.end());
    DISPID putId = DISPID_PROPERTYPUT;
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params = {arguments.data(), put ? &putId : nullptr,
                         static_cast<UINT>(arguments.size()), put ? 1u : 0u};
    DispatchResult result{};
    // A value no real index has, so a caller can tell that the object reported no argument. A
    // reported index counts in the reversed order.
    result.argumentError = UINT_MAX;
    result.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.value,
                               &result.exception, &result.argumentError);
    if (result.hr == DISP_E_EXCEPTION) {
        result.source = Text(result.exception.bstrSource);
        result.description = Text(result.exception.bstrDescription);
        SysFreeString(result.exception.bstrSource);
        SysFreeString(result.exception.bstrDescription);
        SysFreeString(result.exception.bstrHelpFile);
        // Nulled after freeing, so the returned structure carries no dangling strings; the texts
        // live on in source and description.
        result.exception.bstrSource = result.exception.bstrDescription =
            result.exception.bstrHelpFile = nullptr;
    }
    return result;
}

} // namespace comtest
