// The library's entry: the kit joins the resource chain (its dialog templates) as an extension
// library and registers the "GXWND" window class, so dialog templates that name it can be made.
#include <afxdllx.h>
#include <lumarc/dllentry.h>

#include "lumarc/grid/grid_wnd.h"
#include "lumarc/grid/profile.h"

namespace {
AFX_EXTENSION_MODULE gridKitModule = {};
}

HINSTANCE AFXAPI GXGetResourceHandle() { return gridKitModule.hResource; }

BOOL WINAPI GridKitEntry(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(gridKitModule, module))
            return FALSE;
        new CDynLinkLibrary(gridKitModule);
        CGXGridWnd::RegisterClass();
    } else if (reason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(gridKitModule);
    }
    return TRUE;
}

LUMARC_DLL_ENTRY(GridKitEntry)
