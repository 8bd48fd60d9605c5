// The ATL subset's object classes: object roots, COM maps, concrete objects and creators,
// CComCoClass, the object map, IDispatchImpl and ISupportErrorInfoImpl.
#pragma once

#include "atlbase.h"
#include "lumarc/com/atl_dispatch.h"
#include "lumarc/com/atl_object.h"
#include "lumarc/com/module_resources.h"
