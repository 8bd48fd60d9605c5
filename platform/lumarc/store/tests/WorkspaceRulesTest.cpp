// The store's rules for workspace items met by hostile writes: settings whose type also holds a
// tree kind, items given to another user, names an XML document cannot carry, folder chains
// deeper than the transport carries, and name lookups over rows other programs wrote. Every
// verdict on what was stored is the sqlite3 shell's.
#include "WorkspaceRulesFixture.h"

#include "lumarc/store/UserDatabase.h"
#include "lumarc/text.h"

#include <filesystem>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// A settings reader takes an item by its own kind's bit: a public preference stored with a tree
// bit as well (65 = 64 | 1) would become everyone's preference, written by a user who may write
// only public folders. No type may mix the two; what an earlier version stored that way is
// judged as the setting it is read as.
TEST_F(WorkspaceRules, ATypeMixingATreeKindWithASettingIsRefusedAndStoredOnesAreSettings) {
    const int mixed[] = {kBucketPreference | kBucketQuery,        // 65: a preference
                         kBucketPreference | kBucketFolder,       // 68: the grid font's kind
                         kBucketRecordTypeSetting | kBucketChart, // 18: favourites
                         kBucketInputTemplate | kBucketReport, kBucketStartUpList | kBucketFolder};
    for (int type : mixed) {
        SCOPED_TRACE(type);
        for (Session *who : {alice_.get(), admin_.get()}) {
            EXPECT_EQ(FailureOf([&] { Make(*who, Row(type, 0, 0, L"GridFont")); }),
                      msg::kBucketKindMixed);
            EXPECT_EQ(FailureOf([&] { Make(*who, Row(type, who->UserId(), 0, L"GridFont")); }),
                      msg::kBucketKindMixed);
        }
    }
    // The plain kinds keep their rules: a public setting is a super user's, a public tree item
    // a public-folder administrator's.
    EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketPreference, 0, 0, L"GridFont")); }),
              msg::kTopLevelNotWritable);
    const long folder = Make(*alice_, Row(kBucketFolder, 0, 0, L"Shared"));
    Make(*admin_, Row(kBucketPreference, 0, 0, L"GridFont"));
    EXPECT_EQ(Stored("SELECT type, owner_dbid, name FROM buckets WHERE name IN ('Shared', "
                     "'GridFont') ORDER BY seq;"),
              "4|0|Shared\n64|0|GridFont\n");

    // Nor does a change make an item of a mixed type, whoever makes it.
    BucketRow changed = *LoadBucket(admin_->DataDb(), folder);
    changed.type |= kBucketPreference;
    EXPECT_EQ(FailureOf([&] { UpdateBucket(*admin_, changed); }), msg::kBucketKindMixed);

    // A public "preference" of type 65 an earlier version stored is judged as the setting it is
    // read as: the public-folder administrator may neither change nor remove it; a super user
    // removes it.
    WriteWithShell("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) "
                   "VALUES (900001, 65, 0, 0, 'ViewPref');");
    BucketRow planted = *LoadBucket(alice_->DataDb(), 900001);
    planted.name = L"ViewPref2";
    EXPECT_EQ(FailureOf([&] { UpdateBucket(*alice_, planted); }), msg::kTopLevelNotWritable);
    EXPECT_EQ(FailureOf([&] { DeleteBucket(*alice_, 900001); }), msg::kTopLevelNotWritable);
    EXPECT_EQ(Stored("SELECT type, name FROM buckets WHERE dbid = 900001;"), "65|ViewPref\n");
    DeleteBucket(*admin_, 900001);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = 900001;"), "0\n");
}

