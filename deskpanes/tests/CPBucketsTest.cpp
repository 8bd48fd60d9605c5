// The workspace item store as the tree and the items use it, on the sample installation: items
// found by id and path, built with unique names, copied and deleted as trees, favourites and the
// start-up list; failures shown through the UI driver; what reaches the file read back with the
// sqlite3 shell.
#include "CPBuckets.h"

#include "DeskpanesFixture.h"

#include <AdQueryFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/store/FaultInjection.h>
#include <lumarc/store/StoreError.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumarc::metadata::testing::MessageOf;
using lumarc::userdata::testing::Contains;
using lumarc::userdata::testing::FailureOf;
using lumarc::userdata::testing::Narrow;

// The block goes to the store with sizeof beside it, so the zero byte at its front does not end
// it. It stands as the content of report and setting items, whose data the tests compare or carry
// but do not parse.
const unsigned char kBlock[] = {0x00, 0x01, 0xFE, 0x27};

// Gives the decimal form of an id, as sqlite3 prints it, so that the same text serves both inside
// a query and in the expected rows.
std::string Id(long id) { return std::to_string(id); }

// Every test works in folders of its own name, below alice's personal top folder and below the
// public one, and removes them again, so that the tests of one program share the store.
class BucketStore : public deskpanes_test::DeskpanesTest {
protected:
    // Both folders take the running test's name, one owned by alice and one public. Items built
    // for a test belong below them, since TearDown clears these two trees and the start-up lists
    // and nothing else.
    void SetUp() override {
        DeskpanesTest::SetUp();
        const CString test(::testing::UnitTest::GetInstance()->current_test_info()->name());
        defects_ = GetEntityDef(alice_, L"Defect");
        mine_ = Folder(alice_, PersonalTop(alice_), test);
        shared_ = Folder(alice_, PublicTop(alice_), test);
    }

    // Faults are cleared before anything else. A test that stopped early may have left one armed,
    // and it would otherwise strike one of the store calls of the clean-up below.
    void TearDown() override {
        lumarc::store::ClearInjectedFaults();
        for (AdBucketPtr top : {shared_, mine_})
            Remove(top);
        // Start-up lists have no parent folder, so removing the two test folders does not reach
        // them. They go here for both users, because the start-up test expects to begin with no
        // list at all.
        for (AdSessionPtr session : {alice_, bob_}) {
            CDWordArray lists;
            GetBucketIds(session, session->GetSessionUserId(), AdBucketPtr(),
                         AD_BUCKET_TYPE_STARTUP, nullptr, lists);
            for (INT_PTR i = 0; i < lists.GetSize(); ++i)
                UnbuildBucket(session, GetBucket(session, static_cast<long>(lists[i])));
        }
        DeskpanesTest::TearDown();
    }

    // Removes a tree depth first: the ids of the children are collected, each child is removed
    // with all below it, and the item itself goes last, so no child outlives its folder. Children
    // are asked for under the owner of the item, 0 in the public tree. It calls the store
    // functions directly, so the clean-up does not depend on the class under test.
    void Remove(AdBucketPtr item) {
        CDWordArray children;
        GetBucketIds(alice_, item->GetUserId(), item, CPBUCKET_MASK_TREE, nullptr, children);
        for (INT_PTR i = 0; i < children.GetSize(); ++i) {
            // An id whose item can no longer be read gives a null pointer and is passed over.
            if (AdBucketPtr child = GetBucket(alice_, static_cast<long>(children[i])))
                Remove(child);
        }
        UnbuildBucket(alice_, item);
    }

    // The flag is 1 for a chart and 0 for a plain query. Fields are added in the order given, and
    // an empty list leaves the definition without fields. Tests tell definitions apart by their
    // field count, so copies meant to differ are given lists of different length.
    AdQueryDefPtr DefectQuery(int chart, std::initializer_list<const wchar_t *> fields) {
        AdQueryDefPtr query = BuildQueryDef(alice_, defects_, chart);
        for (const wchar_t *field : fields)
            query->BuildField(field);
        return query;
    }

    // The format is owned by the caller of this helper. The builders get only the bare pointer,
    // which must stay valid for the length of the call.
    std::unique_ptr<CReportFormat> DefectFormat(const wchar_t *title) {
        std::unique_ptr<CReportFormat> format(BuildReportFormat(defects_, L""));
        format->SetTitle(title);
        return format;
    }

    // The record type is set by name alone, so no session or definition is needed here.
    static std::unique_ptr<CCReport> DefectReport() {
        auto report = std::make_unique<CCReport>();
        report->SetEntityDefName(L"Defect");
        return report;
    }

    // The owner is taken from the folder, so an item in shared_ belongs to nobody and one in mine_
    // to alice. The chart flag of the definition follows the item type, which keeps the two in
    // agreement. The definition holds the one field headline.
    AdBucketPtr Query(AdBucketPtr folder, const wchar_t *name, int type = AD_BUCKET_TYPE_QUERY,
                      int subtype = 0) {
        return BuildBucket(alice_, folder->GetUserId(), name, type, subtype, folder, defects_,
                           DefectQuery(type == AD_BUCKET_TYPE_CHART, {L"headline"}));
    }

    // mine_/Triage holding a favourite query, a folder with a chart, and a report.
    void BuildTriage() {
        // The order of building matters: it is the order of seq, by which the deletion test lists
        // what is left, and that test also counts on All Defects being removed before By Severity.
        triage_ = Folder(alice_, mine_, L"Triage");
        // Subtype 3 is the favourite bit 1 together with bit 2. A toggle must therefore leave 2,
        // which a plain reset to 0 would not.
        allDefects_ = Query(triage_, L"All Defects", AD_BUCKET_TYPE_QUERY, 3);
        charts_ = Folder(alice_, triage_, L"Charts");
        bySeverity_ = Query(charts_, L"By Severity", AD_BUCKET_TYPE_CHART);
        // Subtype 4 has the favourite bit clear and another bit set, so tests can see whether that
        // other bit survives a toggle or a copy.
        weekly_ = BuildBucket(alice_, triage_->GetUserId(), L"Weekly", AD_BUCKET_TYPE_REPORT, 4,
                              triage_, defects_, kBlock, sizeof kBlock);
    }

