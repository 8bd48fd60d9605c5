// The reading connections as SQLite sees them: the SQL a person wrote may be megabytes, but no
// more than hand-written SQL's bound, and a statement SQLite refuses fails in words of a bounded
// size, made so where it is refused, whatever the SQL or the names in it.
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumarc::store {
namespace {

constexpr size_t kSqlBound = 64 * 1024 * 1024;

// The failure of preparing `sql` on `connection`, if it fails.
std::optional<StoreError> PrepareFailure(Connection &connection, const std::string &sql) {
    try {
        connection.Prepare(sql);
    } catch (const StoreError &failure) {
        return failure;
    }
    return std::nullopt;
}

class ReadingConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { testing::SampleStore(); }
    std::filesystem::path Database() const { return testing::DatabaseFile(sample::kDatabase); }
};

// Hand-written SQL past its bound (here a comment of 64 MiB) is refused by name before SQLite
// copies or reads it; SQL of megabytes within the bound runs (ResultSetTest's large queries).
TEST_F(ReadingConnectionTest, HandWrittenSqlPastItsBoundIsRefusedByName) {
    const std::string head = "SELECT 1 /*";
    const std::string past = head + std::string(kSqlBound - head.size() - 1, 'x') + "*/";
    ASSERT_EQ(past.size(), kSqlBound + 1);
    auto declared = OpenReadingConnection(Database(), true);
    const std::optional<StoreError> refused = PrepareFailure(*declared, past);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Detail().rfind("statement too long", 0), 0u) << refused->Detail();
}

// SQLite's words name what it does not know as it was written, and a statement may be megabytes:
// the failure keeps at most about a kilobyte of the words, and of the SQL only the part around
// where it failed.
TEST_F(ReadingConnectionTest, AFailuresWordsAreBoundedWhereTheyAreMade) {
    auto declared = OpenReadingConnection(Database(), true);
    const struct {
        const char *what;
        std::string sql;
        std::string detail;
    } cases[] = {
        {"a short statement", "SELECT nope FROM Defect",
         "no such column: nope [SELECT nope FROM Defect]"},
        {"a long comment before the fault",
         "SELECT headline FROM Defect /*" + std::string(1 << 20, 'x') + "*/ WHERE nope = 1",
         "no such column: nope [..." + std::string(51, 'x') + "*/ WHERE nope = 1]"},
        {"a long name", "SELECT [" + std::string(1 << 20, 'y') + "] FROM Defect",
         "no such column: " + std::string(1024 - 16, 'y') + "... [SELECT [" +
             std::string(120 - 8, 'y') + "...]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<StoreError> failure = PrepareFailure(*declared, c.sql);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Detail(), c.detail);
        EXPECT_EQ(failure->Message(), msg::kDatabaseFailure);
    }
}

} // namespace
} // namespace lumarc::store
