// A test library linked into a program (not loaded with LoadLibraryW). Built twice, as
// wintest_linked_a and wintest_linked_b: both define DllMain, and each must still get its own.
#include "lumarc/dllentry.h"
#include "winbase.h"

#include <string>

#define WINTEST_JOIN2(a, b) a##b
#define WINTEST_JOIN(a, b) WINTEST_JOIN2(a, b)

namespace {
HMODULE g_entryModule = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_entryModule = module;
        OutputDebugStringW((std::wstring(L"attach ") + WINTEST_LINKED_NAME + L"\n").c_str());
    }
    return TRUE;
}

LUMARC_DLL_ENTRY(DllMain)

// True when the entry routine was told this library's own module handle.
extern "C" BOOL WINTEST_JOIN(WinTestLinkedSelf_, WINTEST_LINKED_SUFFIX)() {
    auto self =
        reinterpret_cast<const void *>(&WINTEST_JOIN(WinTestLinkedSelf_, WINTEST_LINKED_SUFFIX));
    return g_entryModule != nullptr && g_entryModule == lumarc::win::ModuleFromAddress(self);
}
