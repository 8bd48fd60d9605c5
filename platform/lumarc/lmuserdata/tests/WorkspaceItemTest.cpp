// Workspace items: building, listing, finding by id and by both path forms across owners, the
// name rules that keep paths unambiguous, and the item kinds other components keep there.
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

// Exercises workspace items through the sessions of alice and bob and compares the outcome with
// the rows that the sqlite3 shell reads from the database file. ItemsAcrossOwners builds the same
// folder and query names below the public and the personal top folder, so its tests can show that
// the owner, not just the path, selects an item. The tests on plain WorkspaceTest build their own
// items to check names, quoting, settings, start-up lists, write rights, deletion and mastership.
// Changes are made on an item object and stored by Update, and refusals are caught as text by
// FailureOf.
const unsigned char kBlock[] = {0x00, 0x01, 0xFE, 0x27, 0x3B, 0x00};

// Public Queries/Triage/All Defects and Personal Queries/Triage/All Defects of alice: the same
// path below two owners.
class ItemsAcrossOwners : public WorkspaceTest {
protected:
    // The base SetUp has to run first, as it opens the session used here. Folders come before the
    // queries that name them as parent. The public query stores the whole block and the personal
    // one only its first 3 bytes.
    void SetUp() override {
        WorkspaceTest::SetUp();
        defects_ = GetEntityDef(alice_, L"Defect");
        publicTriage_ = Folder(alice_, PublicTop(alice_), L"Triage");
        personalTriage_ = Folder(alice_, PersonalTop(alice_), L"Triage");
        publicQuery_ = BuildBucket(alice_, 0, L"All Defects", AD_BUCKET_TYPE_QUERY, 0,
                                   publicTriage_, defects_, kBlock, sizeof kBlock);
        personalQuery_ = BuildBucket(alice_, alice_->GetSessionUserId(), L"All Defects",
                                     AD_BUCKET_TYPE_QUERY, 0, personalTriage_, defects_, kBlock, 3);
    }

    // Both queries go before both folders, so a folder is unbuilt after its query. The order also
    // suits the test that moves the public query into the personal folder.
    void TearDown() override {
        for (AdBucketPtr item : {publicQuery_, personalQuery_, publicTriage_, personalTriage_})
            UnbuildBucket(alice_, item);
    }

    AdEntityDef *defects_ = nullptr;
    AdBucketPtr publicTriage_, personalTriage_, publicQuery_, personalQuery_;
};

// SetUp has already asked for the public top folder, so both calls here are repeats. Equal ids
// show that the two sessions share one folder, and the row count shows that no second one was
// stored.
TEST_F(ItemsAcrossOwners, ThePublicTopFolderIsMadeOnceAndFoundByEveryone) {
    AdBucketPtr mine = GetPublicTopFolder(alice_);
    AdBucketPtr theirs = GetPublicTopFolder(bob_);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(mine->GetDbId(), theirs->GetDbId());
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Public Queries';"), "1\n");
}

TEST_F(ItemsAcrossOwners, AnItemReadByIdHoldsWhatWasBuiltAndWhatTheFileHolds) {
    // Reading through bob's session, not through the object alice built, makes the values below
    // come by way of the store.
    AdBucketPtr item = GetBucket(bob_, publicQuery_->GetDbId());
    ASSERT_TRUE(item != nullptr);
    EXPECT_EQ(item->GetName(), CString(L"All Defects"));
    EXPECT_EQ(item->GetType(), AD_BUCKET_TYPE_QUERY);
    EXPECT_EQ(item->GetUserId(), 0);
    EXPECT_EQ(item->GetParent()->GetDbId(), publicTriage_->GetDbId());
    EXPECT_EQ(item->GetEntityDef(), GetEntityDef(bob_, L"Defect"));
    ASSERT_EQ(item->GetDataSize(), static_cast<long>(sizeof kBlock));
    // The block holds zero bytes, at its start and its end as well, so comparing the full size
    // would expose data handled as a terminated string.
    EXPECT_EQ(std::memcmp(item->GetData(), kBlock, sizeof kBlock), 0);
    EXPECT_TRUE(item->IsMasteredHere());
    EXPECT_EQ(item->GetMastership()->GetName(), CString(sample::kMainSite));

    // The parent row is found by its name and owner, not by the id under test, which makes the
    // third column a real check: 1 means that the stored parent is that folder. Owner 0 is needed
    // because alice's personal folder is also named Triage.
    EXPECT_EQ(Stored("SELECT b.name, b.owner_dbid, b.parent_dbid = p.dbid, hex(b.data), "
                     "e.name FROM buckets b JOIN buckets p ON p.name = 'Triage' AND "
                     "p.owner_dbid = 0 JOIN entitydef e ON e.id = b.entitydef_id WHERE b.dbid = " +
                     std::to_string(item->GetDbId()) + ";"),
              "All Defects|0|1|0001FE273B00|Defect\n");
    // An id that is not in the store gives a null pointer, not an exception.
    EXPECT_TRUE(GetBucket(bob_, 999999) == nullptr);
    EXPECT_FALSE(IsBucket(bob_, 999999));
}

