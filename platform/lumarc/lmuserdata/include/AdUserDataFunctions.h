// The free functions of lmuserdata: finding, building, importing, editing and deleting records,
// duplicates, record scripts, named lists and history import.
#pragma once

#include "AdEntity.h"
#include "AdHistory.h"

#include "lumarc/store/HistoryEntry.h"

#include <AdSets.h>
#include <afxcoll.h>
#include <afxtempl.h>

#include <vector>

// The record of that dbid; null when the record type has none. Failures throw.
AdEntityPtr GetEntityById(AdSessionPtr session, AdEntityDef *entityDef, long dbid);
// The record a key names: its display id (a stateless record's key text; a user's login), or,
// when nothing has that id and the key is all digits, the record of that dbid. Throws when none.
AdEntityPtr GetEntity(AdSessionPtr session, AdEntityDef *entityDef, const wchar_t *key);

// A new record in its submit action (the record type's own when `submitAction` is null).
AdEntityPtr BuildEntity(AdSessionPtr session, AdEntityDef *entityDef,
                        AdActionDef *submitAction = nullptr);
// Without `dbidText`: a new record in import mode in the named state ("" = the initial state).
// With it: that existing record, opened for change in import mode.
AdEntityPtr ImportEntity(AdSessionPtr session, AdEntityDef *entityDef, const wchar_t *stateText,
                         const wchar_t *dbidText);
// Puts the record into the action (refused when the action is not legal in its state, or the
// record is mastered at another site).
void EditEntity(AdSessionPtr session, AdEntityPtr record, AdActionDef *action);
// Deletes the record in one transaction; "" when done (failures throw).
CString DeleteEntity(AdSessionPtr session, AdEntityPtr record, AdActionDef *action);

// Marks `duplicate` as a duplicate of `original` (in the duplicate action, or `action`); the
// record stays in the action for the caller to validate and commit. A record cannot be its own
// duplicate, nor a duplicate of a record that duplicates it.
void MarkEntityAsDuplicate(AdSessionPtr session, AdEntityPtr duplicate, AdEntityPtr original,
                           AdActionDef *action, int flag = 0);
void UnmarkEntityAsDuplicate(AdSessionPtr session, AdEntityPtr record, AdActionDef *action);

// Runs a record-script action (kind 9) on the record; `error` is not empty when it failed.
void FireRecordHookAlias(AdSessionPtr session, AdEntityPtr record, AdActionDef *action,
                         CString &message, CString &error);

// The actions legal for the record now (the same objects as its type's GetActionDefs).
AdActionDefSetPtr GetLegalActionDefs(AdSessionPtr session, AdEntityPtr record);

// Named lists.
void GetListMembers(AdSessionPtr session, const wchar_t *listName, CStringArray &members);
void SetListMembers(AdSessionPtr session, const wchar_t *listName, CStringArray &members);
// The names of the schema's named lists, in schema order.
void GetListNames(AdSessionPtr session, CStringArray &names);
// Whether the session user may change the members of the named list: the store's rule that
// SetListMembers enforces (superusers and the list's owner; others are refused).
BOOL MayEditListMembers(AdSessionPtr session, const wchar_t *listName);

// History import: entries are checked and staged (problems go to `error`, one per line, and
// `results` gets 0 for a staged entry, 1 for a refused one); CommitImportHistory writes what was
// staged in one transaction, RevertImportHistory drops it.
void ImportHistoryData(AdSessionPtr session, AdHistory *entries, int count, int reserved,
                       CArray<int, int> &results, CString &error, void *callback,
                       void *callbackData);
// The same for entries already in the store's form (no fixed-size blocks to fill and read back).
void ImportHistoryEntries(AdSessionPtr session, const lumarc::store::HistoryEntry *entries,
                          int count, CArray<int, int> &results, CString &error);
// The same for entries the caller hands over: their texts are moved into the store, not copied.
void ImportHistoryEntries(AdSessionPtr session, std::vector<lumarc::store::HistoryEntry> &&entries,
                          CArray<int, int> &results, CString &error);
void CommitImportHistory(AdSessionPtr session);
void RevertImportHistory(AdSessionPtr session);
// Gives each history entry of the record the time of the entry after it as its expiry.
void UpdateImportHistoryExpiredTimestamp(AdSessionPtr session, AdEntityDef *entityDef,
                                         long recordDbId);
