// Workspace items of a user database: saved queries, charts, folders, reports, settings and
// start-up lists, kept in one table as a tree (parent_dbid) per owner (0 = public).
//
// Layout:
//   buckets(seq, dbid, type, subtype, owner_dbid, parent_dbid, name, entitydef_id, data, text,
//           master_replica_dbid, package_owner, name_key)
// `seq` gives the store order: items list in the order they were made, whichever site made them
// (a new row takes the highest seq plus one).
//
// Names: no item's name holds a control character (U+0000-U+001F, DEL), a character an XML
// document cannot carry (a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF), or more than
// kMaxBucketNameLength characters. Paths: names joined by "/" or "\" from a top-level folder
// down. Items of the tree kinds may not hold either separator in their name, and no two of them
// in one folder (or at one owner's top level) share a name without regard to case, so that every
// path names at most one item in both forms. QuoteBucketName escapes "%", "/" and "\" as %25, %2F
// and %5C for paths made from names that came from elsewhere. `name_key` holds each name
// case-folded (text::FoldCase), indexed with the parent, so that finding an item by name reads
// only the rows of that name: a row written without it (an older writer, a rename by another
// program, which a trigger marks) holds NULL and is compared by its name.
#pragma once

#include "lumarc/store/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

class Session;

inline constexpr int kBucketQuery = 1;
inline constexpr int kBucketChart = 2;
inline constexpr int kBucketFolder = 4;
inline constexpr int kBucketRecordTypeSetting = 16;
inline constexpr int kBucketPreference = 64;
inline constexpr int kBucketInputTemplate = 128;
inline constexpr int kBucketReport = 256;
inline constexpr int kBucketReportFormat = 512;
inline constexpr int kBucketStartUpList = 1024;
// The kinds that the workspace tree shows and paths reach.
inline constexpr int kBucketTreeKinds =
    kBucketQuery | kBucketChart | kBucketFolder | kBucketReport | kBucketReportFormat;
// The kinds that settings readers pick from an owner's top level, each by its own bit.
inline constexpr int kBucketSettingKinds =
    kBucketRecordTypeSetting | kBucketPreference | kBucketInputTemplate | kBucketStartUpList;

// The longest name an item may have: the longest file name, since an item's name comes from a
// file's base name on import and becomes one on export.
inline constexpr size_t kMaxBucketNameLength = 255;

// The deepest a folder may lie, a top-level folder being at depth 1. The workspace transport
// nests one element per folder, and its reader takes folders this deep, counting them apart from
// an item's own elements (a query's filter); so every item the store holds exports and imports
// back, and an export's size per item is bounded whatever the tree.
inline constexpr int kMaxFolderDepth = 251;

// The subtype values personal to an item's owner: the favourite mark (1), which lists the item
// among its owner's favourites, and the value beside it (2). A copy takes neither.
inline constexpr int kBucketPersonalMarks = 3;

// One kind per item: a type holding a bit of a tree or setting kind is exactly that one kind
// (kBucketKindMixed for a tree kind with a setting kind, kBucketKindNotOne for two kinds or
// other bits); a type holding neither is another kind, which no listing reads. The kind is judged
// when an item is made or its kind changes, never on a write that keeps it, as names are. Only
// the owner of an item owned by a user, or a super user, changes its kind (kBucketKindNotYours;
// a public item's follows the folder rules), and an item of a tree kind never becomes a kind the
// tree does not show (kBucketLeavesTree), whoever changes it.
//
// Who writes an item: an item kept at an owner's top level that is not of the tree kinds alone
// (record-type settings, preferences, input templates, start-up lists, any other kind) is that
// owner's: only the owner writes, creates or deletes it, and only a super user (a system session
// is one) writes another owner's or a public one (owner 0). Items of the tree kinds and anything
// placed in a folder follow the folder rules of their place (FolderAccess.h).
// Whatever the place, a user who is not a super user gives an item he makes, or an item whose
// owner he changes, no other user as its owner: it is his own or public.
//
// The owner's own: only the owner of an item owned by a user, or a super user, changes its owner
// or its personal marks (kBucketNotYours; a public item's follow the folder rules like the rest
// of it), and the owner sets or clears them, and deletes the item, wherever it lies, whoever may
// write there. An item owned by a user is placed only below public folders and folders of that
// user, never among another user's personal folders (kFolderNotWritable naming the folder), and
// a folder moved or given another owner holds nothing of another user's, so its owner always
// finds her item in her own tree or the public one.
//
// The tree: every item's parent chain reaches a top level. An item is placed only in a folder,
// never below itself, and an item that holds others (a folder) lies at most kMaxFolderDepth deep
// with everything below it, whatever the types below; an item that holds others stays a folder
// (kFolderKeepsKind), and a deleted item takes everything below it along.

