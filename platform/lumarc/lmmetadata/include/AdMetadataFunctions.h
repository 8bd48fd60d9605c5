// The free functions of lmmetadata: record types by name, number or id; schemas, databases and
// the master user; table keys of the database; and the text forms of a few enumerations.
#pragma once

#include "AdSets.h"

#include <afxcoll.h>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

// Record types. GetEntityDef and GetEntityDefFamily throw when there is no such record type
// (family); the Lookup and OrFamily forms give null instead. Names compare without case.
AdEntityDef *GetEntityDef(AdSessionPtr session, const wchar_t *name);
AdEntityDef *GetEntityDefFamily(AdSessionPtr session, const wchar_t *name);
AdEntityDef *GetEntityDefOrFamily(AdSessionPtr session, const wchar_t *name);
AdEntityDef *LookupEntityDefOrFamily(AdSessionPtr session, const wchar_t *name, int reserved = 1);
AdEntityDef *LookupEntityDef(AdSessionPtr session, const wchar_t *name);
AdEntityDef *GetEntityDefById(AdSessionPtr session, long id);
AdEntityDefSetPtr GetEntityDefs(AdSessionPtr session);
// The record type records are submitted to by default (null when there is none).
AdEntityDef *GetDefaultEntityDef(AdSessionPtr session);
// The system record type of that number: 3 the users, 4 the groups.
AdEntityDef *GetSystemEntityDef(AdSessionPtr session, int systemType);
AdEntityDefSetPtr GetSubmitEntityDefs(AdSessionPtr session);
// The record types in the order a search by id tries them: state-based, then stateless.
void GetReqEntityDefNames(AdSessionPtr session, CStringArray &names);
// The local site's name, the prefix of display ids.
CString GetSiteName(AdSessionPtr session);

// Design of the checked-out revision.
AdEntityDef *BuildAuxEntityDef(AdSessionPtr session, const wchar_t *name, int reserved = 1);
void UnbuildEntityDef(AdSessionPtr session, const wchar_t *name);
int IsDirty(AdSessionPtr session);

AdSchema *GetSchema(AdSessionPtr session, const wchar_t *name);
AdSchemaSetPtr GetSchemas(AdSessionPtr session);
int GetPlatformScriptLanguage(AdSessionPtr session, int platform);
void SetPlatformScriptLanguage(AdSessionPtr session, int platform, int language);
AdDatabase *GetDatabase(AdSessionPtr session, const wchar_t *dbName);
// The user databases the login may reach, read from the set's repository ("MASTR").
AdDatabaseDescSetPtr GetAccessibleDatabases(const wchar_t *repositoryName, const wchar_t *login,
                                            const wchar_t *dbSetName);

// The master user of a login; users who are not superusers reach only their own.
AdMasterUser *GetMasterUser(AdSessionPtr schemaSession, const wchar_t *login);
// Empty when every changed master user is valid.
void ValidateMasterUserInfo(AdSessionPtr schemaSession, CStringArray &problems);
void CommitMasterUserInfo(AdSessionPtr schemaSession);
// Copies the session user's master record (and groups) into the user database.
void UpgradeMasterUserInfo(AdSessionPtr schemaSession, AdDatabase *database);

// The key columns of every table of the session's database: "table.col1,col2" each.
void GetTableKeys(AdSessionPtr session, CStringArray &keys);

// A DOM document of an XML text; the caller release()s it. Null when the text is no XML.
XERCES_CPP_NAMESPACE::DOMDocument *LmParseStringToDOM(const wchar_t *xml);

CString AdActionHookTypeToString(AdActionHookType_t type);
CString AdFieldHookTypeToString(AdFieldHookType_t type);
AdDbVendor_t AdStringToDbVendor(const wchar_t *text);
CString AdDbVendorToString(AdDbVendor_t vendor);
