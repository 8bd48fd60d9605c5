// PLACEHOLDER: the page is built by its own change.
#include "LMUserProfilePage.h"
#include "CUserProfileCache.h"
IMPLEMENT_DYNCREATE(LMUserProfilePage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMUserProfilePage, LMBasicOptionsPage)
END_MESSAGE_MAP()

LMUserProfilePage::LMUserProfilePage() : LMBasicOptionsPage(IDD) {}

LMUserProfilePage::~LMUserProfilePage() = default;

int LMUserProfilePage::ExchangeValues(int) { return 1; }

BOOL LMUserProfilePage::OnInitDialog() {
    ExchangeValues(FALSE);
    return LMBasicOptionsPage::OnInitDialog();
}

BOOL LMUserProfilePage::OnApply() { return ExchangeValues(TRUE); }
