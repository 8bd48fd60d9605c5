// The property page with context help (see CPropPageContextHelp.h).
#include "CPropPageContextHelp.h"

IMPLEMENT_DYNAMIC(CPropPageContextHelp, CPropertyPage)

BEGIN_MESSAGE_MAP(CPropPageContextHelp, CPropertyPage)
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CPropPageContextHelp::CPropPageContextHelp(UINT nIDTemplate, UINT nIDCaption)
    : CPropertyPage(nIDTemplate, nIDCaption) {}

CPropPageContextHelp::~CPropPageContextHelp() = default;

BOOL CPropPageContextHelp::OnHelpInfo(HELPINFO *) {
    SendMessage(WM_COMMANDHELP);
    return TRUE;
}

LRESULT CPropPageContextHelp::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
    // The sheet asks its active page; a page that has no topic gives the question back only
    // once (the sheet does not ask the page again while it asks).
    CWnd *sheet = GetParent();
    return sheet != nullptr ? sheet->SendMessage(WM_COMMANDHELP, wParam, lParam) : 0;
}
