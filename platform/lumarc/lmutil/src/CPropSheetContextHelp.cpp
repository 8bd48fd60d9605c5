// The property sheet with context help (CPropSheetContextHelp.h). F1 reaches the sheet itself
// when the focus is on one of its own buttons or tabs; the help then belongs to the page shown,
// which is asked first, as F1 inside that page would ask it.
#include "CPropSheetContextHelp.h"

IMPLEMENT_DYNAMIC(CPropSheetContextHelp, CPropertySheet)

BEGIN_MESSAGE_MAP(CPropSheetContextHelp, CPropertySheet)
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CPropSheetContextHelp::CPropSheetContextHelp(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}
CPropSheetContextHelp::CPropSheetContextHelp(LPCTSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {}
CPropSheetContextHelp::~CPropSheetContextHelp() = default;

BOOL CPropSheetContextHelp::AskActivePage() {
    CPropertyPage *page = GetActivePage();
    // A page that passes the question back up to its sheet must not be asked again.
    if (m_askingPage || page == nullptr || page->GetSafeHwnd() == nullptr)
        return FALSE;
    m_askingPage = true;
    const BOOL answered = page->SendMessage(WM_COMMANDHELP) != 0;
    m_askingPage = false;
    return answered;
}

BOOL CPropSheetContextHelp::OnHelpInfo(HELPINFO *info) {
    if (AskActivePage())
        return TRUE;
    return CPropertySheet::OnHelpInfo(info);
}

LRESULT CPropSheetContextHelp::OnCommandHelp(WPARAM, LPARAM) { return AskActivePage(); }
