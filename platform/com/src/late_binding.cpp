// Late-bound calls by name or dispatch id, with the automation error of a failed call.
#include "lumarc/com/late_binding.h"

#include <vector>

namespace lumarc::com {
namespace {

// Calls IDispatch members by name or id and gathers failure details in an AutomationError.
// CallByName resolves the name with GetDispatchId and continues in CallById, which arranges the
// arguments, invokes, and turns an exception into one HRESULT plus its texts. TakeText moves each
// exception string into a wstring and frees the BSTR, since the caller of Invoke owns them.
std::wstring TakeText(BSTR &text) {
    std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    text = nullptr;
    return result;
}

// An exception's number is its scode, or for one that only has a wCode the number in the
// 0x800A0000 range that automation clients show for it.
HRESULT ExceptionNumber(const EXCEPINFO &exception) {
    if (exception.scode != 0)
        return exception.scode;
    // For example, a wCode of 1004 (0x3EC) becomes 0x800A03EC.
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, exception.wCode);
}

} // namespace

HRESULT GetDispatchId(IDispatch *object, LPCOLESTR name, DISPID *id) {
    if (!object || !name || !id)
        return E_POINTER;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT CallById(IDispatch *object, DISPID id, WORD flags, VARIANT *arguments, UINT count,
                 VARIANT *result, AutomationError *error) {
    if (error)
        *error = AutomationError{};
    if (!object || (count && !arguments))
        return E_POINTER;
    if (result)
        VariantClear(result);
    // DISPPARAMS wants the last argument first. These are bitwise copies whose contents still
    // belong to the caller, so they must not be cleared here.
    std::vector<VARIANT> reversed(arguments, arguments + count);
    for (UINT i = 0; i < count / 2; ++i)
        std::swap(reversed[i], reversed[count - 1 - i]);
    // A property put names its new value with DISPID_PROPERTYPUT. The caller passes the value
    // last, so reversal brings it to index 0, where named arguments go: (index, value) becomes
    // [value, index] with one named argument.
    DISPID putId = DISPID_PROPERTYPUT;
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params = {reversed.data(), put ? &putId : nullptr, count, put && count ? 1u : 0u};
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                &exception, &argumentError);
    if (hr == DISP_E_EXCEPTION) {
        // A server may postpone filling in the exception, so this has to run before the number or
        // texts are read.
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        hr = ExceptionNumber(exception);
        std::wstring source = TakeText(exception.bstrSource);
        std::wstring description = TakeText(exception.bstrDescription);
        // The help file is not reported, but its string still has to be freed.
        SysFreeString(exception.bstrHelpFile);
        if (error)
            *error = AutomationError{hr, source, description};
    } else if (FAILED(hr) && error) {
        error->number = hr;
    }
    return hr;
}

HRESULT CallByName(IDispatch *object, LPCOLESTR name, WORD flags, VARIANT *arguments, UINT count,
                   VARIANT *result, AutomationError *error) {
    // Reset here as well, because a failed name lookup returns without reaching CallById.
    if (error)
        *error = AutomationError{};
    DISPID id;
    HRESULT hr = GetDispatchId(object, name, &id);
    if (FAILED(hr)) {
        if (error)
            error->number = hr;
        return hr;
    }
    return CallById(object, id, flags, arguments, count, result, error);
}

} // namespace lumarc::com
