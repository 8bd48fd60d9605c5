// CUserProfileCache: the user profile the options sheet last stored (full name, password, e-mail,
// phone), kept for the rest of the process so that later showings of the User Profile page show
// what was stored although the running session still carries the values of its logon. One
// instance lives as long as deskpanes is loaded; it is used only from the user-interface thread.
// The password is held in memory only.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxstr.h>

class DESKPANES_API CUserProfileCache {
public:
    // The process-wide instance.
    static CUserProfileCache &Instance();

    // The cached values while valid, else the session's own (loading does not make it valid).
    void Load(AdSessionPtr session, CString &name, CString &password, CString &email,
              CString &phone);
    // Keeps the values and makes the cache valid.
    void Store(AdSessionPtr session, const CString &name, const CString &password,
               const CString &email, const CString &phone);
    void Invalidate();
    int IsValid() const { return m_valid; }

private:
    int m_valid = 0;
    CString m_name;
    CString m_password;
    CString m_email;
    CString m_phone;
};
