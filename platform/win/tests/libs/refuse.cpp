// A test library whose entry routine refuses the attach, as a library does whose start-up
// fails: loading it must fail, and its detach must never run.
#include "lumarc/dllentry.h"
#include "winbase.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        OutputDebugStringW(L"refuse: attach\n");
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH)
        OutputDebugStringW(L"refuse: detach\n");
    return TRUE;
}

LUMARC_DLL_ENTRY(DllMain)

extern "C" int WinTestRefuseMarker() { return 7; }