    // The tree below an item as the file holds it: one line per item, its path from the item
    // ("Top\Sub\Name") and the columns asked for (of "b"), in path order.
    std::string Tree(long top, const std::string &columns) const {
        // The recursion starts at the name of the item and not at its full path, so trees in
        // different folders give the same text when their names and columns agree. With b.subtype
        // the chart of BuildTriage reads "Triage\Charts\By Severity|0". Ids appear only if asked
        // for, as a copy has new ones.
        return Stored("WITH RECURSIVE t(dbid, path) AS (SELECT dbid, name FROM buckets WHERE "
                      "dbid = " +
                      Id(top) +
                      " UNION ALL SELECT b.dbid, t.path || '\\' || b.name FROM buckets b JOIN t "
                      "ON b.parent_dbid = t.dbid) SELECT t.path, " +
                      columns + " FROM t JOIN buckets b ON b.dbid = t.dbid ORDER BY t.path;");
    }

    // The result is the raw output of the shell with its line end, so five rows read "5\n". A
    // condition of "1" holds for each row and counts the whole table; std::stoi stops at the line
    // end where a number is needed.
    std::string Count(const std::string &where) const {
        return Stored("SELECT count(*) FROM buckets WHERE " + where + ";");
    }

    // A plain pointer that the tests use and compare but do not delete.
    AdEntityDef *defects_ = nullptr;
    AdBucketPtr mine_, shared_;
    // Set by BuildTriage only, and null in a test that does not call it.
    AdBucketPtr triage_, allDefects_, charts_, bySeverity_, weekly_;
};

// Looks items up through three calls by id, then runs a table of paths. The two top-level folders
// of the same name make the order of the search visible, because a path may exist in the one, in
// the other or in both.
TEST_F(BucketStore, ItemsAreFoundByIdAndByFullPathPersonalBeforePublic) {
    BuildTriage();
    CPBuckets buckets(alice_);
    EXPECT_EQ(buckets.GetUserID(), alice_->GetSessionUserId());
    EXPECT_EQ(buckets.GetBucket(bySeverity_->GetDbId())->GetName(), CString(L"By Severity"));
    EXPECT_EQ(buckets.LookupBucket(charts_->GetDbId())->GetType(), AD_BUCKET_TYPE_FOLDER);
    EXPECT_EQ(buckets.IsBucket(weekly_->GetDbId()), 1);
    // A missing item is no failure: nothing is shown.
    EXPECT_TRUE(buckets.GetBucket(999999) == nullptr);
    EXPECT_TRUE(buckets.LookupBucket(999999) == nullptr);
    EXPECT_EQ(buckets.IsBucket(999999), 0);

    // The same full path below a top-level folder of alice's and a public one of that name.
    AdBucketPtr hers = BuildBucket(alice_, alice_->GetSessionUserId(), L"Shelf " + mine_->GetName(),
                                   AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr, nullptr, 0);
    // Owner 0 makes this folder public; the one above carries alice's id and is otherwise alike.
    AdBucketPtr ours = BuildBucket(alice_, 0, L"Shelf " + mine_->GetName(), AD_BUCKET_TYPE_FOLDER,
                                   0, AdBucketPtr(), nullptr, nullptr, 0);
    AdBucketPtr herQuery = Query(hers, L"Open");
    AdBucketPtr ourQuery = Query(ours, L"Open");
    // Closed exists only in the public folder. Finding it shows that the search goes on to the
    // public items when the full path fails among the personal ones, even though a personal folder
    // of the right name was there.
    AdBucketPtr onlyOurs = Query(ours, L"Closed");
    // Written with a small s where the folders have a capital one, so each path built from it also
    // tests that case is ignored.
    const CString shelf = L"shelf " + mine_->GetName();
    struct Case {
        AdSessionPtr session;
        CString path;
        long expected;
    } cases[] = {
        {alice_, L"Personal Queries\\" + mine_->GetName() + L"\\Triage\\Charts\\By Severity",
         bySeverity_->GetDbId()},
        {alice_, L"PERSONAL QUERIES\\" + mine_->GetName() + L"\\triage\\charts",
         charts_->GetDbId()},
        {alice_, shelf + L"\\OPEN", herQuery->GetDbId()},
        {alice_, shelf + L"\\Closed", onlyOurs->GetDbId()},
        {bob_, shelf + L"\\Open", ourQuery->GetDbId()},
        {alice_, shelf, hers->GetDbId()},
        // Only whole names match; the "/" form of paths is not a full path.
        {alice_, shelf + L"\\Ope", 0},
        {alice_, shelf + L"\\Open\\", 0},
        {alice_, shelf + L"/Open", 0},
        {alice_, L"", 0},
    };
    // The answer is the id of the item, or 0 when no item has that path. For bob the same path
    // leads to the public query, since alice's folder is not among his own.
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(CPBuckets(c.session).FindBucketNamed(c.path), c.expected);
    }
    EXPECT_TRUE(driver_.messageBoxes.empty());
    // These folders stand at the top level, outside the trees that TearDown removes, so they are
    // taken out here, the queries before the folders that hold them.
    for (AdBucketPtr item : {herQuery, ourQuery, onlyOurs, hers, ours})
        UnbuildBucket(alice_, item);
}

