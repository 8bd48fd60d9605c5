// A sample extension library over the shared start-up: its entry and its two module-state hooks,
// as every extension library of the system has them, and a string table of its own.
#include "ExtensionLibraryStartup.h"

#include "lumarc/dllentry.h"

namespace {
lumarc::ExtensionLibraryStartup g_startup;
}

__attribute__((visibility("default"))) void SampleStateInit(AFX_MODULE_STATE *state) {
    g_startup.InitHook(state);
}

__attribute__((visibility("default"))) void SampleStateFixup(AFX_MODULE_STATE *state) {
    g_startup.FixupHook(state);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    return g_startup.OnEntry(module, reason);
}

LUMARC_DLL_ENTRY(DllMain)
