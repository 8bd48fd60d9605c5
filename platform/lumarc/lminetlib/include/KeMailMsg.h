// The notification mail settings: whether mail is sent, the transport and its server or
// profile, and the default sender. The user's own settings (HKEY_CURRENT_USER) when present,
// else the machine defaults (HKEY_LOCAL_MACHINE), under
// "Software\Velmora Software\Email\Notification". Setters write through at once under the
// current root, so a later KeMailMsg shows what was stored.
#pragma once

#include "lumarc/inet/export.h"

#include <afx.h>

class LMINETLIB_API KeMailMsg {
public:
    KeMailMsg();
    ~KeMailMsg();
    KeMailMsg(const KeMailMsg &) = delete;
    KeMailMsg &operator=(const KeMailMsg &) = delete;

    // Non-zero when the values shown are the machine defaults (the user has no settings).
    int IsHKLMDefaultSetting();

    int GetSendActive();
    void GetSMTPHost(CString &value);
    void GetDefaultFrom(CString &value);
    void GetRealName(CString &value);
    void GetTransport(CString &value); // "MAPI", "SMTP" or another name
    void GetMAPIProfile(CString &value);

    // The root the setters write under (HKEY_CURRENT_USER unless set).
    void SetRegRootPath(HKEY root);
    void SetSendActive(int active);
    void SetSMTPHost(const wchar_t *value);
    void SetDefaultFrom(const wchar_t *value);
    void SetRealName(const wchar_t *value);
    void SetTransport(const wchar_t *value);
    void SetMAPIProfile(const wchar_t *value);
    // Non-zero makes the values shown the user's own set: they are written under the root.
    void SetDefaultSetting(int own);

private:
    void Load();
    void WriteText(const wchar_t *name, const CString &value);
    void WriteNumber(const wchar_t *name, DWORD value);

    HKEY m_root;
    int m_isMachineDefault = 1;
    int m_sendActive = 1;
    CString m_smtpHost;
    CString m_defaultFrom;
    CString m_realName;
    CString m_transport;
    CString m_mapiProfile;
};