TEST_F(ItemsAcrossOwners, BothPathFormsFindTheSameItemForEachOwner) {
    AdBucketMgr items(alice_);
    const long alice = alice_->GetSessionUserId();
    // The cases vary one thing at a time: either separator, both mixed with other letter case, and
    // a separator at each end. The personal paths need alice's id as owner, the public ones 0.
    struct Case {
        const wchar_t *path;
        long owner;
        AdBucketPtr expected;
    } cases[] = {
        {L"Public Queries/Triage/All Defects", 0, publicQuery_},
        {L"Public Queries\\Triage\\All Defects", 0, publicQuery_},
        {L"public queries\\TRIAGE/all defects", 0, publicQuery_},
        {L"/Public Queries/Triage/All Defects/", 0, publicQuery_},
        {L"Personal Queries/Triage/All Defects", alice, personalQuery_},
        {L"Personal Queries\\Triage\\All Defects", alice, personalQuery_},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        AdBucketPtr found = items.GetBucketFromPath(c.path, L"AD_BUCKET_QUERY", L"Defect", c.owner);
        ASSERT_TRUE(found != nullptr);
        EXPECT_EQ(found->GetDbId(), c.expected->GetDbId());
    }
    // The owner decides which tree is searched; type and record type must match too.
    EXPECT_TRUE(items.GetBucketFromPath(L"Personal Queries/Triage/All Defects", L"AD_BUCKET_QUERY",
                                        L"Defect", 0) == nullptr);
    // The path and owner are right here and only the type differs. A mismatch counts as not found,
    // so the result is null.
    EXPECT_TRUE(items.GetBucketFromPath(L"Public Queries/Triage/All Defects", L"AD_BUCKET_CHART",
                                        L"Defect", 0) == nullptr);
    EXPECT_TRUE(items.GetBucketFromPath(L"Public Queries/Triage/All Defects", L"AD_BUCKET_QUERY",
                                        L"Customer", 0) == nullptr);
    // Triage does exist at this path, but as a folder, so asking for a query must not return it.
    EXPECT_TRUE(items.GetBucketFromPath(L"Public Queries/Triage", L"AD_BUCKET_QUERY", L"", 0) ==
                nullptr);
    // An unknown type name is an error and not a miss: the call fails, and its text repeats the
    // name so the caller can see which one was wrong.
    EXPECT_TRUE(Contains(FailureOf([&] {
                             items.GetBucketFromPath(L"Public Queries", L"AD_BUCKET_NOTHING", L"",
                                                     0);
                         }),
                         L"AD_BUCKET_NOTHING"));
}

TEST_F(ItemsAcrossOwners, PathNameLookupTriesTheUserThenThePublicItems) {
    const CString path = GetBucketPathFromID(alice_, publicQuery_->GetDbId());
    EXPECT_EQ(path, CString(L"Public Queries/Triage/All Defects"));

    AdWorkspaceMgr *bobs = GetWorkspaceMgr(bob_);
    // The free function and the static Get must return the same manager object for a session,
    // hence the comparison of pointers.
    EXPECT_EQ(bobs, AdWorkspaceMgr::Get(bob_));
    // The item belongs to owner 0 and the call passes bob's id, so this succeeds only through the
    // second step, the search of the public items.
    AdBucketPtr seenByBob = bobs->LookupBucketByPathName(bob_->GetSessionUserId(), path);
    ASSERT_TRUE(seenByBob != nullptr);
    EXPECT_EQ(seenByBob->GetDbId(), publicQuery_->GetDbId());
    // alice's personal tree is hers: bob's id does not reach it.
    EXPECT_TRUE(bobs->LookupBucketByPathName(bob_->GetSessionUserId(),
                                             L"Personal Queries/Triage/All Defects") == nullptr);
    // With alice's own id the same personal path is found, this time written with backslashes.
    AdBucketPtr hers = GetWorkspaceMgr(alice_)->LookupBucketByPathName(
        alice_->GetSessionUserId(), L"Personal Queries\\Triage\\All Defects");
    ASSERT_TRUE(hers != nullptr);
    EXPECT_EQ(hers->GetDbId(), personalQuery_->GetDbId());
}

