// Folders: their place in the tree, who may write into them, and their group permissions.
//
// A group holds at most one access permission (kinds 1..4) and one change permission (kind 5)
// per folder. Its effective permission of a class is the one applied to the nearest folder at or
// above; for this folder the held (not yet committed) ones count. A user's effective access is
// the most open of the user's groups': read-write, then read only, limited read, no access.
// Writable: the store's rule (lumarc/store/FolderAccess.h), which the store also applies to every
// write of an item; asked here first so the desktop can say so before trying.
#include "AdFolder.h"

#include "AdWorkspaceFunctions.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

#include <algorithm>

using lumarc::metadata::EngineOf;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Answers questions about a folder's access from a working copy of its permissions, and edits that
// copy. The constructor and Refresh fill the copy through RevertPermissions, AddPermissions and
// RemovePermissions change it in memory, and CommitPermissions writes it back whole. Effective
// access is worked out from the copy for this folder and from the store for the folders above, so
// edits show in the answers before they are committed. The edits belong to this object alone:
// another object for the same folder does not see them until they are stored.
IMPLEMENT_DYNAMIC(AdFolder, AdBucket)

namespace {

// Decides which held permission a new one replaces: kinds 1 and 4 are of one class, kinds 2 and 5
// are not.
bool SameClass(int a, int b) {
    return store::IsChangePermission(a) == store::IsChangePermission(b);
}

} // namespace

AdFolder::AdFolder(AdSessionPtr session, store::BucketRow row)
    : AdBucket(session, std::move(row)),
      m_held(std::make_unique<std::vector<store::FolderPermission>>()) {
    // Needs the session and the row, which the base class has taken over by now, and the list
    // created just above.
    RevertPermissions();
}

AdFolder::~AdFolder() = default;

// A null bucket gives an empty pointer, but a bucket of another kind is a failure. The result
// refers to the same object, not to a copy.
AdFolderPtr AdFolder::GetFolderFromBucket(AdBucketPtr bucket) {
    if (!bucket)
        return AdFolderPtr();
    if (auto *folder = dynamic_cast<AdFolder *>(bucket.get()))
        return AdFolderPtr(folder);
    AdStoreCall([&] {
        store::Fail(store::msg::kNotAFolder, {{L"name", Wide(bucket->GetName())}});
    });
    return AdFolderPtr();
}

// The lenient counterpart of GetFolderFromBucket: null, another kind of bucket, and a folder that
// is deleted or unloaded all give an empty pointer.
AdFolderPtr AdFolder::LookupFolderFromBucket(AdBucketPtr bucket) {
    auto *folder = bucket ? dynamic_cast<AdFolder *>(bucket.get()) : nullptr;
    if (!folder || folder->DeletedOrUnloaded())
        return AdFolderPtr();
    return AdFolderPtr(folder);
}

BOOL AdFolder::IsWritable() const {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        // The store's rule, with the permissions this object holds (committed or not).
        auto access = [&] {
            AdPermissionPtr permission = GetPermission();
            // GetPermission returns an empty pointer when no group of the user has access, so that
            // case is turned back into the kind for none.
            return permission ? static_cast<int>(permission->GetKind()) : store::kPermissionNone;
        };
        // The access is passed as a function, so the user's groups are gone through only if the
        // rule asks for it.
        return store::MayWriteInFolder(engine.Account(), engine.UserId(), Row().owner,
                                       store::FolderSecurityEnabled(engine.DataDb()), access)
                   ? TRUE
                   : FALSE;
    });
}

BOOL AdFolder::IsSecurityEnabled() const {
    return AdStoreCall([&] {
        return store::FolderSecurityEnabled(EngineOf(SessionOf()).DataDb()) ? TRUE : FALSE;
    });
}

void AdFolder::Refresh(int) {
    AdStoreCall([&] {
        std::optional<store::BucketRow> row =
            store::LoadBucket(EngineOf(SessionOf()).DataDb(), GetDbId());
        if (!row)
            store::Fail(store::msg::kUnknownBucket, {{L"id", std::to_wstring(GetDbId())}});
        // Replaced only after the row was found, so the failure for a missing folder comes before
        // the old row is touched.
        MutableRow() = *row;
    });
    // Reloading also throws away permission changes that were held but not committed.
    RevertPermissions();
}

