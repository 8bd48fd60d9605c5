// Folder permissions: reading and replacing what is applied to a folder.
#include "lumarc/store/FolderAccess.h"

#include "lumarc/store/FaultInjection.h"

namespace lumarc::store {

std::vector<FolderPermission> AppliedFolderPermissions(Connection &db, long folder) {
    std::vector<FolderPermission> permissions;
    auto select = db.Cached("SELECT group_dbid, kind FROM folder_permissions WHERE "
                            "folder_dbid = ?1 ORDER BY group_dbid, kind");
    select->Bind(1, static_cast<int64_t>(folder));
    while (select->Step())
        permissions.push_back(
            {static_cast<long>(select->Int(0)), static_cast<int>(select->Int(1))});
    return permissions;
}

void ReplaceFolderPermissions(Connection &db, long folder,
                              const std::vector<FolderPermission> &permissions) {
    Transaction transaction(db);
    Statement remove = db.Prepare("DELETE FROM folder_permissions WHERE folder_dbid = ?1");
    remove.Bind(1, static_cast<int64_t>(folder));
    remove.Run();
    Statement insert = db.Prepare("INSERT OR REPLACE INTO folder_permissions (folder_dbid, "
                                  "group_dbid, kind) VALUES (?1, ?2, ?3)");
    for (const FolderPermission &permission : permissions) {
        insert.Reset();
        insert.Bind(1, static_cast<int64_t>(folder))
            .Bind(2, static_cast<int64_t>(permission.group))
            .Bind(3, permission.kind);
        insert.Run();
    }
    FaultPoint("CommitPermissions");
    transaction.Commit();
}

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

} // namespace lumarc::store
