// PLACEHOLDER: the page is built by its own change.
#include "LMEmailNotificationPage.h"

IMPLEMENT_DYNCREATE(LMEmailNotificationPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMEmailNotificationPage, LMBasicOptionsPage)
END_MESSAGE_MAP()

LMEmailNotificationPage::LMEmailNotificationPage() : LMBasicOptionsPage(IDD) {}

LMEmailNotificationPage::~LMEmailNotificationPage() = default;

int LMEmailNotificationPage::ExchangeValues(int) { return 1; }

BOOL LMEmailNotificationPage::OnInitDialog() {
    ExchangeValues(FALSE);
    return LMBasicOptionsPage::OnInitDialog();
}

BOOL LMEmailNotificationPage::OnApply() { return ExchangeValues(TRUE); }
