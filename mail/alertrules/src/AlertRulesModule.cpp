// The alertrules library: the ATL module with its one class, the type library and the four
// standard exports of an in-process server.
#include "AlertRulesIds.h"
#include "EmailRules.h"

#include "atlcom.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/dllentry.h"

namespace {

CComModule alertRulesModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Email_Rules, CEmailRules)
END_OBJECT_MAP()

} // namespace

LUMARC_TYPE_LIBRARY(DescribeLumarcEmailLibrary)

LUMARC_COM_SERVER_LIBRARY(alertRulesModule, ObjectMap, &LIBID_Lumarc_Email)
