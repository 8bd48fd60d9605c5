// For hosts that already hold platform objects and hand them to an automation client (a record
// hook giving its session and record to the e-mail rules): the object model's objects over
// them. The server must be registered (RegisterObjectModel), since the objects answer IDispatch
// from the registered type library.
#pragma once

#include <AdEntity.h>
#include <AdSession.h>

#include "oleauto.h"

namespace lumarc::objectmodel {

// A session object over a logged-on platform session; releasing it never logs the session off.
// One reference for the caller; null when out of memory.
__attribute__((visibility("default"))) IDispatch *WrapSession(AdSessionPtr session);
// A record object over the platform record (in its action or not).
__attribute__((visibility("default"))) IDispatch *WrapRecord(AdEntityPtr record);

} // namespace lumarc::objectmodel
