// What the picker's tree shows: the two top-level folders (the personal one made when missing),
// the kinds and record types asked for, folders read when a person opens them and refreshed
// when they are opened again, and the order of entries.
#include "PickerFixture.h"

#include "CPBuckets.h"
#include "CSelectWkspDlg.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <map>

namespace picker_test {
namespace {

using Labels = std::vector<std::wstring>;

class PickerTreeTest : public PickerTest {
protected:
    // Opens a picker of those kinds and record type in the client; `look` runs while it is
    // shown, with its tree as the person sees it.
    INT_PTR Show(CDisplayWkspTree::Kinds_to_Show kinds, AdEntityDef *recordType,
                 const std::function<void(const TreeView &)> &look) {
        // Each call builds a new dialog and so a newly filled tree. A null record type means no
        // filter on record types.
        CSelectWkspDlg dialog(Session(), L"Select Query", recordType, kinds, &Frame());
        return Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE,
                   [&](HWND, const TreeView &tree) { look(tree); });
    }
};

// The picker is shown twice: the first showing has to make alice's personal folder, the second has
// to find it and not make another.
TEST_F(PickerTreeTest, AMissingPersonalFolderIsMadeOnceAndShownAboveThePublicOne) {
    PublicId();
    // Selects by owner, so the public folder made just above does not count as one of hers.
    const std::string aliceFolders =
        "SELECT name FROM buckets WHERE type = 4 AND parent_dbid = 0 AND owner_dbid = " +
        std::to_string(Session()->GetSessionUserId()) + ";";
    // Checks the starting point: with a personal folder already stored, the showings below would
    // prove nothing about its making.
    ASSERT_EQ(Stored(aliceFolders), "");

    for (int opening = 0; opening < 2; ++opening) {
        Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
            EXPECT_EQ(tree.Label(tree.Root()), L"Workspace: Queries, Charts, Reports");
            EXPECT_EQ(tree.Image(tree.Root()), CDisplayWkspTree::IMAGE_OPEN_FOLDER);
            EXPECT_EQ(tree.Labels(tree.Root()), (Labels{PersonalLabel(), PublicLabel()}));
        });
    }
    // Exactly one line of output is expected; a second folder made by the second showing would add
    // another.
    EXPECT_EQ(Stored(aliceFolders), Utf8(GetPersonalFolderNameFromResource()) + "\n");
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

// The items are stored as beta, Alpha, alpha 2, zeta, Gamma, so the order of storing cannot
// produce the expected list by chance.
TEST_F(PickerTreeTest, FoldersComeFirstThenLeavesByLabelWithoutCase) {
    long personal = PersonalId();
    for (const wchar_t *name : {L"beta", L"Alpha", L"alpha 2"})
        Query(Session(), personal, name);
    Folder(Session(), personal, L"zeta");
    Folder(Session(), personal, L"Gamma");
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        EXPECT_EQ(tree.Labels(PersonalLabel()),
                  (Labels{L"Gamma", L"zeta", L"Alpha", L"alpha 2", L"beta"}));
        // The picture follows the state: the opened folder has the open one, while Gamma below it,
        // never opened, has the closed one.
        EXPECT_EQ(tree.Image(tree.Entry(PersonalLabel())), CDisplayWkspTree::IMAGE_OPEN_FOLDER);
        EXPECT_EQ(tree.Image(tree.Entry(PersonalLabel() + L"\\Gamma")),
                  CDisplayWkspTree::IMAGE_CLOSED_FOLDER);
        EXPECT_EQ(tree.Image(tree.Entry(PersonalLabel() + L"\\beta")),
                  CDisplayWkspTree::IMAGE_QUERY);
        ASSERT_TRUE(tree.Close(tree.Entry(PersonalLabel())));
        // Closing the folder has to switch its picture back.
        EXPECT_EQ(tree.Image(tree.Entry(PersonalLabel())), CDisplayWkspTree::IMAGE_CLOSED_FOLDER);
    });
}

TEST_F(PickerTreeTest, AmongFoldersOfDifferentOwnersTheUsersOwnComeFirst) {
    long publicTop = PublicId();
    // Folder gives a new folder its parent's owner, so Aardvark belongs to the public folder's
    // owner; Zebra is built directly in order to belong to alice.
    Folder(Session(), publicTop, L"Aardvark");
    // A folder of alice's own inside the public one.
    BuildBucket(Session(), Session()->GetSessionUserId(), L"Zebra", AD_BUCKET_TYPE_FOLDER, 0,
                GetBucket(Session(), publicTop), nullptr, nullptr, 0);
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        ASSERT_TRUE(tree.Open(tree.Entry(PublicLabel())));
        // By label alone Aardvark would come first; the owner counts before the label.
        EXPECT_EQ(tree.Labels(PublicLabel()), (Labels{L"Zebra", L"Aardvark"}));
    });
}