CString AdFolder::GetPathname(int) const { return GetBucketPathFromID(GetSession(), GetDbId()); }

AdFolderPtr AdFolder::LookupParentFolder() const { return LookupFolderFromBucket(GetParent()); }

AdFolderSetPtr AdFolder::GetSubfolders() const {
    AdFolderSetPtr set(new AdFolderSet());
    CDWordArray ids;
    // The cast is needed because a const method has to pass this folder as a counted pointer to a
    // non-const bucket.
    GetBucketIds(GetSession(), GetUserId(), AdBucketPtr(const_cast<AdFolder *>(this)),
                 store::kBucketFolder, nullptr, ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        // An id for which no folder can be had is left out, so the set may be smaller than the
        // list of ids.
        if (AdFolderPtr folder = GetFolder(GetSession(), static_cast<long>(ids[i])))
            set->AddHeld(folder.get());
    }
    return set;
}

AdBucketSetPtr AdFolder::GetChildren() const {
    AdBucketSetPtr set(new AdBucketSet());
    CDWordArray ids;
    // Differs from GetSubfolders in the kinds asked for, so the results are held as buckets and
    // not as folders.
    GetBucketIds(GetSession(), GetUserId(), AdBucketPtr(const_cast<AdFolder *>(this)),
                 store::kBucketTreeKinds, nullptr, ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        if (AdBucketPtr child = GetBucket(GetSession(), static_cast<long>(ids[i])))
            set->AddHeld(child.get());
    }
    return set;
}

std::vector<long> AdFolder::UserGroups(long userId) const {
    CArray<long, long> ids;
    AdAccessControlMgr::Get(GetSession())->GetAllGroupsForUser(userId, ids);
    // For a user without groups the size is 0, both ends of the range are equal, and the result is
    // empty.
    return std::vector<long>(ids.GetData(), ids.GetData() + ids.GetSize());
}

// Gives the kind that counts for one group in one class. If a group holds kind 2 here and the
// parent stores kind 1, the answer is 2; once the held one is removed, it is 1. A held kind 5 does
// not affect the access answer, because the classes are compared too.
int AdFolder::EffectiveKind(long groupId, bool change) const {
    for (const store::FolderPermission &held : *m_held) {
        if (held.group == groupId && store::IsChangePermission(held.kind) == change)
            return held.kind;
    }
    // This folder's own permissions are the held ones; the stored ones count from its parent up.
    return AdStoreCall([&] {
        return store::EffectiveFolderPermission(EngineOf(SessionOf()).DataDb(), Row().parent,
                                                groupId, change);
    });
}

// Builds a new object for each call, so changing it does not alter the folder; that takes
// AddPermissions. No permission is expressed as an empty pointer.
AdPermissionPtr AdFolder::MakePermission(long groupId, int kind) const {
    if (kind == store::kPermissionNone)
        return AdPermissionPtr();
    AdAccessControlMgr *access = AdAccessControlMgr::Get(GetSession());
    AdPermissionPtr permission = access->BuildPermission();
    permission->SetKind(kind);
    permission->SetGroup(access->LookupGroupByDbId(groupId));
    permission->SetObjectType(2);
    permission->SetObjectId(GetDbId());
    return permission;
}

// Tells whether the session's user may change permissions here at all; MayCommitHeldChanges then
// judges the individual changes. With storedOnly the held list is left out of the decision.
bool AdFolder::MayChangePermissions(bool storedOnly) const {
    store::UserAccount account = AdStoreCall([&] { return EngineOf(SessionOf()).Account(); });
    if (account.superUser || account.securityAdmin)
        return true;
    // The administrator of public folders passes only for a folder whose user id is 0.
    if (account.publicFolderAdmin && GetUserId() == 0)
        return true;
    auto changeKind = [&](long group) {
        if (!storedOnly)
            return EffectiveKind(group, true);
        return AdStoreCall([&] {
            // Starts at this folder's own id, unlike EffectiveKind, which takes the held list for
            // this folder and asks the store from the parent up.
            return store::EffectiveFolderPermission(EngineOf(SessionOf()).DataDb(), GetDbId(),
                                                    group, true);
        });
    };
    for (long group : UserGroups(GetSession()->GetSessionUserId())) {
        // One group with the change permission is enough.
        if (changeKind(group) == store::kPermissionChange)
            return true;
    }
    return false;
}

