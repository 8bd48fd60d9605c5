// VaultAuto's COM identity: the library, class and interface ids shared by the registrar
// scripts, the type library and the error information, the dual interfaces as C++ sees them,
// and the type library description that drives IDispatch and writes the IDL.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
// The registrar scripts, type library and C++ classes must all name the same values.
// CVaultAutoObject hands the library id and its interface id to IDispatchImpl, and the class and
// interface ids go into each error it reports.
extern const GUID LIBID_VAULTAUTOLib;
extern const CLSID CLSID_VaultAutoObject;
extern const IID IID_IVaultAutoObject;
extern const CLSID CLSID_LMDBAccess;
extern const IID IID_ILMDBAccess;
extern const CLSID CLSID_LMDBSetup;
extern const IID IID_ILMDBSetup;
}

// Dispatch ids of IVaultAutoObject (no member has id 21).
enum VaultAutoObjectDispid : DISPID {
    // Ids are scoped to their interface, so 1 means Login here and Initialize on ILMDBAccess.
    kDispLogin = 1,
    kDispCreateEntityDef = 2,
    kDispUpgradeFieldDef = 3,
    kDispUpgradeDatabase = 4,
    kDispLogoff = 5,
    kDispCheckoutSchema = 6,
    kDispCheckinSchema = 7,
    kDispUnCheckoutSchema = 8,
    kDispDeleteEntityDef = 9,
    kDispDeleteFieldDef = 10,
    kDispIsOKToCheckOutSchema = 11,
    kDispSetUniqueKey = 12,
    kDispIsSchemaCheckedOut = 13,
    kDispClearUniqueKey = 14,
    kDispCreateHookDef = 15,
    kDispDeleteHookDef = 16,
    kDispCanUpgradeDatabase = 17,
    kDispValidateSchema = 18,
    kDispGetHookTemplate = 19,
    kDispGetHookProperties = 20,
    // The numbering resumes after the gap. Closing it would redirect clients that stored these ids
    // at compile time.
    kDispGetPlatformScriptLanguage = 22,
    kDispSetPlatformScriptLanguage = 23,
    kDispCreateModifyAndDeleteActions = 24,
};

// Early-bound clients call by vtable slot, so the declaration order is part of the contract. Slot
// and dispatch id are separate: CreateModifyAndDeleteActions is the 23rd method declared here but
// has id 24.
struct IVaultAutoObject : IDispatch {
    // A new logon replaces the session and drops any loaded schema. If the logon throws, the
    // earlier session and schema stay in use, because nothing is assigned until it returns.
    STDMETHOD(Login)(BSTR bsDbName, BSTR bsUserName, BSTR bsPassword, BSTR bsDBSetName) = 0;
    STDMETHOD(CreateEntityDef)(BSTR bsTableName) = 0;
    // A field that already has the requested type is kept, and a reference field must also point
    // to the same record type, compared without case. Otherwise the field is unbuilt and built
    // anew. For example, a text field (1) requested as 1 stays and has its length set to 254,
    // while requested as 5 it is replaced by a reference.
    STDMETHOD(UpgradeFieldDef)(BSTR bsTableName, BSTR bsFieldName, INT iFieldType,
                               BSTR bsRelatedTable) = 0;
    // The target is the newest checked-in revision. With four revisions and the schema checked
    // out, index 3 is work in progress, so index 2 is used. A database already at the target
    // returns S_OK untouched.
    STDMETHOD(UpgradeDatabase)(BSTR bsDbName) = 0;
    STDMETHOD(Logoff)() = 0;
    // A check-out already held by the session's user is resumed rather than refused, but the call
    // fails while this object holds a revision, even of the same schema.
    STDMETHOD(CheckoutSchema)(BSTR bsSchema, BSTR bsComment) = 0;
    // With no changes the check-out is undone instead of stored. If validation fails, the
    // check-out stays held so the script can correct the problems and retry.
    STDMETHOD(CheckinSchema)(BSTR bsComment) = 0;
    STDMETHOD(UnCheckoutSchema)() = 0;
    STDMETHOD(DeleteEntityDef)(BSTR bsTableName) = 0;
    STDMETHOD(DeleteFieldDef)(BSTR bsTableName, BSTR bsFieldName) = 0;
    // The answer is the HRESULT itself: S_OK means yes, and no arrives as a reported failure.
    STDMETHOD(IsOKToCheckOutSchema)(BSTR bsSchema) = 0;
    STDMETHOD(SetUniqueKey)(BSTR bsTableName, BSTR bsUniqueKey, INT iSequence) = 0;
    STDMETHOD(IsSchemaCheckedOut)(BSTR bsSchema) = 0;
    STDMETHOD(ClearUniqueKey)(BSTR bsTableName) = 0;
    STDMETHOD(CreateHookDef)(BSTR bsTableName, BSTR bsHookName, INT iLanguage, BSTR bsBody) = 0;
    STDMETHOD(DeleteHookDef)(BSTR bsTableName, BSTR bsHookName) = 0;
    STDMETHOD(CanUpgradeDatabase)(BSTR bsDbName) = 0;
    STDMETHOD(ValidateSchema)() = 0;
    // Needs the design state and three non-null result pointers. A hook that does not exist is
    // built just to read its template, then removed.
    STDMETHOD(GetHookTemplate)(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                               VARIANT *Prologue, VARIANT *Body, VARIANT *Epilogue) = 0;
    STDMETHOD(GetHookProperties)(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                 VARIANT *Prologue, VARIANT *Body, VARIANT *Epilogue) = 0;
    STDMETHOD(GetPlatformScriptLanguage)(INT iPlatform, INT *iLanguage) = 0;
    STDMETHOD(SetPlatformScriptLanguage)(INT iPlatform, INT iLanguage) = 0;
    STDMETHOD(CreateModifyAndDeleteActions)(BSTR bsTableName) = 0;
};
LUMARC_DECLARE_IID_OF(IVaultAutoObject)