// bob's own folder is his to write, but not to fill with alice's items: a favourite query whose
// owner is alice would show among her favourites, and she could neither change nor remove it.
TEST_F(WorkspaceRules, AUserGivesNoItemToAnotherUser) {
    const long alice = alice_->UserId();
    const long bob = bob_->UserId();
    const long bobs = Make(*bob_, Row(kBucketFolder, bob, 0, L"Personal Queries"));
    const long shared = Make(*alice_, Row(kBucketFolder, 0, 0, L"Public Queries"));
    const std::string everything =
        "SELECT type, owner_dbid, parent_dbid, name FROM buckets ORDER BY seq;";
    const std::string before = Stored(everything);

    BucketRow favourite = Row(kBucketQuery, alice, bobs, L"Favourite");
    favourite.subtype = 1;
    EXPECT_EQ(FailureOf([&] { Make(*bob_, favourite); }), msg::kBucketOwnerNotGiven);
    EXPECT_EQ(FailureOf([&] { Make(*bob_, Row(kBucketFolder, alice, bobs, L"Hers")); }),
              msg::kBucketOwnerNotGiven);
    EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketQuery, bob, shared, L"His")); }),
              msg::kBucketOwnerNotGiven);
    EXPECT_EQ(Stored(everything), before);

    // His own item he may not give away either; what he makes is his own, or public where he may
    // write public items.
    BucketRow mine = Row(kBucketQuery, bob, bobs, L"Mine");
    mine.subtype = 1;
    mine.dbid = Make(*bob_, mine);
    BucketRow given = mine;
    given.owner = alice;
    EXPECT_EQ(FailureOf([&] { UpdateBucket(*bob_, given); }), msg::kBucketOwnerNotGiven);
    const long inPublic = Make(*alice_, Row(kBucketQuery, 0, shared, L"Everyone's"));
    Make(*alice_, Row(kBucketQuery, alice, shared, L"Alice's, in public"));
    EXPECT_EQ(Stored("SELECT owner_dbid, name FROM buckets WHERE dbid IN (" +
                     std::to_string(mine.dbid) + ", " + std::to_string(inPublic) +
                     ") ORDER BY seq;"),
              std::to_string(bob) + "|Mine\n0|Everyone's\n");

    // A super user may give items to anyone, in a place where they may lie; an item's owner
    // unchanged is no gift.
    Make(*admin_, Row(kBucketQuery, alice, shared, L"Given by the administrator"));
    BucketRow renamed = *LoadBucket(alice_->DataDb(), inPublic);
    renamed.name = L"Everyone's, renamed";
    UpdateBucket(*alice_, renamed);
    EXPECT_EQ(Stored("SELECT owner_dbid FROM buckets WHERE name = 'Given by the administrator';"),
              std::to_string(alice) + "\n");
}

// U+FFFE and U+FFFF (and surrogates, and beyond U+10FFFF) are no characters of an XML document:
// a name holding one could be neither exported nor reported.
TEST_F(WorkspaceRules, ANameWithACharacterXmlCannotCarryIsRefused) {
    const long top = Make(*alice_, Row(kBucketFolder, alice_->UserId(), 0, L"Top"));
    const struct {
        std::wstring name;
        std::wstring position;
        std::wstring code;
    } refused[] = {
        {std::wstring(L"ab") + wchar_t(0xFFFE), L"3", L"U+FFFE"},
        {std::wstring(1, wchar_t(0xFFFF)) + L"x", L"1", L"U+FFFF"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b", L"2", L"U+D800"},
        {std::wstring(L"a") + wchar_t(0x110000), L"2", L"U+110000"},
    };
    for (const auto &c : refused) {
        for (int type : {kBucketFolder, kBucketPreference}) {
            SCOPED_TRACE(c.code);
            try {
                Make(*alice_, Row(type, alice_->UserId(), type == kBucketFolder ? top : 0, c.name));
                ADD_FAILURE() << "stored";
            } catch (const StoreError &error) {
                EXPECT_EQ(error.Message(), msg::kBucketNameNonXml);
                EXPECT_EQ(error.Params(),
                          (MessageParams{{L"position", c.position}, {L"code", c.code}}));
            }
        }
        BucketRow renamed = *LoadBucket(alice_->DataDb(), top);
        renamed.name = c.name;
        EXPECT_EQ(FailureOf([&] { UpdateBucket(*alice_, renamed); }), msg::kBucketNameNonXml);
    }
    // The characters around them are names' as ever.
    Make(*alice_,
         Row(kBucketFolder, alice_->UserId(), top, std::wstring(L"x") + wchar_t(0xFFFD) + L"y"));
    Make(*alice_, Row(kBucketFolder, alice_->UserId(), top, L"smile \U0001F600"));
    EXPECT_EQ(Stored("SELECT hex(name) FROM buckets WHERE owner_dbid = " +
                     std::to_string(alice_->UserId()) + " ORDER BY seq;"),
              "546F70\n78EFBFBD79\n736D696C6520F09F9880\n");
}

// The transport carries 251 folders below its document element and above a query; the store
// holds no folder deeper, whether made there or moved there with the folders below it. A parent
// chain an earlier version damaged into a loop is refused too, not walked for ever.
TEST_F(WorkspaceRules, NoFolderLiesDeeperThanTheTransportCarries) {
    const long owner = alice_->UserId();
    std::vector<long> chain{Make(*alice_, Row(kBucketFolder, owner, 0, L"Personal Queries"))};
    while (chain.size() < static_cast<size_t>(kMaxFolderDepth))
        chain.push_back(Make(*alice_, Row(kBucketFolder, owner, chain.back(), L"level")));
    EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketFolder, owner, chain.back(), L"deeper")); }),
              msg::kFolderTooDeep);
    // Items other than folders still go into the deepest folder.
    Make(*alice_, Row(kBucketQuery, owner, chain.back(), L"query"));

    // A folder with a folder below it fits below depth 249, not below 250.
    const long moved = Make(*alice_, Row(kBucketFolder, owner, chain[0], L"moved"));
    Make(*alice_, Row(kBucketFolder, owner, moved, L"below"));
    BucketRow move = *LoadBucket(alice_->DataDb(), moved);
    move.parent = chain[kMaxFolderDepth - 2];
    EXPECT_EQ(FailureOf([&] { UpdateBucket(*alice_, move); }), msg::kFolderTooDeep);
    move.parent = chain[kMaxFolderDepth - 3];
    UpdateBucket(*alice_, move);

    const std::string deepest =
        "WITH RECURSIVE down(dbid, depth) AS (SELECT dbid, 1 FROM buckets WHERE type = 4 AND "
        "parent_dbid = 0 AND owner_dbid = " +
        std::to_string(owner) +
        " UNION ALL SELECT b.dbid, depth + 1 FROM buckets b JOIN down ON "
        "b.parent_dbid = down.dbid WHERE b.type = 4) SELECT max(depth), count(*) FROM down;";
    EXPECT_EQ(Stored(deepest),
              std::to_string(kMaxFolderDepth) + "|" + std::to_string(kMaxFolderDepth + 2) + "\n");

    WriteWithShell("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) VALUES "
                   "(900001, 4, " +
                   std::to_string(owner) + ", 900002, 'one'), (900002, 4, " +
                   std::to_string(owner) + ", 900001, 'two');");
    EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketFolder, owner, 900001, L"looped")); }),
              msg::kFolderTooDeep);
}

