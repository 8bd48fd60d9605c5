// The property sheet with context help (CPropSheetContextHelp.h).
#include "CPropSheetContextHelp.h"

// PLACEHOLDER: F1 handling lands with the chart property sheet.
IMPLEMENT_DYNAMIC(CPropSheetContextHelp, CPropertySheet)

CPropSheetContextHelp::CPropSheetContextHelp(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}
CPropSheetContextHelp::CPropSheetContextHelp(LPCTSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {}
CPropSheetContextHelp::~CPropSheetContextHelp() = default;