// Each round fills a fresh folder with the names present, asks for a free name, then builds a
// folder under the wanted name and compares the name handed back. The last part repeats this for a
// chart in the public folder.
TEST_F(BucketStore, NewFoldersAndQueriesTakeTheFirstFreeNameAndHandItBack) {
    // Numbers are tried from 1 upwards and a gap is used: with Reports and Reports 2 present the
    // answer is Reports 1. The plain name comes first, so with only Reports 1 present it is given
    // unchanged.
    struct Case {
        std::vector<const wchar_t *> present;
        const wchar_t *asked;
        const wchar_t *given;
    } cases[] = {
        {{}, L"Reports", L"Reports"},
        {{L"reports", L"Reports 1"}, L"Reports", L"Reports 2"},
        {{L"Reports", L"Reports 2"}, L"Reports", L"Reports 1"},
        {{L"Reports 1"}, L"Reports", L"Reports"},
        // The store folds case fully; a name it would refuse is never handed out.
        {{L"STRASSE"}, L"Straße", L"Straße 1"},
    };
    CPBuckets buckets(alice_);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.given));
        CString roundName;
        // A folder for each round keeps the names of one case from clashing with those of the
        // next.
        roundName.Format(L"round %d", ++round);
        AdBucketPtr folder = Folder(alice_, mine_, roundName);
        for (const wchar_t *name : c.present)
            Folder(alice_, folder, name);
        EXPECT_EQ(buckets.MakeUniqueBucketName(folder, c.asked), CString(c.given));
        // The builder takes the name by reference and writes the chosen one into it, so it needs a
        // variable of its own and not the text of the table.
        CString name = c.asked;
        AdBucketPtr made = buckets.BuildFolderBucket(folder->GetDbId(), name);
        ASSERT_TRUE(made != nullptr);
        EXPECT_EQ(name, CString(c.given));
        // The row reads: folder type 4, subtype 0, owner alice, the parent folder, record type 0
        // for none, and 1 because the data column is null.
        EXPECT_EQ(
            Stored("SELECT type, subtype, owner_dbid, parent_dbid, entitydef_id, data IS NULL "
                   "FROM buckets WHERE dbid = " +
                   Id(made->GetDbId()) + ";"),
            "4|0|" + Id(alice_->GetSessionUserId()) + "|" + Id(folder->GetDbId()) + "|0|1\n");
    }

    // A chart in the public folder: owned by nobody, of the query's record type, holding it.
    CString name = L"Trend";
    // Differs from the wanted name in case only, which is enough to push the new chart to "Trend
    // 1".
    Query(shared_, L"TREND");
    AdBucketPtr chart =
        buckets.BuildQueryBucket(shared_->GetDbId(), name, 1, DefectQuery(1, {L"severity"}));
    ASSERT_TRUE(chart != nullptr);
    EXPECT_EQ(name, CString(L"Trend 1"));
    EXPECT_EQ(Stored("SELECT b.type, b.owner_dbid, e.name FROM buckets b JOIN entitydef e ON "
                     "e.id = b.entitydef_id WHERE b.dbid = " +
                     Id(chart->GetDbId()) + ";"),
              "2|0|Defect\n");
    // Read through bob's session and not through the pointer just returned, so the definition must
    // have reached the store and be open to another user.
    AdQueryDefPtr stored = GetBucket(bob_, chart->GetDbId())->GetQueryDef();
    ASSERT_TRUE(stored != nullptr);
    EXPECT_TRUE(stored->IsChart());
    EXPECT_EQ(stored->GetFieldCount(), 1);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

// Covers the two clash tests, one by name and one by the id of an item that might be moved or
// copied into the folder.
TEST_F(BucketStore, NameTestsFindTheClashingItemWithoutRegardToCase) {
    BuildTriage();
    AdBucketPtr elsewhere = Query(shared_, L"ALL DEFECTS");
    CPBuckets buckets(alice_);
    CString name = L"all defects";
    // The answer is the id of the item that has the name, and 0 when the name is free. A caller
    // that reads the result as a yes to the method's name gets it the wrong way round.
    EXPECT_EQ(buckets.IsNameUnique(triage_, name), allDefects_->GetDbId());
    name = L"Charts";
    EXPECT_EQ(buckets.IsNameUnique(triage_, name), charts_->GetDbId());
    name = L"All Defects 1";
    EXPECT_EQ(buckets.IsNameUnique(triage_, name), 0);
    // An item already in the folder finds itself; one from elsewhere finds its namesake.
    EXPECT_EQ(buckets.BucketExists(triage_, allDefects_->GetDbId()), allDefects_->GetDbId());
    EXPECT_EQ(buckets.BucketExists(triage_, elsewhere->GetDbId()), allDefects_->GetDbId());
    // The test looks at the direct content of one folder only: Charts holds By Severity, and the
    // namesake one level up in Triage does not count.
    EXPECT_EQ(buckets.BucketExists(charts_, elsewhere->GetDbId()), 0);
    // An id without an item has no name to compare, so it gives 0, the same answer as no clash.
    EXPECT_EQ(buckets.BucketExists(triage_, 999999), 0);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

// Runs four failing builds in a row and checks the boxes at the end by their order, so a build
// added in between shifts the expected entries.
TEST_F(BucketStore, BuildFailuresAreShownAndGiveNoItem) {
    CPBuckets buckets(alice_);
    const std::string before = Count("1");
    CString bad = L"a\\b";
    EXPECT_TRUE(buckets.BuildFolderBucket(mine_->GetDbId(), bad) == nullptr);
    // A refused name is left as the caller gave it.
    EXPECT_EQ(bad, CString(L"a\\b"));
    CString name = L"Lost";
    EXPECT_TRUE(buckets.BuildFolderBucket(999999, name) == nullptr);
    EXPECT_TRUE(buckets.BuildQueryBucket(999999, name, 0, DefectQuery(0, {})) == nullptr);
    // Armed just before the call it is meant for: the first CreateBucket from here on fails.
    lumarc::store::FailOnCall("CreateBucket", 1);
    EXPECT_TRUE(buckets.BuildStartupBucket() == nullptr);
    EXPECT_EQ(Count("1"), before);
    const std::vector<std::wstring> shown = Boxes();
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(Contains(shown[0], L"should not include forward or backward slashes"))
        << Narrow(shown[0].c_str());
    EXPECT_TRUE(Contains(shown[1], L"no workspace item 999999")) << Narrow(shown[1].c_str());
    EXPECT_TRUE(Contains(shown[2], L"no workspace item 999999"));
    EXPECT_TRUE(Contains(shown[3], L"CreateBucket"));
    // The low four bits of a message box type hold the choice of buttons and the rest holds icon
    // and flags, so the mask lets the box have an icon and still require a lone OK button.
    for (const lumarc::mfc::MessageBoxRequest &box : driver_.messageBoxes)
        EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_OK));
}

