// The database set-up class: chooses the process's active connection set, connects the client
// to a schema repository, moves, relocates and unlocks a repository or a user database, answers
// default connect options, and runs the package tool. Each call builds its own connection
// description; the object keeps only the active set's name.
#pragma once

#include "VaultAutoIds.h"

#include "atlcom.h"

#include <afx.h>

#include <functional>

class DBInfo;

class CLMDBSetup : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CLMDBSetup, &CLSID_LMDBSetup>,
                   public ISupportErrorInfo,
                   public IDispatchImpl<ILMDBSetup, &IID_ILMDBSetup, &LIBID_VAULTAUTOLib> {
public:
    CLMDBSetup();
    virtual ~CLMDBSetup();

    DECLARE_REGISTRY_RESOURCEID(104)

    BEGIN_COM_MAP(CLMDBSetup)
    COM_INTERFACE_ENTRY(ILMDBSetup)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    STDMETHODIMP SetActiveDBSet(BSTR bsDBSet) override;
    STDMETHODIMP ConnectToMaster(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                                 BSTR bsDBMSUserName, BSTR bsDBMSPassword, BSTR bsLoginUserName,
                                 BSTR bsLoginPassword, BSTR bsConnectionOptions) override;
    STDMETHODIMP MoveMasterDb(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsDBVendor,
                              BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName, BSTR bsAdminPass,
                              BSTR bsRWUserName, BSTR bsRWUserPass, BSTR bsROUserName,
                              BSTR bsROUserPass, BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                              BSTR bsSqaHostnames) override;
    STDMETHODIMP RelocateMasterDB(BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                                  BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                                  BSTR bsROUserName, BSTR bsROUserPass, BSTR bsConnectionOptions,
                                  BSTR bsSqlProtocols, BSTR bsSqaHostnames) override;
    STDMETHODIMP RelocateUserDB(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                                BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                                BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                                BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                                BSTR bsSqaHostnames) override;
    STDMETHODIMP MoveUserDB(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                            BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                            BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                            BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                            BSTR bsSqaHostnames) override;
    STDMETHODIMP UnlockMasterDB(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName, BSTR bsUserName,
                                BSTR bsPassword, BSTR bsConnectionOptions) override;
    STDMETHODIMP UnlockUserDB(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName, BSTR bsUserName,
                              BSTR bsPassword, BSTR bsConnectionOptions) override;
    STDMETHODIMP RegisterPackage(BSTR szPackageName, BSTR szPackageRev,
                                 BSTR szPackageFolder) override;
    STDMETHODIMP InstallPackage(BSTR szDBSetName, BSTR szLogin, BSTR szPassword, BSTR szPackageName,
                                BSTR szPackageRev, LONG bCheckin) override;
    STDMETHODIMP ApplyPackage(BSTR szDBSetName, BSTR szLogin, BSTR szPassword, BSTR szSchemaName,
                              BSTR szPackageName, BSTR szPackageRev, LONG bCheckin) override;
    STDMETHODIMP GetDefaultConnectOptions(BSTR bsVendor, VARIANT *ConnectOptions) override;

    // A message text when `path` cannot hold a new repository file, empty when it can.
    CString CheckTargetFilePath(const CString &path);

private:
    HRESULT Fail(CString text);
    // S_OK for an empty text (the platform's answer of success), else Fail(text).
    HRESULT FailIfAny(CString text);
    // Gives the database the platform's code page for its data; a refusal is reported with
    // its text marked as the code page's.
    HRESULT SetPlatformCodePage(DBInfo &info);
    HRESULT FailWith(UINT id);
    HRESULT FailWith(UINT id, const CString &argument);
    HRESULT Report(CException *exception);
    // Runs the platform work of a method: whatever it throws is reported by the convention.
    HRESULT Guarded(const std::function<HRESULT()> &body);
    // Guarded work on a described location; a vendor name the store does not know (`vendor` as
    // the script gave it) fails before any work.
    HRESULT AtLocation(const DBInfo &info, const CString &vendor,
                       const std::function<HRESULT()> &work);
    HRESULT UnlockDatabase(bool repository, BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                           BSTR bsUserName, BSTR bsPassword, BSTR bsConnectionOptions);
    HRESULT MoveOrRelocateUserDb(bool move, BSTR bsLMAdminName, BSTR bsLMAdminPass,
                                 BSTR bsUserDBName, BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName,
                                 BSTR bsAdminName, BSTR bsAdminPass, BSTR bsRWUserName,
                                 BSTR bsRWUserPass, BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                                 BSTR bsSqaHostnames);

    CString m_strActiveDBSet;
};
