// Late-bound calls for the mail components, failures raised as the callee's error.
#include "mail/late_calls.h"

#include "lumarc/com/late_binding.h"

#include <vector>

namespace lumarc::mail {
namespace {

// Calls automation objects by member name and turns values between VARIANT and C++ types, raising
// a BasicError where a step fails. Call copies its arguments and goes through CallWith, which
// invokes the member and returns its value; PutProperty is the matching write. Results then
// usually pass through AsString, AsLong, AsBool or AsObject. A null object is refused here, before
// any name is looked up.
void RequireObject(IDispatch *object) {
    if (!object)
        Raise(91);
}

} // namespace

// Arguments are given in call order, first one first. Method and property-get are both asked for,
// so callers need not know which of the two a member is.
CComVariant CallWith(IDispatch *object, const wchar_t *name, VARIANT *args, unsigned count) {
    RequireObject(object);
    CComVariant result;
    lumarc::com::AutomationError error;
    HRESULT hr = lumarc::com::CallByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args,
                                         count, &result, &error);
    if (FAILED(hr)) {
        // Both codes mean that the callee has no such member, and become 438. Other failures keep
        // the description the callee supplied.
        if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
            Raise(438);
        error.number = hr;
        throw FromAutomationError(error);
    }
    return result;
}

CComVariant Call(IDispatch *object, const wchar_t *name, std::initializer_list<CComVariant> args) {
    // The elements of an initializer_list are const, while CallWith takes a writable array, hence
    // the copy. It lives until the call has returned.
    std::vector<CComVariant> copies(args);
    return CallWith(object, name, copies.empty() ? nullptr : copies.data(),
                    static_cast<unsigned>(copies.size()));
}

void PutProperty(IDispatch *object, const wchar_t *name, const CComVariant &value) {
    RequireObject(object);
    CComVariant argument(value);
    lumarc::com::AutomationError error;
    HRESULT hr =
        lumarc::com::CallByName(object, name, DISPATCH_PROPERTYPUT, &argument, 1, nullptr, &error);
    if (FAILED(hr)) {
        if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
            Raise(438);
        error.number = hr;
        throw FromAutomationError(error);
    }
}

std::wstring AsString(const VARIANT &value) {
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        Raise(kErrTypeMismatch);
    return std::wstring(text.bstrVal ? text.bstrVal : L"", SysStringLen(text.bstrVal));
}

long AsLong(const VARIANT &value) {
    CComVariant number;
    HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
    // Must come before the general test, which would also match this code and report a type
    // mismatch. A double of 3000000000 converts but does not fit 32 bits, so it ends here.
    if (hr == DISP_E_OVERFLOW)
        Raise(kErrOverflow);
    if (FAILED(hr))
        Raise(kErrTypeMismatch);
    return number.lVal;
}

bool AsBool(const VARIANT &value) {
    CComVariant flag;
    if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
        Raise(kErrTypeMismatch);
    // Compared with VARIANT_FALSE because automation's true is -1, not 1; a number such as 42
    // converts to true.
    return flag.boolVal != VARIANT_FALSE;
}

// The returned pointer holds a reference of its own, so it stays valid after the VARIANT is
// cleared. Empty, Null and a null object pointer give null without an error; numbers and text
// raise a type mismatch.
CComPtr<IDispatch> AsObject(const VARIANT &value) {
    const VARIANT *held = &value;
    if (held->vt == (VT_BYREF | VT_VARIANT) && held->pvarVal)
        held = held->pvarVal;
    IUnknown *unknown = nullptr;
    switch (held->vt) {
    case VT_EMPTY:
    case VT_NULL:
        return nullptr;
    case VT_DISPATCH:
        return CComPtr<IDispatch>(held->pdispVal);
    case VT_DISPATCH | VT_BYREF:
        return CComPtr<IDispatch>(*held->ppdispVal);
    case VT_UNKNOWN:
        unknown = held->punkVal;
        break;
    case VT_UNKNOWN | VT_BYREF:
        unknown = *held->ppunkVal;
        break;
    default:
        Raise(kErrTypeMismatch);
    }
    if (!unknown)
        return nullptr;
    CComPtr<IDispatch> object;
    // QueryInterface hands over a reference already counted, so it is written straight into the
    // smart pointer.
    if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object))))
        Raise(kErrTypeMismatch);
    return object;
}

CComPtr<IDispatch> CreateObject(const wchar_t *progId) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    CComPtr<IDispatch> object;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void **>(&object));
    // An unregistered name and a failed creation end in the same error 429. Only in-process
    // servers are considered.
    if (FAILED(hr) || !object)
        Raise(429);
    return object;
}

} // namespace lumarc::mail