TEST_F(ItemsAcrossOwners, ListingsKeepStoreOrderAndFilterByOwnerMaskAndRecordType) {
    // Together with the query from SetUp, the folder now holds four children, built in the order
    // query, chart, subfolder, customers. The chart and the customers query get subtype 1, which
    // the favourites check below relies on.
    AdBucketPtr chart = BuildBucket(alice_, 0, L"Chart", AD_BUCKET_TYPE_CHART, 1, publicTriage_,
                                    defects_, nullptr, 0);
    AdBucketPtr sub = Folder(alice_, publicTriage_, L"Older");
    AdBucketPtr customers =
        BuildBucket(alice_, 0, L"Customers", AD_BUCKET_TYPE_QUERY, 1, publicTriage_,
                    GetEntityDef(alice_, L"Customer"), nullptr, 0);
    // Lists the public Triage folder through bob's session and copies the ids into a vector, which
    // can be compared with an expected list in one step, order included.
    auto ids = [&](int mask, AdEntityDef *type) {
        CDWordArray found;
        GetBucketIds(bob_, 0, publicTriage_, mask, type, found);
        std::vector<long> list;
        for (INT_PTR i = 0; i < found.GetSize(); ++i)
            list.push_back(static_cast<long>(found[i]));
        return list;
    };
    EXPECT_EQ(ids(775, nullptr), (std::vector<long>{publicQuery_->GetDbId(), chart->GetDbId(),
                                                    sub->GetDbId(), customers->GetDbId()}));
    EXPECT_EQ(ids(AD_BUCKET_TYPE_FOLDER, nullptr), std::vector<long>{sub->GetDbId()});
    // With a record type given, the Customers query drops out although its kind matches, and so
    // does the subfolder; the two Defect items keep their order.
    EXPECT_EQ(ids(771, defects_), (std::vector<long>{publicQuery_->GetDbId(), chart->GetDbId()}));

    // A folder's children are listed whatever owner the caller names (a moved subtree).
    CDWordArray underOtherOwner;
    GetBucketIds(bob_, 4242, publicTriage_, 775, nullptr, underOtherOwner);
    EXPECT_EQ(underOtherOwner.GetSize(), 4);

    // Favourites: the owner's items anywhere with the subtype bit.
    CDWordArray favourites;
    GetBucketIds(alice_, 0, 771, AD_BUCKET_SUBTYPE_FAVORITE, nullptr, favourites);
    // Other public favourites may be stored as well, so the count is only a lower bound and the
    // items are then looked for by id.
    ASSERT_GE(favourites.GetSize(), 2);
    bool chartListed = false, customersListed = false, queryListed = false;
    for (INT_PTR i = 0; i < favourites.GetSize(); ++i) {
        chartListed |= static_cast<long>(favourites[i]) == chart->GetDbId();
        customersListed |= static_cast<long>(favourites[i]) == customers->GetDbId();
        queryListed |= static_cast<long>(favourites[i]) == publicQuery_->GetDbId();
    }
    // The chart and the customers query were built with the subtype bit, while the query from
    // SetUp has subtype 0 and must stay out.
    EXPECT_TRUE(chartListed && customersListed);
    EXPECT_FALSE(queryListed);

    AdFolderPtr triage = GetFolder(bob_, publicTriage_->GetDbId());
    EXPECT_EQ(triage->GetChildren()->GetLength(), 4);
    // GetSubfolders narrows the four children to the one folder, and LookupParentFolder has to
    // lead from there back to where the walk began.
    ASSERT_EQ(triage->GetSubfolders()->GetLength(), 1);
    EXPECT_EQ(triage->GetSubfolders()->GetItem(0)->GetName(), CString(L"Older"));
    EXPECT_EQ(triage->GetSubfolders()->GetItem(0)->LookupParentFolder()->GetDbId(),
              triage->GetDbId());
    // These extra children have to go before TearDown unbuilds the folder that holds them.
    for (AdBucketPtr item : {customers, sub, chart})
        UnbuildBucket(alice_, item);
}

TEST_F(ItemsAcrossOwners, ChangesReachTheStoreOnlyOnUpdate) {
    AdBucketPtr item = GetBucket(alice_, publicQuery_->GetDbId());
    item->SetName(L"Open Defects");
    item->SetSubType(AD_BUCKET_SUBTYPE_FAVORITE);
    item->SetString(L"note");
    // The same statement runs before and after Update, so any difference between the two results
    // comes from that call.
    const std::string name =
        "SELECT name, subtype, text FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) +
        ";";
    // Three setters have run by now, yet the row still shows the old name, subtype 0 and no text.
    EXPECT_EQ(Stored(name), "All Defects|0|\n");
    item->Update();
    EXPECT_EQ(Stored(name), "Open Defects|1|note\n");

    // A move into alice's tree with her as owner; the old path no longer finds it.
    item->SetParent(personalTriage_);
    item->SetName(L"Public Copy");
    item->SetUserId(alice_->GetSessionUserId());
    // Parent, name and owner are stored by one Update, so the item does not pass through a stored
    // state where its folder and its owner disagree.
    item->Update();
    // The lookup tries alice's items and then the public ones, so null means that the old path is
    // gone from both trees.
    EXPECT_TRUE(GetWorkspaceMgr(alice_)->LookupBucketByPathName(
                    alice_->GetSessionUserId(), L"Public Queries/Triage/Open Defects") == nullptr);
    EXPECT_EQ(GetBucketPathFromID(alice_, item->GetDbId()),
              CString(L"Personal Queries/Triage/Public Copy"));
}

