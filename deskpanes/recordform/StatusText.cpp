// The status-line helper of the record form's services: a text for the host's status line,
// handed to the main window the way the framework hands it its own prompts.
#include "StatusText.h"

#include <afxwin.h>

void SetStatusText(CString text) {
    CWnd *main = AfxGetMainWnd();
    if (main == nullptr || main->GetSafeHwnd() == nullptr)
        return;
    main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
}
