// Late-bound calls on IDispatch objects, as a script host or an automation component makes
// them: a member by name or dispatch id, arguments in natural order (a by-reference argument is
// a VT_BYREF variant pointing at the caller's storage, written back by the callee), the result
// as a VARIANT, and an automation error (number, source, description) when the call fails.
#pragma once

#include "oleauto.h"

#include <string>

namespace lumarc::com {

struct AutomationError {
    HRESULT number = S_OK;
    std::wstring source;
    std::wstring description;
};

// GetIDsOfNames for one name.
HRESULT GetDispatchId(IDispatch *object, LPCOLESTR name, DISPID *id);

// Calls member `id` with `arguments[0..count)` in natural order; the arguments stay the
// caller's. For DISPATCH_PROPERTYPUT/PUTREF the last argument is the value assigned (passed as
// the DISPID_PROPERTYPUT named argument). `result` (may be null) is cleared first. A failure
// reported through DISP_E_EXCEPTION returns the exception's own number (its scode, or the
// 0x800A0000-based number of its wCode) and fills `error` (may be null) with it, the source and
// the description; any other failure returns that result with `error` holding just the number.
HRESULT CallById(IDispatch *object, DISPID id, WORD flags, VARIANT *arguments, UINT count,
                 VARIANT *result, AutomationError *error);
HRESULT CallByName(IDispatch *object, LPCOLESTR name, WORD flags, VARIANT *arguments, UINT count,
                   VARIANT *result, AutomationError *error);

} // namespace lumarc::com
