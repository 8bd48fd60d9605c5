// GotoURL and the library's process-wide state: the browser lookup, made on the first call and
// kept until the library is unloaded.
#include "helpjump/helpjump.h"

#include "BrowserCommand.h"
#include "BrowserLookup.h"

#include <lumarc/dllentry.h>
#include <shellapi.h>
#include <winbase.h>

#include <mutex>
#include <optional>
#include <string>

namespace {

// Two threads making the first call at once must not both run the lookup.
std::mutex g_lookupMutex;
helpjump::BrowserLookup g_lookup;

void StartBrowser(const wchar_t *commandTemplate, const wchar_t *url) {
    std::optional<std::wstring> commandLine =
        helpjump::BuildBrowserCommandLine(commandTemplate, url);
    if (!commandLine)
        return; // no command line could be formatted: nothing to start
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine->data(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process)) {
        OutputDebugStringW(L"Rats");
        return;
    }
    // The browser runs on its own; nobody waits for it.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        g_lookup.Reset();
    }
    return TRUE;
}

} // namespace

// After the state it uses, so that the detach runs while that state still exists.
LUMARC_DLL_ENTRY(DllMain)

extern "C" void WINAPI GotoURL(LPCWSTR url) {
    // No address, nothing to show.
    if (!url)
        return;
    // The browser, or the opener the shell runs, would read such an address as an option of its
    // own ("--new-window=...", "-remote ..."), not as a page to show.
    if (url[0] == L'-') {
        OutputDebugStringW(L"GotoURL: an address that begins with \"-\" is not opened");
        return;
    }
    try {
        {
            std::lock_guard<std::mutex> lock(g_lookupMutex);
            g_lookup.Run();
        }
        if (g_lookup.UseShell()) {
            ShellExecuteW(GetDesktopWindow(), nullptr, url, nullptr, nullptr, SW_SHOW);
            return;
        }
        if (g_lookup.CommandFound())
            StartBrowser(g_lookup.CommandTemplate(), url);
    } catch (...) {
        // A caller in C gets nothing back, not even a failure.
    }
}
