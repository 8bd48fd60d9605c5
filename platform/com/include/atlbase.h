// The ATL subset's basics: smart pointers, CComBSTR, CComVariant, thread models, the server
// module and AtlReportError.
#pragma once

#include "lumarc/com/atl_bstr.h"
#include "lumarc/com/atl_module.h"
#include "lumarc/com/atl_ptr.h"
#include "lumarc/com/atl_variant.h"
#include "ole2.h"
