// The object model's in-process server: the ATL module with the two creatable classes, the
// type library, and the four standard exports.
#include "ObjectModelIds.h"
#include "SessionObject.h"
#include "WorkspaceObject.h"

#include "atlcom.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/dllentry.h"

namespace {

using lumarc::objectmodel::CSessionObject;
using lumarc::objectmodel::CWorkspaceObject;

CComModule objectModelModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_OMSession, CSessionObject)
OBJECT_ENTRY(CLSID_OMWorkspace, CWorkspaceObject)
END_OBJECT_MAP()

} // namespace

LUMARC_TYPE_LIBRARY(DescribeObjectModelLibrary)

// No COM start-up here: the library is also linked by programs that never use COM, and it must
// load in a bare process.
LUMARC_COM_SERVER_LIBRARY(objectModelModule, ObjectMap, &LIBID_LUMARCOBJECTMODELLib)
