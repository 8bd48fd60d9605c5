// CPBuckets: the one place through which the workspace finds, builds, copies and deletes its
// stored items (folders, queries, charts, reports, report formats, settings, input templates and
// the start-up list), tests names, ownership and public membership, and keeps the user's
// favourites and start-up list. A small value class over a session, built on the stack around
// each use.
//
// Failures come back in one of three ways, fixed per operation: reported (the exception is shown
// in a message box and the empty result returned), passed on (the platform's exception reaches
// the caller; item lookups inside still report and give no item) or silent (0, nothing shown).
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcoll.h>

#include <string>
#include <unordered_set>
#include <vector>

class AdEntityDef;
class CReportFormat;
class CCReport;

// Type masks of the listings.
// The kinds that live in folders: queries, charts, folders, reports and report formats.
constexpr int CPBUCKET_MASK_TREE = 775;
// The kinds that run: queries, charts, reports and report formats.
constexpr int CPBUCKET_MASK_RUNNABLE = 771;

class DESKPANES_API CPBuckets {
public:
    // How ChangeStartUpBit changes the start-up list (callers may pass any number).
    enum BITS : int { REMOVE_BIT = 0, ADD_BIT = 1, TOGGLE_BIT = 2 };

    CPBuckets();
    explicit CPBuckets(AdSessionPtr session);
    CPBuckets(const CPBuckets &other);
    CPBuckets &operator=(const CPBuckets &other);
    ~CPBuckets();

    AdSessionPtr GetSession() const;

    // The session's user id (passed on).
    long GetUserID();

    // Items by id. GetBucket and LookupBucket report and give null; IsBucket is silent.
    AdBucketPtr GetBucket(long id);
    AdBucketPtr LookupBucket(long id);
    int IsBucket(long id);
    // The item of that kind ("AD_BUCKET_QUERY" ...) and record type at a full path: the user's
    // own, else the public one of the same path; null when neither (passed on).
    AdBucketPtr FindOwnOrPublic(const wchar_t *path, const wchar_t *typeName,
                                const wchar_t *recordTypeName);
    // The user's first top-level setting item (type 16) of the record type with that subtype;
    // null when there is none. GetFavoritesBucket reports a failed lookup and gives null too;
    // FindFavoritesBucket passes it on, for a caller that makes the item when there is none
    // (after a failure "none" is not known, and a second item must not be made).
    AdBucketPtr GetFavoritesBucket(AdEntityDef *entityDef, long subtype);
    AdBucketPtr FindFavoritesBucket(AdEntityDef *entityDef, long subtype);

    // The first of name, "name 1", "name 2", ... that no item of the folder has (passed on). A
    // null folder stands for the user's top level.
    CString MakeUniqueBucketName(AdBucketPtr folder, CString name);

    // New items (reported; null on failure), their names checked by CheckItemName first (a name
    // it refuses builds nothing; an empty one is left to the store, whose refusal says that a
    // name must not be empty). The query and folder builders make the name unique
    // in the folder and write it back to `name`; the report builders use it unchanged. A folder
    // id of 0 builds at the user's top level.
    AdBucketPtr BuildQueryBucket(long folderId, CString &name, int chart, AdQueryDefPtr query);
    AdBucketPtr BuildFolderBucket(long folderId, CString &name);
    AdBucketPtr BuildReportFormatBucket(long folderId, CString &name, CReportFormat *format);
    AdBucketPtr BuildReportBucket(long folderId, CString &name, CCReport *report);
    // An input template "field;record type" of the user holding the value as text.
    AdBucketPtr BuildInputTemplateBucket(AdEntityDef *entityDef, const wchar_t *field,
                                         const wchar_t *value);
    // The user's start-up list item, empty.
    AdBucketPtr BuildStartupBucket();

    // Stores the definition into the existing query or chart item, which keeps its id, place and
    // name (both given); its record type becomes the definition's. The store writes it in one step,
    // so a failure (passed on) leaves the stored item as it was.
    static void StoreQueryDef(AdBucketPtr item, AdQueryDefPtr query);
    // StoreQueryDef with its failure reported; FALSE when the store refused.
    static BOOL WriteQueryDef(AdBucketPtr item, AdQueryDefPtr query);

    // Deletes the item and everything below it, children first (reported). Stops at the first
    // item that cannot be deleted and gives 0, so no item is left without its folder and no
    // failure ends in 1.
    int DeleteBucket(long id);
    // Deletes the user's input templates of the record type (reported); 1, or 0 after a failure.
    int DeleteInputTemplateBuckets(AdEntityDef *entityDef);

