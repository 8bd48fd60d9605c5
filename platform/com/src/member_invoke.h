// Binding dispatch arguments to a described member and calling it: the core of
// ITypeInfo::Invoke.
#pragma once

#include "lumarc/com/type_description.h"

namespace lumarc::com::detail {

struct InvokeOutcome {
    HRESULT dispatch; // an argument problem (DISP_E_...), or S_OK when the member ran
    HRESULT member;   // the member's own result
};

// Arguments come in DISPPARAMS order (last first). Each is converted to its parameter's kind;
// a by-reference argument of the parameter's own kind (or a variant reference holding it) is
// handed to the member directly, any other by-reference argument of an [out] parameter gets
// the result written back converted to its kind. A missing argument is a count error unless
// the parameter is optional (it then receives VT_ERROR DISP_E_PARAMNOTFOUND); an explicit
// "missing" argument for a required parameter gives DISP_E_PARAMNOTOPTIONAL. The [retval]
// result moves into `result` (may be null). `argumentError` (may be null) gets the DISPPARAMS
// index of an argument that did not convert.
InvokeOutcome InvokeMember(const MemberDescription &member, void *instance, DISPPARAMS *params,
                           VARIANT *result, UINT *argumentError);

} // namespace lumarc::com::detail
