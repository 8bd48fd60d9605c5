// Whose an item is, met by another user's writes: alice's query in the public folder "Shared",
// where bob may write, is neither marked, taken nor planted among bob's personal folders by him,
// and alice keeps finding, un-marking and deleting what she owns, even where she may not write.
// Every verdict on what was stored is the sqlite3 shell's.
#include "WorkspaceRulesFixture.h"

#include "lumarc/store/FolderAccess.h"

#include <functional>
#include <string>

namespace lumarc::store {
namespace {

// Public Queries/Shared/Inner, public; bob's groups may read and write Shared (and Inner below
// it). alice's query "Triage" lies in Shared, her "Nested" in Inner; bob has his own top folder.
class WorkspaceOwners : public WorkspaceRules {
protected:
    void SetUp() override {
        WorkspaceRules::SetUp();
        alice = alice_->UserId();
        bob = bob_->UserId();
        const long publicTop = Make(*alice_, Row(kBucketFolder, 0, 0, L"Public Queries"));
        shared = Make(*alice_, Row(kBucketFolder, 0, publicTop, L"Shared"));
        inner = Make(*alice_, Row(kBucketFolder, 0, shared, L"Inner"));
        Grant(shared, bob, kPermissionReadWrite);
        bobs = Make(*bob_, Row(kBucketFolder, bob, 0, L"Personal Queries"));
        triage = Make(*alice_, Row(kBucketQuery, alice, shared, L"Triage"));
        nested = Make(*alice_, Row(kBucketQuery, alice, inner, L"Nested"));
    }

    // Gives each of the user's groups `kind` on the folder, as a security administrator would.
    void Grant(long folder, long user, int kind) {
        std::vector<FolderPermission> permissions;
        for (long group : UserGroupIds(*admin_, user))
            permissions.push_back({group, kind});
        ASSERT_FALSE(permissions.empty());
        ReplaceFolderPermissions(admin_->DataDb(), folder, permissions);
    }

    // The owner's favourites, as the desktop's query menu lists them.
    std::vector<long> Favourites(long owner) const {
        return BucketIdsWithSubtype(alice_->DataDb(), owner, kBucketTreeKinds, 1, 0);
    }

    static std::string Everything() {
        return Stored("SELECT dbid, type, subtype, owner_dbid, parent_dbid, name, text FROM "
                      "buckets ORDER BY seq;");
    }

