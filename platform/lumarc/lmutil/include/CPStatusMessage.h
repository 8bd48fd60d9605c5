// CPStatusMessage: a status-line text for as long as the object lives, for a step the person
// waits on ("Executing Query . . ."). The main window shows the text while the object lives
// and its idle text once it is gone.
#pragma once

#include <windef.h>

class CPStatusMessage {
public:
    // Shows the string `id` of the current resource chain; nothing when there is no main window.
    explicit CPStatusMessage(UINT id);
    // Puts the main window's idle text back.
    ~CPStatusMessage();

    CPStatusMessage(const CPStatusMessage &) = delete;
    CPStatusMessage &operator=(const CPStatusMessage &) = delete;
};
