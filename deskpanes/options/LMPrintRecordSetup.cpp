// PLACEHOLDER: the page is built by its own change.
#include "LMPrintRecordSetup.h"

IMPLEMENT_DYNCREATE(LMPrintRecordSetup, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMPrintRecordSetup, LMBasicOptionsPage)
END_MESSAGE_MAP()

LMPrintRecordSetup::LMPrintRecordSetup() : LMBasicOptionsPage(IDD) {}

LMPrintRecordSetup::~LMPrintRecordSetup() = default;

int LMPrintRecordSetup::ExchangeValues(int) { return 1; }

BOOL LMPrintRecordSetup::OnInitDialog() {
    ExchangeValues(FALSE);
    return LMBasicOptionsPage::OnInitDialog();
}

BOOL LMPrintRecordSetup::OnApply() { return ExchangeValues(TRUE); }
