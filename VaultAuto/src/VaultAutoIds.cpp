// VaultAuto's identifiers and its type library, one table per interface.
#include "VaultAutoIds.h"

extern "C" {
// The same value goes to the module's Init, to the IDispatchImpl base of the set-up class and to
// the description below, so all three speak of one library. A namespace-scope const is private to
// its file unless an extern declaration is seen first, which is why these definitions depend on
// the header included above. Clients and the registry store these numbers, so a changed value
// makes existing registrations and compiled clients miss the library.
const GUID LIBID_VAULTAUTOLib = {
    0x81FEAE9C, 0xB48A, 0x4050, {0xA7, 0x09, 0xA0, 0x20, 0xDF, 0x5B, 0xCC, 0x90}};
// Used twice: as the key in the object map, which decides the class that gets created, and in the
// coclass entry below, which tells clients what that class offers.
const CLSID CLSID_VaultAutoObject = {
    0x4718660E, 0x5009, 0x4FC1, {0x9F, 0xA1, 0xEC, 0x22, 0x0B, 0xB5, 0x58, 0xA2}};
// An interface identifier stands for one fixed set of methods and signatures. By COM's rules a
// changed signature calls for a new identifier, because a client that asks for the old one relies
// on the old shape.
const IID IID_IVaultAutoObject = {
    0x27CE932F, 0xF5A3, 0x4641, {0x8B, 0x6C, 0xFD, 0x48, 0x8B, 0x52, 0x45, 0x29}};
const CLSID CLSID_LMDBAccess = {
    0x8E9AFBA3, 0x7633, 0x4308, {0xB2, 0xB3, 0x38, 0x91, 0x5C, 0x1B, 0x7E, 0xE9}};
const IID IID_ILMDBAccess = {
    0xCBEDCA34, 0xFB3E, 0x4F5C, {0xA3, 0x72, 0x17, 0xD7, 0x32, 0x37, 0xE9, 0x86}};
const CLSID CLSID_LMDBSetup = {
    0xAF04A418, 0x7659, 0x4493, {0xAA, 0xB4, 0xB8, 0x9F, 0x7D, 0x04, 0xCB, 0x0E}};
// CLMDBSetup passes this identifier to IDispatchImpl together with LIBID_VAULTAUTOLib, so the
// interface has to be described under the same pair for late-bound calls to find their type
// information.
const IID IID_ILMDBSetup = {
    0xF23F9C82, 0x4102, 0x4BF0, {0xBB, 0x14, 0x5B, 0xEB, 0x6A, 0xE2, 0xCF, 0x3D}};
}

