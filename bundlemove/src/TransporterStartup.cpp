// bundlemove's library entry and its two module-state hooks, over the start-up the extension
// libraries share.
#include "AdTransporterState.h"

#include "ExtensionLibraryStartup.h"

#include "lumarc/dllentry.h"

namespace {
lumarc::ExtensionLibraryStartup g_startup;
}

void AdTransporterStateInit(AFX_MODULE_STATE *state) { g_startup.InitHook(state); }

void AdTransporterStateFixup(AFX_MODULE_STATE *state) { g_startup.FixupHook(state); }

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    return g_startup.OnEntry(module, reason);
}

LUMARC_DLL_ENTRY(DllMain)
