// Message boxes of the framework and of the Windows API, all handed to the UiDriver.
#include "lumarc/mfc/message_box.h"

#include "afxres.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/resource_strings.h"
#include "lumarc/ui_driver.h"

namespace {

// Gathers the arguments of AfxMessageBox and MessageBoxW into one MessageBoxRequest and returns
// the answer of AskMessageBox. Null texts become empty ones, and a stringId of 0 marks a text that
// did not come from a string resource.
int Ask(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, UINT helpId, UINT stringId) {
    lumarc::mfc::MessageBoxRequest request;
    request.owner = owner;
    request.text = text == nullptr ? L"" : text;
    request.caption = caption == nullptr ? L"" : caption;
    request.type = type;
    request.helpId = helpId;
    request.stringId = stringId;
    return lumarc::mfc::AskMessageBox(request);
}

} // namespace

int AFXAPI AfxMessageBox(LPCTSTR text, UINT type, UINT helpId) {
    return Ask(nullptr, text, AfxGetAppName(), type, helpId, 0);
}

int AFXAPI AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    CString text;
    text.LoadString(promptId);
    // The default of -1 derives the help topic from the prompt: prompt 5 gives HID_BASE_PROMPT +
    // 5.
    if (helpId == static_cast<UINT>(-1))
        helpId = static_cast<UINT>(HID_BASE_PROMPT) + promptId;
    return Ask(nullptr, text, AfxGetAppName(), type, helpId, promptId);
}

extern "C" int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // Only a null caption becomes "Error"; an empty one stays empty.
    return Ask(owner, text, caption == nullptr ? L"Error" : caption, type, 0, 0);
}
