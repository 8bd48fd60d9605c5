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

// No COM start-up here: the library is also linked by programs that never use COM, and it must
// load in a bare process.
BOOL WINAPI ObjectModelMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        objectModelModule.Init(ObjectMap, instance, &LIBID_LUMARCOBJECTMODELLib);
    else if (reason == DLL_PROCESS_DETACH)
        objectModelModule.Term();
    return TRUE;
}

} // namespace

LUMARC_COM_SERVER_EXPORTS(objectModelModule)

LUMARC_TYPE_LIBRARY(DescribeObjectModelLibrary)

LUMARC_DLL_ENTRY(ObjectModelMain)