// One set of stored items is shown once for each kind. Every expected list starts with the folder,
// because folders stay visible whatever leaves are asked for.
TEST_F(PickerTreeTest, EachKindShowsOnlyItsLeavesAndAlwaysTheFolders) {
    long personal = PersonalId();
    Folder(Session(), personal, L"Folder");
    Query(Session(), personal, L"Grid");
    // Differs from the grid above by having declared SQL, so GRID_QUERIES shows both and
    // GRID_QUERIES_WITHOUT_SQL only the first.
    Query(Session(), personal, L"Grid by SQL", L"Defect", AD_BUCKET_TYPE_QUERY,
          L"SELECT dbid FROM Defect");
    Query(Session(), personal, L"Chart", L"Defect", AD_BUCKET_TYPE_CHART);
    Item(Session(), personal, L"Report", AD_BUCKET_TYPE_REPORT);
    Item(Session(), personal, L"Format", AD_BUCKET_TYPE_REPORT_FORMAT);
    // Items that are no tree kinds never show.
    Item(Session(), personal, L"Setting", AD_BUCKET_TYPE_ENTITYDEF_SETTING);

    // For ALL_KINDS the leaves are sorted by label across the kinds, not grouped by kind: Chart,
    // Format, Grid, Grid by SQL, Report. The map runs through the cases in the order of the enum
    // values, not as written here.
    const std::map<CDisplayWkspTree::Kinds_to_Show, Labels> cases = {
        {CDisplayWkspTree::ALL_KINDS,
         {L"Folder", L"Chart", L"Format", L"Grid", L"Grid by SQL", L"Report"}},
        {CDisplayWkspTree::CHARTS, {L"Folder", L"Chart"}},
        {CDisplayWkspTree::REPORTS, {L"Folder", L"Report"}},
        {CDisplayWkspTree::REPORT_FORMATS, {L"Folder", L"Format"}},
        {CDisplayWkspTree::GRID_QUERIES, {L"Folder", L"Grid", L"Grid by SQL"}},
        {CDisplayWkspTree::GRID_QUERIES_WITHOUT_SQL, {L"Folder", L"Grid"}},
        {CDisplayWkspTree::FOLDERS_ONLY, {L"Folder"}},
    };
    for (const auto &[kinds, expected] : cases) {
        // Names the case in any failure message from the loop body.
        SCOPED_TRACE(testing::Message() << "kinds " << kinds);
        Show(kinds, nullptr, [&](const TreeView &tree) {
            ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
            EXPECT_EQ(tree.Labels(PersonalLabel()), expected);
        });
    }
}

// A query on the family itself and a query on its member Defect both show under the family filter,
// while Thread, which is no member, stays out. Filtering on Defect does not bring in the family's
// query.
TEST_F(PickerTreeTest, ARecordTypeFilterShowsThatTypeAndAFamilyShowsItsMembersAndItself) {
    long personal = PersonalId();
    Query(Session(), personal, L"On defects", L"Defect");
    Query(Session(), personal, L"On threads", L"Thread");
    Query(Session(), personal, L"On work items", L"WorkItems");
    Folder(Session(), personal, L"Folder");

    const std::map<std::wstring, Labels> cases = {
        {L"Defect", {L"Folder", L"On defects"}},
        {L"Thread", {L"Folder", L"On threads"}},
        {L"WorkItems", {L"Folder", L"On defects", L"On work items"}},
    };
    for (const auto &[recordType, expected] : cases) {
        SCOPED_TRACE(Utf8(recordType.c_str()));
        AdEntityDef *filter = GetEntityDefOrFamily(Session(), recordType.c_str());
        // A null filter would mean that no filter applies, so a record type that was not found has
        // to stop the test here.
        ASSERT_NE(filter, nullptr);
        Show(CDisplayWkspTree::ALL_KINDS, filter, [&](const TreeView &tree) {
            ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
            EXPECT_EQ(tree.Labels(PersonalLabel()), expected);
        });
    }
}

// Stores an item between the opening of the parent and the opening of the folder itself. Daily can
// show only if the children are read at the second opening.
TEST_F(PickerTreeTest, AFolderIsReadOnlyWhenAPersonOpensIt) {
    long reports = Folder(Session(), PersonalId(), L"Reports");
    Query(Session(), reports, L"Weekly");
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        // The handle is taken while the folder is unread and is used again after the reading,
        // which replaces the folder's children but keeps its entry.
        HTREEITEM folder = tree.Entry(PersonalLabel() + L"\\Reports");
        // Unread: only the placeholder that gives it its expand button.
        EXPECT_EQ(tree.Labels(folder), (Labels{L"Child Node"}));
        // What is stored meanwhile is there when the folder is read.
        Query(Session(), reports, L"Daily");
        // The first opening replaces the placeholder with the stored children, so "Child Node"
        // must be gone from the list below.
        ASSERT_TRUE(tree.Open(folder));
        EXPECT_EQ(tree.Labels(folder), (Labels{L"Daily", L"Weekly"}));
    });
}