bool AdFolder::MayCommitHeldChanges() const {
    store::UserAccount account = AdStoreCall([&] { return EngineOf(SessionOf()).Account(); });
    if (account.superUser || account.securityAdmin)
        return true;
    // Anyone else with the right to change the folder's permissions changes only those of the
    // groups he belongs to, and change permissions only as a public-folder administrator.
    const std::vector<store::FolderPermission> stored = AdStoreCall(
        [&] { return store::AppliedFolderPermissions(EngineOf(SessionOf()).DataDb(), GetDbId()); });
    const std::vector<long> mine = UserGroups(GetSession()->GetSessionUserId());
    auto kindIn = [](const std::vector<store::FolderPermission> &set, long group, bool change) {
        for (const store::FolderPermission &permission : set) {
            if (permission.group == group && store::IsChangePermission(permission.kind) == change)
                return permission.kind;
        }
        // The cast makes both returns an int, as the lambda's deduced return type requires.
        return static_cast<int>(store::kPermissionNone);
    };
    auto mayChange = [&](const store::FolderPermission &permission) {
        const bool change = store::IsChangePermission(permission.kind);
        // A permission that is the same in both lists is no change, so it passes even for a group
        // the user does not belong to.
        if (kindIn(stored, permission.group, change) == kindIn(*m_held, permission.group, change))
            return true;
        if (std::find(mine.begin(), mine.end(), permission.group) == mine.end())
            return false;
        return !change || account.publicFolderAdmin;
    };
    // Both lists must be gone through. A removed permission appears only in the stored list and an
    // added one only in the held list. If kind 2 of group 8 is stored and no longer held, the
    // first pass finds the difference and requires the user to be in group 8.
    return std::all_of(stored.begin(), stored.end(), mayChange) &&
           std::all_of(m_held->begin(), m_held->end(), mayChange);
}

// Counts held changes too, so it can say yes where CommitPermissions, which goes by the stored
// permissions, refuses.
BOOL AdFolder::CanChangePermissions() const { return MayChangePermissions(false) ? TRUE : FALSE; }

BOOL AdFolder::CanGroupChangePermissions(long groupId) const {
    return EffectiveKind(groupId, true) == store::kPermissionChange ? TRUE : FALSE;
}

AdPermissionPtr AdFolder::GetPermission() const {
    long user = GetSession()->GetSessionUserId();
    long bestGroup = 0;
    int best = store::kPermissionNone;
    for (long group : UserGroups(user)) {
        int kind = EffectiveKind(group, false);
        // The search starts from no permission and a group replaces the best so far only when it
        // is more open. With read only from one group and read-write from another, the read-write
        // one is returned, together with its group.
        if (store::IsMoreOpen(kind, best)) {
            best = kind;
            bestGroup = group;
        }
    }
    return MakePermission(bestGroup, best);
}

// Includes what is inherited from the folders above, yet the object returned carries this folder's
// id.
AdPermissionPtr AdFolder::GetPermissionForGroup(long groupId) const {
    return MakePermission(groupId, EffectiveKind(groupId, false));
}

// Looks only at what is held on this folder itself, so an empty pointer does not mean that the
// group has no access: it may inherit some.
AdPermissionPtr AdFolder::LookupAppliedAccessPermForGroup(long groupId) const {
    for (const store::FolderPermission &held : *m_held) {
        if (held.group == groupId && !store::IsChangePermission(held.kind))
            return MakePermission(groupId, held.kind);
    }
    return AdPermissionPtr();
}

AdPermissionPtr AdFolder::LookupAppliedCPPermForGroup(long groupId) const {
    for (const store::FolderPermission &held : *m_held) {
        if (held.group == groupId && store::IsChangePermission(held.kind))
            return MakePermission(groupId, held.kind);
    }
    return AdPermissionPtr();
}

