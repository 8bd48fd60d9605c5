// Schemas of the schema repository and their revisions, databases with their schema revision,
// the sites (replicas) of a database, and the repository's master users.
#pragma once

#include "AdSets.h"

#include <afxcoll.h>

#include <memory>
#include <optional>

class AdSchemaRev : public AdDataObject {
    DECLARE_DYNAMIC(AdSchemaRev)

public:
    AdSchemaRev(AdSession *owner, long schemaId, long rev);
    ~AdSchemaRev() override;

    CString GetName() const override;
    AdSchema *GetSchema() const;
    long GetRev() const;
    CString GetComment() const;
    BOOL IsWorkInProgress() const;

private:
    long m_schemaId;
    long m_rev;
};

class AdSchema : public AdDataObject {
    DECLARE_DYNAMIC(AdSchema)

public:
    AdSchema(AdSession *owner, long schemaId);
    ~AdSchema() override;

    CString GetName() const override;
    long GetSchemaNum() const;
    // Checked out by anyone / by the session's user.
    BOOL IsCheckedOut() const;
    BOOL IsCheckedOutToSessionUser() const;
    // Starts a new work revision for the session's user (a superuser) and opens it for design.
    AdSchemaRev *CheckOut(const wchar_t *comment);
    // Opens the work revision the session's user checked out earlier.
    AdSchemaRev *LoadCheckedOut();
    // Stores the session's design work in the work revision.
    void SaveWork(void *reserved);
    // Nonzero when the work revision is valid; otherwise 0 with one text per problem.
    int Validate(CStringArray &problems);
    void CheckIn(const wchar_t *comment);
    void UnCheckOut(int reserved);
    // Every revision in order; while checked out the last one is the work in progress.
    AdSchemaRevSetPtr GetSchemaRevs() const;
    AdSchemaRev *GetSchemaRev(long rev) const;
};

class AdDatabase : public AdDataObject {
    DECLARE_DYNAMIC(AdDatabase)

public:
    AdDatabase(AdSession *owner, const CString &name);
    ~AdDatabase() override;

    CString GetName() const override;
    CString GetDescription() const;
    // The revision the database's data follows.
    AdSchemaRev *GetSchemaRev() const;
    // Moves the database to a newer revision of its schema; the text says what was done.
    CString Upgrade(AdSchemaRev *target);
    // A connection as database owner, owned by this object until DBOLogout.
    PdDatabase *DBOLogin();
    void DBOLogout();

private:
    CString m_name;
    std::unique_ptr<PdDatabase> m_connection;
};

class AdReplica : public AdDataObject {
    DECLARE_DYNAMIC(AdReplica)

public:
    AdReplica(AdSession *owner, long dbid);
    ~AdReplica() override;

    // The site's name, the text of mastership cells (compared with case).
    CString GetName() const override;
    CString GetDisplayName() const;
    CString GetUuid() const;
    BOOL IsLocal() const;
    BOOL IsWorkingMaster() const;
    AdReplica *GetMastership() const override;

    static AdReplica *GetReplicaByDbId(AdSessionPtr session, long dbid);
};

// A user of the schema repository; changes wait for CommitMasterUserInfo.
class AdMasterUser : public AdDataObject {
    DECLARE_DYNAMIC(AdMasterUser)

public:
    AdMasterUser(AdSession *owner, long userId);
    ~AdMasterUser() override;

    CString GetName() const override;
    CString GetLoginName() const;
    CString GetFullname() const;
    CString GetEmail() const;
    CString GetPhone() const;
    void SetPassword(const wchar_t *password);
    void SetEmail(const wchar_t *email);
    void SetFullname(const wchar_t *fullName);
    void SetPhone(const wchar_t *phone);

    // For the session: the pending changes.
    BOOL HasChanges() const;
    void Validate(CStringArray &problems) const;
    void Commit();

private:
    std::optional<CString> m_password;
    std::optional<CString> m_email;
    std::optional<CString> m_fullName;
    std::optional<CString> m_phone;
};
