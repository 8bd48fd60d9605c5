// AdFolder, a folder of the workspace, with the group permissions applied to it.
//
// Permissions changed through AddPermissions/RemovePermissions are held in the object until
// CommitPermissions writes them (RevertPermissions drops them). Effective permissions read this
// folder's held permissions and the stored ones of the folders above it.
#pragma once

#include "AdBucket.h"

#include <AdAccessControl.h>

#include <vector>

class AdFolder;
typedef AdSmartPtr<AdFolder> AdFolderPtr;
typedef AdObjectSet<AdFolder> AdFolderSet;
typedef AdSmartPtr<AdFolderSet> AdFolderSetPtr;

namespace lumarc::store {
struct FolderPermission;
}

class AdFolder : public AdBucket {
    DECLARE_DYNAMIC(AdFolder)

public:
    ~AdFolder() override;

    // The folder of a folder item; throws when the item is not a folder. Null for null.
    static AdFolderPtr GetFolderFromBucket(AdBucketPtr bucket);
    // The same, but null when the item is not a folder or has gone.
    static AdFolderPtr LookupFolderFromBucket(AdBucketPtr bucket);

    // Whether the session user may place items into the folder.
    BOOL IsWritable() const;
    // Whether the database keeps folder permissions.
    BOOL IsSecurityEnabled() const;
    // Reads the item and its permissions again (held changes are dropped).
    void Refresh(int option = 1);
    // The folder's path, names quoted and joined by "/" (the option is passed through).
    CString GetPathname(int option = 3) const;
    AdFolderPtr LookupParentFolder() const;
    AdFolderSetPtr GetSubfolders() const;
    // Every child item (folders included) of the kinds the tree shows, in store order.
    AdBucketSetPtr GetChildren() const;

    BOOL CanChangePermissions() const;
    BOOL CanGroupChangePermissions(long groupId) const;
    // The session user's effective access permission (the most open of the user's groups);
    // null when none applies.
    AdPermissionPtr GetPermission() const;
    AdPermissionPtr GetPermissionForGroup(long groupId) const;
    AdPermissionPtr LookupAppliedAccessPermForGroup(long groupId) const;
    AdPermissionPtr LookupAppliedCPPermForGroup(long groupId) const;
    // Permissions applied to this folder: of a group (0 = every group), or of a user's groups.
    AdPermissionSetPtr GetAppliedPermissionsForGroup(long groupId) const;
    AdPermissionSetPtr GetAppliedPermissionsForUser(long userId) const;
    // A permission replaces the held one of its group and class (access kinds, or change); kind 0
    // adds nothing, and a set holding any kind but 1..5 is refused whole (store message 12312).
    void AddPermissions(AdPermissionSetPtr permissions);
    // Drops the held permissions of each one's group and class.
    void RemovePermissions(AdPermissionSetPtr permissions);
    // Throws when the session user may not change the folder's permissions as they are stored
    // (a change permission only held here grants nothing), when the folder has gone, or when the
    // held changes reach beyond the user's share: one who is no security administrator (or
    // superuser) changes only the permissions of his own groups, and change permissions only as
    // a public-folder administrator.
    void CommitPermissions();
    void RevertPermissions();

private:
    friend class AdBucket;
    AdFolder(AdSessionPtr session, lumarc::store::BucketRow row);

    int EffectiveKind(long groupId, bool change) const;
    // Whether the held permissions differ from the stored ones only where the session user may
    // change them (see CommitPermissions).
    bool MayCommitHeldChanges() const;
    // Whether the session user may change the folder's permissions: an administrator's right, or
    // a change permission of one of the user's groups, counting the held ones or (storedOnly)
    // only what is stored.
    bool MayChangePermissions(bool storedOnly) const;
    std::vector<long> UserGroups(long userId) const;
    AdPermissionPtr MakePermission(long groupId, int kind) const;

    std::unique_ptr<std::vector<lumarc::store::FolderPermission>> m_held;
};