    // The id of the first item of the folder named as the item `id` (the item itself when it is
    // there already), else 0 (reported).
    long BucketExists(AdBucketPtr folder, long id);
    // The id of the first item of the folder with that name, 0 when the name is free (reported).
    long IsNameUnique(AdBucketPtr folder, CString &name);
    // Whether the store would take the name for an item of the tree: not empty, and neither "/"
    // nor "\" in it (the separators of paths).
    static BOOL IsValidItemName(const CString &name);
    // The one check of a name a person or a file gives an item of the tree, however it is named
    // (rename, new, import, save as, paste, and the builders below): neither "/" nor "\" (message
    // 1764), no control character (U+0000-U+001F, DEL) and at most 255 characters (the store's
    // rule and message, CheckBucketName), and every character held by the session's data code
    // page (the session's refusal). A refusal is
    // shown and gives FALSE. An empty name gives FALSE without a word: each caller words that
    // refusal its own way (or, as a label edit, changes nothing). Whether the folder already
    // holds the name is the caller's question (its message names the kind).
    BOOL CheckItemName(const CString &name);
    // The id of the item whose full path ("Folder\Sub\Name") is `path`, looked for among the
    // user's items and then the public ones; 0 when none (reported).
    long FindBucketNamed(const CString &path);
    // The id of the user's start-up list, 0 when there is none (reported).
    long FindStartupBucket();
    // The ids of the folder's items of the kinds a tree shows (CPBUCKET_MASK_TREE), in store
    // order; FALSE when the listing failed (reported).
    BOOL ListFolderItems(AdBucketPtr folder, CDWordArray &ids);
    // The same items, read in one listing of the folder (names and all); FALSE when the listing
    // failed (reported).
    BOOL ListFolderChildren(AdBucketPtr folder, std::vector<AdBucketPtr> &items);

    // Copies the item and everything below it into the folder, names kept and ids new; a given
    // query definition replaces the top item's own. Each item's failure is reported; the
    // listing of children is passed on. Null when the top copy fails - also when the folder
    // already holds an item of that name, which the store refuses, and when the folder is the
    // item or lies below it.
    AdBucketPtr CopyBucket(AdBucketPtr folder, long id, AdQueryDefPtr query);
    // A new report format (report) item in the folder, named as the item `id`, holding a copy of
    // the given format (report) (reported; null when the item does not exist).
    AdBucketPtr CopyReportFormatBucket(AdBucketPtr folder, long id, CReportFormat *format);
    AdBucketPtr CopyReportBucket(AdBucketPtr folder, long id, CCReport *report);

    // Ownership and favourites (passed on).
    int IsOwnedByLoggedinUser(long id);
    int IsQueryFavorite(long id);
    // Flips the favourite mark and gives the previous state (1 = it was a favourite).
    int ToggleQueryFavorite(long id);
    // The user's favourite runnable items; gives their number.
    int GetFavoriteQueryIDs(CDWordArray &ids);

    // The start-up list (passed on).
    int IsQueryStartUp(long id);
    int IsQueryStartUp(AdBucketPtr item);
    // Removes, adds or toggles the id; 1 when the list was written, 0 when nothing changed or
    // the user's record is mastered at another site.
    int ChangeStartUpBit(long id, BITS how);
    BOOL IsStartUpQueryEmpty();
    int GetStartUpBucketArrayFromStartupBucket(CDWordArray &ids);
    // The start-up list as a set, read once for a whole folder's pictures (silent: empty when it
    // cannot be read).
    std::unordered_set<long> StartUpIdSet();
    // Writes the list; 1 once the store has it (the store throws on failure).
    int SaveStartUpBucket(const CDWordArray &ids);

    // Whether the session's user may place items in the stored folder `folderId`; FALSE without
    // a word for anything that cannot be read as a folder (the lookup of the item reports).
    BOOL IsFolderWritable(long folderId);

    // 1 when the item lies in the public tree (passed on).
    static int IsPublicBucket(AdBucketPtr item);
    // The stored item `folderId` (null for 0); the store's failure 12304 when it has gone
    // (passed on).
    AdBucketPtr FolderOfId(long folderId);

private:
    // CheckItemName for the builders: an empty name passes on to the store's own refusal.
    BOOL CheckNameToBuild(const CString &name);
    long OwnerOf(const AdBucketPtr &folder);
    std::vector<long> ChildIds(const AdBucketPtr &folder);
    // The folder's items of the tree kinds, read in one listing (passed on).
    std::vector<AdBucketPtr> Children(const AdBucketPtr &folder);
    long FirstNamed(const AdBucketPtr &folder, const CString &name);
    AdEntityDef *RecordTypeNamed(const CString &name);
    void DeleteTree(const AdBucketPtr &item);
    long FindBelow(long owner, const AdBucketPtr &folder, const std::wstring &prefix,
                   const std::wstring &wanted);
    AdBucketPtr CopyOne(const AdBucketPtr &folder, const AdBucketPtr &source, AdQueryDefPtr query);
    AdBucketPtr CopyTree(const AdBucketPtr &folder, const AdBucketPtr &source, AdQueryDefPtr query);

    AdSessionPtr m_session;
};
