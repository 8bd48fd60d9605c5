// The connection description of the set-up object: one database location (vendor, server,
// database name, connection set, credentials, network lists), the interactive checks of that
// location, its upgrade test, and the platform's set-up operations run through it. Each wrapper
// answers an error text that is empty on success and never empty on failure.
#pragma once

#include <AdTypes.h>
#include <afx.h>
#include <afxcoll.h>

// A vendor whose database is a file (SQLite, alone or shared) rather than a server's.
inline bool IsFileVendor(AdDbVendor_t vendor) {
    return vendor == AD_VENDOR_SQLITE || vendor == AD_VENDOR_SQLITE_SHARED;
}

class DBInfo {
public:
    DBInfo();
    virtual ~DBInfo();
    DBInfo(const DBInfo &) = delete;
    DBInfo &operator=(const DBInfo &) = delete;

    void SetVendor(AdDbVendor_t vendor) { m_nVendor = vendor; }
    AdDbVendor_t GetVendor() const { return m_nVendor; }
    void SetServer(CString server) { m_strServer = server; }
    const CString &GetServer() const { return m_strServer; }
    void SetDbName(const CString &name) { m_strDbName = name; }
    const CString &GetDbName() const { return m_strDbName; }
    void SetDBSetName(const CString &name) { m_strDBSetName = name; }
    void SetConnectOptions(CString options) { m_strConnectOptions = options; }
    void SetAdminName(const CString &name) { m_strAdminName = name; }
    void SetAdminPass(const CString &password) { m_strAdminPass = password; }
    void SetRWUserName(const CString &name) { m_strRWUserName = name; }
    void SetRWUserPass(const CString &password) { m_strRWUserPass = password; }
    void SetROUserName(CString name) { m_strROUserName = name; }
    void SetROUserPass(CString password) { m_strROUserPass = password; }
    void SetProtocols(const CStringArray &protocols) { m_aProtocols.Copy(protocols); }
    void SetHostnames(const CStringArray &hostnames) { m_aHostnames.Copy(hostnames); }
    void SetExistingLocation(int existing) { m_bExistingLocation = existing; }
    AdUpgradeStatus_t GetUpgradeStatus() const { return m_nUpgradeStatus; }
    void Reset();

    // 1 when the location may be used; 0 after the person refused it in a message box.
    int CheckLocation(int bNoQuestion);
    // 1 when the repository needs an upgrade; a failed query throws KeMsgException* (message
    // 101 followed by the platform's text).
    int IsSystemUpgradeRequired();
    // 1 when the last installed schema repository is now described here.
    int DescribeLastInstalledSchemaRepo();
    // Checks the product login against the repository this description names.
    CString CheckSchemaRepoLogin(const CString &login, const CString &password);

    CString ClientRegisterSchemaRepo();
    CString ConvertSchemaRepo(CString adminName, CString adminPass);
    CString RelocateSchemaRepo();
    CString RelocateDb(CString adminName, CString adminPass, CString userDbName);
    CString ConvertDb(CString adminName, CString adminPass, CString userDbName);
    CString UnlockSchemaRepo();
    CString UnlockUserDb();
    CString SetDataCodePageToPlatformCP();

private:
    AdUpgradeStatus_t m_nUpgradeStatus = 0;
    AdDbVendor_t m_nVendor = 0;
    CString m_strDBSetName;
    CString m_strServer;
    CString m_strDbName;
    CString m_strConnectOptions;
    CString m_strRWUserPass;
    CString m_strRWUserName;
    CString m_strAdminPass;
    CString m_strAdminName;
    CString m_strROUserName;
    CString m_strROUserPass;
    CStringArray m_aProtocols;
    CStringArray m_aHostnames;
    int m_bExistingLocation = 0;
    CStringArray m_aUpgradeDatabases;
    CWordArray m_aUpgradeFlags;
};
