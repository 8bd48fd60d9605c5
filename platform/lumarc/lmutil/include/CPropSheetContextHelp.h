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
};