// Names are found through their folded form; rows another program wrote or renamed without it
// are still compared by their names, and a file made before the folded names gets them.
TEST_F(WorkspaceRules, NameLookupsReachRowsWrittenWithoutTheFoldedName) {
    const long owner = alice_->UserId();
    const long top = Make(*alice_, Row(kBucketFolder, owner, 0, L"Top"));
    const long renamed = Make(*alice_, Row(kBucketFolder, owner, top, L"Alpha"));
    Make(*alice_, Row(kBucketFolder, owner, top, L"Stra\u00DFe"));
    WriteWithShell("UPDATE buckets SET name = 'Beta' WHERE dbid = " + std::to_string(renamed) +
                   "; INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) VALUES "
                   "(900001, 4, " +
                   std::to_string(owner) + ", " + std::to_string(top) + ", 'Gamma');");
    EXPECT_EQ(Stored("SELECT name, quote(name_key) FROM buckets WHERE parent_dbid = " +
                     std::to_string(top) + " ORDER BY seq;"),
              "Beta|NULL\nStra\xC3\x9F"
              "e|'strasse'\nGamma|NULL\n");

    for (const wchar_t *taken : {L"BETA", L"gamma", L"STRASSE"})
        EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketFolder, owner, top, taken)); }),
                  msg::kBucketNameTaken)
            << text::ToUtf8(taken);
    EXPECT_EQ(FindBucketByPath(alice_->DataDb(), owner, L"top/beta", kBucketFolder, 0), renamed);
    EXPECT_EQ(FindBucketByPath(alice_->DataDb(), owner, L"Top/GAMMA", kBucketFolder, 0), 900001);
    EXPECT_EQ(FindBucketByPath(alice_->DataDb(), owner, L"Top/Alpha", kBucketFolder, 0), 0);
    // The old name is free again.
    Make(*alice_, Row(kBucketFolder, owner, top, L"ALPHA"));

    // A copy of the file as it was before the folded names: opened, it gets them.
    const fs::path copy = fs::path(lumarc::testing::MakeScratchDir("name-key")) / "OLD.db";
    lumarc::testing::ProcessResult dropped =
        lumarc::testing::RunProcess({"sqlite3", testing::DatabaseFile(sample::kDatabase).string(),
                                     ".backup '" + copy.string() + "'"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    dropped = lumarc::testing::RunProcess({"sqlite3", copy.string(),
                                           "DROP TRIGGER buckets_name_changed; DROP INDEX "
                                           "buckets_name_key; ALTER TABLE buckets DROP COLUMN "
                                           "name_key;"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    { UserDatabase reopened(copy); }
    EXPECT_EQ(testing::Sqlite3(copy, "SELECT name_key FROM buckets WHERE parent_dbid = " +
                                         std::to_string(top) + " ORDER BY seq;"),
              "beta\nstrasse\ngamma\nalpha\n");
}

} // namespace
} // namespace lumarc::store