TEST_F(WorkspaceTest, NamesThatWouldMakeAPathAmbiguousAreRefused) {
    AdBucketPtr folder = Folder(alice_, PublicTop(alice_), L"Naming");
    // This report occupies the name that the last case tries to take. That case builds a query, so
    // the clash also holds between items of different kinds.
    BuildBucket(alice_, 0, L"Report A", AD_BUCKET_TYPE_REPORT, 0, folder, nullptr, kBlock, 2);
    // Each refusal is a fragment of the expected message. A name with a separator and an empty
    // name share one message, while a taken name has its own.
    struct Case {
        const wchar_t *name;
        const wchar_t *refusal;
    } cases[] = {
        {L"a/b", L"must not be empty"},
        {L"a\\b", L"must not be empty"},
        {L"", L"must not be empty"},
        {L"report a", L"already holds an item named"}, // names compare without case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        std::wstring failure = FailureOf([&] {
            BuildBucket(alice_, 0, c.name, AD_BUCKET_TYPE_QUERY, 0, folder, nullptr, nullptr, 0);
        });
        EXPECT_TRUE(Contains(failure, c.refusal)) << Narrow(failure.c_str());
    }
    // Renaming is held to the same rules, at once for a bad name and on Update for a taken one.
    AdBucketPtr other =
        BuildBucket(alice_, 0, L"Report B", AD_BUCKET_TYPE_REPORT, 0, folder, nullptr, nullptr, 0);
    // No Update is involved: a separator makes the name bad in itself, so SetName can refuse it
    // without looking at other items.
    EXPECT_FALSE(FailureOf([&] { other->SetName(L"x/y"); }).empty());
    // This name is well formed, so SetName accepts it; the clash with Report A comes to light when
    // Update compares it with the folder's other items.
    other->SetName(L"REPORT A");
    EXPECT_TRUE(Contains(FailureOf([&] { other->Update(); }), L"already holds"));
    // The refused Update must leave the stored row under its old name.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Report B';"), "1\n");

    // Items the tree does not show are not reached by paths and take any name.
    AdBucketPtr templ = BuildBucketString(alice_, alice_->GetSessionUserId(), L"headline;Defect",
                                          AD_BUCKET_TYPE_INPUT_TEMPLATE, 0, AdBucketPtr(),
                                          GetEntityDef(alice_, L"Defect"), L"a/b\\c");
    // The separators are in the item's string, not in its name, and come back unchanged. That bob
    // can read alice's template also shows that reading by id is not limited to the owner.
    EXPECT_EQ(GetBucket(bob_, templ->GetDbId())->GetString(), CString(L"a/b\\c"));
    // A folder cannot go below itself; only folders hold items.
    AdBucketPtr inner = Folder(alice_, folder, L"Inner");
    // Inner already lies in this folder, so the new parent would close a loop. SetParent takes it
    // without complaint and Update is the call that refuses.
    folder->SetParent(inner);
    EXPECT_TRUE(Contains(FailureOf([&] { folder->Update(); }), L"below itself"));
    EXPECT_TRUE(
        Contains(FailureOf([&] { BuildBucket(alice_, 0, L"x", 1, 0, other, nullptr, nullptr, 0); }),
                 L"is not a folder"));
}

TEST_F(WorkspaceTest, QuotedNamesRoundTripAndAMixOfFormsThatMatchesTwoItemsIsRefused) {
    EXPECT_EQ(AdBucketMgr::QuoteName(L"100%/a\\b"), CString(L"100%25%2Fa%5Cb"));
    CStringArray names;
    // The path is split at the plain separators before each name is unquoted; the other way round,
    // the second name would break into more parts. The last percent sign has no digits after it
    // and stays as it is.
    AdBucketMgr::BucketPathToStringArray(L"Public Queries/100%25%2Fa%5Cb\\plain%", names);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[1], CString(L"100%/a\\b"));
    EXPECT_EQ(names[2], CString(L"plain%"));

    AdBucketPtr folder = Folder(alice_, PublicTop(alice_), L"Percent");
    // This one item must be reachable as 100%25, the quoted form, and as 100%, its plain name.
    AdBucketPtr done = BuildBucket(alice_, 0, L"100%", 1, 0, folder, nullptr, nullptr, 0);
    AdWorkspaceMgr *workspace = GetWorkspaceMgr(alice_);
    for (const wchar_t *path :
         {L"Public Queries/Percent/100%25", L"Public Queries\\Percent\\100%"}) {
        AdBucketPtr found = workspace->LookupBucketByPathName(0, path);
        ASSERT_TRUE(found != nullptr) << Narrow(path);
        EXPECT_EQ(found->GetDbId(), done->GetDbId());
    }
    // "a%25b" is one item's plain name and the quoted form of the other's: refused, not guessed.
    BuildBucket(alice_, 0, L"a%b", 1, 0, folder, nullptr, nullptr, 0);
    // The first item's name, a%b, is a%25b when quoted, which is exactly this second item's plain
    // name. Both fit the path looked up next.
    BuildBucket(alice_, 0, L"a%25b", 1, 0, folder, nullptr, nullptr, 0);
    EXPECT_TRUE(Contains(
        FailureOf([&] { workspace->LookupBucketByPathName(0, L"Public Queries/Percent/a%25b"); }),
        L"ambiguous"));
}

TEST_F(WorkspaceTest, NamesFromOutsideNeverChangeTheStatements) {
    // The quote would end a text literal if the name were pasted into a statement. The name holds
    // no slash or backslash, so as part of a path it remains one name.
    const wchar_t *hostile = L"x'); DROP TABLE buckets; --";
    AdBucketPtr folder = Folder(alice_, PublicTop(alice_), hostile);
    AdBucketPtr found = AdBucketMgr(alice_).GetBucketFromPath(
        (CString(L"Public Queries/") + hostile).GetString(), L"AD_BUCKET_FOLDER", L"", 0);
    ASSERT_TRUE(found != nullptr);
    EXPECT_EQ(found->GetDbId(), folder->GetDbId());
    // The doubled quote is how SQL writes one quote inside a literal. A count of 1 shows that the
    // table still exists and that the name was stored letter for letter.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'x''); DROP TABLE buckets; --';"),
              "1\n");
}

