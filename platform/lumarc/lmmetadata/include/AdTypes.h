// The record store's enumerations, passed as plain numbers (callers write literals such as
// GetSystemEntityDef(session, 3) or LookupActionDef(4)), and the forward declarations of the
// platform's record-store classes.
#pragma once

// Field kinds.
typedef int AdFieldType_t;
constexpr AdFieldType_t AD_FIELD_TEXT = 1;
constexpr AdFieldType_t AD_FIELD_MULTILINE_TEXT = 2;
constexpr AdFieldType_t AD_FIELD_INTEGER = 3;
constexpr AdFieldType_t AD_FIELD_DATE_TIME = 4;
constexpr AdFieldType_t AD_FIELD_REFERENCE = 5;
constexpr AdFieldType_t AD_FIELD_REFERENCE_LIST = 6;
constexpr AdFieldType_t AD_FIELD_ATTACHMENTS = 7;
constexpr AdFieldType_t AD_FIELD_DISPLAY_ID = 8;
constexpr AdFieldType_t AD_FIELD_STATE = 9;
constexpr AdFieldType_t AD_FIELD_HISTORY = 10;
constexpr AdFieldType_t AD_FIELD_DBID = 11;
constexpr AdFieldType_t AD_FIELD_MASTERSHIP = 12;

// Record-type kinds.
typedef int AdEntityType_t;
constexpr AdEntityType_t AD_STATE_BASED_TYPE = 1; // has states
constexpr AdEntityType_t AD_STATELESS_TYPE = 2;   // stateless

// Action kinds.
typedef int AdActionType_t;
constexpr AdActionType_t AD_ACTION_KIND_SUBMIT = 1;
constexpr AdActionType_t AD_ACTION_KIND_MODIFY = 2;
constexpr AdActionType_t AD_ACTION_KIND_CHANGE_STATE = 3;
constexpr AdActionType_t AD_ACTION_KIND_DUPLICATE = 4;
constexpr AdActionType_t AD_ACTION_KIND_UNDUPLICATE = 5;
constexpr AdActionType_t AD_ACTION_KIND_IMPORT = 6;
constexpr AdActionType_t AD_ACTION_KIND_DELETE = 7;
constexpr AdActionType_t AD_ACTION_KIND_BASE = 8;
constexpr AdActionType_t AD_ACTION_KIND_RECORD_SCRIPT = 9;

// Field requiredness; 3 means clients leave the field alone.
typedef int AdRequiredness_t;
constexpr AdRequiredness_t AD_REQUIRED = 1;
constexpr AdRequiredness_t AD_NOT_REQUIRED = 2;
constexpr AdRequiredness_t AD_LEAVE_ALONE = 3;
constexpr AdRequiredness_t AD_DECIDED_BY_HOOK = 4;

// Whether a field has a value (AdFieldInfo::GetValueStatus).
typedef int AdValueStatus_t;
constexpr AdValueStatus_t AD_HAS_NO_VALUE = 1;
constexpr AdValueStatus_t AD_HAS_VALUE = 2;
constexpr AdValueStatus_t AD_VALUE_NOT_AVAILABLE = 3;

typedef int AdSessionType_t;
constexpr AdSessionType_t AD_SHARED_SESSION = 1;
constexpr AdSessionType_t AD_PRIVATE_SESSION = 2;

typedef int AdParentChildLinkType_t;
constexpr AdParentChildLinkType_t AD_PARENT_MASTERED_LINK = 1;
constexpr AdParentChildLinkType_t AD_DUPLICATE_LINK = 2;

typedef int AdPermissionKind_t;
constexpr AdPermissionKind_t AD_PERMISSION_NONE = 0;
constexpr AdPermissionKind_t AD_PERMISSION_NO_ACCESS = 1;
constexpr AdPermissionKind_t AD_PERMISSION_READ_ONLY = 2;
constexpr AdPermissionKind_t AD_PERMISSION_READ_WRITE = 3;
constexpr AdPermissionKind_t AD_PERMISSION_LIMITED_READ = 4;
constexpr AdPermissionKind_t AD_PERMISSION_CHANGE = 5;

typedef int AdHookOwnerType_t;
constexpr AdHookOwnerType_t AD_HOOK_OWNER_FIELD = 1;
constexpr AdHookOwnerType_t AD_HOOK_OWNER_ACTION = 2;
constexpr AdHookOwnerType_t AD_HOOK_OWNER_ENTITY = 3;

// When an action's hook runs.
typedef int AdActionHookType_t;
constexpr AdActionHookType_t AD_ACTION_HOOK_START = 1;
constexpr AdActionHookType_t AD_ACTION_HOOK_CHECK = 2;
constexpr AdActionHookType_t AD_ACTION_HOOK_BEFORE_WRITE = 3;
constexpr AdActionHookType_t AD_ACTION_HOOK_AFTER_WRITE = 4;
constexpr AdActionHookType_t AD_ACTION_HOOK_SCRIPT = 5;

// When a field's hook runs.
typedef int AdFieldHookType_t;
constexpr AdFieldHookType_t AD_FIELD_HOOK_INITIAL_VALUE = 1;
constexpr AdFieldHookType_t AD_FIELD_HOOK_ON_CHANGE = 2;
constexpr AdFieldHookType_t AD_FIELD_HOOK_CHECK = 3;
constexpr AdFieldHookType_t AD_FIELD_HOOK_CHOICES = 4;

// Database vendors: 2 and 3 keep a database in a file whose path is the database name; this
// store serves those two (both as SQLite files).
typedef int AdDbVendor_t;
constexpr AdDbVendor_t AD_VENDOR_UNKNOWN = 0;
constexpr AdDbVendor_t AD_VENDOR_NETWORK_SERVER = 1;
constexpr AdDbVendor_t AD_VENDOR_SQLITE = 2;
constexpr AdDbVendor_t AD_VENDOR_SQLITE_SHARED = 3;
constexpr AdDbVendor_t AD_VENDOR_ENTERPRISE = 4;
constexpr AdDbVendor_t AD_VENDOR_ENTERPRISE_CLUSTER = 5;

typedef int AdUpgradeStatus_t;
constexpr AdUpgradeStatus_t AD_UPGRADE_STATUS_UNKNOWN = 0;
constexpr AdUpgradeStatus_t AD_UPGRADE_STATUS_KNOWN = 1;

typedef int AdFeatureLevel_t;

// Number of the users' record type for GetSystemEntityDef.
constexpr int AD_SYSTEM_ENTITY_USERS = 3;
constexpr int AD_SYSTEM_ENTITY_GROUPS = 4;

class AdObject;
class AdRefCountObject;
class AdSessionObject;
class AdDataObject;
class AdIterator;
class AdSession;
class AdSessionMgr;
class AdEntityDef;
class AdFieldDef;
class AdFieldPath;
class AdActionDef;
class AdStateDef;
class AdFormDef;
class AdBlob;
class AdHookDef;
class AdScriptDef;
class AdListDef;
class AdMetadataMgr;
class AdMasterdataMgr;
class AdDbIdMgr;
class AdSchema;
class AdSchemaRev;
class AdDatabase;
class AdDatabaseDesc;
class AdReplica;
class AdMasterUser;
class AdAccessControlMgr;
class AdGroup;
class AdPermission;
class AdSchemaMessageHandler;
class AdTextMessageHandler;
class AdArchive;
class CMbcsArchive;
class PdDatabase;
