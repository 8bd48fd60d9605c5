// LMHelp over the UiDriver's help record (see LMHelp.h).
#include "LMHelp.h"

#include <afxwin.h>

#include "lumarc/ui_driver.h"

namespace {

// Hands one help record over; dialogs call this from their help handlers, where nothing may
// escape.
BOOL Report(HWND window, const wchar_t *topic, const wchar_t *extra, UINT command) {
    if (topic == nullptr || *topic == L'\0')
        return FALSE;
    try {
        lumarc::mfc::HelpRequest request;
        request.window = window != nullptr ? window : CWnd::GetSafeHwndOf(AfxGetMainWnd());
        request.file = topic;
        if (extra != nullptr && *extra != L'\0')
            request.file += std::wstring(L"#") + extra;
        request.command = command;
        lumarc::mfc::ReportHelp(request);
        return TRUE;
    } catch (CException *exception) {
        exception->Delete();
    } catch (...) {
    }
    return FALSE;
}

} // namespace

BOOL LMHelp::LMShowHelp(const wchar_t *topic) {
    return Report(nullptr, topic, nullptr, kShowTopic);
}

BOOL LMHelp::gu_help(HWND owner, const wchar_t *topic, int command, const wchar_t *extra) {
    return Report(owner, topic, extra, static_cast<UINT>(command));
}