TEST_F(WorkspaceTest, BuildingFromAPathMakesTheMissingFoldersUnderTheRightOwner) {
    AdBucketMgr items(alice_);
    // Neither Imported nor Deep has been built in this test, so the call has to make both on its
    // way to the chart.
    AdBucketPtr made =
        items.BuildBucketFromPath(L"Public Queries/Imported/Deep/Defects by state",
                                  L"AD_BUCKET_CHART", L"Defect", 0, kBlock, 4, 0, nullptr);
    EXPECT_EQ(made->GetUserId(), 0);
    EXPECT_EQ(made->GetType(), AD_BUCKET_TYPE_CHART);
    EXPECT_EQ(AdBucketMgr::GetBucketTypeName(made->GetType()), CString(L"AD_BUCKET_CHART"));
    // Looking through bob's session with the other separator shows that the new folders are stored
    // and public, not just known to alice's session.
    AdBucketPtr found = GetWorkspaceMgr(bob_)->LookupBucketByPathName(
        bob_->GetSessionUserId(), L"Public Queries\\Imported\\Deep\\Defects by state");
    ASSERT_TRUE(found != nullptr);
    EXPECT_EQ(found->GetDataSize(), 4);
    // Two steps up from the chart lead past Deep to Imported, so the folders were nested in the
    // order of the path.
    EXPECT_EQ(found->GetParent()->GetParent()->GetName(), CString(L"Imported"));

    // A second item under the same folders reuses them; a personal path goes to the user.
    items.BuildBucketFromPath(L"Public Queries/Imported/Deep/Other", L"AD_BUCKET_QUERY", L"", 0,
                              nullptr, 0, 0, nullptr);
    // One row named Deep after two builds means that the second call found the folder and did not
    // add another.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Deep';"), "1\n");
    // The owner argument is 0 as in the calls above, yet the item ends up with alice: the first
    // name of the path decides the owner.
    AdBucketPtr mine = items.BuildBucketFromPath(L"Personal Queries/Mine", L"AD_BUCKET_QUERY", L"",
                                                 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(mine->GetUserId(), alice_->GetSessionUserId());
    // The item at the end of the path exists already: refused rather than doubled.
    EXPECT_FALSE(FailureOf([&] {
                     items.BuildBucketFromPath(L"Public Queries/Imported/Deep/Other",
                                               L"AD_BUCKET_QUERY", L"", 0, nullptr, 0, 0, nullptr);
                 }).empty());
}

TEST_F(WorkspaceTest, SettingsPreferencesAndTheStartUpListBelongToTheirOwner) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    const long alice = alice_->GetSessionUserId();
    AdBucketMgr items(alice_);
    EXPECT_TRUE(items.GetFavoritesBucket(defects, alice, 2) == nullptr);
    // The two settings share name, kind, owner and record type and differ only in subtype, 1 here
    // and 2 for the next. The rule against equal names in a folder does not stop them.
    AdBucketPtr columns = BuildBucket(alice_, alice, L"Defect", AD_BUCKET_TYPE_ENTITYDEF_SETTING, 1,
                                      AdBucketPtr(), defects, kBlock, 1);
    AdBucketPtr chartFields =
        BuildBucket(alice_, alice, L"Defect", AD_BUCKET_TYPE_ENTITYDEF_SETTING, 2, AdBucketPtr(),
                    defects, kBlock, 2);
    // Asking for subtype 2 first and 1 second shows that the subtype picks the setting, whichever
    // was built first.
    EXPECT_EQ(items.GetFavoritesBucket(defects, alice, 2)->GetDbId(), chartFields->GetDbId());
    EXPECT_EQ(items.GetFavoritesBucket(defects, alice, 1)->GetDbId(), columns->GetDbId());
    EXPECT_TRUE(AdBucketMgr(bob_).GetFavoritesBucket(defects, bob_->GetSessionUserId(), 1) ==
                nullptr); // no fallback to another owner
    // A preference is tied to no record type, so it is stored and looked up with a null
    // definition, and subtype 4 identifies it.
    AdBucketPtr view = BuildBucketString(alice_, alice, L"ViewPref", AD_BUCKET_TYPE_PREFERENCE, 4,
                                         AdBucketPtr(), nullptr, L"1");
    EXPECT_EQ(items.GetUserPrefereceBucket(nullptr, alice, 4)->GetDbId(), view->GetDbId());

    CDWordArray ids;
    items.GetStartUpBucketIds(ids, 0);
    // An owner without a start-up list gets an empty array, not an error.
    EXPECT_EQ(ids.GetSize(), 0);
    ids.Add(static_cast<DWORD>(view->GetDbId()));
    ids.Add(static_cast<DWORD>(columns->GetDbId()));
    items.UpdateStartUpArrayBucket(ids);
    // The first list was view, columns. Dropping index 0 and adding chartFields makes it columns,
    // chartFields, so the second update has to remove an entry as well as add one.
    ids.RemoveAt(0);
    ids.Add(static_cast<DWORD>(chartFields->GetDbId()));
    items.UpdateStartUpArrayBucket(ids);
    CDWordArray read;
    // A new manager does the reading, so the list cannot come from anything the first one kept.
    // Its order must survive too.
    AdBucketMgr(alice_).GetStartUpBucketIds(read, 0);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(static_cast<long>(read[0]), columns->GetDbId());
    EXPECT_EQ(static_cast<long>(read[1]), chartFields->GetDbId());
    // Two updates must leave a single row for alice, meaning that the second rewrote the list and
    // did not add another.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE type = 1024 AND name = "
                     "'STARTUP_BUCKET_ARRAY' AND owner_dbid = " +
                     std::to_string(alice) + ";"),
              "1\n");
}