// Dispatch ids of ILMDBAccess; scripts compiled against the type library rely on them.
enum LMDBAccessDispid : DISPID {
    kDispInitialize = 1,
    kDispExecute = 2,
    kDispCloseConnection = 3,
    kDispFetchLong = 4,
    kDispAllocateDbid = 5,
};

struct ILMDBAccess : IDispatch {
    STDMETHOD(Initialize)(BSTR bsDbName, BSTR bsDBSetName) = 0;
    STDMETHOD(Execute)(BSTR bsSQL, int *piRowsAffected) = 0;
    STDMETHOD(CloseConnection)() = 0;
    STDMETHOD(FetchLong)(BSTR bsSQL, LONG *rv) = 0;
    STDMETHOD(AllocateDbid)(int iCount, int *iFirstID) = 0;
};
LUMARC_DECLARE_IID_OF(ILMDBAccess)

// Dispatch ids of ILMDBSetup.
enum LMDBSetupDispid : DISPID {
    kDispSetActiveDBSet = 1,
    kDispConnectToMaster = 2,
    kDispMoveMasterDb = 3,
    kDispRelocateMasterDB = 4,
    kDispRelocateUserDB = 5,
    kDispMoveUserDB = 6,
    kDispUnlockMasterDB = 7,
    kDispUnlockUserDB = 8,
    kDispRegisterPackage = 9,
    kDispInstallPackage = 10,
    kDispApplyPackage = 11,
    kDispGetDefaultConnectOptions = 12,
};

struct ILMDBSetup : IDispatch {
    STDMETHOD(SetActiveDBSet)(BSTR bsDBSet) = 0;
    STDMETHOD(ConnectToMaster)(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName,
                               BSTR bsDBMSUserName, BSTR bsDBMSPassword, BSTR bsLoginUserName,
                               BSTR bsLoginPassword, BSTR bsConnectionOptions) = 0;
    // Every argument is a BSTR, so the compiler cannot catch two swapped ones. RelocateMasterDB
    // takes the same list without the first two.
    STDMETHOD(MoveMasterDb)(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsDBVendor,
                            BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName, BSTR bsAdminPass,
                            BSTR bsRWUserName, BSTR bsRWUserPass, BSTR bsROUserName,
                            BSTR bsROUserPass, BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                            BSTR bsSqaHostnames) = 0;
    STDMETHOD(RelocateMasterDB)(BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                                BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                                BSTR bsROUserName, BSTR bsROUserPass, BSTR bsConnectionOptions,
                                BSTR bsSqlProtocols, BSTR bsSqaHostnames) = 0;
    // MoveUserDB has the identical parameter list, so calling one for the other compiles
    // unnoticed.
    STDMETHOD(RelocateUserDB)(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                              BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                              BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                              BSTR bsConnectionOptions, BSTR bsSqlProtocols,
                              BSTR bsSqaHostnames) = 0;
    STDMETHOD(MoveUserDB)(BSTR bsLMAdminName, BSTR bsLMAdminPass, BSTR bsUserDBName,
                          BSTR bsDBVendor, BSTR bsDBServer, BSTR bsDbName, BSTR bsAdminName,
                          BSTR bsAdminPass, BSTR bsRWUserName, BSTR bsRWUserPass,
                          BSTR bsConnectionOptions, BSTR bsSqlProtocols, BSTR bsSqaHostnames) = 0;
    STDMETHOD(UnlockMasterDB)(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName, BSTR bsUserName,
                              BSTR bsPassword, BSTR bsConnectionOptions) = 0;
    STDMETHOD(UnlockUserDB)(BSTR bsVendor, BSTR bsServerName, BSTR bsDbName, BSTR bsUserName,
                            BSTR bsPassword, BSTR bsConnectionOptions) = 0;
    STDMETHOD(RegisterPackage)(BSTR szPackageName, BSTR szPackageRev, BSTR szPackageFolder) = 0;
    STDMETHOD(InstallPackage)(BSTR szDBSetName, BSTR szLogin, BSTR szPassword,
                              BSTR szPackageName, BSTR szPackageRev, LONG bCheckin) = 0;
    // The schema name sits fourth, shifting the package name and revision one place from
    // InstallPackage. A script's True converts to -1 as a LONG, so bCheckin can be nonzero without
    // being 1.
    STDMETHOD(ApplyPackage)(BSTR szDBSetName, BSTR szLogin, BSTR szPassword, BSTR szSchemaName,
                            BSTR szPackageName, BSTR szPackageRev, LONG bCheckin) = 0;
    STDMETHOD(GetDefaultConnectOptions)(BSTR bsVendor, VARIANT *ConnectOptions) = 0;
};
LUMARC_DECLARE_IID_OF(ILMDBSetup)

// The type library "VAULTAUTOLib" 1.0.
const lumarc::com::TypeLibraryDescription &DescribeVaultAutoLibrary();