    long alice = 0, bob = 0, shared = 0, inner = 0, bobs = 0, triage = 0, nested = 0;
};

TEST_F(WorkspaceOwners, AnotherUsersItemInAPublicFolderIsNeitherMarkedTakenNorPlanted) {
    const std::string before = Everything();
    const struct {
        const char *what;
        Session *who;
        long item;
        std::function<void(BucketRow &)> change;
        int refused;
    } attempts[] = {
        {"bob marks it a favourite", bob_.get(), triage, [](BucketRow &r) { r.subtype |= 1; },
         msg::kBucketNotYours},
        {"bob sets the mark beside it", bob_.get(), triage, [](BucketRow &r) { r.subtype |= 2; },
         msg::kBucketNotYours},
        {"bob takes it", bob_.get(), triage, [&](BucketRow &r) { r.owner = bob; },
         msg::kBucketNotYours},
        {"bob makes it public", bob_.get(), triage, [](BucketRow &r) { r.owner = 0; },
         msg::kBucketNotYours},
        {"bob plants it in his folder", bob_.get(), triage, [&](BucketRow &r) { r.parent = bobs; },
         msg::kFolderNotWritable},
        {"bob takes and plants it", bob_.get(), triage,
         [&](BucketRow &r) {
             r.owner = bob;
             r.parent = bobs;
             r.subtype = 1;
         },
         msg::kBucketNotYours},
        {"bob plants the public folder that holds hers", bob_.get(), inner,
         [&](BucketRow &r) { r.parent = bobs; }, msg::kFolderNotWritable},
        {"bob plants that folder as his own", bob_.get(), inner,
         [&](BucketRow &r) {
             r.parent = bobs;
             r.owner = bob;
         },
         msg::kFolderNotWritable},
        {"bob makes the public folder that holds hers his own", bob_.get(), inner,
         [&](BucketRow &r) { r.owner = bob; }, msg::kFolderNotWritable},
        {"a super user plants it", admin_.get(), triage, [&](BucketRow &r) { r.parent = bobs; },
         msg::kFolderNotWritable},
    };
    for (const auto &attempt : attempts)
        EXPECT_EQ(Change(*attempt.who, attempt.item, attempt.change), attempt.refused)
            << attempt.what;
    // Nor does anyone make her an item there.
    EXPECT_EQ(FailureOf([&] { Make(*admin_, Row(kBucketQuery, alice, bobs, L"Planted")); }),
              msg::kFolderNotWritable);
    EXPECT_EQ(Everything(), before);
    EXPECT_TRUE(Favourites(alice).empty());

    // What the folder's rules let bob do to her item, he does; it stays hers, with her marks.
    ASSERT_EQ(Change(*alice_, triage, [](BucketRow &r) { r.subtype |= 1; }), 0);
    ASSERT_EQ(Change(*bob_, triage, [](BucketRow &r) { r.text = L"bob's text"; }), 0);
    EXPECT_EQ(Change(*bob_, triage, [](BucketRow &r) { r.subtype &= ~1; }), msg::kBucketNotYours);
    EXPECT_EQ(Stored("SELECT owner_dbid, parent_dbid, subtype, text FROM buckets WHERE dbid = " +
                     std::to_string(triage) + ";"),
              std::to_string(alice) + "|" + std::to_string(shared) + "|1|bob's text\n");
    EXPECT_EQ(Favourites(alice), std::vector<long>{triage});

    // A public item he may remove, he may take into his own folder, as the desktop moves it.
    const long loose = Make(*alice_, Row(kBucketQuery, 0, shared, L"Loose"));
    ASSERT_EQ(Change(*bob_, loose,
                     [&](BucketRow &r) {
                         r.owner = bob;
                         r.parent = bobs;
                     }),
              0);
    EXPECT_EQ(TreeShape(), "unreached 0|misplaced 0|deepest folder 3\n");

    ASSERT_EQ(Change(*alice_, triage, [](BucketRow &r) { r.subtype &= ~1; }), 0);
    DeleteBucket(*alice_, triage);
    DeleteBucket(*alice_, nested);
    EXPECT_EQ(
        Stored("SELECT count(*) FROM buckets WHERE owner_dbid = " + std::to_string(alice) + ";"),
        "0\n");
}

// Whatever others wrote, an owner un-marks and deletes her item where it lies: alice's favourite
// that an earlier version let bob plant in his folder, and bob's favourite in a public folder
// where a security administrator left him read only. Other changes keep the folder's rules.
TEST_F(WorkspaceOwners, ItsOwnerUnmarksAndDeletesAnItemWhereverOthersLeftIt) {
    WriteWithShell("INSERT INTO buckets (dbid, type, subtype, owner_dbid, parent_dbid, name) "
                   "VALUES (900001, 1, 1, " +
                   std::to_string(alice) + ", " + std::to_string(bobs) + ", 'Planted');");
    const long locked = Make(*alice_, Row(kBucketFolder, 0, shared, L"Locked"));
    Grant(locked, bob, kPermissionReadOnly);
    BucketRow given = Row(kBucketQuery, bob, locked, L"Given");
    given.subtype = 1;
    const long his = Make(*admin_, given);
    EXPECT_EQ(Favourites(alice), std::vector<long>{900001});
    EXPECT_EQ(Favourites(bob), std::vector<long>{his});

    const struct {
        Session *owner;
        Session *other;
        long item;
    } cases[] = {{alice_.get(), bob_.get(), 900001}, {bob_.get(), alice_.get(), his}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(Change(*c.other, c.item, [](BucketRow &r) { r.subtype = 0; }),
                  msg::kBucketNotYours);
        EXPECT_EQ(Change(*c.owner, c.item, [](BucketRow &r) { r.name = L"Renamed"; }),
                  msg::kFolderNotWritable);
        EXPECT_EQ(Change(*c.owner, c.item, [](BucketRow &r) { r.subtype = 0; }), 0);
        EXPECT_TRUE(Favourites(c.owner->UserId()).empty());
        EXPECT_EQ(Stored("SELECT name, subtype FROM buckets WHERE dbid = " +
                         std::to_string(c.item) + ";"),
                  c.item == his ? "Given|0\n" : "Planted|0\n");
        EXPECT_EQ(FailureOf([&] { DeleteBucket(*c.owner, c.item); }), 0);
        EXPECT_EQ(
            Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(c.item) + ";"),
            "0\n");
    }
}

// The kinds alice's query may be changed to: those no tree shows (settings, kinds no listing
// reads, none) and the tree's other kinds.
const struct KindChange {
    int type;
    bool shownByTree;
} kKindChanges[] = {{kBucketPreference, false},
                    {kBucketInputTemplate, false},
                    {kBucketRecordTypeSetting, false},
                    {kBucketStartUpList, false},
                    {8, false},
                    {32, false},
                    {2048, false},
                    {0, false},
                    {0x100000, false},
                    {kBucketFolder, true},
                    {kBucketChart, true},
                    {kBucketReport, true},
                    {kBucketReportFormat, true}};

// bob writes in Shared, but alice's query there stays hers: made a setting or another kind it
// would leave her tree and lists (she could remove it only by its id), made a folder, chart,
// report or format it would no longer be the query she saved. A public item's kind follows the
// folder rules like the rest of it, within the kinds the tree shows.
TEST_F(WorkspaceOwners, AnotherUsersItemIsNotMadeAnotherKind) {
    const long loose = Make(*alice_, Row(kBucketQuery, 0, shared, L"Loose"));
    const std::string before = Everything();
    for (const KindChange &kind : kKindChanges)
        EXPECT_EQ(Change(*bob_, triage, [&](BucketRow &r) { r.type = kind.type; }),
                  msg::kBucketKindNotYours)
            << kind.type;
    BucketRow hidden = *LoadBucket(bob_->DataDb(), triage);
    hidden.type = kBucketPreference;
    const StoreError refused = RefusalOf([&] { UpdateBucket(*bob_, hidden); });
    EXPECT_EQ(refused.Message(), msg::kBucketKindNotYours);
    EXPECT_EQ(refused.Params(), (MessageParams{{L"name", L"Triage"}}));
    EXPECT_EQ(Everything(), before);

    EXPECT_EQ(Change(*bob_, loose, [](BucketRow &r) { r.type = kBucketChart; }), 0);
    EXPECT_EQ(Change(*bob_, loose, [](BucketRow &r) { r.type = kBucketPreference; }),
              msg::kBucketLeavesTree);
    EXPECT_EQ(
        Stored("SELECT type, owner_dbid FROM buckets WHERE dbid = " + std::to_string(loose) + ";"),
        "2|0\n");
}

// An item the tree shows keeps a kind the tree shows, whoever changes it: made a setting or a kind
// no listing reads, alice's query would vanish from her tree wherever it lies. Among the tree's
// kinds, her own change and a super user's are kept.
TEST_F(WorkspaceOwners, AnItemTheTreeShowsKeepsAKindTheTreeShows) {
    const long topLevel = Make(*alice_, Row(kBucketQuery, alice, 0, L"At the top"));
    for (Session *who : {alice_.get(), admin_.get()}) {
        for (long item : {triage, topLevel}) {
            for (const KindChange &kind : kKindChanges) {
                SCOPED_TRACE(::testing::Message() << "user " << who->UserId() << ", item " << item
                                                  << ", type " << kind.type);
                EXPECT_EQ(Change(*who, item, [&](BucketRow &r) { r.type = kind.type; }),
                          kind.shownByTree ? 0 : msg::kBucketLeavesTree);
                EXPECT_EQ(Stored("SELECT type, owner_dbid FROM buckets WHERE dbid = " +
                                 std::to_string(item) + ";"),
                          std::to_string(kind.shownByTree ? kind.type : kBucketQuery) + "|" +
                              std::to_string(alice) + "\n");
                if (kind.shownByTree) {
                    ASSERT_EQ(Change(*who, item, [](BucketRow &r) { r.type = kBucketQuery; }), 0);
                }
            }
        }
    }
    BucketRow hidden = *LoadBucket(admin_->DataDb(), triage);
    hidden.type = 2048;
    const StoreError refused = RefusalOf([&] { UpdateBucket(*admin_, hidden); });
    EXPECT_EQ(refused.Message(), msg::kBucketLeavesTree);
    EXPECT_EQ(refused.Params(), (MessageParams{{L"name", L"Triage"}, {L"type", L"2048"}}));
}

// A query an earlier version stored as a chart too (type 3), marked a favourite: its kind is
// judged only when it changes, as a name is, so its owner un-marks, renames, moves and deletes it
// as it is; a new kind is one kind.
TEST_F(WorkspaceOwners, AnItemStoredWithTwoKindsIsItsOwnersUntilItsKindChanges) {
    const long hers = Make(*alice_, Row(kBucketFolder, alice, 0, L"Personal Queries"));
    WriteWithShell("INSERT INTO buckets (dbid, type, subtype, owner_dbid, parent_dbid, name) "
                   "VALUES (900001, 3, 1, " +
                   std::to_string(alice) + ", " + std::to_string(hers) + ", 'Two kinds');");
    ASSERT_EQ(Favourites(alice), std::vector<long>{900001});

    EXPECT_EQ(Change(*alice_, 900001, [](BucketRow &r) { r.subtype = 0; }), 0);
    EXPECT_TRUE(Favourites(alice).empty());
    EXPECT_EQ(Change(*alice_, 900001, [](BucketRow &r) { r.name = L"Renamed"; }), 0);
    EXPECT_EQ(Change(*alice_, 900001, [&](BucketRow &r) { r.parent = shared; }), 0);
    EXPECT_EQ(Change(*alice_, 900001, [](BucketRow &r) { r.type = 7; }), msg::kBucketKindNotOne);
    EXPECT_EQ(Change(*alice_, 900001, [](BucketRow &r) { r.type = kBucketPreference; }),
              msg::kBucketLeavesTree);
    EXPECT_EQ(Stored("SELECT type, subtype, owner_dbid, parent_dbid, name FROM buckets WHERE "
                     "dbid = 900001;"),
              "3|0|" + std::to_string(alice) + "|" + std::to_string(shared) + "|Renamed\n");

    DeleteBucket(*alice_, 900001);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = 900001;"), "0\n");
}

} // namespace
} // namespace lumarc::store