// Finding an owner's top-level item by its name, or a setting by its subtype, reads the names,
// kinds and subtypes of the owner's items and the data of the one item taken alone.
TEST_F(WorkspaceTest, FindingATopLevelItemReadsTheDataOfTheOneTakenAlone) {
    AdEntityDef *defects = GetEntityDef(alice_, L"Defect");
    const long alice = alice_->GetSessionUserId();
    // The size is chosen so that reading one of these blocks by mistake stands out against the 2
    // bytes of the setting that is wanted.
    const std::vector<unsigned char> large(300000, 0x5A);
    const long size = static_cast<long>(large.size());
    AdBucketPtr columns = BuildBucket(alice_, alice, L"Defect", AD_BUCKET_TYPE_ENTITYDEF_SETTING, 1,
                                      AdBucketPtr(), defects, large.data(), size);
    AdBucketPtr chartFields =
        BuildBucket(alice_, alice, L"Defect", AD_BUCKET_TYPE_ENTITYDEF_SETTING, 2, AdBucketPtr(),
                    defects, kBlock, 2);
    AdBucketPtr firstQuery = BuildBucket(alice_, alice, L"Large First", AD_BUCKET_TYPE_QUERY, 0,
                                         AdBucketPtr(), defects, large.data(), size);
    AdBucketPtr query = BuildBucket(alice_, alice, L"Large Top", AD_BUCKET_TYPE_QUERY, 0,
                                    AdBucketPtr(), defects, large.data(), size);

    // The counter is a running total, so the test notes its value first and looks at the
    // difference.
    uint64_t before = store::BucketDataBytesRead();
    AdBucketPtr found = AdBucketMgr(alice_).GetFavoritesBucket(defects, alice, 2);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetDbId(), chartFields->GetDbId());
    // The 2 bytes are the data of chartFields. Had the columns setting been read along with it,
    // the difference would be 300002.
    EXPECT_EQ(store::BucketDataBytesRead() - before, 2u) << "only the setting taken is read";

    before = store::BucketDataBytesRead();
    // The name is given in lower case and still has to match Large Top, while Large First, of the
    // same kind and owner, must be left out.
    EXPECT_EQ(GetWorkspaceItemDbIdList(alice_, 2, AD_BUCKET_TYPE_QUERY, 0, 0, L"large top"),
              std::vector<long>{query->GetDbId()});
    EXPECT_EQ(store::BucketDataBytesRead(), before) << "names are compared without the data";
    for (AdBucketPtr item : {columns, chartFields, firstQuery, query})
        UnbuildBucket(alice_, item);
}

