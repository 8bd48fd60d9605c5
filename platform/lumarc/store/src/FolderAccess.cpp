// Folder permissions: reading and replacing what is applied to a folder.
#include "lumarc/store/FolderAccess.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

namespace lumarc::store {
namespace {

// How open an access kind is, for choosing among a user's groups.
int Openness(int kind) {
    // A listed kind outranks every unlisted one, which falls to 0. So even kPermissionNoAccess, at
    // 1, counts as more open than kPermissionNone.
    switch (kind) {
    case kPermissionReadWrite:
        return 4;
    case kPermissionReadOnly:
        return 3;
    case kPermissionLimitedRead:
        return 2;
    case kPermissionNoAccess:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// Rows come sorted by group and then by kind, so a caller that stops at its first match gets the
// lowest matching kind of that group.
std::vector<FolderPermission> AppliedFolderPermissions(Connection &db, long folder) {
    std::vector<FolderPermission> permissions;
    // A row of a kind the platform does not define (written by an earlier version) counts as
    // none: it hides nothing a group inherits, and the folder's next commit drops it.
    auto select =
        db.Cached("SELECT group_dbid, kind FROM folder_permissions WHERE "
                  "folder_dbid = ?1 AND kind BETWEEN ?2 AND ?3 ORDER BY group_dbid, kind");
    // Both ends of the range are accepted. A kind whose number lies outside these two constants is
    // read as not applied, so the range has to cover each kind that is to be honoured.
    select->Bind(1, static_cast<int64_t>(folder))
        .Bind(2, kPermissionNoAccess)
        .Bind(3, kPermissionChange);
    while (select->Step())
        permissions.push_back(
            {static_cast<long>(select->Int(0)), static_cast<int>(select->Int(1))});
    return permissions;
}

void CheckPermissionKind(int kind) {
    if (!IsPermissionKind(kind))
        Fail(msg::kPermissionKindInvalid, {{L"kind", std::to_wstring(kind)}});
}

// The given list becomes the folder's whole set. Kinds are checked before the transaction opens,
// so a bad one is reported before any row is removed.
void ReplaceFolderPermissions(Connection &db, long folder,
                              const std::vector<FolderPermission> &permissions) {
    for (const FolderPermission &permission : permissions)
        CheckPermissionKind(permission.kind);
    Transaction transaction(db);
    // This removes rows of undefined kinds too, which AppliedFolderPermissions leaves out. With an
    // empty list nothing is put back, and the folder then inherits from its parents.
    Statement remove = db.Prepare("DELETE FROM folder_permissions WHERE folder_dbid = ?1");
    remove.Bind(1, static_cast<int64_t>(folder));
    remove.Run();
    // Where two entries collide on a unique key of the table, the later one replaces the earlier
    // instead of failing the insert.
    Statement insert = db.Prepare("INSERT OR REPLACE INTO folder_permissions (folder_dbid, "
                                  "group_dbid, kind) VALUES (?1, ?2, ?3)");
    for (const FolderPermission &permission : permissions) {
        insert.Reset();
        insert.Bind(1, static_cast<int64_t>(folder))
            .Bind(2, static_cast<int64_t>(permission.group))
            .Bind(3, permission.kind);
        insert.Run();
    }
    // The delete and the inserts are still uncommitted at this point.
    FaultPoint("CommitPermissions");
    transaction.Commit();
}

// Security counts as on when the key is missing. Only the exact text "0" turns it off.
bool FolderSecurityEnabled(Connection &db) {
    auto select = db.Cached("SELECT value FROM db_info WHERE key = 'folder_security'");
    return !select->Step() || select->Text(0) != L"0";
}

void SetFolderSecurityEnabled(Connection &db, bool enabled) {
    Statement write =
        db.Prepare("INSERT OR REPLACE INTO db_info (key, value) VALUES ('folder_security', ?1)");
    write.Bind(1, enabled ? L"1" : L"0");
    write.Run();
}

// Walks from the folder up through its parents and returns the first applied kind that fits both
// the group and `change`. The nearest folder wins even if it is stricter: no access on the folder
// itself beats read-write on its parent. `change` picks between the change permissions and the
// access kinds, which are looked up apart from each other.
int EffectiveFolderPermission(Connection &db, long folder, long group, bool change) {
    // The depth is bounded so that a damaged parent chain cannot loop for ever.
    for (int depth = 0; folder != 0 && depth < 1000; ++depth) {
        for (const FolderPermission &applied : AppliedFolderPermissions(db, folder)) {
            if (applied.group == group && IsChangePermission(applied.kind) == change)
                return applied.kind;
        }
        std::optional<BucketRow> row = LoadBucket(db, folder);
        // A missing folder and one without a parent both give 0, which ends the walk with
        // kPermissionNone.
        folder = row ? row->parent : 0;
    }
    return kPermissionNone;
}

bool IsMoreOpen(int kind, int than) { return Openness(kind) > Openness(than); }

// A model without the users type or its groups field, or a user that cannot be loaded, gives an
// empty list, which CheckWritablePlace treats as no access through groups.
std::vector<long> UserGroupIds(Session &session, long userId) {
    const RecordTypeDef *users = session.Model().FindSystemType(kUsersType);
    if (!users)
        return {};
    const FieldDef *groups = users->FindField(L"groups");
    std::unique_ptr<Record> user = Record::Load(session, *users, userId);
    if (!user || !groups)
        return {};
    return user->ReferenceIds(*groups);
}

// The order of the tests is the rule. An owned folder is decided by its owner alone, so
// publicFolderAdmin does not help there; it counts only where the owner is 0. `access` is a
// callback because it is costly and is needed only in the last step, with security on.
bool MayWriteInFolder(const UserAccount &account, long userId, long owner, bool securityOn,
                      const std::function<int()> &access) {
    if (account.superUser)
        return true;
    if (owner != 0)
        return owner == userId;
    if (account.publicFolderAdmin)
        return true;
    return securityOn && access() == kPermissionReadWrite;
}

// At the top level the `owner` argument decides. Below it the parent folder's own owner is used
// instead.
void CheckWritablePlace(Session &session, long owner, long parent) {
    Connection &db = session.DataDb();
    if (parent == 0) {
        // With security passed as off, the callback is not reached, so at the top level group
        // permissions grant nothing.
        if (!MayWriteInFolder(session.Account(), session.UserId(), owner, false,
                              [] { return kPermissionNone; }))
            Fail(msg::kTopLevelNotWritable);
        return;
    }
    std::optional<BucketRow> folder = LoadBucket(db, parent);
    if (!folder)
        return; // the placement check names the missing folder
    // The most open kind among the user's groups wins, so one group's no access does not cancel
    // another group's read-write.
    auto access = [&] {
        int best = kPermissionNone;
        for (long group : UserGroupIds(session, session.UserId())) {
            int kind = EffectiveFolderPermission(db, parent, group, false);
            if (IsMoreOpen(kind, best))
                best = kind;
        }
        return best;
    };
    if (!MayWriteInFolder(session.Account(), session.UserId(), folder->owner,
                          FolderSecurityEnabled(db), access))
        Fail(msg::kFolderNotWritable, {{L"folder", BucketPath(db, parent)}});
}

} // namespace lumarc::store
