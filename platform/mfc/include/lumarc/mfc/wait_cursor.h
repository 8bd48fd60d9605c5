// CWaitCursor: the hourglass for the length of a scope. Headless there is no cursor, so the
// depth of nested wait cursors and each Restore (after a message box took the cursor away) are
// counted for hosts and tests to read.
#pragma once

#include "afx.h"

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;

    // Shows the wait cursor again after something (a dialog, a message box) replaced it.
    void Restore();
};

namespace lumarc::mfc {

// How many wait cursors are alive on this thread (0: the normal cursor shows).
int WaitCursorDepth();
// How many times a wait cursor was restored on this thread.
int WaitCursorRestores();

} // namespace lumarc::mfc