// Every kind kept at an owner's top level outside the tree (record-type settings, preferences,
// input templates, start-up lists, and a kind no listing names) is its owner's: another user's
// session neither makes, changes nor deletes one of another owner or a public one; the owner
// and a super user do.
TEST_F(WorkspaceTest, TopLevelItemsOfEveryKindAreWrittenOnlyByTheirOwnerOrASuperUser) {
    AdSessionPtr admin = metadata::testing::LogOn(sample::kAdmin);
    const long alice = alice_->GetSessionUserId();
    const long bob = bob_->GetSessionUserId();
    // Each kind is paired with a name for its items. The last is given as a bare number, so the
    // rule is also tested on a kind without a constant here.
    const struct {
        int type;
        const wchar_t *name;
    } kinds[] = {
        {AD_BUCKET_TYPE_ENTITYDEF_SETTING, L"Defect,1"},
        {AD_BUCKET_TYPE_PREFERENCE, L"GridFont"},
        {AD_BUCKET_TYPE_INPUT_TEMPLATE, L"headline;Defect"},
        {AD_BUCKET_TYPE_STARTUP, L"STARTUP_BUCKET_ARRAY"},
        {2048, L"Other kind"},
    };
    // Sorting by id gives the rows a fixed order, so two snapshots can be compared as plain text.
    const std::string everything =
        "SELECT dbid, type, owner_dbid, name, text FROM buckets ORDER BY dbid;";
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.type);
        AdBucketPtr alices =
            BuildBucketString(alice_, alice, kind.name, kind.type, 0, AdBucketPtr(), nullptr, L"a");
        // The public item is built in the super user's session, because an ordinary user such as
        // bob is refused this very step below.
        AdBucketPtr shared =
            BuildBucketString(admin, 0, kind.name, kind.type, 0, AdBucketPtr(), nullptr, L"p");
        ASSERT_TRUE(alices != nullptr && shared != nullptr);
        const std::string before = Stored(everything);
        // The writes are stored as functions and run later, one by one, under FailureOf. They
        // refer to the two items of this round, which live until the round ends.
        const std::pair<const char *, std::function<void()>> attempts[] = {
            {"make one of alice's",
             [&] { BuildBucketString(bob_, alice, kind.name, kind.type, 0, {}, nullptr, L"b"); }},
            {"make a public one",
             [&] { BuildBucketString(bob_, 0, kind.name, kind.type, 0, {}, nullptr, L"b"); }},
            {"change alice's",
             [&] {
                 // Bob loads his own object, so the change is made in his session. Loading and
                 // setting the text are allowed; storing it is what must fail.
                 AdBucketPtr item = GetBucket(bob_, alices->GetDbId());
                 item->SetString(L"b");
                 item->Update();
             }},
            {"change the public one",
             [&] {
                 AdBucketPtr item = GetBucket(bob_, shared->GetDbId());
                 item->SetString(L"b");
                 item->Update();
             }},
            {"take alice's for himself",
             [&] {
                 // After SetUserId the object names bob as owner, so a check of the new owner
                 // alone would let this through. The stored owner has to count.
                 AdBucketPtr item = GetBucket(bob_, alices->GetDbId());
                 item->SetUserId(bob);
                 item->Update();
             }},
            {"delete alice's", [&] { UnbuildBucket(bob_, GetBucket(bob_, alices->GetDbId())); }},
            {"delete the public one",
             [&] { UnbuildBucket(bob_, GetBucket(bob_, shared->GetDbId())); }},
        };
        for (const auto &[what, write] : attempts)
            EXPECT_TRUE(Contains(FailureOf(write), L"at the top level of this workspace")) << what;
        // The whole table is compared, so a refused write that left a new, changed or missing row
        // anywhere would show.
        EXPECT_EQ(Stored(everything), before);

        // The owner changes and deletes his own; the super user the public one.
        alices->SetString(L"changed");
        alices->Update();
        shared->SetString(L"changed");
        shared->Update();
        // Both permitted writes must have arrived, which also proves that the refusals above
        // depended on who was writing and not on the kind of item.
        EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE text = 'changed' AND dbid IN (" +
                         std::to_string(alices->GetDbId()) + ", " +
                         std::to_string(shared->GetDbId()) + ");"),
                  "2\n");
        UnbuildBucket(alice_, alices);
        UnbuildBucket(admin, shared);
        // No row of this kind may be left, neither the two built here nor one from a refused
        // attempt.
        EXPECT_EQ(
            Stored("SELECT count(*) FROM buckets WHERE type = " + std::to_string(kind.type) + ";"),
            "0\n");
    }
}

// Names hold no control character (U+0000-U+001F, DEL) and at most 255 characters, for every
// kind of item, made or renamed; nothing is written for a name refused.
TEST_F(WorkspaceTest, NamesWithControlCharactersOrBeyondTheLengthBoundAreRefused) {
    AdBucketPtr folder = Folder(alice_, PublicTop(alice_), L"Control");
    const long alice = alice_->GetSessionUserId();
    // The message counts characters from 1, so the one after the four letters of bell is character
    // 5. The lengths 255 and 256 test both sides of the bound, and the million shows that the true
    // length is reported for a huge name too.
    const struct {
        std::wstring name;
        const wchar_t *refusal; // nullptr: taken
    } cases[] = {
        {std::wstring(L"bell") + L'\a', L"control character (character 5"},
        {L"\x01start", L"control character (character 1"},
        {std::wstring(L"tab\there"), L"control character"},
        {L"unit\x1F", L"control character"},
        {L"del\x7F", L"control character"},
        {L"line\nbreak", L"control character"},
        {std::wstring(256, L'n'), L"at most 255 characters; this one holds 256"},
        {std::wstring(1000000, L'n'), L"this one holds 1000000"},
        {std::wstring(255, L'm'), nullptr},
        {L"caf\u00e9 \u00a0no-break \u2028", nullptr}, // characters past the C0 block are names
    };
    const std::string everything = "SELECT dbid, name FROM buckets ORDER BY dbid;";
    for (const auto &c : cases) {
        // Only the first 40 characters go into the trace, since one of the names is a million
        // characters long.
        SCOPED_TRACE(c.name.substr(0, 40));
        const std::string before = Stored(everything);
        // Two kinds lie in a folder and one stands at the top level without a parent, so the rule
        // is tested on both ways of storing an item.
        const std::pair<int, AdBucketPtr> places[] = {
            {AD_BUCKET_TYPE_FOLDER, folder},
            {AD_BUCKET_TYPE_QUERY, folder},
            {AD_BUCKET_TYPE_PREFERENCE, AdBucketPtr()},
        };
        for (const auto &[type, parent] : places) {
            AdBucketPtr made;
            std::wstring failure = FailureOf([&] {
                // Items in the public folder belong to owner 0, while the preference has no parent
                // and is made as alice's own.
                made = BuildBucket(alice_, parent ? 0 : alice, c.name.c_str(), type, 0, parent,
                                   nullptr, nullptr, 0);
            });
            if (c.refusal == nullptr) {
                EXPECT_EQ(failure, L"") << type;
                ASSERT_TRUE(made != nullptr);
                EXPECT_EQ(std::wstring(made->GetName().GetString()), c.name);
                // An accepted item has to go at once: the next kind uses the same name in the same
                // folder and would otherwise be refused as a duplicate.
                UnbuildBucket(alice_, made);
            } else {
                EXPECT_TRUE(Contains(failure, c.refusal)) << type << " " << Narrow(failure.c_str());
            }
        }
        // A rename is held to the same rule.
        AdBucketPtr renamed =
            BuildBucket(alice_, 0, L"Plain", AD_BUCKET_TYPE_QUERY, 0, folder, nullptr, nullptr, 0);
        // Both calls sit in one function, so the rename counts as refused whichever of them fails.
        std::wstring failure = FailureOf([&] {
            renamed->SetName(c.name.c_str());
            renamed->Update();
        });
        // The two sides must agree: a failure where the case expects a refusal, and none where the
        // name is to be taken.
        EXPECT_EQ(failure.empty(), c.refusal == nullptr) << Narrow(failure.c_str());
        // The item is loaded again by its id because the object above may still hold a change that
        // was not stored.
        UnbuildBucket(alice_, GetBucket(alice_, renamed->GetDbId()));
        // Ids and names are as before the round, so a refused name left no row behind and the
        // accepted ones were removed.
        EXPECT_EQ(Stored(everything), before);
    }
}

