// The session's metadata manager (definitions by id), the master-data manager (the working
// master site, and the static set-up operations InstallX*), and the record-id manager.
#pragma once

#include "AdSets.h"

#include <afxcoll.h>

class AdMetadataMgr {
public:
    explicit AdMetadataMgr(AdSession *owner);
    ~AdMetadataMgr();

    static AdMetadataMgr *Get(AdSessionPtr session);
    // The display id of the record with that dbid ("SAMPL00000042").
    static CString DbIdToStringId(AdSessionPtr session, long dbid);

    // Record types and families that records can be submitted to or searched in, schema order.
    AdEntityDefSetPtr GetEntityDefsAndFamilies() const;
    // Definitions by id; null when the schema has none of that id.
    AdFieldDef *GetFieldDefById(long id) const;
    AdEntityDef *GetEntityDefById(long id) const;
    AdListDef *GetListDefById(long id) const;
    AdFormDef *GetFormDefById(long id) const;
    // Throws when the schema has no such script.
    AdScriptDef *GetScriptDefById(long id) const;

private:
    AdSession *m_owner;
};

class AdMasterdataMgr {
public:
    explicit AdMasterdataMgr(AdSession *owner);
    ~AdMasterdataMgr();

    static AdMasterdataMgr *Get(AdSessionPtr session);
    CString GetWorkingMasterUUID() const;

    // Set-up operations on the store's files. Each returns 0 on success; otherwise nonzero with
    // `error` filled. Vendors 2 and 3 keep a database in a file whose path is the database name.
    static int InstallXIsSystemUpgradeRequired(AdDbVendor_t vendor, const wchar_t *server,
                                               const wchar_t *db, const wchar_t *user,
                                               const wchar_t *password,
                                               const wchar_t *connectOptions,
                                               AdUpgradeStatus_t &status, CStringArray &databases,
                                               CWordArray &flags, CString &error);
    static int InstallXClientRegisterSchemaRepo(const wchar_t *dbSet, const wchar_t *vendor,
                                                const wchar_t *server, const wchar_t *db,
                                                const wchar_t *readOnlyUser,
                                                const wchar_t *readOnlyPassword,
                                                const wchar_t *connectOptions, CString &error);
    static int
    InstallXConvertSchemaRepo(const wchar_t *dbSet, const wchar_t *lmAdmin,
                              const wchar_t *lmAdminPassword, const wchar_t *vendor,
                              const wchar_t *server, const wchar_t *db, const wchar_t *admin,
                              const wchar_t *adminPassword, const wchar_t *readWriteUser,
                              const wchar_t *readWritePassword, const wchar_t *readOnlyUser,
                              const wchar_t *readOnlyPassword, const wchar_t *connectOptions,
                              const CStringArray &hostnames, const CStringArray &protocols,
                              void *progress, void *progressContext, CString &error);
    static int
    InstallXRelocateSchemaRepo(const wchar_t *vendor, const wchar_t *server, const wchar_t *db,
                               const wchar_t *admin, const wchar_t *adminPassword,
                               const wchar_t *readWriteUser, const wchar_t *readWritePassword,
                               const wchar_t *readOnlyUser, const wchar_t *readOnlyPassword,
                               const wchar_t *connectOptions, const CStringArray &hostnames,
                               const CStringArray &protocols, CString &error, const wchar_t *dbSet,
                               int reserved, void *progress, void *progressContext,
                               AdFeatureLevel_t featureLevel);
    static int InstallXRelocateDb(const wchar_t *dbSet, const wchar_t *lmAdmin,
                                  const wchar_t *lmAdminPassword, const wchar_t *userDb,
                                  const wchar_t *vendor, const wchar_t *server, const wchar_t *db,
                                  const wchar_t *admin, const wchar_t *adminPassword,
                                  const wchar_t *readWriteUser, const wchar_t *readWritePassword,
                                  const wchar_t *connectOptions, const CStringArray &hostnames,
                                  const CStringArray &protocols, CString &error,
                                  AdFeatureLevel_t featureLevel);
    static int InstallXConvertDb(const wchar_t *lmAdmin, const wchar_t *lmAdminPassword,
                                 const wchar_t *userDb, const wchar_t *dbSet, const wchar_t *vendor,
                                 const wchar_t *server, const wchar_t *db, const wchar_t *admin,
                                 const wchar_t *adminPassword, const wchar_t *readWriteUser,
                                 const wchar_t *readWritePassword, const wchar_t *connectOptions,
                                 const CStringArray &hostnames, const CStringArray &protocols,
                                 void *progress, void *progressContext, CString &error);
    static int InstallXUnlockSchemaRepo(const wchar_t *vendor, const wchar_t *server,
                                        const wchar_t *db, const wchar_t *readOnlyUser,
                                        const wchar_t *readOnlyPassword,
                                        const wchar_t *connectOptions, CString &error);
    static int InstallXUnlockUserDb(const wchar_t *vendor, const wchar_t *server, const wchar_t *db,
                                    const wchar_t *readOnlyUser, const wchar_t *readOnlyPassword,
                                    const wchar_t *connectOptions, CString &error);
    // Sets the data code page of the set's databases to the system's ANSI code page.
    static int InstallXSetDataCodePageToPlatformCP(const wchar_t *dbSet, int reserved,
                                                   CString &error);
    static int InstallXDescribeLastInstalledSchemaRepo(
        const wchar_t *reserved, CString *dbSet, AdDbVendor_t *vendor, CString *server, CString *db,
        CString *unused, CString *readOnlyUser, CString *readOnlyPassword, CString *admin,
        CString *adminPassword, CString *readWriteUser, CString *readWritePassword,
        CString *connectOptions, CStringArray *hostnames, CStringArray *protocols,
        AdUpgradeStatus_t *status, CStringArray *databases, CWordArray *flags, CString *error);
    static int InstallXGetDefaultConnectOptions(AdDbVendor_t vendor, CString &options);

private:
    AdSession *m_owner;
};

class AdDbIdMgr {
public:
    // Reserves `count` record ids at the connection's local site; gives the site and the first
    // object number, which BuildDbIdFromSiteAndObjectId turns into the first record id.
    static void GenerateAuxEntityIds(PdDatabase *connection, long count, long &site,
                                     long &objectId);
    static long BuildDbIdFromSiteAndObjectId(long site, long objectId);
};
