// Sessions: the logons of AdSessionMgr and what a session knows of its user, database, sites and
// code page. A session ends when its last AdSessionPtr is released (or at log-off); the
// definitions, managers and replicas it hands out by plain pointer belong to it.
#pragma once

#include "AdObject.h"
#include "AdSets.h"

#include <AdCharset.h>
#include <KeMessage.h>
#include <afx.h>
#include <afxcoll.h>

#include <memory>

typedef AdSmartPtr<AdDatabaseDesc> AdDatabaseDescPtr;

namespace lumarc::metadata {
class SessionState;
}
namespace lumarc::store {
class Session;
struct LogonRequest;
} // namespace lumarc::store

// A database as the logon lists it: its name and the name of its connection set, which together
// tell the databases of one installation apart.
class AdDatabaseDesc : public AdRefCountObject {
    DECLARE_DYNAMIC(AdDatabaseDesc)

public:
    AdDatabaseDesc(const CString &name, const CString &dbSetName, const CString &description);
    ~AdDatabaseDesc() override;

    CString GetName() const override;
    virtual CString GetDbSetName() const;
    CString GetDescription() const;

private:
    CString m_name;
    CString m_dbSetName;
    CString m_description;
};

class AdSession : public AdRefCountObject {
    DECLARE_DYNAMIC(AdSession)

public:
    ~AdSession() override;

    CString GetName() const override;

    // The user, as at logon.
    long GetSessionUserId() const;
    CString GetSessionUserLoginName() const;
    CString GetSessionUserFullName() const;
    CString GetSessionUserPassword() const;
    CString GetSessionUserEmail() const;
    CString GetSessionUserPhone() const;
    void GetSessionUserGroups(CStringArray &groups) const;
    const CStringArray &GetSessionUserGroups() const;
    long GetSessionUserMastershipId() const;
    BOOL IsSuperUser() const;
    BOOL IsSecurityAdmin() const;
    BOOL IsPublicFolderAdmin() const;

    // The database.
    CString GetSessionDbSetName() const;
    CString GetSessionDatabaseName() const;
    AdDatabaseDescPtr GetSessionDatabase() const;
    UINT GetDataCodePage() const;
    AdCharset GetDataCharset() const;
    // False when the data code page cannot store the text; `message` then holds a text with the
    // placeholder "field" for the caller to fill.
    bool IsStringInDataCodePage(const wchar_t *text, KeMessage &message, BOOL flag) const;
    // The connection for SQL that the caller runs itself; owned by the session.
    PdDatabase *GetDbConn();

    // Sites.
    BOOL IsReplicated() const;
    // The session's replicas, or null when the database has none to list.
    AdReplicaSetPtr GetReplicas();
    // This site's replica; a database of one site has exactly one, which this returns.
    AdReplica *GetLocalReplica();
    AdReplica *LookupReplicaByName(const wchar_t *name, int ignoreCase = 1, int reserved = 0);
    AdReplica *LookupReplicaByUuid(const wchar_t *uuid, int reserved = 0);

    // Named values of the session (record hooks read them; the automation model shares them).
    void SetNameValue(const wchar_t *name, const wchar_t *value);
    CString GetNameValue(const wchar_t *name) const;
    BOOL HasNameValue(const wchar_t *name) const;
    void ClearNameValues();
    // Returns the previous mode.
    int SetBasicReturnStringMode(int mode);
    int GetBasicReturnStringMode() const;

    // True until the session is logged off.
    BOOL IsLoggedOn() const;

    lumarc::metadata::SessionState &State() const;

private:
    friend class AdSessionMgr;
    explicit AdSession(std::unique_ptr<lumarc::store::Session> engine);

    std::unique_ptr<lumarc::metadata::SessionState> m_state;
};

class AdSessionMgr {
public:
    // A user session on a user database; throws KeMsgException* when refused.
    static AdSessionPtr UserLogon(const wchar_t *login, const wchar_t *password,
                                  const wchar_t *dbName, AdSessionType_t sessionType,
                                  const wchar_t *dbSetName, long reserved = 3, int flags = 0);
    // A designer session on the schema repository ("MASTR") or on a user database.
    static AdSessionPtr DesignerLogon(const wchar_t *login, const wchar_t *password,
                                      const wchar_t *dbName, const wchar_t *dbSetName,
                                      long reserved = 0, int designer = 1, int flags = 0);
    // A session of the system itself, without user or password.
    static AdSessionPtr UserSystemLogon(const wchar_t *dbName, const wchar_t *dbSetName,
                                        int flags = 1);
    // Ends the session: its files are closed and its objects stop working.
    static void UserLogoff(AdSessionPtr session);
    static void DesignerLogoff(AdSessionPtr &session);
    // Sessions logged on in this process and not logged off yet (a session released without a
    // log-off stays counted, as the server side would keep it): what a test reads to see that a
    // caller logs off every session it opens.
    static long LoggedOnSessionCount();

private:
    static AdSessionPtr Open(const lumarc::store::LogonRequest &request);
};

AdSessionPtr DesignerLogon(const wchar_t *login, const wchar_t *password, const wchar_t *dbName,
                           const wchar_t *dbSetName, long reserved = 0, int designer = 1,
                           int flags = 0);
// Logs the session off and clears the caller's pointer.
void DesignerLogoff(AdSessionPtr &session);