TEST_F(WorkspaceTest, ADeletedItemIsGoneForEveryObjectThatShowedIt) {
    AdBucketPtr item =
        BuildBucket(alice_, 0, L"Short-lived", 1, 0, PublicTop(alice_), nullptr, nullptr, 0);
    // Bob's object is loaded while the item still exists; the checks below ask this same object
    // again after alice's delete.
    AdBucketPtr seenByBob = GetBucket(bob_, item->GetDbId());
    EXPECT_FALSE(seenByBob->DeletedOrUnloaded());
    AdBucketMgr(alice_).DeleteBucket(item);
    EXPECT_TRUE(GetBucket(alice_, item->GetDbId()) == nullptr);
    // Nothing reloaded bob's object, yet it now reports the deletion made in another session.
    EXPECT_TRUE(seenByBob->DeletedOrUnloaded());
    EXPECT_TRUE(Contains(FailureOf([&] { seenByBob->AssertNotDeletedOrUnloaded(); }),
                         L"no workspace item"));
    // Storing a stale object has to fail; it must not pass unnoticed or bring the item back.
    EXPECT_FALSE(FailureOf([&] { seenByBob->Update(); }).empty());
}

TEST_F(WorkspaceTest, AnItemMasteredAtAnotherSiteIsNotChangedHere) {
    AdBucketPtr item =
        BuildBucket(alice_, 0, L"Handed on", 1, 0, PublicTop(alice_), nullptr, nullptr, 0);
    EXPECT_TRUE(item->IsMasteredHere());
    // The item is still mastered here when this is stored, which is why the change is allowed.
    // From then on the same rule works against this site.
    item->SetMastership(alice_->LookupReplicaByName(sample::kSecondSite));
    item->Update(); // the master may hand the item on
    AdBucketPtr now = GetBucket(bob_, item->GetDbId());
    EXPECT_FALSE(now->IsMasteredHere());
    EXPECT_EQ(now->GetMastership()->GetName(), CString(sample::kSecondSite));
    now->SetName(L"Renamed");
    // The fragment looked for is the name of the other site, so the refusal must be the one about
    // mastership and must say who the master is.
    EXPECT_TRUE(Contains(FailureOf([&] { now->Update(); }), sample::kSecondSite));
    // Deleting is bound by the same rule as changing.
    EXPECT_FALSE(FailureOf([&] { UnbuildBucket(bob_, now); }).empty());
    // The row keeps its name, which shows both that the rename was not stored and that the delete
    // did not happen.
    EXPECT_EQ(
        Stored("SELECT name FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) + ";"),
        "Handed on\n");
}

TEST_F(WorkspaceTest, PublicTopLevelListingAndFolderLabels) {
    AdBucketPtr top = PublicTop(alice_);
    EXPECT_EQ(top->GetName(), GetPublicFolderNameFromResource());
    EXPECT_NE(GetPublicFolderNameFromResource(), GetPersonalFolderNameFromResource());
    std::vector<long> listed = GetWorkspaceItemDbIdList(bob_, 1, 3, 0, 0, L"");
    // The listing may hold other public items too, so the test looks for the top folder's id and
    // does not compare the whole list.
    EXPECT_NE(std::find(listed.begin(), listed.end(), top->GetDbId()), listed.end());
    AdBucketPtr personal = PersonalTop(bob_);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), personal->GetDbId()), listed.end());
    // With a name given, the listing narrows to the one item that bears it, and the lower-case
    // spelling shows that letter case is ignored.
    EXPECT_EQ(GetWorkspaceItemDbIdList(bob_, 1, 3, 0, 0, L"public queries"),
              std::vector<long>{top->GetDbId()});
}

} // namespace
} // namespace lumarc::userdata::testing
