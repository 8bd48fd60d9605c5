// The workspace tree met by hostile writes: types of more than one kind, folder chains changed
// to other kinds and moved under each other, rows an earlier version left (mixed types, an item
// of another kind holding others, a loop), deletes of folders that hold items, and names stored
// before the name rule that stay usable until renamed. After every sequence the sqlite3 shell
// walks the rows: every item reached from a top level, none among another user's folders.
#include "WorkspaceRulesFixture.h"

#include "lumarc/store/FolderAccess.h"
#include "lumarc/text.h"

#include <string>
#include <vector>

namespace lumarc::store {
namespace {

// One kind per item: a type that holds a tree or setting kind's bit is that kind alone. A type
// holding none is another kind, kept at its owner's top level.
TEST_F(WorkspaceRules, ATypeOfMoreThanOneKindIsRefusedToEveryone) {
    const long owner = admin_->UserId();
    const long folder = Make(*admin_, Row(kBucketFolder, owner, 0, L"Top"));
    const long query = Make(*admin_, Row(kBucketQuery, owner, folder, L"Query"));
    const int refused[] = {
        3,  5,         6,          7,     257,           513, 769, // tree kinds mixed
        9,  36,        2049,       65537, 1 | (1 << 30),           // a tree kind and other bits
        80, 16 | 2048, 1024 | 4096};                               // settings too
    const std::string before = Stored("SELECT * FROM buckets ORDER BY seq;");
    for (int type : refused) {
        SCOPED_TRACE(type);
        EXPECT_EQ(FailureOf([&] { Make(*admin_, Row(type, owner, folder, L"Two")); }),
                  msg::kBucketKindNotOne);
        EXPECT_EQ(FailureOf([&] { Make(*admin_, Row(type, owner, 0, L"Two")); }),
                  msg::kBucketKindNotOne);
        EXPECT_EQ(Change(*admin_, query, [&](BucketRow &r) { r.type = type; }),
                  msg::kBucketKindNotOne);
    }
    EXPECT_EQ(Stored("SELECT * FROM buckets ORDER BY seq;"), before);
    for (int type : {kBucketChart, kBucketReport, kBucketReportFormat})
        EXPECT_EQ(Change(*admin_, query, [&](BucketRow &r) { r.type = type; }), 0) << type;
    Make(*admin_, Row(2048, owner, 0, L"Another kind"));
}

// Two chains of 241 folders: changed to another kind, moved under each other or under
// themselves, every write that would put an item out of every top level's reach, or a folder
// deeper than the transport carries, is refused; so are the same writes over types an earlier
// version stored, whose items holding others are judged whatever their type.
TEST_F(WorkspaceRules, NoSequenceOfWritesLeavesAnItemThatNoTopLevelReaches) {
    const long owner = alice_->UserId();
    auto chain = [&](const wchar_t *name, int below) {
        std::vector<long> made{Make(*alice_, Row(kBucketFolder, owner, 0, name))};
        while (static_cast<int>(made.size()) <= below)
            made.push_back(Make(*alice_, Row(kBucketFolder, owner, made.back(), L"level")));
        return made;
    };
    const std::vector<long> a = chain(L"A", 240), b = chain(L"B", 240), c = chain(L"C", 20);
    const std::string before = Stored("SELECT * FROM buckets ORDER BY seq;");

    auto type = [](int t) { return [t](BucketRow &r) { r.type = t; }; };
    auto under = [](long parent) { return [parent](BucketRow &r) { r.parent = parent; }; };
    EXPECT_EQ(Change(*alice_, a[0], type(5)), msg::kBucketKindNotOne);
    EXPECT_EQ(Change(*alice_, a[0], type(kBucketQuery)), msg::kFolderKeepsKind);
    EXPECT_EQ(Change(*alice_, b[0], under(a.back())), msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, a[0], under(b.back())), msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, a[0], under(a.back())), msg::kFolderCycle);
    EXPECT_EQ(Change(*alice_, a[1], under(a[200])), msg::kFolderCycle);
    EXPECT_EQ(Change(*admin_, c[0], under(a.back())), msg::kFolderTooDeep);
    EXPECT_EQ(Stored("SELECT * FROM buckets ORDER BY seq;"), before);

