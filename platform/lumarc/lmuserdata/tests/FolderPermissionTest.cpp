// Folder permissions: inheritance down the tree, a user in two groups, held changes with commit
// and revert, who may change permissions, and what makes a folder writable.
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/StoreError.h"
#include "testing/test_support.h"

#include <functional>
#include <utility>

namespace lumarc::userdata::testing {
namespace {

// Public Queries/Projects/Alpha/Deep, with permissions set by admin (security administrator):
//   Projects: Engineering read only, QA read-write, QA may change permissions
//   Alpha:    Engineering no access
// bob is in Engineering and QA; alice in Engineering only (and a public-folder administrator).
class FolderPermissions : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        admin_ = metadata::testing::LogOn(sample::kAdmin);
        AdAccessControlMgr *access = AdAccessControlMgr::Get(admin_);
        engineering_ = access->GetGroupByName(L"Engineering")->GetDbId();
        qa_ = access->GetGroupByName(L"QA")->GetDbId();
        projects_ = Folder(admin_, PublicTop(admin_), L"Projects");
        alpha_ = Folder(admin_, projects_, L"Alpha");
        deep_ = Folder(admin_, alpha_, L"Deep");
        Apply(projects_, {{L"Engineering", 2}, {L"QA", 3}, {L"QA", 5}});
        Apply(alpha_, {{L"Engineering", 1}});
    }

    void TearDown() override {
        for (AdBucketPtr folder : {deep_, alpha_, projects_})
            UnbuildBucket(admin_, folder);
    }

    // Permissions as the permissions dialog builds them, added to the folder and committed.
    void Apply(AdBucketPtr item, std::initializer_list<std::pair<const wchar_t *, int>> grants) {
        AdFolderPtr folder = GetWorkspaceMgr(admin_)->LookupFolder(item->GetDbId());
        folder->AddPermissions(Set(admin_, folder, grants));
        folder->CommitPermissions();
    }

    static AdPermissionSetPtr Set(AdSessionPtr session, AdFolderPtr folder,
                                  std::initializer_list<std::pair<const wchar_t *, int>> grants) {
        return PermissionSet(session, folder, grants);
    }

    static int KindOf(const AdPermissionPtr &permission) {
        return permission ? permission->GetKind() : 0;
    }

    AdFolderPtr As(AdSessionPtr session, AdBucketPtr item) const {
        return GetWorkspaceMgr(session)->LookupFolder(item->GetDbId());
    }

    AdSessionPtr admin_;
    long engineering_ = 0, qa_ = 0;
    AdBucketPtr projects_, alpha_, deep_;
};

TEST_F(FolderPermissions, AGroupsPermissionComesFromTheNearestFolderAtOrAboveThatAppliesOne) {
    struct Case {
        AdBucketPtr item;
        long group;
        int effective;
        int applied;
    } cases[] = {
        {projects_, engineering_, 2, 2}, {projects_, qa_, 3, 3},
        {alpha_, engineering_, 1, 1},    {alpha_, qa_, 3, 0},
        {deep_, engineering_, 1, 0},     {deep_, qa_, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.item->GetName()) + (c.group == qa_ ? " QA" : " Engineering"));
        AdFolderPtr folder = As(bob_, c.item);
        EXPECT_EQ(KindOf(folder->GetPermissionForGroup(c.group)), c.effective);
        EXPECT_EQ(KindOf(folder->LookupAppliedAccessPermForGroup(c.group)), c.applied);
    }
    // The change permission applied on Projects is effective below it, applied only there.
    AdFolderPtr deep = As(bob_, deep_);
    EXPECT_TRUE(deep->CanGroupChangePermissions(qa_));
    EXPECT_FALSE(deep->CanGroupChangePermissions(engineering_));
    EXPECT_TRUE(deep->LookupAppliedCPPermForGroup(qa_) == nullptr);
    AdPermissionPtr applied = As(bob_, projects_)->LookupAppliedCPPermForGroup(qa_);
    ASSERT_TRUE(applied != nullptr);
    EXPECT_EQ(applied->GetKind(), AD_PERMISSION_CHANGE);
    EXPECT_EQ(applied->GetGroupName(3), CString(L"QA"));
    EXPECT_EQ(applied->GetObjectId(), projects_->GetDbId());
    EXPECT_EQ(Stored("SELECT g.count FROM (SELECT count(*) AS count FROM folder_permissions "
                     "WHERE folder_dbid = " +
                     std::to_string(projects_->GetDbId()) + ") g;"),
              "3\n");
}