// Each builder goes through the one name check: a control character or a name beyond 255
// characters is refused with the store's message, and nothing is stored.
TEST_F(BucketStore, BuildersRefuseControlCharactersAndOverlongNames) {
    CPBuckets buckets(alice_);
    const long folder = mine_->GetDbId();
    // Three names hold a control character, at the end, at the start and in the middle, and the
    // last one is a million characters long, far past the limit of 255.
    const struct {
        std::wstring name;
        const wchar_t *shown;
    } names[] = {
        {std::wstring(L"bell") + L'\a', L"must not hold a control character"},
        {L"\x1B[31mred", L"must not hold a control character"},
        {L"rub\x7Fout", L"must not hold a control character"},
        {std::wstring(1000000, L'x'), L"may hold at most 255 characters"},
    };
    // The builders are wrapped to one signature so that each name can be run through each of them.
    // Formats and reports are made as temporaries that live until the end of the return statement,
    // so the pointer from get() is valid throughout the call.
    const std::function<AdBucketPtr(CString &)> builders[] = {
        [&](CString &name) { return buckets.BuildFolderBucket(folder, name); },
        [&](CString &name) {
            return buckets.BuildQueryBucket(folder, name, 0, DefectQuery(0, {L"headline"}));
        },
        [&](CString &name) {
            return buckets.BuildReportFormatBucket(folder, name, DefectFormat(L"T").get());
        },
        [&](CString &name) {
            return buckets.BuildReportBucket(folder, name, DefectReport().get());
        },
    };
    const std::string before = Count("1");
    for (const auto &c : names) {
        // Only the first twenty characters go into the trace, or a failure with the longest name
        // would print all of it.
        SCOPED_TRACE(Narrow(c.name.substr(0, 20).c_str()));
        for (size_t b = 0; b < std::size(builders); ++b) {
            // Cleared before each call, so that exactly one box must come from this builder with
            // this name.
            driver_.messageBoxes.clear();
            // A new string each time, because the builder takes it by reference and could change
            // it for the next one.
            CString name = c.name.c_str();
            EXPECT_TRUE(builders[b](name) == nullptr) << "builder " << b;
            const std::vector<std::wstring> shown = Boxes();
            ASSERT_EQ(shown.size(), 1u) << "builder " << b;
            EXPECT_TRUE(Contains(shown[0], c.shown)) << Narrow(shown[0].c_str());
        }
    }
    // Compared once after all sixteen refusals: a row stored by any of them would change the
    // count.
    EXPECT_EQ(Count("1"), before);
}

// Copies the Triage tree into the public folder and compares both trees as text, then copies a
// single query with a definition in place of its own.
TEST_F(BucketStore, ACopiedTreeKeepsNamesAndContentUnderNewIdsAndDropsTheFavouriteMark) {
    BuildTriage();
    CPBuckets buckets(alice_);
    const int before = std::stoi(Count("1"));
    // A given definition replaces the top item's own only; the top here is a folder.
    AdBucketPtr copy = buckets.CopyBucket(shared_, triage_->GetDbId(), DefectQuery(0, {L"id"}));
    ASSERT_TRUE(copy != nullptr);
    EXPECT_EQ(copy->GetParent()->GetDbId(), shared_->GetDbId());
    // Five new rows: Triage, All Defects, Charts, By Severity and Weekly.
    EXPECT_EQ(std::stoi(Count("1")), before + 5);
    // Equal text means equal names, shape, types, record types and content. The data goes through
    // hex because it is binary and would not come through the shell's text output intact.
    EXPECT_EQ(Tree(copy->GetDbId(), "b.type, b.entitydef_id, hex(b.data)"),
              Tree(triage_->GetDbId(), "b.type, b.entitydef_id, hex(b.data)"));
    // The copy belongs to the public folder's owner; the favourite mark and its neighbour go.
    EXPECT_EQ(Tree(copy->GetDbId(), "b.subtype, b.owner_dbid"), "Triage|0|0\n"
                                                                "Triage\\All Defects|0|0\n"
                                                                "Triage\\Charts|0|0\n"
                                                                "Triage\\Charts\\By Severity|0|0\n"
                                                                "Triage\\Weekly|4|0\n");
    // The source must keep its own values. All Defects is still 3 here while its copy has 0, as
    // bits 1 and 2 are cleared; Weekly is 4 in both, since neither bit was set.
    EXPECT_EQ(Tree(triage_->GetDbId(), "b.subtype"), "Triage|0\n"
                                                     "Triage\\All Defects|3\n"
                                                     "Triage\\Charts|0\n"
                                                     "Triage\\Charts\\By Severity|0\n"
                                                     "Triage\\Weekly|4\n");
    EXPECT_TRUE(driver_.messageBoxes.empty());

    // A query copied alone with a given definition holds that one.
    AdBucketPtr query =
        buckets.CopyBucket(shared_, allDefects_->GetDbId(), DefectQuery(0, {L"id", L"severity"}));
    ASSERT_TRUE(query != nullptr);
    // The copy holds the two given fields, id and severity, while the source below still has its
    // single headline.
    EXPECT_EQ(GetBucket(bob_, query->GetDbId())->GetQueryDef()->GetFieldCount(), 2);
    EXPECT_EQ(GetBucket(bob_, allDefects_->GetDbId())->GetQueryDef()->GetFieldCount(), 1);
}

// A refused copy gives a null item, one box and no new row. A source that does not exist also
// gives a null item, but no box.
TEST_F(BucketStore, ACopyThatTheStoreWouldNotHoldIsRefusedAndShown) {
    BuildTriage();
    CPBuckets buckets(alice_);
    const std::string before = Count("1");
    // Triage is a child of mine_, so that folder already has the name. Charts lies inside Triage,
    // so copying there would put the tree below itself just as copying into Triage would.
    struct Case {
        AdBucketPtr into;
        const wchar_t *shown;
    } cases[] = {
        // The folder already holds an item of that name: callers that replace do so in place.
        {mine_, L"already holds an item named \"Triage\""},
        {triage_, L"\"Triage\" cannot be placed below itself"},
        {charts_, L"\"Triage\" cannot be placed below itself"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.into->GetName()));
        driver_.messageBoxes.clear();
        EXPECT_TRUE(buckets.CopyBucket(c.into, triage_->GetDbId(), AdQueryDefPtr()) == nullptr);
        ASSERT_EQ(driver_.messageBoxes.size(), 1u);
        EXPECT_TRUE(Contains(driver_.messageBoxes[0].text, c.shown))
            << Narrow(driver_.messageBoxes[0].text.c_str());
        // The count shows that no part of the tree was written before the refusal.
        EXPECT_EQ(Count("1"), before);
    }
    // Emptied first, so that the box of the last refusal is not taken for one of the missing
    // source.
    driver_.messageBoxes.clear();
    EXPECT_TRUE(buckets.CopyBucket(shared_, 999999, AdQueryDefPtr()) == nullptr);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