    // As an earlier version stored them: both chains' tops of type 5, and a folder of C that
    // holds 19 below it made a query.
    WriteWithShell("UPDATE buckets SET type = 5 WHERE dbid IN (" + std::to_string(a[0]) + ", " +
                   std::to_string(b[0]) +
                   "); UPDATE buckets SET type = 1 WHERE dbid = " + std::to_string(c[1]) + ";");
    EXPECT_EQ(Change(*alice_, b[0], under(a.back())), msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, b[0],
                     [&](BucketRow &r) {
                         r.type = kBucketFolder;
                         r.parent = a.back();
                     }),
              msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, c[1], under(a.back())), msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, c[1], under(c[5])), msg::kFolderCycle);
    EXPECT_EQ(Change(*alice_, c[1], type(kBucketChart)), msg::kFolderKeepsKind);
    // Made folders again where they are, they are what they were.
    for (long top : {a[0], b[0], c[1]})
        EXPECT_EQ(Change(*alice_, top, type(kBucketFolder)), 0);
    // The deepest folder still takes a query; a folder with 9 below fits under depth 241, one
    // with 10 below does not.
    Make(*alice_, Row(kBucketQuery, owner, a.back(), L"query"));
    EXPECT_EQ(Change(*alice_, c[10], under(a[240])), msg::kFolderTooDeep);
    EXPECT_EQ(Change(*alice_, c[11], under(a[240])), 0);
    EXPECT_EQ(TreeShape(), "unreached 0|misplaced 0|deepest folder 251\n");
}

// Two folders an earlier version (or another program) left looped into each other, and a folder
// below them: no top level reaches them, and nothing may be put there, not even an item that holds
// nothing and so adds nothing to a folder's depth. The walk up from the place ends at its bound,
// where the chain has shown it never reaches a top level.
TEST_F(WorkspaceRules, NothingIsMadeOrMovedWhereALoopKeepsItFromEveryTopLevel) {
    const long owner = alice_->UserId();
    const long top = Make(*alice_, Row(kBucketFolder, owner, 0, L"Top"));
    const long query = Make(*alice_, Row(kBucketQuery, owner, top, L"Query"));
    const long chart = Make(*alice_, Row(kBucketChart, owner, top, L"Chart"));
    const std::string id = std::to_string(owner);
    WriteWithShell("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) VALUES "
                   "(900001, 4, " +
                   id + ", 900002, 'one'), (900002, 4, " + id + ", 900001, 'two'), (900003, 4, " +
                   id + ", 900001, 'below');");
    const std::string before = Stored("SELECT * FROM buckets ORDER BY seq;");
    ASSERT_EQ(TreeShape(), "unreached 3|misplaced 0|deepest folder 1\n");

    for (long looped : {900001L, 900002L, 900003L}) {
        SCOPED_TRACE(looped);
        EXPECT_EQ(FailureOf([&] { Make(*alice_, Row(kBucketQuery, owner, looped, L"Made")); }),
                  msg::kFolderTooDeep);
        for (long item : {query, chart})
            EXPECT_EQ(Change(*alice_, item, [&](BucketRow &r) { r.parent = looped; }),
                      msg::kFolderTooDeep);
    }
    EXPECT_EQ(Stored("SELECT * FROM buckets ORDER BY seq;"), before);
    EXPECT_EQ(TreeShape(), "unreached 3|misplaced 0|deepest folder 1\n");
}

