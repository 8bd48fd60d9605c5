// The grid font among the user's preferences: written as the user's own item, read back the
// same, the public item as the fallback of users without one, and nothing for users with none;
// the sqlite3 shell shows the item and the stored form in the database file.
#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "lumarc/mfc/logfont_record.h"
#include "lumarc/text.h"

#include <lumarc/LogFonts.h>

#include <cstring>

namespace lumarc::userdata::testing {
namespace {

using lumarc::testing::SameFont;
using lumarc::testing::TestFont;

using PreferenceTest = WorkspaceTest;

TEST_F(PreferenceTest, TheGridFontIsTheUsersOwnItemAndReadsBackTheSame) {
    LOGFONT read{};
    EXPECT_FALSE(SerializeLogfontToBucket(alice_, read, FALSE));
    EXPECT_TRUE(SameFont(read, LOGFONT{})) << "nothing written into the font when there is none";

    LOGFONT chosen = TestFont(-11, 700, 177, L"MS Sans Serif");
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, chosen, TRUE));
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, read, FALSE));
    EXPECT_TRUE(SameFont(read, chosen)) << lumarc::text::ToUtf8(read.lfFaceName);

    // Changing it keeps one item.
    LOGFONT changed = TestFont(-16, 400, 0, L"Courier New");
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, changed, TRUE));
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, read, FALSE));
    EXPECT_TRUE(SameFont(read, changed));
    EXPECT_EQ(Stored("SELECT name, type, subtype, owner_dbid, parent_dbid, entitydef_id, "
                     "length(data), hex(substr(data, 1, 4)), hex(substr(data, 29, 8)) "
                     "FROM buckets WHERE type = 64 AND subtype = 8;"),
              "GridFont|64|8|" + std::to_string(alice_->GetSessionUserId()) +
                  "|0|0|92|F0FFFFFF|43006F0075007200\n");

    // Bob has no font of his own and there is no public one.
    EXPECT_FALSE(SerializeLogfontToBucket(bob_, read, FALSE));
}

TEST_F(PreferenceTest, UsersWithoutTheirOwnFontGetThePublicOne) {
    LOGFONT publicFont = TestFont(-13, 400, 0, L"Tahoma");
    std::vector<BYTE> record = lumarc::mfc::LogFontToRecord(publicFont);
    // The public item is a super user's to write.
    BuildBucket(metadata::testing::LogOn(sample::kAdmin), 0, AD_PREFERENCE_GRID_FONT_NAME,
                AD_BUCKET_TYPE_PREFERENCE, AD_PREFERENCE_SUBTYPE_GRID_FONT, AdBucketPtr(), nullptr,
                record.data(), static_cast<long>(record.size()));
    LOGFONT own = TestFont(-11, 700, 0, L"Verdana");
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, own, TRUE));

    LOGFONT read{};
    ASSERT_TRUE(SerializeLogfontToBucket(bob_, read, FALSE));
    EXPECT_TRUE(SameFont(read, publicFont));
    ASSERT_TRUE(SerializeLogfontToBucket(alice_, read, FALSE));
    EXPECT_TRUE(SameFont(read, own));
    // Bob's own font does not touch the public item.
    ASSERT_TRUE(SerializeLogfontToBucket(bob_, own, TRUE));
    EXPECT_EQ(Stored("SELECT owner_dbid = 0, hex(substr(data, 29, 6)) FROM buckets WHERE "
                     "type = 64 AND subtype = 8 ORDER BY owner_dbid;"),
              "1|540061006800\n0|560065007200\n0|560065007200\n");
}

TEST_F(PreferenceTest, AnItemThatHoldsNoFontIsNone) {
    const BYTE shortBlock[] = {1, 2, 3};
    BuildBucket(alice_, alice_->GetSessionUserId(), AD_PREFERENCE_GRID_FONT_NAME,
                AD_BUCKET_TYPE_PREFERENCE, AD_PREFERENCE_SUBTYPE_GRID_FONT, AdBucketPtr(), nullptr,
                shortBlock, sizeof shortBlock);
    LOGFONT read = TestFont(-9, 400, 0, L"Arial");
    LOGFONT before = read;
    EXPECT_FALSE(SerializeLogfontToBucket(alice_, read, FALSE));
    EXPECT_TRUE(SameFont(read, before));
}

} // namespace
} // namespace lumarc::userdata::testing
