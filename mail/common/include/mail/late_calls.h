// Late-bound calls on the platform's automation objects as the mail components write them:
// a member by name with arguments in natural order, the result as a variant, and a failure
// raised as the callee's BasicError (number, source, description).
#pragma once

#include "mail/basic_error.h"

#include "atlcom.h"
#include "oleauto.h"

#include <initializer_list>
#include <string>

namespace lumarc::mail {

// Calls method `name` (DISPATCH_METHOD | DISPATCH_PROPERTYGET, as a script host does).
// A null object raises 91 ("Object variable or With block variable not set").
CComVariant Call(IDispatch *object, const wchar_t *name,
                 std::initializer_list<CComVariant> args = {});
// The same with arguments passed by the caller's storage (by-reference arguments).
CComVariant CallWith(IDispatch *object, const wchar_t *name, VARIANT *args, unsigned count);
// Assigns property `name`.
void PutProperty(IDispatch *object, const wchar_t *name, const CComVariant &value);

// Results converted as the BASIC runtime converts them (failures raise 13).
std::wstring AsString(const VARIANT &value);
long AsLong(const VARIANT &value);
bool AsBool(const VARIANT &value);
// The object held by a variant (VT_DISPATCH or VT_UNKNOWN answering IDispatch), AddRef'ed;
// Nothing (empty, null or a null object) gives null.
CComPtr<IDispatch> AsObject(const VARIANT &value);

// Creates an object by ProgID (CreateObject): its failure raises 429 with the system's reason.
CComPtr<IDispatch> CreateObject(const wchar_t *progId);

} // namespace lumarc::mail
