// A test library whose entry routine reports to the debug log and, while it is itself being
// loaded, loads the string library by its bare name (a load from inside a load).
#include "lumarc/dllentry.h"
#include "winbase.h"

#include <string>

namespace {
HMODULE g_entryModule = nullptr;
HMODULE g_strings = nullptr;
} // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_entryModule = module;
        g_strings = LoadLibraryW(L"wintest_strings");
        std::wstring line = L"attach: strings ";
        line += g_strings ? L"loaded\n" : L"missing\n";
        OutputDebugStringW(line.c_str());
    } else if (reason == DLL_PROCESS_DETACH) {
        if (g_strings)
            FreeLibrary(g_strings);
        OutputDebugStringW(L"detach\n");
    }
    return TRUE;
}

LUMARC_DLL_ENTRY(DllMain)

extern "C" int WinTestAnswer() { return 42; }
extern "C" HMODULE WinTestEntryModule() { return g_entryModule; }
extern "C" HMODULE WinTestStringsModule() { return g_strings; }
