// The workspace tables of a user database: present in new files, added to files made before
// them, and kept when their contents are written.
#include "lumarc/store/FolderAccess.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/Workspace.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

TEST(WorkspaceTables, AFileWithoutThemGetsThemWhenOpened) {
    testing::SampleStore();
    fs::path copy = fs::path(lumarc::testing::MakeScratchDir("workspace-tables")) / "OLD.db";
    fs::copy_file(testing::DatabaseFile(sample::kDatabase), copy);
    lumarc::testing::ProcessResult dropped = lumarc::testing::RunProcess(
        {"sqlite3", copy.string(), "DROP TABLE buckets; DROP TABLE folder_permissions;"});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    const std::string tables = "SELECT name FROM sqlite_master WHERE name IN ('buckets', "
                               "'folder_permissions') ORDER BY name;";
    ASSERT_EQ(testing::Sqlite3(copy, tables), "");

    {
        UserDatabase reopened(copy);
        ReplaceFolderPermissions(reopened.Db(), 7, {{3, kPermissionReadOnly}, {3, 5}});
        EXPECT_TRUE(FolderSecurityEnabled(reopened.Db()));
    }
    EXPECT_EQ(testing::Sqlite3(copy, tables), "buckets\nfolder_permissions\n");
    EXPECT_EQ(testing::Sqlite3(copy, "SELECT group_dbid, kind FROM folder_permissions;"),
              "3|2\n3|5\n");
    // Opening again leaves what is there.
    UserDatabase again(copy);
    EXPECT_EQ(AppliedFolderPermissions(again.Db(), 7).size(), 2u);
    SetFolderSecurityEnabled(again.Db(), false);
    EXPECT_FALSE(FolderSecurityEnabled(again.Db()));
}

TEST(WorkspacePaths, SplittingUndoesQuotingAndDropsEmptySegments) {
    const std::wstring name = L"50% of a/b\\c";
    EXPECT_EQ(QuoteBucketName(name), L"50%25 of a%2Fb%5Cc");
    EXPECT_EQ(SplitBucketPath(L"//Top\\" + QuoteBucketName(name) + L"/"),
              (std::vector<std::wstring>{L"Top", name}));
    // A "%" without two hex digits after it stays as it is.
    EXPECT_EQ(SplitBucketPath(L"a%2/%zz%"), (std::vector<std::wstring>{L"a%2", L"%zz%"}));
}

} // namespace
} // namespace lumarc::store