// The removal order is All Defects, By Severity, Charts, Weekly, Triage. Faults placed at the
// first and second removal show what a stop leaves behind, and a last run without a fault finishes
// the job.
TEST_F(BucketStore, DeletingATreeGoesChildrenFirstAndStopsAtTheFirstFailure) {
    BuildTriage();
    CPBuckets buckets(alice_);
    // The ids are written into the condition while the items exist, so it can still count them
    // after they have been deleted.
    const std::string tree = "dbid IN (" + Id(triage_->GetDbId()) + "," +
                             Id(allDefects_->GetDbId()) + "," + Id(charts_->GetDbId()) + "," +
                             Id(bySeverity_->GetDbId()) + "," + Id(weekly_->GetDbId()) + ")";
    // A parent of 0 marks a top-level item and is no orphan. Any other parent must exist as a row.
    const std::string orphans =
        "parent_dbid != 0 AND parent_dbid NOT IN (SELECT dbid FROM buckets)";

    // The first removal fails: the tree stays whole.
    lumarc::store::FailOnCall("DeleteBucket", 1);
    EXPECT_EQ(buckets.DeleteBucket(triage_->GetDbId()), 0);
    EXPECT_EQ(Count(tree), "5\n");
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_TRUE(Contains(driver_.messageBoxes[0].text, L"DeleteBucket"));

    // The chart below Charts fails after All Defects went: Charts, Weekly and Triage stay, and
    // nothing is left without its folder.
    lumarc::store::FailOnCall("DeleteBucket", 2);
    // The count of calls starts anew when a fault is armed, so All Defects is removed as the first
    // call and By Severity fails as the second.
    EXPECT_EQ(buckets.DeleteBucket(triage_->GetDbId()), 0);
    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE " + tree + " ORDER BY seq;"),
              "Triage\nCharts\nBy Severity\nWeekly\n");
    EXPECT_EQ(Count(orphans), "0\n");
    EXPECT_EQ(driver_.messageBoxes.size(), 2u);

    // An injected fault strikes once and is then spent, so this run removes the remaining four
    // items. A delete that stopped half way can simply be repeated.
    EXPECT_EQ(buckets.DeleteBucket(triage_->GetDbId()), 1);
    EXPECT_EQ(Count(tree), "0\n");
    EXPECT_EQ(Count(orphans), "0\n");
    // Deleting what is already gone answers 0 without a box, so a 0 alone does not mean that the
    // user was shown a failure.
    EXPECT_EQ(buckets.DeleteBucket(triage_->GetDbId()), 0);
    EXPECT_EQ(driver_.messageBoxes.size(), 2u);
}

// Follows the mark through reading, toggling and listing, then turns to the setting items, which
// are found by user, record type and subtype together.
TEST_F(BucketStore, FavouritesAreTheSubtypeMarkOfRunnableItems) {
    BuildTriage();
    // Has the favourite bit set on a folder, to show that the list of favourites looks at the item
    // type as well as the bit.
    AdBucketPtr markedFolder = BuildBucket(alice_, alice_->GetSessionUserId(), L"Marked",
                                           AD_BUCKET_TYPE_FOLDER, 1, mine_, nullptr, nullptr, 0);
    CPBuckets buckets(alice_);
    EXPECT_EQ(buckets.IsQueryFavorite(allDefects_->GetDbId()), 1);
    EXPECT_EQ(buckets.IsQueryFavorite(bySeverity_->GetDbId()), 0);
    EXPECT_EQ(buckets.IsQueryFavorite(999999), 0);

    // The toggle answers the state before it and keeps the other subtype values.
    EXPECT_EQ(buckets.ToggleQueryFavorite(allDefects_->GetDbId()), 1);
    EXPECT_EQ(buckets.ToggleQueryFavorite(weekly_->GetDbId()), 0);
    EXPECT_EQ(buckets.ToggleQueryFavorite(999999), 0);
    // Only bit 1 changes: 3 becomes 2 and 4 becomes 5.
    EXPECT_EQ(Stored("SELECT name, subtype FROM buckets WHERE dbid IN (" +
                     Id(allDefects_->GetDbId()) + "," + Id(weekly_->GetDbId()) + ") ORDER BY seq;"),
              "All Defects|2\nWeekly|5\n");

    // The user's favourites anywhere: runnable kinds only, so the marked folder is not one.
    CDWordArray ids;
    const int count = buckets.GetFavoriteQueryIDs(ids);
    EXPECT_EQ(count, ids.GetSize());
    std::vector<long> listed;
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        listed.push_back(static_cast<long>(ids[i]));
    // Looks for single ids and does not expect an exact list, because the store is shared and
    // alice may have other favourites in it.
    EXPECT_NE(std::find(listed.begin(), listed.end(), weekly_->GetDbId()), listed.end());
    for (AdBucketPtr other : {allDefects_, bySeverity_, markedFolder})
        EXPECT_EQ(std::find(listed.begin(), listed.end(), other->GetDbId()), listed.end());
    // bob has none of alice's.
    EXPECT_EQ(CPBuckets(bob_).GetFavoriteQueryIDs(ids), 0);

    // The per-record-type setting items: the user's own, by record type and subtype (one that
    // no other part of the workspace uses).
    AdEntityDef *customers = GetEntityDef(alice_, L"Customer");
    const long subtype = 9;
    // Checked before the item is built; otherwise a setting left in the store could be the one
    // found below.
    ASSERT_TRUE(buckets.GetFavoritesBucket(customers, subtype) == nullptr);
    AdBucketPtr setting = BuildBucket(alice_, alice_->GetSessionUserId(), L"Customer",
                                      AD_BUCKET_TYPE_ENTITYDEF_SETTING, subtype, AdBucketPtr(),
                                      customers, kBlock, sizeof kBlock);
    ASSERT_TRUE(buckets.GetFavoritesBucket(customers, subtype) != nullptr);
    // The three lookups after this one each change one part of the key, the subtype, the record
    // type or the user, and each must then find nothing.
    EXPECT_EQ(buckets.GetFavoritesBucket(customers, subtype)->GetDbId(), setting->GetDbId());
    EXPECT_TRUE(buckets.GetFavoritesBucket(customers, subtype + 1) == nullptr);
    EXPECT_TRUE(buckets.GetFavoritesBucket(defects_, subtype) == nullptr);
    EXPECT_TRUE(CPBuckets(bob_).GetFavoritesBucket(customers, subtype) == nullptr);
    // The setting has no parent folder, so TearDown would not remove it.
    UnbuildBucket(alice_, setting);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

// A setting item that cannot be read: the lookup the other windows use shows the store's failure
// and answers none; the one for callers that make the item passes the failure on instead.
TEST_F(BucketStore, ASettingLookupThatFailsIsShownOnceAndAnswersNone) {
    AdEntityDef *customers = GetEntityDef(alice_, L"Customer");
    const long subtype = 9;
    AdBucketPtr setting = BuildBucket(alice_, alice_->GetSessionUserId(), L"Customer",
                                      AD_BUCKET_TYPE_ENTITYDEF_SETTING, subtype, AdBucketPtr(),
                                      customers, kBlock, sizeof kBlock);
    CPBuckets buckets(alice_);

    lumarc::store::FailOnCall("LoadBucket", 1);
    // Starts out set, so that the null found below must have been assigned by the call and is not
    // just the initial value.
    AdBucketPtr found = setting;
    // MessageOf answers 0 when the call lets no failure through, which is the point here: the
    // lookup has to show the failure itself.
    EXPECT_EQ(MessageOf([&] { found = buckets.GetFavoritesBucket(customers, subtype); }), 0)
        << "the failure reached the caller";
    EXPECT_TRUE(found == nullptr);
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_TRUE(Contains(driver_.messageBoxes[0].text, L"LoadBucket"));

    // Armed again because the first lookup used up the earlier fault.
    lumarc::store::FailOnCall("LoadBucket", 1);
    EXPECT_EQ(MessageOf([&] { buckets.FindFavoritesBucket(customers, subtype); }),
              lumarc::store::msg::kInjectedFault);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u) << "passed on, not shown";
    // Once the store reads again, both find the item.
    ASSERT_TRUE(buckets.GetFavoritesBucket(customers, subtype) != nullptr);
    EXPECT_EQ(buckets.FindFavoritesBucket(customers, subtype)->GetDbId(), setting->GetDbId());
    UnbuildBucket(alice_, setting);
}

