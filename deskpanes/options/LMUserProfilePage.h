// LMUserProfilePage: the third page of the options sheet: the session user's login name, and their
// full name, password, e-mail address and phone, changed on the user's master record in the schema
// repository and taken over by every database the user can reach.
#pragma once

#include "LMBasicOptionsPage.h"

class CUserProfileCache;

class DESKPANES_API LMUserProfilePage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMUserProfilePage)
public:
    enum { IDD = 1820 };
    LMUserProfilePage();
    ~LMUserProfilePage() override;

    void SetProfileCache(CUserProfileCache *cache) { m_profileCache = cache; }

    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    DECLARE_MESSAGE_MAP()
    CUserProfileCache *m_profileCache = nullptr;
};
