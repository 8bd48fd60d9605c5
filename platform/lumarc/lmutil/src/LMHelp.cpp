// LMHelp over the UiDriver's help record (see LMHelp.h).
#include "LMHelp.h"

#include <afxwin.h>

#include "lumarc/ui_driver.h"

BOOL LMHelp::LMShowHelp(const wchar_t *topic) {
    if (topic == nullptr || *topic == L'\0')
        return FALSE;
    // Dialogs call this from their help handlers, where nothing may escape.
    try {
        lumarc::mfc::HelpRequest request;
        request.window = CWnd::GetSafeHwndOf(AfxGetMainWnd());
        request.file = topic;
        request.command = kShowTopic;
        lumarc::mfc::ReportHelp(request);
        return TRUE;
    } catch (CException *exception) {
        exception->Delete();
    } catch (...) {
    }
    return FALSE;
}
