// Folder permissions of the workspace: which kind of access a group has on a folder, stored in
// folder_permissions(folder_dbid, group_dbid, kind) of the user database.
//
// Kinds 1..4 (no access, read only, read-write, limited read) are the access class, of which a
// group holds at most one per folder; kind 5 (may change permissions) is a class of its own.
// A group's effective permission of a class on a folder is the one applied to the nearest folder
// at or above it.
#pragma once

#include "lumarc/store/Sqlite.h"

#include <vector>

namespace lumarc::store {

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

// True for kind 5; the access kinds share the other class.
inline bool IsChangePermission(int kind) { return kind == kPermissionChange; }

// The permissions applied to this very folder, by group, then kind.
std::vector<FolderPermission> AppliedFolderPermissions(Connection &db, long folder);
// Replaces the folder's applied permissions in one transaction.
void ReplaceFolderPermissions(Connection &db, long folder,
                              const std::vector<FolderPermission> &permissions);
// Whether the database keeps folder permissions (db_info "folder_security", on unless "0").
bool FolderSecurityEnabled(Connection &db);
void SetFolderSecurityEnabled(Connection &db, bool enabled);

} // namespace lumarc::store
