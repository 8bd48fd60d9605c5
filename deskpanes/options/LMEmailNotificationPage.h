// LMEmailNotificationPage: the fourth page of the options sheet: the person's mail settings for e-mail
// notification (on or off, the transport, the SMTP server and sender address or the MAPI profile),
// kept by the mail-message component.
#pragma once

#include "LMBasicOptionsPage.h"

class DESKPANES_API LMEmailNotificationPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMEmailNotificationPage)
public:
    enum { IDD = 1821 };
    LMEmailNotificationPage();
    ~LMEmailNotificationPage() override;

    int ExchangeValues(int save) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    DECLARE_MESSAGE_MAP()
};