TEST_F(FolderPermissions, AUserInTwoGroupsGetsTheMoreOpenPermissionAndWritesOnlyWithReadWrite) {
    AdFolderPtr deep = As(bob_, deep_);
    // Engineering has no access on Deep (from Alpha), QA read-write (from Projects).
    EXPECT_EQ(KindOf(deep->GetPermission()), AD_PERMISSION_READ_WRITE);
    EXPECT_TRUE(deep->IsWritable());
    EXPECT_EQ(deep->GetAppliedPermissionsForUser(bob_->GetSessionUserId())->GetLength(), 0);
    EXPECT_EQ(
        As(bob_, projects_)->GetAppliedPermissionsForUser(bob_->GetSessionUserId())->GetLength(),
        3);

    // QA read only on Alpha: both of bob's groups now stop short of writing below it.
    Apply(alpha_, {{L"QA", 2}});
    deep = As(bob_, deep_);
    EXPECT_EQ(KindOf(deep->GetPermission()), AD_PERMISSION_READ_ONLY);
    EXPECT_FALSE(deep->IsWritable());
    EXPECT_TRUE(As(bob_, projects_)->IsWritable());

    // alice's only group has no access, but a public-folder administrator writes anyway.
    AdFolderPtr hers = As(alice_, deep_);
    EXPECT_EQ(KindOf(hers->GetPermission()), AD_PERMISSION_NO_ACCESS);
    EXPECT_TRUE(hers->IsWritable());
}

// The store refuses the writes whatever the caller checked before: every way of writing an item
// into, out of or inside a folder bob may only read, and places that are nobody's but the owner's.
TEST_F(FolderPermissions, EveryWriteThatTheFolderRulesForbidIsRefusedAndNothingChanges) {
    Apply(alpha_, {{L"QA", 2}}); // bob: read only on Alpha and Deep, read-write on Projects
    AdBucketPtr theirs = BuildBucket(admin_, 0, L"Theirs", 1, 0, deep_, nullptr, nullptr, 0);
    AdBucketPtr his = BuildBucket(bob_, 0, L"His", 1, 0, projects_, nullptr, nullptr, 0);
    AdBucketPtr alicesTop = PersonalTop(alice_);
    const std::string everything =
        "SELECT dbid, owner_dbid, parent_dbid, name FROM buckets ORDER BY dbid;";
    const std::string before = Stored(everything);
    auto asBob = [&](const AdBucketPtr &item) { return GetBucket(bob_, item->GetDbId()); };
    const std::pair<const char *, std::function<void()>> attempts[] = {
        {"build", [&] { BuildBucket(bob_, 0, L"Sneaky", 1, 0, deep_, nullptr, nullptr, 0); }},
        {"build from a path",
         [&] {
             AdBucketMgr(bob_).BuildBucketFromPath(L"Public Queries/Projects/Alpha/Deep/Sneaky",
                                                   L"AD_BUCKET_QUERY", L"", 0, nullptr, 0, 0,
                                                   nullptr);
         }},
        {"rename",
         [&] {
             AdBucketPtr item = asBob(theirs);
             item->SetName(L"Renamed");
             item->Update();
         }},
        {"move in",
         [&] {
             AdBucketPtr item = asBob(his);
             item->SetParent(asBob(deep_));
             item->Update();
         }},
        {"move out",
         [&] {
             AdBucketPtr item = asBob(theirs);
             item->SetParent(asBob(projects_));
             item->Update();
         }},
        {"delete", [&] { UnbuildBucket(bob_, asBob(theirs)); }},
        {"public top level",
         [&] { BuildBucket(bob_, 0, L"Top", 4, 0, AdBucketPtr(), nullptr, nullptr, 0); }},
        {"another user's folder",
         [&] {
             BuildBucket(bob_, alice_->GetSessionUserId(), L"Into", 1, 0, asBob(alicesTop), nullptr,
                         nullptr, 0);
         }},
    };
    for (const auto &[what, write] : attempts)
        EXPECT_TRUE(Contains(FailureOf(write), L"You may not place, change or remove items"))
            << what;
    EXPECT_EQ(Stored(everything), before);

    // Where the rules allow it, the same user writes.
    AdBucketPtr moved = asBob(his);
    moved->SetName(L"His, renamed");
    moved->Update();
    UnbuildBucket(bob_, moved);
    UnbuildBucket(admin_, theirs);
}

