// CComVariant: a VARIANT that owns its value (copied deeply, cleared with the object).
#pragma once

#include "lumarc/com/atl_bstr.h"
#include "oleauto.h"

#include <cstring>

class CComVariant : public tagVARIANT {
public:
    CComVariant() { ::VariantInit(this); }
    CComVariant(const VARIANT &other) {
        ::VariantInit(this);
        InternalCopy(&other);
    }
    CComVariant(const CComVariant &other) : CComVariant(static_cast<const VARIANT &>(other)) {}
    CComVariant(CComVariant &&other) noexcept {
        std::memcpy(static_cast<VARIANT *>(this), static_cast<VARIANT *>(&other), sizeof(VARIANT));
        ::VariantInit(&other);
    }
    CComVariant(LPCOLESTR text) {
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(text);
    }
    CComVariant(const CComBSTR &text) {
        vt = VT_BSTR;
        bstrVal = text.Copy();
    }
    CComVariant(bool value) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // VT_I4 by default; VT_INT or VT_ERROR on request.
    CComVariant(int value, VARTYPE type = VT_I4) {
        ::VariantInit(this);
        vt = type;
        if (type == VT_ERROR)
            scode = value;
        else
            lVal = value;
    }
    CComVariant(SHORT value) {
        vt = VT_I2;
        iVal = value;
    }
    CComVariant(BYTE value) {
        vt = VT_UI1;
        bVal = value;
    }
    // VT_R8 by default; VT_DATE on request.
    CComVariant(double value, VARTYPE type = VT_R8) {
        vt = type == VT_DATE ? VT_DATE : VT_R8;
        dblVal = value;
    }
    CComVariant(IDispatch *object) {
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object)
            object->AddRef();
    }
    CComVariant(IUnknown *object) {
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object)
            object->AddRef();
    }
    // A copy of the array.
    CComVariant(const SAFEARRAY *array);
    ~CComVariant() { ::VariantClear(this); }

    CComVariant &operator=(const CComVariant &other) {
        if (this != &other)
            InternalCopy(&other);
        return *this;
    }
    CComVariant &operator=(const VARIANT &other) {
        if (static_cast<VARIANT *>(this) != &other)
            InternalCopy(&other);
        return *this;
    }
    CComVariant &operator=(CComVariant &&other) noexcept {
        if (this != &other) {
            ::VariantClear(this);
            std::memcpy(static_cast<VARIANT *>(this), static_cast<VARIANT *>(&other),
                        sizeof(VARIANT));
            ::VariantInit(&other);
        }
        return *this;
    }

    HRESULT Clear() { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT *source) { return ::VariantCopy(this, source); }
    // The value as text, into a new BSTR.
    HRESULT CopyTo(BSTR *text) const;
    // Takes over `source`'s value, leaving it empty.
    HRESULT Attach(VARIANT *source);
    // Hands the value to `target` (cleared first), leaving this empty.
    HRESULT Detach(VARIANT *target);
    // Converts in place, or converts `source` into this.
    HRESULT ChangeType(VARTYPE type, const VARIANT *source = nullptr) {
        return ::VariantChangeType(this, source ? source : this, 0, type);
    }

    // Same kind and same value (texts by content, objects by pointer).
    bool operator==(const VARIANT &other) const;
    bool operator!=(const VARIANT &other) const { return !(*this == other); }

private:
    void InternalCopy(const VARIANT *source) {
        if (FAILED(::VariantCopy(this, source))) {
            vt = VT_ERROR;
            scode = DISP_E_BADVARTYPE;
        }
    }
};
