// The demo step run as demo/run.sh runs it: it must finish, make the installation it reports,
// and leave files that the sqlite3 shell reads as the designed schema and an upgraded database.
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using lumarc::store::testing::Sqlite3;

TEST(VaultAutoDemo, BuildsTheInstallationThroughVaultAuto) {
    lumarc::testing::ProcessResult run = lumarc::testing::RunProcess(
        {VAULTAUTO_DEMO, "DEMOSET"}, "", {"LUMARC_PWHASH_LIMITS=minimum"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    fs::path data = fs::path(lumarc::testing::TestHome()) / "DEMOSET-data";
    EXPECT_NE(run.out.find("schema repository moved to " + (data / "MASTR.db").string()),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Sqlite3(data / "MASTR.db",
                      "SELECT max(schema_rev) FROM schema_revs WHERE is_work_in_progress = 0;"),
              "2\n");
    EXPECT_EQ(Sqlite3(data / "SAMPL.db", "SELECT value FROM db_info WHERE key = 'schema_rev';"),
              "2\n");
    EXPECT_EQ(Sqlite3(data / "SAMPL.db",
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                      "pragma_table_info('Defect') WHERE name IN ('headline', 'customer') "
                      "ORDER BY name);"),
              "customer,headline\n");
    // The template's own files were moved, not copied.
    EXPECT_FALSE(fs::exists(fs::path(lumarc::testing::TestHome()) / "DEMOSET" / "SAMPL.db"));
}

} // namespace