struct BucketRow {
    long dbid = 0;
    int type = 0;
    int subtype = 0;
    long owner = 0;  // 0: public
    long parent = 0; // 0: top level of the owner
    std::wstring name;
    long entityDefId = 0; // 0: no record type
    std::vector<unsigned char> data;
    std::wstring text;
    long masterReplica = 0;
    long packageOwner = 0;
};

// The workspace tables, made when missing (new files get them at creation, older ones when
// opened).
void CreateWorkspaceTables(Connection &db);

std::optional<BucketRow> LoadBucket(Connection &db, long dbid);
// Refuses a name that holds a control character (kBucketNameControl), a character an XML document
// cannot carry (kBucketNameNonXml) or is longer than kMaxBucketNameLength
// (kBucketNameTooLong); the rule every new or renamed item's name meets. A name an earlier
// version stored is not judged again while it stays as it is.
void CheckBucketName(std::wstring_view name);
// Stores a new item: gives it a dbid and this site's mastership. Refuses a type of more than one
// kind, a name that would make a path ambiguous, a parent that is not a folder, a folder deeper
// than kMaxFolderDepth, an owner the session's user may not give, a place the session's user may
// not write (FolderAccess.h; also for UpdateBucket, at the old and the new place, and
// DeleteBucket) and a place among another user's personal folders.
void CreateBucket(Session &session, BucketRow &row);
// Writes every column of an existing item back, judging what changes as CreateBucket does (the
// kind when it changes, the name when renamed, the place with everything below the item when
// moved or of another kind, the owners above and below when moved or given); refused for an item
// that another site masters.
void UpdateBucket(Session &session, const BucketRow &row);
// Removes the item with everything below it and the permissions of those folders, all or
// nothing: refused when one of them is mastered at another site or may not be removed by the
// session's user.
void DeleteBucket(Session &session, long dbid);

// Children of a folder of the mask, whatever their owner, in store order; with `parent` 0 the
// owner's top-level items. `entityDefId` 0 takes every record type.
std::vector<long> BucketIds(Connection &db, long owner, long parent, int typeMask,
                            long entityDefId);
// BucketIds with the whole rows, read in one statement.
std::vector<BucketRow> BucketRows(Connection &db, long owner, long parent, int typeMask,
                                  long entityDefId);
// What a listing or a lookup needs of an item: everything but its data block and its text, which
// hold what it defines (a query's definition may run to megabytes).
struct BucketEntry {
    long dbid = 0;
    int type = 0;
    int subtype = 0;
    long owner = 0;
    long parent = 0;
    std::wstring name;
    long entityDefId = 0;
};
// BucketIds with each item's entry, read in one statement that leaves the items' data and texts
// unread: a listing costs the same whatever the items hold.
std::vector<BucketEntry> BucketEntries(Connection &db, long owner, long parent, int typeMask,
                                       long entityDefId);
// The bytes of items' data blocks this process has read from the store (LoadBucket, BucketRows):
// what shows that finding an item reads no other item's definition.
uint64_t BucketDataBytesRead();
// The owner's items anywhere in the tree of the mask whose subtype holds every bit of `subtype`.
std::vector<long> BucketIdsWithSubtype(Connection &db, long owner, int typeMask, int subtype,
                                       long entityDefId);

std::wstring QuoteBucketName(std::wstring_view name);
// The names of a path, unquoted; empty segments (doubled or outer separators) are dropped.
std::vector<std::wstring> SplitBucketPath(std::wstring_view path);
// The path of an item from its top-level folder, its names quoted and joined by "/"; read from
// the names and places of the items on the way, not their data.
std::wstring BucketPath(Connection &db, long dbid);
// The item a path names below the owner's top level, of the mask on its last name (folders on
// the others) and of the record type when one is given; 0 when none. A segment that matches one
// item by its quoted form and another by its plain text is refused as ambiguous.
long FindBucketByPath(Connection &db, long owner, std::wstring_view path, int typeMask,
                      long entityDefId);

} // namespace lumarc::store
