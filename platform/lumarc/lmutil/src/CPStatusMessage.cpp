// CPStatusMessage over the frame's WM_SETMESSAGESTRING.
#include "CPStatusMessage.h"

#include <afxres.h>
#include <afxwin.h>

namespace {

void SendStatus(WPARAM id, const CString *text) {
    CWnd *main = AfxGetMainWnd();
    if (CWnd::GetSafeHwndOf(main) == nullptr)
        return;
    main->SendMessage(WM_SETMESSAGESTRING, id,
                      text != nullptr ? reinterpret_cast<LPARAM>(text->GetString()) : 0);
}

} // namespace

CPStatusMessage::CPStatusMessage(UINT id) {
    // Loaded here, under the caller's module state, so the caller's own table is asked first.
    CString text;
    text.LoadString(id);
    SendStatus(0, &text);
}

CPStatusMessage::~CPStatusMessage() { SendStatus(AFX_IDS_IDLEMESSAGE, nullptr); }
