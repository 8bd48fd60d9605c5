// The process-wide user-profile cache (see CUserProfileCache.h).
#include "CUserProfileCache.h"

namespace {
// Built when the library is loaded and destroyed when it is unloaded.
CUserProfileCache g_userProfileCache;
} // namespace

CUserProfileCache &CUserProfileCache::Instance() { return g_userProfileCache; }

void CUserProfileCache::Load(AdSessionPtr session, CString &name, CString &password, CString &email,
                             CString &phone) {
    // Only Store sets the flag, so before the first Store, and again after Invalidate, each call
    // asks the session afresh.
    if (m_valid) {
        name = m_name;
        password = m_password;
        email = m_email;
        phone = m_phone;
        return;
    }
    name = session->GetSessionUserFullName();
    password = session->GetSessionUserPassword();
    email = session->GetSessionUserEmail();
    phone = session->GetSessionUserPhone();
}

// The session goes unused: one set of values serves the process, whichever session a later Load
// passes in.
void CUserProfileCache::Store(AdSessionPtr, const CString &name, const CString &password,
                              const CString &email, const CString &phone) {
    m_name = name;
    m_password = password;
    m_email = email;
    m_phone = phone;
    m_valid = 1;
}

// Clearing the flag is enough to send Load back to the session; the kept texts stay until the next
// Store.
void CUserProfileCache::Invalidate() { m_valid = 0; }
