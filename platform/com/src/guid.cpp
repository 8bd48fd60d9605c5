// GUID text: the braced registry form, both ways.
#include "lumarc/com/guid.h"
#include "objbase.h"

#include <cstdio>
#include <cwchar>

namespace lumarc::com {
namespace {

// Converts GUIDs to and from braced text and builds the COM string functions on that pair.
// FormatGuid and ParseGuid do the work; the exported functions add argument checks, buffers and
// error codes. CLSIDFromString also accepts a ProgID, which it passes to the registry lookup. The
// length is 32 hex digits, four dashes and two braces, without a terminator.
constexpr size_t kBracedLength = 38;

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false when any is not a hex digit.
bool ReadHex(std::wstring_view text, size_t pos, size_t digits, uint64_t *value) {
    // There is no bounds check here: ParseGuid has already fixed the text's length. The longest
    // run it asks for is eight digits, which fills 32 bits.
    uint64_t result = 0;
    for (size_t i = 0; i < digits; ++i) {
        int digit = HexDigit(text[pos + i]);
        if (digit < 0)
            return false;
        result = result * 16 + static_cast<uint64_t>(digit);
    }
    *value = result;
    return true;
}

} // namespace

std::wstring FormatGuid(const GUID &guid) {
    wchar_t text[kBracedLength + 1];
    // The zero-padded widths make the result exactly 38 characters, so the fixed positions in
    // ParseGuid fit it. The size passed includes the terminator.
    std::swprintf(text, kBracedLength + 1, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<GUID> ParseGuid(std::wstring_view text) {
    // The length is tested first, which makes the fixed indices after it valid. Surrounding spaces
    // or missing braces are rejected.
    if (text.size() != kBracedLength || text.front() != L'{' || text.back() != L'}' ||
        text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-')
        return std::nullopt;
    GUID guid;
    uint64_t value;
    if (!ReadHex(text, 1, 8, &value))
        return std::nullopt;
    guid.Data1 = static_cast<DWORD>(value);
    if (!ReadHex(text, 10, 4, &value))
        return std::nullopt;
    guid.Data2 = static_cast<WORD>(value);
    if (!ReadHex(text, 15, 4, &value))
        return std::nullopt;
    guid.Data3 = static_cast<WORD>(value);
    // Offsets of the eight Data4 bytes. The step from 22 to 25 passes over the dash at 24.
    static const size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePositions[i], 2, &value))
            return std::nullopt;
        guid.Data4[i] = static_cast<BYTE>(value);
    }
    return guid;
}

} // namespace lumarc::com

namespace {

// The caller receives a task memory block and frees it with CoTaskMemFree; on a failed allocation
// the output is null.
HRESULT ToTaskMemory(REFGUID guid, LPOLESTR *text) {
    if (!text)
        return E_INVALIDARG;
    std::wstring formatted = lumarc::com::FormatGuid(guid);
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((formatted.size() + 1) * sizeof(wchar_t)));
    if (!copy) {
        *text = nullptr;
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(copy, formatted.c_str(), formatted.size() + 1);
    *text = copy;
    return S_OK;
}

} // namespace

extern "C" {

int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    std::wstring formatted = lumarc::com::FormatGuid(guid);
    // The size counts characters including the terminator, so 39 is the least that works. A
    // smaller buffer is left untouched and gives 0.
    if (!buffer || size < static_cast<int>(formatted.size() + 1))
        return 0;
    std::wmemcpy(buffer, formatted.c_str(), formatted.size() + 1);
    return static_cast<int>(formatted.size() + 1);
}

HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR *text) { return ToTaskMemory(clsid, text); }

HRESULT WINAPI StringFromIID(REFIID iid, LPOLESTR *text) { return ToTaskMemory(iid, text); }

HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text)
        return CO_E_CLASSSTRING;
    // Text without an opening brace is taken as a ProgID. An empty string goes this way too and
    // comes back as CO_E_CLASSSTRING.
    if (text[0] != L'{')
        return CLSIDFromProgID(text, clsid);
    auto parsed = lumarc::com::ParseGuid(text);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid) {
    if (!iid)
        return E_INVALIDARG;
    *iid = GUID_NULL;
    // Null and malformed text give the same error, and the output stays GUID_NULL.
    auto parsed = text ? lumarc::com::ParseGuid(text) : std::nullopt;
    if (!parsed)
        return E_INVALIDARG;
    *iid = *parsed;
    return S_OK;
}

} // extern "C"