// Changes the store behind an open tree, then closes and opens the folder and expects its children
// to match the store again.
TEST_F(PickerTreeTest, OpeningAFolderAgainShowsRenamesAndDeletionsMadeElsewhere) {
    long personal = PersonalId();
    long old = Folder(Session(), personal, L"Old name");
    long gone = Query(Session(), personal, L"Gone");
    Query(Session(), personal, L"Kept");
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        HTREEITEM top = tree.Entry(PersonalLabel());
        ASSERT_TRUE(tree.Open(top));
        ASSERT_EQ(tree.Labels(top), (Labels{L"Old name", L"Gone", L"Kept"}));
        // Another window renames one item and deletes another.
        AdBucketPtr renamed = GetBucket(Session(), old);
        // The change goes through the store and not through the tree, so the picker can learn of
        // it only by reading again.
        renamed->SetName(L"New name");
        renamed->Update();
        UnbuildBucket(Session(), GetBucket(Session(), gone));
        // The folder has to be closed first: Open does nothing on an expanded entry, so without
        // this step there would be no new reading.
        ASSERT_TRUE(tree.Close(top));
        ASSERT_TRUE(tree.Open(top));
        EXPECT_EQ(tree.Labels(top), (Labels{L"New name", L"Kept"}));
        // The renamed folder is a fresh entry: unread, with its expand button.
        EXPECT_EQ(tree.Labels(PersonalLabel() + L"\\New name"), (Labels{L"Child Node"}));
    });
}

// The folder is deleted after its entry was made, so the picker finds out only when the person
// tries to open it.
TEST_F(PickerTreeTest, AFolderDeletedElsewhereLeavesTheTreeWhenOpened) {
    long personal = PersonalId();
    long doomed = Folder(Session(), personal, L"Doomed");
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        HTREEITEM entry = tree.Entry(PersonalLabel() + L"\\Doomed");
        ASSERT_NE(entry, nullptr);
        UnbuildBucket(Session(), GetBucket(Session(), doomed));
        // The answer is not checked because the entry disappears during the opening. The handle
        // must not be used afterwards, so the checks below look the folder up by its path.
        tree.Open(entry);
        EXPECT_EQ(tree.Entry(PersonalLabel() + L"\\Doomed"), nullptr);
        EXPECT_EQ(tree.Labels(PersonalLabel()), Labels{});
        // The personal folder, left without children, shows closed.
        EXPECT_EQ(tree.Image(tree.Entry(PersonalLabel())), CDisplayWkspTree::IMAGE_CLOSED_FOLDER);
    });
}

// Crosses the four leaf kinds with the start-up mark and with mastership at another site, which
// makes sixteen cases. The pictures 3 to 18 are each expected once, so two mixed-up pictures
// cannot go unnoticed.
TEST_F(PickerTreeTest, ALeafShowsThePictureOfItsKindStartUpMarkAndSite) {
    // `elsewhere` gives mastership to the second site. For example, "k chart" is a chart without
    // the start-up mark mastered there: it expects picture 13 and must not be editable.
    struct Case {
        const wchar_t *name;
        int type;
        bool startUp;
        bool elsewhere;
        int image;
    };
    const Case cases[] = {
        {L"a grid", AD_BUCKET_TYPE_QUERY, false, false, 3},
        {L"b chart", AD_BUCKET_TYPE_CHART, false, false, 4},
        {L"c report", AD_BUCKET_TYPE_REPORT, false, false, 5},
        {L"d format", AD_BUCKET_TYPE_REPORT_FORMAT, false, false, 8},
        {L"e grid", AD_BUCKET_TYPE_QUERY, true, false, 6},
        {L"f chart", AD_BUCKET_TYPE_CHART, true, false, 7},
        {L"g report", AD_BUCKET_TYPE_REPORT, true, false, 9},
        {L"h format", AD_BUCKET_TYPE_REPORT_FORMAT, true, false, 10},
        {L"i grid", AD_BUCKET_TYPE_QUERY, false, true, 11},
        {L"j grid", AD_BUCKET_TYPE_QUERY, true, true, 12},
        {L"k chart", AD_BUCKET_TYPE_CHART, false, true, 13},
        {L"l chart", AD_BUCKET_TYPE_CHART, true, true, 14},
        {L"m report", AD_BUCKET_TYPE_REPORT, false, true, 15},
        {L"n report", AD_BUCKET_TYPE_REPORT, true, true, 16},
        {L"o format", AD_BUCKET_TYPE_REPORT_FORMAT, false, true, 17},
        {L"p format", AD_BUCKET_TYPE_REPORT_FORMAT, true, true, 18},
    };
    long personal = PersonalId();
    CPBuckets buckets(Session());
    for (const Case &c : cases) {
        // Queries and charts need a definition, which Query builds; reports and formats are stored
        // without content through Item.
        long id = c.type == AD_BUCKET_TYPE_QUERY || c.type == AD_BUCKET_TYPE_CHART
                      ? Query(Session(), personal, c.name, L"Defect", c.type)
                      : Item(Session(), personal, c.name, c.type);
        if (c.startUp) {
            // The answer 1 is required, because a mark that was not set would show up later as a
            // wrong picture.
            ASSERT_EQ(buckets.ChangeStartUpBit(id, CPBuckets::ADD_BIT), 1);
        }
        if (c.elsewhere) {
            AdBucketPtr stored = GetBucket(Session(), id);
            stored->SetMastership(
                Session()->LookupReplicaByName(lumarc::store::sample::kSecondSite));
            // The new mastership must be stored before the picker is shown, since the tree is
            // filled from the store.
            stored->Update();
        }
    }
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        for (const Case &c : cases) {
            SCOPED_TRACE(Utf8(c.name));
            // Each case has its own label, so the entry found belongs to exactly one row of the
            // table.
            HTREEITEM entry = tree.Entry(PersonalLabel() + L"\\" + c.name);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(tree.Image(entry), c.image);
            // Only what this site masters may be changed here.
            EXPECT_EQ(tree.Picker().NodeOf(entry)->IsEditable(), c.elsewhere ? 0 : 1);
        }
    });
}