// ILMDBSetup: every text is an input BSTR; RelocateMasterDB keeps the help string of the method
// it grew out of.
static lumarc::com::InterfaceDescription DescribeLMDBSetupInterface() {
    using namespace lumarc::com;
    // Each row ties a script-visible name and a dispatch id to a member pointer, then lists the
    // parameters in the order of the C++ signature. Nearly all of them are BSTRs, so two swapped
    // rows would have the same types and only mislabel the arguments. Similar methods differ in
    // their leading parameters: MoveMasterDb takes 14, starting with bsLMAdminName and
    // bsLMAdminPass, while RelocateMasterDB takes 12 and starts at bsDBVendor. The two user
    // database methods take 13 each, with bsUserDBName third and no bsROUserName or bsROUserPass.
    // bCheckin is VT_I4 because the method takes a LONG.
    return InterfaceBuilder<ILMDBSetup>(L"ILMDBSetup", IID_ILMDBSetup, L"ILMDBSetup Interface")
        .Method(L"SetActiveDBSet", kDispSetActiveDBSet, &ILMDBSetup::SetActiveDBSet,
                L"method SetActiveDBSet", In<VT_BSTR>(L"bsDBSet"))
        .Method(L"ConnectToMaster", kDispConnectToMaster, &ILMDBSetup::ConnectToMaster,
                L"method ConnectToMaster", In<VT_BSTR>(L"bsVendor"), In<VT_BSTR>(L"bsServerName"),
                In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsDBMSUserName"),
                In<VT_BSTR>(L"bsDBMSPassword"), In<VT_BSTR>(L"bsLoginUserName"),
                In<VT_BSTR>(L"bsLoginPassword"), In<VT_BSTR>(L"bsConnectionOptions"))
        .Method(L"MoveMasterDb", kDispMoveMasterDb, &ILMDBSetup::MoveMasterDb,
                L"method MoveMasterDb", In<VT_BSTR>(L"bsLMAdminName"),
                In<VT_BSTR>(L"bsLMAdminPass"), In<VT_BSTR>(L"bsDBVendor"),
                In<VT_BSTR>(L"bsDBServer"), In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsAdminName"),
                In<VT_BSTR>(L"bsAdminPass"), In<VT_BSTR>(L"bsRWUserName"),
                In<VT_BSTR>(L"bsRWUserPass"), In<VT_BSTR>(L"bsROUserName"),
                In<VT_BSTR>(L"bsROUserPass"), In<VT_BSTR>(L"bsConnectionOptions"),
                In<VT_BSTR>(L"bsSqlProtocols"), In<VT_BSTR>(L"bsSqaHostnames"))
        .Method(L"RelocateMasterDB", kDispRelocateMasterDB, &ILMDBSetup::RelocateMasterDB,
                L"method UpdateMasterLocation", In<VT_BSTR>(L"bsDBVendor"),
                In<VT_BSTR>(L"bsDBServer"), In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsAdminName"),
                In<VT_BSTR>(L"bsAdminPass"), In<VT_BSTR>(L"bsRWUserName"),
                In<VT_BSTR>(L"bsRWUserPass"), In<VT_BSTR>(L"bsROUserName"),
                In<VT_BSTR>(L"bsROUserPass"), In<VT_BSTR>(L"bsConnectionOptions"),
                In<VT_BSTR>(L"bsSqlProtocols"), In<VT_BSTR>(L"bsSqaHostnames"))
        .Method(L"RelocateUserDB", kDispRelocateUserDB, &ILMDBSetup::RelocateUserDB,
                L"method RelocateUserDB", In<VT_BSTR>(L"bsLMAdminName"),
                In<VT_BSTR>(L"bsLMAdminPass"), In<VT_BSTR>(L"bsUserDBName"),
                In<VT_BSTR>(L"bsDBVendor"), In<VT_BSTR>(L"bsDBServer"), In<VT_BSTR>(L"bsDbName"),
                In<VT_BSTR>(L"bsAdminName"), In<VT_BSTR>(L"bsAdminPass"),
                In<VT_BSTR>(L"bsRWUserName"), In<VT_BSTR>(L"bsRWUserPass"),
                In<VT_BSTR>(L"bsConnectionOptions"), In<VT_BSTR>(L"bsSqlProtocols"),
                In<VT_BSTR>(L"bsSqaHostnames"))
        .Method(L"MoveUserDB", kDispMoveUserDB, &ILMDBSetup::MoveUserDB, L"method MoveUserDB",
                In<VT_BSTR>(L"bsLMAdminName"), In<VT_BSTR>(L"bsLMAdminPass"),
                In<VT_BSTR>(L"bsUserDBName"), In<VT_BSTR>(L"bsDBVendor"),
                In<VT_BSTR>(L"bsDBServer"), In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsAdminName"),
                In<VT_BSTR>(L"bsAdminPass"), In<VT_BSTR>(L"bsRWUserName"),
                In<VT_BSTR>(L"bsRWUserPass"), In<VT_BSTR>(L"bsConnectionOptions"),
                In<VT_BSTR>(L"bsSqlProtocols"), In<VT_BSTR>(L"bsSqaHostnames"))
        .Method(L"UnlockMasterDB", kDispUnlockMasterDB, &ILMDBSetup::UnlockMasterDB,
                L"method UnlockMasterDB", In<VT_BSTR>(L"bsVendor"), In<VT_BSTR>(L"bsServerName"),
                In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsUserName"), In<VT_BSTR>(L"bsPassword"),
                In<VT_BSTR>(L"bsConnectionOptions"))
        .Method(L"UnlockUserDB", kDispUnlockUserDB, &ILMDBSetup::UnlockUserDB,
                L"method UnlockUserDB", In<VT_BSTR>(L"bsVendor"), In<VT_BSTR>(L"bsServerName"),
                In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsUserName"), In<VT_BSTR>(L"bsPassword"),
                In<VT_BSTR>(L"bsConnectionOptions"))
        .Method(L"RegisterPackage", kDispRegisterPackage, &ILMDBSetup::RegisterPackage,
                L"method RegisterPackage", In<VT_BSTR>(L"szPackageName"),
                In<VT_BSTR>(L"szPackageRev"), In<VT_BSTR>(L"szPackageFolder"))
        .Method(L"InstallPackage", kDispInstallPackage, &ILMDBSetup::InstallPackage,
                L"method InstallPackage", In<VT_BSTR>(L"szDBSetName"), In<VT_BSTR>(L"szLogin"),
                In<VT_BSTR>(L"szPassword"), In<VT_BSTR>(L"szPackageName"),
                In<VT_BSTR>(L"szPackageRev"), In<VT_I4>(L"bCheckin"))
        .Method(L"ApplyPackage", kDispApplyPackage, &ILMDBSetup::ApplyPackage,
                L"method ApplyPackage", In<VT_BSTR>(L"szDBSetName"), In<VT_BSTR>(L"szLogin"),
                In<VT_BSTR>(L"szPassword"), In<VT_BSTR>(L"szSchemaName"),
                In<VT_BSTR>(L"szPackageName"), In<VT_BSTR>(L"szPackageRev"),
                In<VT_I4>(L"bCheckin"))
        .Method(L"GetDefaultConnectOptions", kDispGetDefaultConnectOptions,
                &ILMDBSetup::GetDefaultConnectOptions, L"method GetDefaultConnectOptions",
                In<VT_BSTR>(L"bsVendor"), Retval<VT_VARIANT>(L"ConnectOptions"))
        .Build();
}

