// The library's entry: the kit joins the resource chain (its dialog templates and the bitmap of
// the current-row arrow) as an extension library and registers the "GXWND" window class, so
// dialog templates that name it can be made.
#include <afxdllx.h>
#include <lumarc/dllentry.h>

#include "lumarc/grid/grid_core.h"
#include "lumarc/grid/grid_wnd.h"
#include "lumarc/grid/profile.h"
#include "lumarc/mfc/drawing.h"

namespace {
AFX_EXTENSION_MODULE gridKitModule = {};
}

HINSTANCE AFXAPI GXGetResourceHandle() { return gridKitModule.hResource; }

BOOL WINAPI GridKitEntry(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(gridKitModule, module))
            return FALSE;
        new CDynLinkLibrary(gridKitModule);
        lumarc::mfc::RegisterBitmapResource(module, GX_IDB_CURRENTROW, GX_CURRENTROW_WIDTH,
                                            GX_CURRENTROW_HEIGHT);
        CGXGridWnd::RegisterClass();
    } else if (reason == DLL_PROCESS_DETACH) {
        lumarc::mfc::UnregisterBitmapResources(module);
        AfxTermExtensionModule(gridKitModule);
    }
    return TRUE;
}

LUMARC_DLL_ENTRY(GridKitEntry)
