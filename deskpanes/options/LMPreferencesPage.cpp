// PLACEHOLDER: the page is built by its own change.
#include "LMPreferencesPage.h"

IMPLEMENT_DYNCREATE(LMPreferencesPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMPreferencesPage, LMBasicOptionsPage)
END_MESSAGE_MAP()

LMPreferencesPage::LMPreferencesPage() : LMBasicOptionsPage(IDD) {}

LMPreferencesPage::~LMPreferencesPage() = default;

int LMPreferencesPage::ExchangeValues(int) { return 1; }

BOOL LMPreferencesPage::OnInitDialog() {
    ExchangeValues(FALSE);
    return LMBasicOptionsPage::OnInitDialog();
}

BOOL LMPreferencesPage::OnApply() { return ExchangeValues(TRUE); }