// Hands out a reference to one shared description, which VaultAuto.cpp names in its
// LUMARC_TYPE_LIBRARY line. The reference stays valid until the library's static objects are
// destroyed, and it is const, so a new interface or class has to be added inside the builder here
// and not by a caller.
const lumarc::com::TypeLibraryDescription &DescribeVaultAutoLibrary() {
    using namespace lumarc::com;
    // The lambda is called on the spot, which lets a const object be filled in several steps.
    // Being a function-local static, it is built on the first call and later calls skip the work;
    // the language makes competing first calls wait for the one that is building. If building
    // throws, the object counts as not built and the next call starts again.
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"VAULTAUTOLib";
        description.libid = LIBID_VAULTAUTOLib;
        // The 1.0 here is only text for people to read; no numeric version is set in this
        // function.
        description.help = L"VaultAuto 1.0 Type Library";
        using VAO = IVaultAutoObject;
        // The type tag in each row has to match the C++ parameter: VT_INT for an int, VT_I4 for a
        // LONG, VT_BSTR for a BSTR. In marks a value the caller supplies, InOut a variable the
        // method may read and overwrite, and Retval the last pointer, which a script sees as the
        // call's result. So GetPlatformScriptLanguage has two parameters in C++, but a script
        // passes iPlatform alone and receives iLanguage. IsOKToCheckOutSchema, IsSchemaCheckedOut
        // and CanUpgradeDatabase declare no Retval, so their answer can reach the caller only
        // through the HRESULT.
        description.interfaces.push_back(
            InterfaceBuilder<VAO>(L"IVaultAutoObject", IID_IVaultAutoObject,
                                  L"IVaultAutoObject Interface")
                .Method(L"Login", kDispLogin, &VAO::Login, L"method Login",
                        In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsUserName"),
                        In<VT_BSTR>(L"bsPassword"), In<VT_BSTR>(L"bsDBSetName"))
                .Method(L"CreateEntityDef", kDispCreateEntityDef, &VAO::CreateEntityDef,
                        L"method CreateEntityDef", In<VT_BSTR>(L"bsTableName"))
                .Method(L"UpgradeFieldDef", kDispUpgradeFieldDef, &VAO::UpgradeFieldDef,
                        L"method UpgradeFieldDef", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsFieldName"), In<VT_INT>(L"iFieldType"),
                        In<VT_BSTR>(L"bsRelatedTable"))
                .Method(L"UpgradeDatabase", kDispUpgradeDatabase, &VAO::UpgradeDatabase,
                        L"method UpgradeDatabase", In<VT_BSTR>(L"bsDbName"))
                .Method(L"Logoff", kDispLogoff, &VAO::Logoff, L"method Logoff")
                .Method(L"CheckoutSchema", kDispCheckoutSchema, &VAO::CheckoutSchema,
                        L"method CheckoutSchema", In<VT_BSTR>(L"bsSchema"),
                        In<VT_BSTR>(L"bsComment"))
                .Method(L"CheckinSchema", kDispCheckinSchema, &VAO::CheckinSchema,
                        L"method CheckinSchema", In<VT_BSTR>(L"bsComment"))
                .Method(L"UnCheckoutSchema", kDispUnCheckoutSchema, &VAO::UnCheckoutSchema,
                        L"method UnCheckoutSchema")
                .Method(L"DeleteEntityDef", kDispDeleteEntityDef, &VAO::DeleteEntityDef,
                        L"method DeleteEntityDef", In<VT_BSTR>(L"bsTableName"))
                .Method(L"DeleteFieldDef", kDispDeleteFieldDef, &VAO::DeleteFieldDef,
                        L"method DeleteFieldDef", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsFieldName"))
                .Method(L"IsOKToCheckOutSchema", kDispIsOKToCheckOutSchema,
                        &VAO::IsOKToCheckOutSchema, L"method IsOKToCheckOutSchema",
                        In<VT_BSTR>(L"bsSchema"))
                .Method(L"SetUniqueKey", kDispSetUniqueKey, &VAO::SetUniqueKey,
                        L"method SetUniqueKey", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsUniqueKey"), In<VT_INT>(L"iSequence"))
                .Method(L"IsSchemaCheckedOut", kDispIsSchemaCheckedOut, &VAO::IsSchemaCheckedOut,
                        L"method IsSchemaCheckedOut", In<VT_BSTR>(L"bsSchema"))
                .Method(L"ClearUniqueKey", kDispClearUniqueKey, &VAO::ClearUniqueKey,
                        L"method ClearUniqueKey", In<VT_BSTR>(L"bsTableName"))
                .Method(L"CreateHookDef", kDispCreateHookDef, &VAO::CreateHookDef,
                        L"method CreateHookDef", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsHookName"), In<VT_INT>(L"iLanguage"),
                        In<VT_BSTR>(L"bsBody"))
                .Method(L"DeleteHookDef", kDispDeleteHookDef, &VAO::DeleteHookDef,
                        L"method DeleteHookDef", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsHookName"))
                .Method(L"CanUpgradeDatabase", kDispCanUpgradeDatabase, &VAO::CanUpgradeDatabase,
                        L"method CanUpgradeDatabase", In<VT_BSTR>(L"bsDbName"))
                .Method(L"ValidateSchema", kDispValidateSchema, &VAO::ValidateSchema,
                        L"method ValidateSchema")
                .Method(L"GetHookTemplate", kDispGetHookTemplate, &VAO::GetHookTemplate,
                        L"method GetHookTemplate", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsHookName"), In<VT_INT>(L"iLanguage"),
                        InOut<VT_VARIANT>(L"Prologue"), InOut<VT_VARIANT>(L"Body"),
                        InOut<VT_VARIANT>(L"Epilogue"))
                // Declared [in, out] like GetHookTemplate: the method writes through all three.
                .Method(L"GetHookProperties", kDispGetHookProperties, &VAO::GetHookProperties,
                        L"method GetHookProperties", In<VT_BSTR>(L"bsTableName"),
                        In<VT_BSTR>(L"bsHookName"), In<VT_INT>(L"iLanguage"),
                        InOut<VT_VARIANT>(L"Prologue"), InOut<VT_VARIANT>(L"Body"),
                        InOut<VT_VARIANT>(L"Epilogue"))
                .Method(L"GetPlatformScriptLanguage", kDispGetPlatformScriptLanguage,
                        &VAO::GetPlatformScriptLanguage, L"method GetPlatformScriptLanguage",
                        In<VT_INT>(L"iPlatform"), Retval<VT_INT>(L"iLanguage"))
                .Method(L"SetPlatformScriptLanguage", kDispSetPlatformScriptLanguage,
                        &VAO::SetPlatformScriptLanguage, L"method SetPlatformScriptLanguage",
                        In<VT_INT>(L"iPlatform"), In<VT_INT>(L"iLanguage"))
                .Method(L"CreateModifyAndDeleteActions", kDispCreateModifyAndDeleteActions,
                        &VAO::CreateModifyAndDeleteActions, L"method CreateModifyAndDeleteActions",
                        In<VT_BSTR>(L"bsTableName"))
                .Build());
        // The fields are the class name, its CLSID, the help text and the list of interfaces it
        // offers. The interface is named by its IID, so this entry must use the same constant as
        // the InterfaceBuilder call above.
        description.coclasses.push_back({L"VaultAutoObject",
                                         CLSID_VaultAutoObject,
                                         L"VaultAutoObject Class",
                                         {IID_IVaultAutoObject}});
        // Execute, FetchLong and AllocateDbid each end in a Retval, so a script passes one
        // argument and gets a number back. The results are not all tagged alike: FetchLong returns
        // VT_I4, while the other two return VT_INT. Dispatch ids are passed explicitly, so an id
        // does not follow from a row's position; clients may have stored the numbers, and an
        // existing one should keep its method.
        description.interfaces.push_back(
            InterfaceBuilder<ILMDBAccess>(L"ILMDBAccess", IID_ILMDBAccess, L"ILMDBAccess Interface")
                .Method(L"Initialize", kDispInitialize, &ILMDBAccess::Initialize,
                        L"method Initialize", In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsDBSetName"))
                .Method(L"Execute", kDispExecute, &ILMDBAccess::Execute, L"method Execute",
                        In<VT_BSTR>(L"bsSQL"), Retval<VT_INT>(L"piRowsAffected"))
                .Method(L"CloseConnection", kDispCloseConnection, &ILMDBAccess::CloseConnection,
                        L"method CloseConnection")
                .Method(L"FetchLong", kDispFetchLong, &ILMDBAccess::FetchLong, L"method FetchLong",
                        In<VT_BSTR>(L"bsSQL"), Retval<VT_I4>(L"rv"))
                .Method(L"AllocateDbid", kDispAllocateDbid, &ILMDBAccess::AllocateDbid,
                        L"method AllocateDbid", In<VT_INT>(L"iCount"), Retval<VT_INT>(L"iFirstID"))
                .Build());
        // The CLSID here must also have its OBJECT_ENTRY in VaultAuto.cpp: the description only
        // advertises the class, and the object map is what lets it be created.
        description.coclasses.push_back(
            {L"LMDBAccess", CLSID_LMDBAccess, L"LMDBAccess Class", {IID_ILMDBAccess}});
        // The longest table is built by its own function, but it joins the same list as the other
        // two interfaces and is tied to its class in the next entry by IID_ILMDBSetup.
        description.interfaces.push_back(DescribeLMDBSetupInterface());
        description.coclasses.push_back(
            {L"LMDBSetup", CLSID_LMDBSetup, L"LMDBSetup Class", {IID_ILMDBSetup}});
        // Returned by value, so the finished description becomes the static object and no
        // reference to the lambda's local survives.
        return description;
    }();
    return library;
}