// Through the item objects a host holds: bob, who may write in Projects, neither marks alice's
// query there, nor takes it, nor moves it among his personal folders; alice's favourites stay
// hers, and she un-marks and deletes it after what he wrote.
TEST_F(FolderPermissions, AnotherUsersItemInAFolderOneMayWriteStaysItsOwners) {
    const long alice = alice_->GetSessionUserId();
    AdBucketPtr hers = BuildBucket(alice_, alice, L"Triage", AD_BUCKET_TYPE_QUERY, 0, projects_,
                                   nullptr, nullptr, 0);
    AdBucketPtr bobs = PersonalTop(bob_);
    const std::string item =
        "SELECT owner_dbid, parent_dbid, subtype, name FROM buckets WHERE dbid = " +
        std::to_string(hers->GetDbId()) + ";";
    const std::string before = Stored(item);
    auto asBob = [&] { return GetBucket(bob_, hers->GetDbId()); };
    const std::pair<const char *, std::function<void(AdBucketPtr)>> attempts[] = {
        {"mark", [](AdBucketPtr b) { b->SetSubType(AD_BUCKET_SUBTYPE_FAVORITE); }},
        {"take", [&](AdBucketPtr b) { b->SetUserId(bob_->GetSessionUserId()); }},
        {"take and move, as the desktop moves",
         [&](AdBucketPtr b) {
             b->SetParent(bobs);
             b->SetUserId(bob_->GetSessionUserId());
         }},
    };
    for (const auto &[what, change] : attempts) {
        AdBucketPtr b = asBob();
        change(b);
        EXPECT_EQ(FailureOf([&] { b->Update(); }),
                  L"The workspace item \"Triage\" is another user's: only its owner or a super "
                  L"user changes its owner or its marks.")
            << what;
    }
    AdBucketPtr moved = asBob();
    moved->SetParent(bobs);
    EXPECT_EQ(FailureOf([&] { moved->Update(); }),
              L"You may not place, change or remove items in the folder \"Personal Queries\".");
    EXPECT_EQ(Stored(item), before);

    AdBucketPtr renamed = asBob();
    renamed->SetName(L"Triage, by bob");
    renamed->Update();
    hers = GetBucket(alice_, hers->GetDbId());
    hers->SetSubType(AD_BUCKET_SUBTYPE_FAVORITE);
    hers->Update();
    CDWordArray favourites;
    GetBucketIds(alice_, alice, 771, AD_BUCKET_SUBTYPE_FAVORITE, nullptr, favourites);
    ASSERT_EQ(favourites.GetSize(), 1);
    EXPECT_EQ(static_cast<long>(favourites[0]), hers->GetDbId());
    hers->SetSubType(0);
    hers->Update();
    UnbuildBucket(alice_, hers);
    EXPECT_EQ(Stored(item), "");
}