AdPermissionSetPtr AdFolder::GetAppliedPermissionsForGroup(long groupId) const {
    AdPermissionSetPtr set(new AdPermissionSet());
    for (const store::FolderPermission &held : *m_held) {
        // Group id 0 asks for the permissions of all groups.
        if (groupId == 0 || held.group == groupId)
            set->AddHeld(MakePermission(held.group, held.kind).get());
    }
    return set;
}

// Works for whichever user is given, not just the session's, and lists only permissions applied to
// this folder, not inherited ones.
AdPermissionSetPtr AdFolder::GetAppliedPermissionsForUser(long userId) const {
    AdPermissionSetPtr set(new AdPermissionSet());
    std::vector<long> groups = UserGroups(userId);
    for (const store::FolderPermission &held : *m_held) {
        if (std::find(groups.begin(), groups.end(), held.group) != groups.end())
            set->AddHeld(MakePermission(held.group, held.kind).get());
    }
    return set;
}

void AdFolder::AddPermissions(AdPermissionSetPtr permissions) {
    // A set holding a kind the platform does not define is refused whole, before anything is held.
    for (int i = 0; permissions && i < permissions->GetLength(); ++i) {
        AdPermission *permission = permissions->GetItem(i);
        if (permission && permission->GetKind() != store::kPermissionNone)
            AdStoreCall([&] { store::CheckPermissionKind(permission->GetKind()); });
    }
    for (int i = 0; permissions && i < permissions->GetLength(); ++i) {
        AdPermission *permission = permissions->GetItem(i);
        if (!permission || permission->GetKind() == store::kPermissionNone)
            continue;
        long group = permission->GetGroupId();
        int kind = permission->GetKind();
        // The old permission of the same class goes first, which keeps one per group and class.
        // With kinds 2 and 5 held for group 8, adding kind 3 leaves 5 and 3. If the set itself has
        // two of a class for one group, the later one stays.
        m_held->erase(std::remove_if(m_held->begin(), m_held->end(),
                                     [&](const store::FolderPermission &held) {
                                         return held.group == group && SameClass(held.kind, kind);
                                     }),
                      m_held->end());
        m_held->push_back({group, kind});
    }
}

// Removes by group and class, not by exact kind: passing kind 1 also drops a held kind 3. The
// group then falls back to what it inherits, so removal is not the same as denying access. As with
// AddPermissions, nothing is stored until the commit.
void AdFolder::RemovePermissions(AdPermissionSetPtr permissions) {
    for (int i = 0; permissions && i < permissions->GetLength(); ++i) {
        AdPermission *permission = permissions->GetItem(i);
        if (!permission)
            continue;
        long group = permission->GetGroupId();
        int kind = permission->GetKind();
        m_held->erase(std::remove_if(m_held->begin(), m_held->end(),
                                     [&](const store::FolderPermission &held) {
                                         return held.group == group && SameClass(held.kind, kind);
                                     }),
                      m_held->end());
    }
}

void AdFolder::CommitPermissions() {
    // Permissions of a folder that has gone would be rows that belong to nothing.
    AssertNotDeletedOrUnloaded();
    // The right to commit comes from what is stored: a change permission this object only
    // holds (added by the caller, or read before someone took it away) grants nothing.
    if (!MayChangePermissions(true) || !MayCommitHeldChanges())
        AdStoreCall([&] {
            store::Fail(store::msg::kNoPermissionChange, {{L"folder", Wide(GetName())}});
        });
    AdStoreCall([&] {
        // The stored list is replaced as a whole, which is how removed permissions disappear from
        // the store.
        store::ReplaceFolderPermissions(EngineOf(SessionOf()).DataDb(), GetDbId(), *m_held);
    });
}

// Drops uncommitted changes by loading the stored permissions again. The list is assigned only
// once the load has returned.
void AdFolder::RevertPermissions() {
    *m_held = AdStoreCall(
        [&] { return store::AppliedFolderPermissions(EngineOf(SessionOf()).DataDb(), GetDbId()); });
}
