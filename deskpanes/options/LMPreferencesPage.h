// LMPreferencesPage: the first page of the options sheet: whether new queries are made with the query
// wizard (the client's settings) and whether result windows show the SQL pane (a user-preference
// workspace item, so that it follows the user).
#pragma once

#include "LMBasicOptionsPage.h"

class DESKPANES_API LMPreferencesPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMPreferencesPage)
public:
    enum { IDD = 1818 };
    LMPreferencesPage();
    ~LMPreferencesPage() override;

    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    DECLARE_MESSAGE_MAP()
};