// Ownership compares the owner of the item with the user of the session; public membership is
// asked of the item alone, through a static method that needs no session.
TEST_F(BucketStore, OwnershipAndPublicMembershipFollowTheTopLevelFolder) {
    BuildTriage();
    // One folder further down than shared_, so the query is public through its ancestors and not
    // by lying directly in the folder of the test.
    AdBucketPtr shelf = Folder(alice_, shared_, L"Shelf");
    AdBucketPtr publicQuery = Query(shelf, L"Open");
    CPBuckets alice(alice_), bob(bob_);
    EXPECT_EQ(alice.IsOwnedByLoggedinUser(bySeverity_->GetDbId()), 1);
    EXPECT_EQ(bob.IsOwnedByLoggedinUser(bySeverity_->GetDbId()), 0);
    // Alice built this query, but in the public tree it belongs to nobody, so it is not hers.
    EXPECT_EQ(alice.IsOwnedByLoggedinUser(publicQuery->GetDbId()), 0);
    EXPECT_EQ(alice.IsOwnedByLoggedinUser(999999), 0);

    EXPECT_EQ(CPBuckets::IsPublicBucket(publicQuery), 1);
    EXPECT_EQ(CPBuckets::IsPublicBucket(PublicTop(bob_)), 1);
    EXPECT_EQ(CPBuckets::IsPublicBucket(bySeverity_), 0);
    EXPECT_EQ(CPBuckets::IsPublicBucket(PersonalTop(alice_)), 0);
    // A null item answers 0, so callers need not check for one first.
    EXPECT_EQ(CPBuckets::IsPublicBucket(AdBucketPtr()), 0);
}

// Templates are built for two users and two record types, so that a deletion that ignored either
// would take too many rows.
TEST_F(BucketStore, InputTemplatesAreTheUsersOwnPerRecordType) {
    CPBuckets alice(alice_), bob(bob_);
    AdEntityDef *customers = GetEntityDef(alice_, L"Customer");
    AdBucketPtr severity = alice.BuildInputTemplateBucket(defects_, L"severity", L"2-Major");
    AdBucketPtr headline = alice.BuildInputTemplateBucket(defects_, L"headline", L"Crash; again");
    AdBucketPtr customer = alice.BuildInputTemplateBucket(customers, L"name", L"Acme");
    AdBucketPtr bobs =
        bob.BuildInputTemplateBucket(GetEntityDef(bob_, L"Defect"), L"severity", L"3-Minor");
    ASSERT_TRUE(severity && headline && customer && bobs);
    const std::string ids = "(" + Id(severity->GetDbId()) + "," + Id(headline->GetDbId()) + "," +
                            Id(customer->GetDbId()) + "," + Id(bobs->GetDbId()) + ")";
    // The name joins field and record type with a semicolon, while the value is kept apart in the
    // text column and may hold a semicolon of its own. The owner is printed as a comparison with
    // alice's id: 1 for hers, 0 for bob's.
    EXPECT_EQ(Stored("SELECT b.name, b.type, b.owner_dbid = " + Id(alice_->GetSessionUserId()) +
                     ", b.parent_dbid, e.name, b.text FROM buckets b JOIN entitydef e ON e.id = "
                     "b.entitydef_id WHERE b.dbid IN " +
                     ids + " ORDER BY b.seq;"),
              "severity;Defect|128|1|0|Defect|2-Major\n"
              "headline;Defect|128|1|0|Defect|Crash; again\n"
              "name;Customer|128|1|0|Customer|Acme\n"
              "severity;Defect|128|0|0|Defect|3-Minor\n");

    // Takes both of alice's templates for Defect. Her Customer template and bob's template for the
    // same record type stay.
    EXPECT_EQ(alice.DeleteInputTemplateBuckets(defects_), 1);
    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE dbid IN " + ids + " ORDER BY seq;"),
              "name;Customer\nseverity;Defect\n");
    // A failed removal is shown and answers 0, and the template is still there for the repeated
    // call to remove.
    lumarc::store::FailOnCall("DeleteBucket", 1);
    EXPECT_EQ(alice.DeleteInputTemplateBuckets(customers), 0);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(alice.DeleteInputTemplateBuckets(customers), 1);
    EXPECT_EQ(bob.DeleteInputTemplateBuckets(GetEntityDef(bob_, L"Defect")), 1);
    // This also confirms the clean-up: templates have parent 0 and lie outside the trees that
    // TearDown clears, so the calls above must have removed them all.
    EXPECT_EQ(Count("dbid IN " + ids), "0\n");
}

