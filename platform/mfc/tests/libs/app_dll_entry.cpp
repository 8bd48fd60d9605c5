// The exports and entry of the test application libraries; linked ahead of the file that
// defines the application object.
#include <afxwin.h>

extern "C" {

HRESULT AppDllCanUnloadNow() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}

// An object the library serves to a client comes (lock) or goes (unlock).
void AppDllServeObject(BOOL lock) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (lock)
        AfxOleLockApp();
    else
        AfxOleUnlockApp();
}

} // extern "C"

LUMARC_MFC_APPLICATION_DLL()
