// The status-line helper that the workspace, the result windows and the record form share.
#pragma once

#include "DeskpanesApi.h"

#include <afx.h>

// Shows the text in the host's status line: sends the main window WM_SETMESSAGESTRING with the
// text; without a main window nothing happens.
DESKPANES_API void SetStatusText(CString text);
