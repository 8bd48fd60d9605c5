// PLACEHOLDER: the page is built by its own change.
#include "LMGridPage.h"

IMPLEMENT_DYNCREATE(LMGridPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMGridPage, LMBasicOptionsPage)
END_MESSAGE_MAP()

LMGridPage::LMGridPage() : LMBasicOptionsPage(IDD) {}

LMGridPage::~LMGridPage() = default;

int LMGridPage::ExchangeValues(int) { return 1; }

BOOL LMGridPage::OnInitDialog() {
    ExchangeValues(FALSE);
    return LMBasicOptionsPage::OnInitDialog();
}

BOOL LMGridPage::OnApply() { return ExchangeValues(TRUE); }
