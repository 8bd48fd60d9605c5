// The count of objects a module serves to outside clients, which decides whether an
// application library may be unloaded.
#include "lumarc/mfc/app_dll.h"

void AFXAPI AfxOleLockApp() { ++AfxGetModuleState()->m_nObjectCount; }

void AFXAPI AfxOleUnlockApp() { --AfxGetModuleState()->m_nObjectCount; }

BOOL AFXAPI AfxOleCanExitApp() { return AfxGetModuleState()->m_nObjectCount.load() <= 0; }

HRESULT AFXAPI AfxDllCanUnloadNow() { return AfxOleCanExitApp() ? 0 : 1; }
