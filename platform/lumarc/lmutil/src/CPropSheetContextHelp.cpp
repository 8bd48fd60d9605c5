// The property sheet with context help (CPropSheetContextHelp.h). F1 on the sheet's own buttons
// or tabs becomes the help request (WM_COMMANDHELP) of the dialog, which asks the focused window
// and its parents: the sheet hands it on to the page shown, whose help it is.
#include "CPropSheetContextHelp.h"

IMPLEMENT_DYNAMIC(CPropSheetContextHelp, CPropertySheet)

BEGIN_MESSAGE_MAP(CPropSheetContextHelp, CPropertySheet)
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

LRESULT CPropSheetContextHelp::OnCommandHelp(WPARAM, LPARAM) { return AskActivePage(); }