// Checks the picker's own lookups against entries found by label, with one folder below each
// top-level folder.
TEST_F(PickerTreeTest, FoldersAreFoundByIdAndTellWhetherTheyShareATopFolder) {
    long sales = Folder(Session(), PersonalId(), L"Sales");
    long shared = Folder(Session(), PublicId(), L"Shared");
    Show(CDisplayWkspTree::FOLDERS_ONLY, nullptr, [&](const TreeView &tree) {
        // Only the public folder is opened here; Entry can find Sales only if the children of the
        // personal folder are already in the tree.
        ASSERT_TRUE(tree.Open(tree.Entry(PublicLabel())));
        CDisplayWkspTree &picker = tree.Picker();
        HTREEITEM salesEntry = tree.Entry(PersonalLabel() + L"\\Sales");
        HTREEITEM sharedEntry = tree.Entry(PublicLabel() + L"\\Shared");
        EXPECT_EQ(picker.FindFolder(sales), salesEntry);
        EXPECT_EQ(picker.FindFolder(shared), sharedEntry);
        EXPECT_EQ(picker.FindFolder(PersonalId()), tree.Entry(PersonalLabel()));
        // An id this test never made must give null rather than some nearby folder.
        EXPECT_EQ(picker.FindFolder(sales + 100000), nullptr);
        // A top-level folder counts as sharing its own root with the folders below it, while Sales
        // and Shared lie under different ones.
        EXPECT_EQ(picker.IsSameRoots(salesEntry, tree.Entry(PersonalLabel())), 1);
        EXPECT_EQ(picker.IsSameRoots(salesEntry, sharedEntry), 0);
        // This question is asked about the stored item and not about a tree entry.
        EXPECT_EQ(picker.IsPublicBucket(GetBucket(Session(), shared)), 1);
        EXPECT_EQ(picker.IsPublicBucket(GetBucket(Session(), sales)), 0);
    });
}

// bob may not make the public folder: a picker filled for him before anyone made it shows the
// store's refusal once and goes on with his own folder.
class PickerTreeAsBobTest : public PickerTreeTest {
protected:
    // The set-up calls this when it logs on, so the whole test runs in bob's session. The tests of
    // the base fixture are not run again for him.
    std::wstring Login() const override { return L"bob"; }
};

// The query in his own folder shows that the filling goes on after the refusal and that the folder
// can still be opened and read.
TEST_F(PickerTreeAsBobTest, APublicFolderThatCannotBeMadeIsReportedAndTheTreeStaysUsable) {
    Query(Session(), PersonalId(), L"Mine");
    Show(CDisplayWkspTree::ALL_KINDS, nullptr, [&](const TreeView &tree) {
        EXPECT_EQ(tree.Labels(tree.Root()), (Labels{PersonalLabel()}));
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        EXPECT_EQ(tree.Labels(PersonalLabel()), (Labels{L"Mine"}));
    });
    // Exactly one box: the refusal must be neither silent nor repeated.
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    // Items of owner 0 are the public ones; none may be left behind by the failed attempt.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE owner_dbid = 0;"), "0\n");
}

} // namespace
} // namespace picker_test
