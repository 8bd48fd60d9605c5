// Folder permissions of the workspace: which kind of access a group has on a folder, stored in
// folder_permissions(folder_dbid, group_dbid, kind) of the user database.
//
// Kinds 1..4 (no access, read only, read-write, limited read) are the access class, of which a
// group holds at most one per folder; kind 5 (may change permissions) is a class of its own.
// A group's effective permission of a class on a folder is the one applied to the nearest folder
// at or above it; a user's effective access is the most open of the user's groups'.
//
// Who may place, change or remove items in a folder is the store's rule, applied to every write
// of a workspace item whatever library or host asks for it (the desktop's own check comes first
// only to give a friendlier message): a superuser everywhere; a personal folder for its owner
// only; a public folder for a public-folder administrator, or, while folder security is on, for
// a user whose effective access there is read-write. At the top level, where no folder holds
// permissions, the owner's own top level, and the public one for public-folder administrators.
#pragma once

#include "lumarc/store/Sqlite.h"

#include <functional>
#include <vector>

namespace lumarc::store {

class Session;
struct UserAccount;

inline constexpr int kPermissionNone = 0;
inline constexpr int kPermissionNoAccess = 1;
inline constexpr int kPermissionReadOnly = 2;
inline constexpr int kPermissionReadWrite = 3;
inline constexpr int kPermissionLimitedRead = 4;
inline constexpr int kPermissionChange = 5;

struct FolderPermission {
    long group = 0;
    int kind = 0;
};

// Whether the kind is one of the platform's (1..5); nothing else is ever stored.
inline bool IsPermissionKind(int kind) {
    return kind >= kPermissionNoAccess && kind <= kPermissionChange;
}
// Refuses (kPermissionKindInvalid) a kind that is not one of the platform's.
void CheckPermissionKind(int kind);

// True for kind 5; the access kinds share the other class.
inline bool IsChangePermission(int kind) { return kind == kPermissionChange; }

// The permissions applied to this very folder, by group, then kind; only the platform's kinds.
std::vector<FolderPermission> AppliedFolderPermissions(Connection &db, long folder);
// Replaces the folder's applied permissions in one transaction; a list holding a kind that is not
// the platform's is refused whole (kPermissionKindInvalid) and nothing changes.
void ReplaceFolderPermissions(Connection &db, long folder,
                              const std::vector<FolderPermission> &permissions);
// Whether the database keeps folder permissions (db_info "folder_security", on unless "0").
bool FolderSecurityEnabled(Connection &db);
void SetFolderSecurityEnabled(Connection &db, bool enabled);

// A group's effective permission of a class (access kinds, or change) on `folder`, from what is
// applied to it and the folders above it; kPermissionNone when nothing applies.
int EffectiveFolderPermission(Connection &db, long folder, long group, bool change);
// Whether access kind `kind` is more open than `than` (read-write, read only, limited read, no
// access, none).
bool IsMoreOpen(int kind, int than);
// The groups of a user of the session's user database (the "groups" of the user's record).
std::vector<long> UserGroupIds(Session &session, long userId);

// The rule above for a folder of `owner` (0 = public); `access` gives the user's effective
// access kind there and is asked only when the rule depends on it.
bool MayWriteInFolder(const UserAccount &account, long userId, long owner, bool securityOn,
                      const std::function<int()> &access);
// Refuses (kFolderNotWritable, kTopLevelNotWritable) a write by the session's user into the
// folder `parent` (0 = the top level of `owner`).
void CheckWritablePlace(Session &session, long owner, long parent);

} // namespace lumarc::store
