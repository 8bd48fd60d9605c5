// The members of CComBSTR and CComVariant that are not inline.
#include "lumarc/com/atl_bstr.h"
#include "lumarc/com/atl_variant.h"

#include "winbase.h"

bool CComBSTR::LoadString(HINSTANCE module, UINT id) {
    const wchar_t *text = nullptr;
    // A size of 0 asks for a pointer to the resource's own text.
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    // The text is copied by its length, without relying on a terminator. A missing or empty string
    // attaches null and returns false.
    Attach(length > 0 ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr);
    return length > 0;
}

CComVariant::CComVariant(const SAFEARRAY *array) {
    ::VariantInit(this);
    VARTYPE element = VT_EMPTY;
    SAFEARRAY *source = const_cast<SAFEARRAY *>(array);
    // A constructor has no result to return, so a null array or a failed copy shows as VT_ERROR
    // holding E_INVALIDARG.
    if (!array || FAILED(::SafeArrayGetVartype(source, &element)) ||
        FAILED(::SafeArrayCopy(source, &parray))) {
        vt = VT_ERROR;
        scode = E_INVALIDARG;
        return;
    }
    // Set only once the copy exists, so the variant never claims an array it lacks. An array of
    // VT_I4 (3) gives 0x2003.
    vt = VT_ARRAY | element;
}

HRESULT CComVariant::CopyTo(BSTR *text) const {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    VARIANT converted;
    ::VariantInit(&converted);
    HRESULT hr = ::VariantChangeType(&converted, this, 0, VT_BSTR);
    // The converted text passes to the caller, so the local variant must not be cleared.
    if (SUCCEEDED(hr))
        *text = converted.bstrVal;
    return hr;
}

HRESULT CComVariant::Attach(VARIANT *source) {
    if (!source)
        return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    // The bits move without copying what they own; emptying source afterwards leaves a single
    // owner. If Clear failed, source is untouched.
    std::memcpy(static_cast<VARIANT *>(this), source, sizeof(VARIANT));
    ::VariantInit(source);
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT *target) {
    if (!target)
        return E_POINTER;
    // The target is freed first, so it must be an initialised variant, not raw memory.
    HRESULT hr = ::VariantClear(target);
    if (FAILED(hr))
        return hr;
    std::memcpy(target, static_cast<VARIANT *>(this), sizeof(VARIANT));
    ::VariantInit(this);
    return S_OK;
}

// Nothing is converted: VT_I2 5 and VT_I4 5 are unequal.
bool CComVariant::operator==(const VARIANT &other) const {
    if (vt != other.vt)
        return false;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR: {
        UINT length = ::SysStringLen(bstrVal);
        // Null and empty texts are equal, and the zero test keeps null pointers away from wmemcmp.
        // Embedded zero characters are compared too.
        return length == ::SysStringLen(other.bstrVal) &&
               (length == 0 || std::wmemcmp(bstrVal, other.bstrVal, length) == 0);
    }
    case VT_UI1:
        return bVal == other.bVal;
    case VT_I2:
    // VARIANT_BOOL is also a short in the same union, so iVal reads it.
    case VT_BOOL:
        return iVal == other.iVal;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return lVal == other.lVal;
    case VT_R8:
    case VT_DATE:
        return dblVal == other.dblVal;
    case VT_I8:
        return llVal == other.llVal;
    default:
        // Objects, arrays, records and references: the same one.
        return byref == other.byref;
    }
}
