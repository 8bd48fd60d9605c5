// The free functions of lmuserdata over workspace items and folders.
#pragma once

#include "AdBucketMgr.h"

#include <afxcoll.h>

#include "lumarc/store/Workspace.h"

#include <vector>

// The item of that id; null when there is none.
AdBucketPtr GetBucket(AdSessionPtr session, long id);
BOOL IsBucket(AdSessionPtr session, long id);
AdFolderPtr GetFolder(AdSessionPtr session, long id);

// Children of a folder of the mask, whatever their owner; without a folder, the owner's
// top-level items. Store order; a record type narrows the list.
void GetBucketIds(AdSessionPtr session, long owner, AdBucketPtr folder, int typeMask,
                  AdEntityDef *entityDef, CDWordArray &ids);
// The same children as items, read in one statement (a folder's listing, not one read per item).
std::vector<AdBucketPtr> GetBuckets(AdSessionPtr session, long owner, AdBucketPtr folder,
                                    int typeMask, AdEntityDef *entityDef);
// The same children's names, kinds and places (folder 0: the owner's top level), read without
// the definitions or texts they hold: what finding an item by its name or path needs.
std::vector<lumarc::store::BucketEntry> GetBucketEntries(AdSessionPtr session, long owner,
                                                         long folderId, int typeMask,
                                                         AdEntityDef *entityDef);
// The owner's items anywhere of the mask whose subtype holds every bit of `subtype`.
void GetBucketIds(AdSessionPtr session, long owner, int typeMask, int subtype,
                  AdEntityDef *entityDef, CDWordArray &ids);

// New items, written at once. The name rules of AdBucket::SetName apply to the kinds the tree
// shows.
AdBucketPtr BuildBucket(AdSessionPtr session, long owner, const wchar_t *name, int type,
                        int subtype, AdBucketPtr folder, AdEntityDef *entityDef, const void *data,
                        long size);
// The query-definition form: the block holds the definition.
AdBucketPtr BuildBucket(AdSessionPtr session, long owner, const wchar_t *name, int type,
                        int subtype, AdBucketPtr folder, AdEntityDef *entityDef,
                        AdQueryDefPtr queryDef);
AdBucketPtr BuildBucketString(AdSessionPtr session, long owner, const wchar_t *name, int type,
                              int subtype, AdBucketPtr folder, AdEntityDef *entityDef,
                              const wchar_t *text);
// Throws the store's message when no item may bear the name: a control character (U+0000-U+001F,
// DEL) in it, or more than 255 characters. The one rule of names, which the store applies to
// every write.
void CheckBucketName(const wchar_t *name);
// Deletes the item with everything below it, or nothing when one of them may not go.
void UnbuildBucket(AdSessionPtr session, AdBucketPtr item);

// Ids of top-level items: folderKind 1 the public ones, 2 the session user's; itemKind 3 every
// kind the tree shows (other values: a type mask); a name, when not empty, keeps only the items
// of that name. The two numbers between are passed through.
std::vector<long> GetWorkspaceItemDbIdList(AdSessionPtr session, int folderKind, int itemKind,
                                           long reserved1, long reserved2, const wchar_t *name);
// The item's path from its top-level folder, names quoted and joined by "/".
CString GetBucketPathFromID(AdSessionPtr session, long id);
AdWorkspaceMgr *GetWorkspaceMgr(AdSessionPtr session);

// The names of the two top-level folders (also given to them when they are made).
CString GetPublicFolderNameFromResource();
CString GetPersonalFolderNameFromResource();
// The public top-level folder ("Public Queries"), made when the database has none yet.
AdBucketPtr GetPublicTopFolder(AdSessionPtr session);
