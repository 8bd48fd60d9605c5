// Listing workspace items and making their paths read names and places only: an item's data
// block (a query's definition, megabytes at times) is read when that item itself is loaded, and
// the sqlite3 shell confirms that the entries are the stored rows.
#include "WorkspaceRulesFixture.h"

#include "lumarc/text.h"

#include <string>
#include <vector>

namespace lumarc::store {
namespace {

TEST_F(WorkspaceRules, ListingsAndPathsReadNamesAndPlacesButNoItemsData) {
    const long owner = admin_->UserId();
    const long top = Make(*admin_, Row(kBucketFolder, owner, 0, L"Listing"));
    const long inner = Make(*admin_, Row(kBucketFolder, owner, top, L"Half 50%"));
    BucketRow large = Row(kBucketQuery, owner, inner, L"Large");
    large.subtype = 1;
    large.data.assign(300000, 0x5A);
    const long largeId = Make(*admin_, large);
    BucketRow small = Row(kBucketChart, owner, inner, L"Small");
    small.data = {1, 2, 3};
    const long smallId = Make(*admin_, small);
    Connection &db = admin_->DataDb();

    const uint64_t before = BucketDataBytesRead();
    const std::vector<BucketEntry> entries = BucketEntries(db, owner, inner, kBucketTreeKinds, 0);
    EXPECT_EQ(BucketPath(db, largeId), L"Listing/Half 50%25/Large");
    EXPECT_EQ(BucketPath(db, inner), L"Listing/Half 50%25");
    EXPECT_EQ(BucketDataBytesRead(), before) << "a listing or a path read an item's data";
    // Loading the items whole reads their blocks, each once.
    const std::vector<BucketRow> rows = BucketRows(db, owner, inner, kBucketTreeKinds, 0);
    EXPECT_EQ(BucketDataBytesRead(), before + large.data.size() + small.data.size());

    // The entries are the stored rows, in store order, without their data.
    std::string listed;
    for (const BucketEntry &entry : entries)
        listed += std::to_string(entry.dbid) + "|" + std::to_string(entry.type) + "|" +
                  std::to_string(entry.subtype) + "|" + std::to_string(entry.owner) + "|" +
                  std::to_string(entry.parent) + "|" + text::ToUtf8(entry.name) + "|" +
                  std::to_string(entry.entityDefId) + "\n";
    EXPECT_EQ(listed, Stored("SELECT dbid, type, subtype, owner_dbid, parent_dbid, name, "
                             "entitydef_id FROM buckets WHERE parent_dbid = " +
                             std::to_string(inner) + " ORDER BY seq;"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].data, large.data);

    // A mask narrows the entries as it narrows the ids.
    const struct {
        int mask;
        std::vector<long> ids;
    } masks[] = {{kBucketQuery, {largeId}},
                 {kBucketChart, {smallId}},
                 {kBucketFolder, {}},
                 {kBucketQuery | kBucketChart, {largeId, smallId}}};
    for (const auto &c : masks) {
        SCOPED_TRACE(c.mask);
        std::vector<long> ids;
        for (const BucketEntry &entry : BucketEntries(db, owner, inner, c.mask, 0))
            ids.push_back(entry.dbid);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(ids, BucketIds(db, owner, inner, c.mask, 0));
    }
    // At the owner's top level only the owner's items are listed.
    std::vector<long> atTop;
    for (const BucketEntry &entry : BucketEntries(db, owner, 0, kBucketFolder, 0))
        atTop.push_back(entry.dbid);
    EXPECT_EQ(atTop, BucketIds(db, owner, 0, kBucketFolder, 0));
    for (const BucketEntry &entry : BucketEntries(db, bob_->UserId(), 0, kBucketFolder, 0))
        EXPECT_NE(entry.dbid, top);

    DeleteBucket(*admin_, top);
}

} // namespace
} // namespace lumarc::store
