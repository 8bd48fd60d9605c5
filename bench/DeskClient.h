// Starting the desktop client in a benchmark as its host starts it: the application object made
// by the caller, initialised with an empty command line, its start-up messages handled.
#pragma once

#include "DeskClientApp.h"

#include <lumarc/mfc/window_manager.h>

namespace lumarc::bench {

// False when the client did not start. A person's answers go to the UI driver the caller has
// installed for the client's life.
inline bool StartDeskClient(CDeskClientApp &app) {
    static wchar_t commandLine[1] = {L'\0'};
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL) ||
        !app.InitInstance())
        return false;
    lumarc::mfc::PumpMessages();
    return true;
}

} // namespace lumarc::bench
