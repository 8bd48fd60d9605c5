// LMPrintRecordSetup: the fifth page of the options sheet: the report format a single record of each
// record type is printed with (personal, or public for super users).
#pragma once

#include "LMBasicOptionsPage.h"

class DESKPANES_API LMPrintRecordSetup : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMPrintRecordSetup)
public:
    enum { IDD = 1822 };
    LMPrintRecordSetup();
    ~LMPrintRecordSetup() override;

    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    DECLARE_MESSAGE_MAP()
};
