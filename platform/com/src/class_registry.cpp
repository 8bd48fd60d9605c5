// Class registrations under HKCR: ProgID -> CLSID (HKCR\<ProgID>\CLSID), CLSID -> ProgID
// (HKCR\CLSID\{clsid}\ProgID) and the in-process server's path.
#include "class_registry.h"

#include "lumarc/com/guid.h"
#include "registry_key.h"

#include <cwchar>

namespace lumarc::com::detail {

// Reads class registrations under HKCR: a class's server path, a ProgID's CLSID and a CLSID's
// ProgID. Each lookup builds a key path, fetches one string through ReadClassesRootString, and
// uses FormatGuid or ParseGuid to move between GUIDs and key text. An absent or empty server path
// becomes nullopt, so callers need a single test.
std::optional<std::wstring> InprocServerPath(REFCLSID clsid) {
    auto path = ReadClassesRootString(L"CLSID\\" + FormatGuid(clsid) + L"\\InprocServer32");
    if (!path || path->empty())
        return std::nullopt;
    return path;
}

} // namespace lumarc::com::detail

extern "C" {

HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!*progId)
        return CO_E_CLASSSTRING;
    auto text = lumarc::com::detail::ReadClassesRootString(std::wstring(progId) + L"\\CLSID");
    // A missing value and text that is not a braced GUID both end as CO_E_CLASSSTRING, with the
    // output still GUID_NULL.
    auto parsed = text ? lumarc::com::ParseGuid(*text) : std::nullopt;
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId) {
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    auto text = lumarc::com::detail::ReadClassesRootString(
        L"CLSID\\" + lumarc::com::FormatGuid(clsid) + L"\\ProgID");
    if (!text || text->empty())
        return REGDB_E_CLASSNOTREG;
    // The extra character is the terminator. The caller owns the block and frees it with
    // CoTaskMemFree.
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text->size() + 1) * sizeof(wchar_t)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::wmemcpy(copy, text->c_str(), text->size() + 1);
    *progId = copy;
    return S_OK;
}

} // extern "C"
