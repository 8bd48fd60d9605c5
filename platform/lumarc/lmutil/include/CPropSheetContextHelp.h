// CPropSheetContextHelp: a property sheet with context help. F1 on the sheet asks the active
// page for its help (WM_COMMANDHELP), as F1 on a dialog does.
#pragma once

#include <afxdlgs.h>

class CPropSheetContextHelp : public CPropertySheet {
    DECLARE_DYNAMIC(CPropSheetContextHelp)
public:
    explicit CPropSheetContextHelp(UINT nIDCaption, CWnd *pParentWnd = nullptr,
                                   UINT iSelectPage = 0);
    explicit CPropSheetContextHelp(LPCTSTR pszCaption, CWnd *pParentWnd = nullptr,
                                   UINT iSelectPage = 0);
    ~CPropSheetContextHelp() override;

    // Added with the F1 handling: the active page answers the help request first.
protected:
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL AskActivePage();
    bool m_askingPage = false;
    // End of the additions.
};
