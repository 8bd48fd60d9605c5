// The order of a folder's entries and the pictures of its items, as a person sees them after
// opening the folder.
#include "WkspTreeFixture.h"

#include "CPBuckets.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/text.h>

namespace wksptree_test {
namespace {

// Both tests store their items through the session, call Refill so that the tree is built from the
// store at a new logon, then open a folder and compare labels or image numbers. The first checks
// the order twice, after the first read and after a close and reopen. The second runs one table
// through two loops, one storing the items and one finding their entries, with the item name as
// the link between them, so names in the table must stay unique.
class OrderAndImagesTest : public WkspTreeTest {};

// Zebra is stored last and sorts last by name, so only its owner can put it first. Beta is stored
// before alpha, and a comparison by character code would also put it first, since 'B' is below
// 'a'; the expected order therefore shows that case is ignored.
TEST_F(OrderAndImagesTest, FoldersComeFirstTheUsersOwnFirstThenLabelsWithoutCase) {
    const long publicTop = PublicId();
    Query(publicTop, L"Beta");
    Query(publicTop, L"alpha");
    Folder(publicTop, L"Aardvark");
    Folder(publicTop, L"zoo");
    // A folder of alice's own inside the public one stands above the others' folders.
    BuildBucket(Session(), Session()->GetSessionUserId(), L"Zebra", AD_BUCKET_TYPE_FOLDER, 0,
                GetBucket(Session(), publicTop), nullptr, nullptr, 0);
    Refill();
    // Opening a path inside the public folder opens that folder too, so the parent of the returned
    // entry is the one whose children are compared.
    HTREEITEM folder = OpenEntry(PublicLabel() + L"\\Aardvark");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(ChildLabels(Tree().GetParentItem(folder)),
              (Labels{L"Zebra", L"Aardvark", L"zoo", L"alpha", L"Beta"}));
    // The order holds when the folder is compared with the store again.
    Reopen(Shown(PublicLabel()));
    EXPECT_EQ(ChildLabels(Shown(PublicLabel())),
              (Labels{L"Zebra", L"Aardvark", L"zoo", L"alpha", L"Beta"}));
}

TEST_F(OrderAndImagesTest, EachItemShowsThePictureOfItsKindStartUpMarkAndSite) {
    const long personal = PersonalId();
    // One row holds what to store and the picture expected for it. Both flags count together: a
    // query shows 3 plain, 6 with the start-up mark, 11 at the other site and 12 with both.
    struct Case {
        const wchar_t *name;
        int type;
        bool startUp;
        bool otherSite;
        int image;
    };
    const Case cases[] = {
        {L"grid", AD_BUCKET_TYPE_QUERY, false, false, 3},
        {L"chart", AD_BUCKET_TYPE_CHART, false, false, 4},
        {L"report", AD_BUCKET_TYPE_REPORT, false, false, 5},
        {L"format", AD_BUCKET_TYPE_REPORT_FORMAT, false, false, 8},
        {L"start grid", AD_BUCKET_TYPE_QUERY, true, false, 6},
        {L"start chart", AD_BUCKET_TYPE_CHART, true, false, 7},
        {L"start report", AD_BUCKET_TYPE_REPORT, true, false, 9},
        {L"start format", AD_BUCKET_TYPE_REPORT_FORMAT, true, false, 10},
        {L"east grid", AD_BUCKET_TYPE_QUERY, false, true, 11},
        {L"east start grid", AD_BUCKET_TYPE_QUERY, true, true, 12},
        {L"east chart", AD_BUCKET_TYPE_CHART, false, true, 13},
        {L"east start chart", AD_BUCKET_TYPE_CHART, true, true, 14},
        {L"east report", AD_BUCKET_TYPE_REPORT, false, true, 15},
        {L"east format", AD_BUCKET_TYPE_REPORT_FORMAT, false, true, 17},
    };
    AdReplica *east = Session()->LookupReplicaByName(L"EAST");
    ASSERT_NE(east, nullptr);
    CPBuckets buckets(Session());
    for (const Case &each : cases) {
        // Queries and charts go through Query, which stores a definition with them; reports and
        // formats have none and use Item.
        const long id = each.type == AD_BUCKET_TYPE_QUERY || each.type == AD_BUCKET_TYPE_CHART
                            ? Query(personal, each.name, each.type)
                            : Item(personal, each.name, each.type);
        if (each.startUp) {
            ASSERT_EQ(buckets.ChangeStartUpBit(id, CPBuckets::ADD_BIT), 1);
        }
        if (each.otherSite) {
            AdBucketPtr item = GetBucket(Session(), id);
            item->SetMastership(east);
            item->Update();
        }
    }
    Folder(personal, L"folder");
    Refill();
    EXPECT_EQ(Tree().IsFarlinkEnabled(), 1);

    // Shown opens nothing by itself, so the personal folder has to be open before the loop looks
    // up its entries.
    ASSERT_NE(OpenEntry(PersonalLabel() + L"\\grid"), nullptr);
    for (const Case &each : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(each.name));
        HTREEITEM entry = Shown(PersonalLabel() + L"\\" + each.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Image(entry), each.image);
        EXPECT_EQ(Tree().NodeOf(entry)->HasMastership(), each.otherSite ? 0 : 1);
        EXPECT_EQ(static_cast<long>(Tree().NodeOf(entry)->GetType()), each.type);
    }
    HTREEITEM folder = Shown(PersonalLabel() + L"\\folder");
    EXPECT_EQ(Image(folder), CWkspTree::IMAGE_CLOSED_FOLDER);
    // An unread folder holds a placeholder child even when it is empty, so there is still a button
    // to click.
    Toggle(folder);
    // An empty folder has nothing to show open.
    EXPECT_EQ(Image(folder), CWkspTree::IMAGE_CLOSED_FOLDER);
}

} // namespace
} // namespace wksptree_test
