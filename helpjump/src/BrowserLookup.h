// How this system opens HTML pages, looked up once per load of the library: the class that HKCR
// gives ".htm", and that class's open command.
#pragma once

#include "LocalMemory.h"

#include <windef.h>

namespace helpjump {

class BrowserLookup {
public:
    // Reads the registry on the first call only; the outcome, found or not, holds until Reset.
    void Run();

    // Forgets the outcome, so that the next Run reads the registry again.
    void Reset();

    // Both registry reads succeeded.
    bool CommandFound() const { return commandFound_; }
    // The system is new enough (major version 4 or later) to leave opening to the shell.
    bool UseShell() const { return useShell_; }
    // The open command, with "%1" where the address goes; only when CommandFound().
    const wchar_t *CommandTemplate() const { return commandTemplate_.get(); }

private:
    bool lookedUp_ = false;
    bool commandFound_ = false;
    bool useShell_ = false;
    LocalPtr<wchar_t> commandTemplate_;
};

} // namespace helpjump
