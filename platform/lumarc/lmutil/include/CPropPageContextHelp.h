// CPropPageContextHelp: a property page with context help, the base of option pages. F1 in the
// page becomes its help request (WM_COMMANDHELP), which the derived page answers with its topic;
// a page without a topic of its own passes the request on to its sheet.
#pragma once

#include <afxdlgs.h>

class CPropPageContextHelp : public CPropertyPage {
    DECLARE_DYNAMIC(CPropPageContextHelp)
public:
    // A caption id of 0 keeps the template's caption as the tab's text.
    explicit CPropPageContextHelp(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropPageContextHelp() override;

protected:
    afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