// A deleted folder takes everything below it, so nothing is left without its folder (a loop an
// earlier version left goes whole); a folder holding an item the user may not remove stays
// whole.
TEST_F(WorkspaceRules, ADeletedFolderTakesEverythingBelowItOrNothing) {
    const long owner = alice_->UserId();
    std::vector<long> chain{Make(*alice_, Row(kBucketFolder, owner, 0, L"Doomed"))};
    for (int i = 0; i < 30; ++i) {
        chain.push_back(Make(*alice_, Row(kBucketFolder, owner, chain.back(), L"level")));
        Make(*alice_, Row(kBucketQuery, owner, chain.back(), L"query"));
    }
    const long publicTop = Make(*alice_, Row(kBucketFolder, 0, 0, L"Public Queries"));
    const long open = Make(*alice_, Row(kBucketFolder, 0, publicTop, L"Open"));
    const long locked = Make(*alice_, Row(kBucketFolder, 0, open, L"Locked"));
    Make(*alice_, Row(kBucketQuery, 0, locked, L"Kept"));
    std::vector<FolderPermission> readWrite, readOnly;
    for (long group : UserGroupIds(*admin_, bob_->UserId())) {
        readWrite.push_back({group, kPermissionReadWrite});
        readOnly.push_back({group, kPermissionReadOnly});
    }
    ReplaceFolderPermissions(admin_->DataDb(), publicTop, readWrite);
    ReplaceFolderPermissions(admin_->DataDb(), locked, readOnly);
    WriteWithShell("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) VALUES "
                   "(900001, 4, " +
                   std::to_string(owner) + ", 900002, 'one'), (900002, 4, " +
                   std::to_string(owner) + ", 900001, 'two');");

    DeleteBucket(*alice_, chain[1]);
    DeleteBucket(*alice_, 900001);
    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE owner_dbid = " + std::to_string(owner) +
                     " ORDER BY seq;"),
              "Doomed\n");
    const std::string before = Stored("SELECT * FROM buckets ORDER BY seq;");
    EXPECT_EQ(FailureOf([&] { DeleteBucket(*bob_, open); }), msg::kFolderNotWritable);
    EXPECT_EQ(Stored("SELECT * FROM buckets ORDER BY seq;"), before);
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(locked) + ";"),
              std::to_string(readOnly.size()) + "\n");
    DeleteBucket(*alice_, open);
    EXPECT_EQ(Stored("SELECT count(*) FROM folder_permissions WHERE folder_dbid = " +
                     std::to_string(locked) + ";"),
              "0\n");
    EXPECT_EQ(TreeShape(), "unreached 0|misplaced 0|deepest folder 1\n");
}

// Names an earlier version stored (U+FFFE, a control character, 300 characters) stay usable:
// the item is marked, moved and saved under them; a new name is judged, the same one refused.
TEST_F(WorkspaceRules, AStoredNameIsJudgedOnlyWhenItChanges) {
    const long owner = alice_->UserId();
    const long top = Make(*alice_, Row(kBucketFolder, owner, 0, L"Top"));
    const long other = Make(*alice_, Row(kBucketFolder, owner, top, L"Other"));
    const struct {
        long dbid;
        const char *name; // SQL
        int refused;
    } stored[] = {
        {900001, "'Old' || char(65534)", msg::kBucketNameNonXml},
        {900002, "'Tab' || char(9) || 'bed'", msg::kBucketNameControl},
        {900003, "replace(hex(zeroblob(150)), '0', 'a')", msg::kBucketNameTooLong},
    };
    for (const auto &s : stored) {
        SCOPED_TRACE(s.dbid);
        WriteWithShell("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name) VALUES (" +
                       std::to_string(s.dbid) + ", 1, " + std::to_string(owner) + ", " +
                       std::to_string(top) + ", " + s.name + ");");
        const std::string name =
            Stored("SELECT hex(name) FROM buckets WHERE dbid = " + std::to_string(s.dbid) + ";");
        EXPECT_EQ(Change(*alice_, s.dbid, [](BucketRow &r) { r.subtype |= 1; }), 0);
        EXPECT_EQ(Change(*alice_, s.dbid, [&](BucketRow &r) { r.parent = other; }), 0);
        EXPECT_EQ(Change(*alice_, s.dbid, [](BucketRow &r) { r.data = {1, 2, 3}; }), 0);
        EXPECT_EQ(Change(*alice_, s.dbid, [](BucketRow &r) { r.subtype &= ~1; }), 0);
        EXPECT_EQ(Stored("SELECT hex(name), parent_dbid, subtype, hex(data) FROM buckets WHERE "
                         "dbid = " +
                         std::to_string(s.dbid) + ";"),
                  name.substr(0, name.size() - 1) + "|" + std::to_string(other) + "|0|010203\n");
        EXPECT_EQ(Change(*alice_, s.dbid, [](BucketRow &r) { r.name += L"x"; }), s.refused);
        EXPECT_EQ(Change(*alice_, s.dbid, [](BucketRow &r) { r.name = L"Renamed"; }), 0);
        DeleteBucket(*alice_, s.dbid);
    }
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid BETWEEN 900001 AND 900003;"), "0\n");
}

} // namespace
} // namespace lumarc::store
