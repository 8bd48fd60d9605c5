// LMGridPage: the second page of the options sheet: the defaults of the result grids (display
// settings, page setup, headers and footers), each edited in the grid kit's own dialog.
#pragma once

#include "LMBasicOptionsPage.h"

class DESKPANES_API LMGridPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMGridPage)
public:
    enum { IDD = 1819 };
    LMGridPage();
    ~LMGridPage() override;

    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    DECLARE_MESSAGE_MAP()
};