TEST_F(FolderPermissions, HeldChangesCountForTheFolderUntilCommittedOrReverted) {
    AdFolderPtr alpha = As(admin_, alpha_);
    alpha->AddPermissions(Set(admin_, alpha, {{L"Engineering", 3}, {L"Engineering", 4}}));
    alpha->AddPermissions(Set(admin_, alpha, {{L"QA", 5}}));
    // One access permission per group and folder: the later one replaced the earlier.
    EXPECT_EQ(KindOf(alpha->LookupAppliedAccessPermForGroup(engineering_)),
              AD_PERMISSION_LIMITED_READ);
    EXPECT_EQ(alpha->GetAppliedPermissionsForGroup(engineering_)->GetLength(), 1);
    EXPECT_EQ(alpha->GetAppliedPermissionsForGroup(0)->GetLength(), 2);
    EXPECT_TRUE(alpha->LookupAppliedCPPermForGroup(qa_) != nullptr);
    // Other objects, and folders below, see what is stored.
    EXPECT_EQ(KindOf(As(bob_, alpha_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_NO_ACCESS);
    EXPECT_EQ(KindOf(As(bob_, deep_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_NO_ACCESS);

    alpha->RevertPermissions();
    EXPECT_EQ(KindOf(alpha->LookupAppliedAccessPermForGroup(engineering_)),
              AD_PERMISSION_NO_ACCESS);
    EXPECT_TRUE(alpha->LookupAppliedCPPermForGroup(qa_) == nullptr);

    alpha->AddPermissions(Set(admin_, alpha, {{L"Engineering", 3}}));
    alpha->RemovePermissions(Set(admin_, alpha, {{L"QA", 5}})); // nothing of that class held
    alpha->CommitPermissions();
    EXPECT_EQ(KindOf(As(bob_, deep_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_READ_WRITE);
    alpha->RemovePermissions(Set(admin_, alpha, {{L"Engineering", 1}})); // any kind of the class
    alpha->CommitPermissions();
    EXPECT_EQ(KindOf(As(bob_, deep_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_READ_ONLY);
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(alpha_->GetDbId()) + ";"),
              "0\n");
}

TEST_F(FolderPermissions, OnlyAdministratorsAndGroupsWithTheChangePermissionMayCommit) {
    // bob through QA's change permission on Projects, below it.
    AdFolderPtr deep = As(bob_, deep_);
    EXPECT_TRUE(deep->CanChangePermissions());
    deep->AddPermissions(Set(bob_, deep, {{L"Engineering", 3}}));
    deep->CommitPermissions();
    EXPECT_EQ(KindOf(As(admin_, deep_)->LookupAppliedAccessPermForGroup(engineering_)),
              AD_PERMISSION_READ_WRITE);

    // Without it elsewhere: refused, and nothing is written.
    AdBucketPtr elsewhere = Folder(admin_, PublicTop(admin_), L"Elsewhere");
    AdFolderPtr other = As(bob_, elsewhere);
    EXPECT_FALSE(other->CanChangePermissions());
    other->AddPermissions(Set(bob_, other, {{L"QA", 3}}));
    EXPECT_TRUE(Contains(FailureOf([&] { other->CommitPermissions(); }), L"Elsewhere"));
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(elsewhere->GetDbId()) + ";"),
              "0\n");
    // A change permission he only holds grants nothing: the right to commit is the stored one.
    other->AddPermissions(Set(bob_, other, {{L"QA", 5}}));
    EXPECT_TRUE(other->CanChangePermissions());
    EXPECT_TRUE(Contains(FailureOf([&] { other->CommitPermissions(); }), L"Elsewhere"));
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(elsewhere->GetDbId()) + ";"),
              "0\n");
    // A public-folder administrator may on public folders; a security administrator anywhere.
    EXPECT_TRUE(As(alice_, elsewhere)->CanChangePermissions());
    EXPECT_TRUE(As(admin_, elsewhere)->CanChangePermissions());
    EXPECT_TRUE(As(admin_, elsewhere)->IsSecurityEnabled());
    UnbuildBucket(admin_, elsewhere);
}

TEST_F(FolderPermissions, BeyondTheRightToChangeAUserChangesOnlyHisGroupsShare) {
    // On Deep bob may change permissions (QA's change permission above), alice as a public-folder
    // administrator; neither is a security administrator. Each case starts from the same stored
    // permissions and commits one held change.
    struct Case {
        const char *what;
        AdSessionPtr who;
        const wchar_t *group;
        int kind;
        bool committed;
    };
    const Case cases[] = {
        {"bob, his group's access", bob_, L"QA", 2, true},
        {"bob, another group's access", bob_, L"Support", 2, false},
        {"bob, his group's change permission, no administrator", bob_, L"Engineering", 5, false},
        {"alice, her group's change permission", alice_, L"Engineering", 5, true},
        {"alice, another group's access", alice_, L"QA", 1, false},
        {"admin, any group", admin_, L"Support", 4, true},
    };
    const std::string stored = "SELECT g.name, p.kind FROM folder_permissions p JOIN groups g ON "
                               "g.dbid = p.group_dbid WHERE p.folder_dbid = " +
                               std::to_string(deep_->GetDbId()) + " ORDER BY 1, 2;";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdFolderPtr deep = As(c.who, deep_);
        ASSERT_TRUE(deep->CanChangePermissions());
        deep->AddPermissions(Set(c.who, deep, {{c.group, c.kind}}));
        const std::wstring failure = FailureOf([&] { deep->CommitPermissions(); });
        EXPECT_EQ(failure.empty(), c.committed) << Narrow(CString(failure.c_str()));
        const std::string expected =
            c.committed ? Narrow(CString(c.group)) + "|" + std::to_string(c.kind) + "\n" : "";
        EXPECT_EQ(Stored(stored), expected);
        // Back to no permissions on Deep for the next case.
        AdFolderPtr reset = As(admin_, deep_);
        reset->RevertPermissions();
        reset->RemovePermissions(reset->GetAppliedPermissionsForGroup(0));
        reset->CommitPermissions();
    }
}

TEST_F(FolderPermissions, AFolderThatHasGoneTakesNoPermissions) {
    AdBucketPtr gone = Folder(admin_, projects_, L"Gone");
    AdFolderPtr held = As(admin_, gone);
    held->AddPermissions(Set(admin_, held, {{L"QA", 3}}));
    UnbuildBucket(admin_, gone);
    EXPECT_FALSE(FailureOf([&] { held->CommitPermissions(); }).empty());
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(gone->GetDbId()) + ";"),
              "0\n");
}