// Walks one list through its life: absent, empty, changed step by step, replaced as a whole, and
// hit by a store failure. Each part builds on the list that the part before left behind.
TEST_F(BucketStore, TheStartUpListIsMadeOnFirstChangeAndKeepsTheOrderOfAdding) {
    BuildTriage();
    CPBuckets buckets(alice_);
    const long first = allDefects_->GetDbId(), second = bySeverity_->GetDbId(),
               third = weekly_->GetDbId();
    // The three questions here must not create the list: asking only reads, and the item is made
    // by the first change.
    EXPECT_EQ(buckets.FindStartupBucket(), 0);
    EXPECT_TRUE(buckets.IsStartUpQueryEmpty());
    EXPECT_EQ(buckets.IsQueryStartUp(first), 0);

    const std::string alice = Id(alice_->GetSessionUserId());
    const std::string list = "SELECT name, subtype, owner_dbid, parent_dbid, entitydef_id, text "
                             "FROM buckets WHERE type = 1024 AND owner_dbid = " +
                             alice + " ORDER BY seq;";
    // Removing what is not there writes nothing, but the list item exists from then on.
    EXPECT_EQ(buckets.ChangeStartUpBit(first, CPBuckets::REMOVE_BIT), 0);
    EXPECT_EQ(Stored(list), "STARTUP_BUCKET_ARRAY|0|" + alice + "|0|0|\n");
    EXPECT_NE(buckets.FindStartupBucket(), 0);

    // The steps depend on each other, as each starts from the text the last one stored. The answer
    // is 1 only when the list changed, so adding an id twice gives 1 and then 0. The last step
    // passes a value outside the named choices, which changes nothing.
    struct Step {
        long id;
        CPBuckets::BITS how;
        int answer;
        std::string stored;
    } steps[] = {
        {first, CPBuckets::ADD_BIT, 1, Id(first)},
        {first, CPBuckets::ADD_BIT, 0, Id(first)},
        {second, CPBuckets::TOGGLE_BIT, 1, Id(first) + "," + Id(second)},
        {third, CPBuckets::ADD_BIT, 1, Id(first) + "," + Id(second) + "," + Id(third)},
        {second, CPBuckets::TOGGLE_BIT, 1, Id(first) + "," + Id(third)},
        {second, CPBuckets::REMOVE_BIT, 0, Id(first) + "," + Id(third)},
        {first, CPBuckets::REMOVE_BIT, 1, Id(third)},
        {first, static_cast<CPBuckets::BITS>(7), 0, Id(third)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.stored);
        EXPECT_EQ(buckets.ChangeStartUpBit(step.id, step.how), step.answer);
        // The whole row is compared, and the query returns a row per list, so a second list made
        // by mistake would fail the test as well.
        EXPECT_EQ(Stored(list), "STARTUP_BUCKET_ARRAY|0|" + alice + "|0|0|" + step.stored + "\n");
    }
    EXPECT_EQ(buckets.IsQueryStartUp(third), 1);
    EXPECT_EQ(buckets.IsQueryStartUp(weekly_), 1);
    EXPECT_EQ(buckets.IsQueryStartUp(first), 0);
    EXPECT_EQ(buckets.IsQueryStartUp(AdBucketPtr()), 0);
    EXPECT_FALSE(buckets.IsStartUpQueryEmpty());
    // bob's list is his own.
    EXPECT_TRUE(CPBuckets(bob_).IsStartUpQueryEmpty());

    CDWordArray ids;
    // The reverse of the order in which the two were first added, so the result shows that saving
    // replaces the list and keeps the order given.
    ids.Add(static_cast<DWORD>(second));
    ids.Add(static_cast<DWORD>(first));
    EXPECT_EQ(buckets.SaveStartUpBucket(ids), 1);
    // Emptied so that the ids compared below can only come from the store.
    ids.RemoveAll();
    EXPECT_EQ(buckets.GetStartUpBucketArrayFromStartupBucket(ids), 2);
    EXPECT_EQ(static_cast<long>(ids[0]), second);
    EXPECT_EQ(static_cast<long>(ids[1]), first);

    // A store failure while writing reaches the caller, and the list stays as it was.
    lumarc::store::FailOnCall("UpdateBucket", 1);
    // The third item is not on the list just saved, so adding it really has to write. Adding one
    // already there would never reach UpdateBucket, and the fault would not fire.
    EXPECT_TRUE(Contains(FailureOf([&] { buckets.ChangeStartUpBit(third, CPBuckets::ADD_BIT); }),
                         L"UpdateBucket"));
    EXPECT_EQ(Stored(list),
              "STARTUP_BUCKET_ARRAY|0|" + alice + "|0|0|" + Id(second) + "," + Id(first) + "\n");
    // In this test the failure was thrown to the caller and not shown, so a caller of
    // ChangeStartUpBit has to handle it.
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

// Stores a format for a record type, one for a family and a report that refers to the first by id,
// then runs three builds that must fail.
TEST_F(BucketStore, ReportFormatsAndReportsAreStoredForTheirRecordTypeOrFamily) {
    CPBuckets buckets(alice_);
    std::unique_ptr<CReportFormat> format = DefectFormat(L"Weekly defects");
    CString name = L"Weekly";
    AdBucketPtr stored = buckets.BuildReportFormatBucket(shared_->GetDbId(), name, format.get());
    ASSERT_TRUE(stored != nullptr);
    EXPECT_EQ(Stored("SELECT b.name, b.type, b.owner_dbid, b.parent_dbid, e.name FROM buckets b "
                     "JOIN entitydef e ON e.id = b.entitydef_id WHERE b.dbid = " +
                     Id(stored->GetDbId()) + ";"),
              "Weekly|512|0|" + Id(shared_->GetDbId()) + "|Defect\n");
    AdBucketPtr readBack = GetBucket(bob_, stored->GetDbId());
    // The object handed out belongs to the caller, so it is put into a unique_ptr at once.
    std::unique_ptr<CReportFormat> held(GetReportFormat(readBack));
    EXPECT_EQ(held->GetTitle(), CString(L"Weekly defects"));

    // A format over a family is stored for the family; the name is taken as given.
    format->SetEntityDefName(L"WorkItems");
    name = L"Work";
    AdBucketPtr family = buckets.BuildReportFormatBucket(mine_->GetDbId(), name, format.get());
    ASSERT_TRUE(family != nullptr);
    // Compared by pointer: the item must give the very family definition that the session gives
    // for that name.
    EXPECT_EQ(family->GetEntityDef(), GetEntityDefFamily(alice_, L"WorkItems"));
    EXPECT_EQ(family->GetUserId(), alice_->GetSessionUserId());

    std::unique_ptr<CCReport> report = DefectReport();
    report->SetReportFormatID(stored->GetDbId());
    name = L"Weekly report";
    AdBucketPtr reportItem = buckets.BuildReportBucket(mine_->GetDbId(), name, report.get());
    ASSERT_TRUE(reportItem != nullptr);
    // The builder writes the name of the item into the report passed in, so the caller's object is
    // changed as well as the stored one.
    EXPECT_EQ(report->GetReportName(), CString(L"Weekly report"));
    std::unique_ptr<CCReport> storedReport(GetReport(reportItem));
    EXPECT_EQ(storedReport->GetReportName(), CString(L"Weekly report"));
    EXPECT_EQ(storedReport->GetReportFormatID(), stored->GetDbId());
    EXPECT_EQ(reportItem->GetType(), AD_BUCKET_TYPE_REPORT);
    EXPECT_TRUE(driver_.messageBoxes.empty());

    // No such record type, a taken name, a folder that has gone: shown, and no item.
    const std::string before = Count("1");
    format->SetEntityDefName(L"Nothing");
    EXPECT_TRUE(buckets.BuildReportFormatBucket(mine_->GetDbId(), name, format.get()) == nullptr);
    format->SetEntityDefName(L"Defect");
    // Differs from the stored Weekly in case only. Here the clash is refused and the name left
    // alone, where folders and queries would have been given the next free number.
    name = L"weekly";
    EXPECT_TRUE(buckets.BuildReportFormatBucket(shared_->GetDbId(), name, format.get()) == nullptr);
    EXPECT_EQ(name, CString(L"weekly"));
    EXPECT_TRUE(buckets.BuildReportBucket(999999, name, report.get()) == nullptr);
    EXPECT_EQ(Count("1"), before);
    const std::vector<std::wstring> shown = Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(Contains(shown[0], L"Nothing")) << Narrow(shown[0].c_str());
    EXPECT_TRUE(Contains(shown[1], L"already holds an item named \"weekly\""));
    EXPECT_TRUE(Contains(shown[2], L"no workspace item 999999"));
}

// The formats and reports start in the public folder and are copied into alice's own, so the owner
// and the parent must both come from the target.
TEST_F(BucketStore, ACopiedFormatOrReportTakesTheNameOfItsItemAndHoldsACopy) {
    CPBuckets buckets(alice_);
    // The title differs from the item name used below, so the checks can tell the two apart: the
    // copied item takes its name from the source item, and the title stays with the format.
    std::unique_ptr<CReportFormat> format = DefectFormat(L"Severity report");
    CString name = L"By Severity";
    AdBucketPtr source = buckets.BuildReportFormatBucket(shared_->GetDbId(), name, format.get());
    ASSERT_TRUE(source != nullptr);
    std::unique_ptr<CCReport> report = DefectReport();
    name = L"Severity";
    AdBucketPtr reportSource = buckets.BuildReportBucket(shared_->GetDbId(), name, report.get());
    ASSERT_TRUE(reportSource != nullptr);

    AdBucketPtr copy = buckets.CopyReportFormatBucket(mine_, source->GetDbId(), format.get());
    ASSERT_TRUE(copy != nullptr);
    EXPECT_EQ(copy->GetName(), CString(L"By Severity"));
    EXPECT_EQ(copy->GetUserId(), alice_->GetSessionUserId());
    EXPECT_EQ(copy->GetParent()->GetDbId(), mine_->GetDbId());
    std::unique_ptr<CReportFormat> held(GetReportFormat(copy));
    EXPECT_EQ(held->GetTitle(), CString(L"Severity report"));

    AdBucketPtr reportCopy = buckets.CopyReportBucket(mine_, reportSource->GetDbId(), report.get());
    ASSERT_TRUE(reportCopy != nullptr);
    std::unique_ptr<CCReport> heldReport(GetReport(reportCopy));
    EXPECT_EQ(heldReport->GetReportName(), CString(L"Severity"));
    EXPECT_EQ(reportCopy->GetEntityDef(), defects_);

    // With no source item there is no name to take, so both calls answer null, and neither shows a
    // box.
    EXPECT_TRUE(buckets.CopyReportFormatBucket(mine_, 999999, format.get()) == nullptr);
    EXPECT_TRUE(buckets.CopyReportBucket(mine_, 999999, report.get()) == nullptr);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    // The same name again in the same folder is refused by the store, and shown.
    EXPECT_TRUE(buckets.CopyReportBucket(mine_, reportSource->GetDbId(), report.get()) == nullptr);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
}

// Tries the change at a second site first and then at the main one. The table is read directly
// from the second site's own database file, so the check does not rest on what the session there
// reports.
TEST_F(BucketStore, AtASiteThatDoesNotMasterTheUserTheStartUpListStaysAsItIs) {
    BuildTriage();
    // The same installation seen from the second site, where alice's record is not mastered.
    static const wchar_t kEast[] = L"buckets-east";
    lumarc::store::sample::BuildSecondSite(L"default", kEast);
    AdSessionPtr east = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice,
                                                         lumarc::store::sample::kDatabase, kEast);
    const std::string lists = "SELECT count(*) FROM buckets WHERE type = 1024;";
    const auto eastFile =
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase, kEast);
    const std::string before = lumarc::store::testing::Sqlite3(eastFile, lists);
    CPBuckets there(east);
    // Both choices would add the query and so create a list if the change were allowed. Here the
    // answer is 0, with no exception and no box.
    for (CPBuckets::BITS how : {CPBuckets::ADD_BIT, CPBuckets::TOGGLE_BIT})
        EXPECT_EQ(there.ChangeStartUpBit(allDefects_->GetDbId(), how), 0);
    EXPECT_EQ(lumarc::store::testing::Sqlite3(eastFile, lists), before);
    // At the main site the same change goes through.
    EXPECT_EQ(CPBuckets(alice_).ChangeStartUpBit(allDefects_->GetDbId(), CPBuckets::ADD_BIT), 1);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

} // namespace
