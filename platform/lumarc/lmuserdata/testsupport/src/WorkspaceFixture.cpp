// The workspace fixture's sessions and folders (see WorkspaceFixture.h).
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <vector>

namespace lumarc::userdata::testing {

// Each pair becomes one permission, with its group name resolved through the session's access
// manager; an empty `grants` passes a count of 0.
AdPermissionSetPtr PermissionSet(AdSessionPtr session, AdFolderPtr folder,
                                 std::initializer_list<std::pair<const wchar_t *, int>> grants) {
    AdAccessControlMgr *access = AdAccessControlMgr::Get(session);
    std::vector<AdPermissionPtr> permissions;
    for (const auto &[group, kind] : grants) {
        AdPermissionPtr permission = access->BuildPermission();
        permission->SetKind(kind);
        permission->SetGroup(access->GetGroupByName(group));
        permission->SetObjectType(2);
        permission->SetObjectId(folder->GetDbId());
        permissions.push_back(permission);
    }
    // The pointer refers to the local vector's storage, which is gone once this function returns.
    return access->BuildPermissionSet(permissions.data(), static_cast<int>(permissions.size()));
}

void WorkspaceTest::SetUp() {
    store::testing::SampleStore();
    alice_ = metadata::testing::LogOn(sample::kAlice);
    bob_ = metadata::testing::LogOn(sample::kBob);
    database_ = store::testing::DatabaseFile(sample::kDatabase);
}

// Looks before it builds, so a label that differs only in case, "Reports" against "reports", gets
// the existing folder instead of a second one.
AdBucketPtr WorkspaceTest::TopFolder(AdSessionPtr session, long owner, const CString &label) {
    CDWordArray ids;
    GetBucketIds(session, owner, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        // CDWordArray holds unsigned DWORDs, while bucket ids are passed as long.
        AdBucketPtr folder = GetBucket(session, static_cast<long>(ids[i]));
        if (folder->GetName().CompareNoCase(label) == 0)
            return folder;
    }
    // Reached when no name matched, also when the owner has no folders yet; the null parent puts
    // the new one at the top level.
    return BuildBucket(session, owner, label, AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr,
                       nullptr, 0);
}

AdBucketPtr WorkspaceTest::PersonalTop(AdSessionPtr session) {
    return TopFolder(session, session->GetSessionUserId(), GetPersonalFolderNameFromResource());
}

// Unlike TopFolder, this does no lookup first, and the owner comes from `parent`, not from the
// session's user.
AdBucketPtr WorkspaceTest::Folder(AdSessionPtr session, AdBucketPtr parent, const wchar_t *name) {
    return BuildBucket(session, parent->GetUserId(), name, AD_BUCKET_TYPE_FOLDER, 0, parent,
                       nullptr, nullptr, 0);
}

} // namespace lumarc::userdata::testing