TEST_F(FolderPermissions, KindsThePlatformDoesNotDefineAreRefusedWholeAndNeverStored) {
    const std::string everything =
        "SELECT folder_dbid, group_dbid, kind FROM folder_permissions ORDER BY 1, 2, 3;";
    const std::string before = Stored(everything);
    for (int kind : {-7, -1, 6, 99, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(kind);
        AdFolderPtr alpha = As(admin_, alpha_);
        // Whole: the good permission beside the bad one is not held either.
        EXPECT_EQ(
            metadata::testing::MessageOf([&] {
                alpha->AddPermissions(Set(admin_, alpha, {{L"QA", 3}, {L"Engineering", kind}}));
            }),
            store::msg::kPermissionKindInvalid);
        EXPECT_TRUE(alpha->LookupAppliedAccessPermForGroup(qa_) == nullptr);
        alpha->CommitPermissions();
        // The store's own replacing refuses the same list.
        try {
            store::ReplaceFolderPermissions(metadata::EngineOf(admin_.get()).DataDb(),
                                            alpha_->GetDbId(), {{qa_, 3}, {engineering_, kind}});
            ADD_FAILURE() << "stored";
        } catch (const store::StoreError &error) {
            EXPECT_EQ(error.Message(), store::msg::kPermissionKindInvalid);
        }
        EXPECT_EQ(Stored(everything), before);
    }

    // A row an earlier version stored hides nothing Engineering inherits on Deep (no access from
    // Alpha), and the folder's next commit drops it.
    const std::string bad = "INSERT INTO folder_permissions VALUES (" +
                            std::to_string(deep_->GetDbId()) + ", " + std::to_string(engineering_) +
                            ", -7);";
    ASSERT_EQ(lumarc::testing::RunProcess({"sqlite3", "-bail", database_.string(), bad}).status, 0);
    EXPECT_EQ(KindOf(As(bob_, deep_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_NO_ACCESS);
    AdFolderPtr deep = As(admin_, deep_);
    deep->AddPermissions(Set(admin_, deep, {{L"QA", 3}}));
    deep->CommitPermissions();
    EXPECT_EQ(Stored("SELECT group_dbid, kind FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(deep_->GetDbId()) + ";"),
              std::to_string(qa_) + "|3\n");
}

TEST_F(FolderPermissions, AFailedCommitLeavesTheStoredPermissionsAsTheyWere) {
    const std::string stored = "SELECT group_dbid, kind FROM folder_permissions WHERE "
                               "folder_dbid = " +
                               std::to_string(projects_->GetDbId()) + " ORDER BY 1, 2;";
    const std::string before = Stored(stored);
    AdFolderPtr projects = As(admin_, projects_);
    projects->RemovePermissions(Set(admin_, projects, {{L"QA", 3}}));
    projects->AddPermissions(Set(admin_, projects, {{L"Engineering", 3}}));
    store::FailOnCall("CommitPermissions", 1);
    EXPECT_TRUE(Contains(FailureOf([&] { projects->CommitPermissions(); }), L"CommitPermissions"));
    EXPECT_EQ(Stored(stored), before);
    // The changes are still held, and a second commit writes them.
    projects->CommitPermissions();
    EXPECT_EQ(KindOf(As(bob_, projects_)->GetPermissionForGroup(engineering_)),
              AD_PERMISSION_READ_WRITE);
    EXPECT_TRUE(As(bob_, projects_)->GetPermissionForGroup(qa_) == nullptr);
}

TEST_F(WorkspaceTest, AFailedWriteLeavesNoItemBehind) {
    AdBucketPtr top = PublicTop(alice_);
    store::FailOnCall("CreateBucket", 1);
    EXPECT_FALSE(FailureOf([&] {
                     BuildBucket(alice_, 0, L"Never", 1, 0, top, nullptr, nullptr, 0);
                 }).empty());
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Never';"), "0\n");
    AdBucketPtr made = BuildBucket(alice_, 0, L"Never", 1, 0, top, nullptr, nullptr, 0);
    made->SetName(L"Changed");
    store::FailOnCall("UpdateBucket", 1);
    EXPECT_FALSE(FailureOf([&] { made->Update(); }).empty());
    EXPECT_EQ(GetBucket(bob_, made->GetDbId())->GetName(), CString(L"Never"));
    UnbuildBucket(alice_, made);
}

TEST_F(WorkspaceTest, PersonalFoldersAreWritableByTheirOwnerOnly) {
    AdBucketPtr bobs = PersonalTop(bob_);
    EXPECT_TRUE(AdFolder::GetFolderFromBucket(bobs)->IsWritable());
    EXPECT_FALSE(GetFolder(alice_, bobs->GetDbId())->IsWritable());
    AdSessionPtr admin = metadata::testing::LogOn(sample::kAdmin);
    EXPECT_TRUE(GetFolder(admin, bobs->GetDbId())->IsWritable()); // a superuser's right

    // A public folder without permissions: not for an ordinary user.
    AdBucketPtr open = Folder(alice_, PublicTop(alice_), L"Unguarded");
    EXPECT_FALSE(GetFolder(bob_, open->GetDbId())->IsWritable());
    EXPECT_TRUE(GetFolder(bob_, open->GetDbId())->GetPermission() == nullptr);
    EXPECT_TRUE(GetFolder(alice_, open->GetDbId())->IsWritable());

    AdBucketPtr query =
        BuildBucket(bob_, bob_->GetSessionUserId(), L"Mine", 1, 0, bobs, nullptr, nullptr, 0);
    EXPECT_TRUE(AdFolder::LookupFolderFromBucket(query) == nullptr);
    EXPECT_TRUE(
        Contains(FailureOf([&] { AdFolder::GetFolderFromBucket(query); }), L"is not a folder"));
    EXPECT_EQ(AdFolder::GetFolderFromBucket(bobs)->GetPathname(3),
              GetPersonalFolderNameFromResource());
    UnbuildBucket(bob_, query);
    UnbuildBucket(alice_, open);
}

} // namespace
} // namespace lumarc::userdata::testing
