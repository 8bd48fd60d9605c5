// LMEmailNotificationPage: the fourth page of the options sheet: the person's mail settings for
// e-mail notification (on or off, the transport, the SMTP server and sender address or the MAPI
// profile), kept by the mail-message component. The page only moves the settings between the
// component and its controls; the MAPI profiles offered are the subkeys of the current user's
// profile key.
#pragma once

#include "LMBasicOptionsPage.h"

#include <afxwin.h>

class DESKPANES_API LMEmailNotificationPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMEmailNotificationPage)
public:
    enum { IDD = 1821 };
    // The two transports the page offers, as the component names them.
    static const wchar_t kMapiTransport[];
    static const wchar_t kSmtpTransport[];
    // The current user's MAPI profile keys: the NT family's, and the one of any other platform.
    static const wchar_t kNtProfilesKey[];
    static const wchar_t kProfilesKey[];
    static const wchar_t kHelpTopic[];

    LMEmailNotificationPage();
    ~LMEmailNotificationPage() override;

    int ExchangeValues(int save) override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    // Fills the profile list from the registry (left as it is when the platform is unknown).
    void FillMapiProfiles();
    // Shows the pair of boxes of the chosen transport and enables the settings with notification.
    void UpdateTransportControls();

    afx_msg void OnEnableClicked();
    afx_msg void OnListChanged();
    afx_msg void OnTextChanged();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CComboBox m_transportList;
    CComboBox m_profileList;
    int m_sendActive = 0;
    CString m_smtpHost;
    CString m_defaultFrom;
    // Not shown: kept so that a write gives the component back the name it had.
    CString m_realName;
    // As loaded: they preselect the lists.
    CString m_transport;
    CString m_mapiProfile;

    // The values loaded with the page, for the change test of each apply.
    int m_loadedSendActive = 0;
    CString m_loadedDefaultFrom;
    CString m_loadedSmtpHost;
    CString m_loadedRealName;
    CString m_loadedTransport;
    CString m_loadedMapiProfile;

private:
    // The selected entry of a list; empty when nothing is selected.
    static CString Selected(const CComboBox &list);
    // Takes the held values, with the transport and profile given, as the stored ones.
    void KeepForChangeTest(const CString &transport, const CString &profile);
    // Set while the page writes its own controls, whose echo is no change of the person's.
    bool m_updatingControls = false;
};
