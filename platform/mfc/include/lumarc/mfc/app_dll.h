// Application libraries: a shared object with its own CWinApp whose InitInstance and
// ExitInstance run when the object is loaded and unloaded, and the object count that decides
// whether such a library may be unloaded.
//
// Place LUMARC_MFC_APPLICATION_DLL() once in the library (at namespace scope, e.g. last in the
// file that holds the exports). Loading runs the application's InitInstance under the library's
// module state with m_hInstance set to the library; FALSE runs ExitInstance and makes
// LoadLibraryW fail with ERROR_DLL_INIT_FAILED. Unloading runs ExitInstance. The application
// object may be defined in any file of the library: the entry runs after all of the library's
// own static objects are constructed (it comes from the static library platmfc_appdll, which
// the linker places after the library's own objects).
#pragma once

#include "lumarc/mfc/module_state.h"

// The current module state serves one more (AfxOleLockApp) or one fewer object to clients.
void AFXAPI AfxOleLockApp();
void AFXAPI AfxOleUnlockApp();
// TRUE when the current module state serves no objects.
BOOL AFXAPI AfxOleCanExitApp();
// Call under the library's own state (AFX_MANAGE_STATE(AfxGetStaticModuleState())): 0 (S_OK)
// when the framework holds no objects of the module, else 1 (S_FALSE). Plain values, so that
// this header does not depend on the COM headers.
HRESULT AFXAPI AfxDllCanUnloadNow();

namespace lumarc::mfc::appdll {
// Defined in platmfc_appdll; a reference pulls the library's entry into the shared object.
extern "C" __attribute__((visibility("hidden"))) int lumarcMfcApplicationDllEntry;
} // namespace lumarc::mfc::appdll

#define LUMARC_MFC_APPLICATION_DLL()                                                               \
    namespace {                                                                                    \
    [[maybe_unused]] __attribute__((used)) int *const lumarcMfcApplicationDllReference =           \
        &::lumarc::mfc::appdll::lumarcMfcApplicationDllEntry;                                      \
    }
