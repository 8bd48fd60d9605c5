// The reading connections as SQLite sees them: the SQL a person wrote may be megabytes, but no
// more than hand-written SQL's bound, and a statement SQLite refuses fails in words of a bounded
// size, made so where it is refused, whatever the SQL or the names in it.
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    EXPECT_EQ(refused->Detail().rfind("statement too long (the limit is 67108864 bytes) [", 0), 0u)
        << refused->Detail().substr(0, 200);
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

// SQLite's defences, read back from the connections both kinds of run get (the query process opens
// its file the same way): defensive, no trust in the schema's functions, no tokenizer address told
// or installed, no extension loaded through the C interface or through SQL.
TEST_F(ReadingConnectionTest, EveryReadingConnectionHasSqlitesDefencesOn) {
    const struct {
        const char *what;
        int option;
        int expected;
    } settings[] = {
        {"defensive", SQLITE_DBCONFIG_DEFENSIVE, 1},
        {"trusted schema", SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {"fts3_tokenizer", SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {"extension loading", SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const bool handWritten : {true, false}) {
        SCOPED_TRACE(handWritten ? "hand-written SQL" : "the library's own queries");
        auto connection = OpenReadingConnection(Database(), handWritten);
        for (const auto &setting : settings) {
            SCOPED_TRACE(setting.what);
            int value = -1;
            ASSERT_EQ(sqlite3_db_config(connection->Handle(), setting.option, -1, &value),
                      SQLITE_OK);
            EXPECT_EQ(value, setting.expected);
        }
    }
    // Extension loading through SQL has no setting to read back: the function tells it, where
    // no authorizer refuses it first (the library's own queries).
    auto own = OpenReadingConnection(Database(), false);
    Statement load = own->Prepare("SELECT load_extension(?1)");
    load.BindUtf8(1, LMSTORE_LIBRARY);
    std::string failure;
    try {
        load.Step();
    } catch (const StoreError &refused) {
        failure = refused.Detail();
    }
    EXPECT_EQ(failure, "not authorized");
}

// Hand-written SQL cannot call a function that reaches past the query into the process, bound or
// written out: fts3_tokenizer() of a bound name tells an address and installs a tokenizer from a
// bound value whatever SQLite's switch says; load_extension() loads a library. Each is refused by
// name when the statement is prepared, before anything runs.
TEST_F(ReadingConnectionTest, HandWrittenSqlCallsNoFunctionThatReachesIntoTheProcess) {
    auto declared = OpenReadingConnection(Database(), true);
    const struct {
        const char *sql;
        std::optional<std::string> bound; // the value of ?1
        const char *function;
    } cases[] = {
        {"SELECT fts3_tokenizer('simple')", std::nullopt, "fts3_tokenizer"},
        {"SELECT fts3_tokenizer(?1)", "simple", "fts3_tokenizer"},
        {"SELECT fts3_tokenizer(?1, ?1)", "12345678", "fts3_tokenizer"},
        {"SELECT FTS3_TOKENIZER(?1)", "simple", "FTS3_TOKENIZER"}, // named as it was written
        {"SELECT load_extension(?1)", LMSTORE_LIBRARY, "load_extension"},
        {"SELECT load_extension('" LMSTORE_LIBRARY "', 'sqlite3_extension_init')", std::nullopt,
         "load_extension"},
        {"SELECT fts5(?1)", "x", "fts5"},
        {"SELECT rtreenode(2, ?1)", "x", "rtreenode"},
        {"SELECT rtreedepth(?1)", "x", "rtreedepth"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        std::string failure;
        try {
            Statement statement = declared->Prepare(c.sql);
            if (c.bound)
                statement.BindUtf8(1, *c.bound);
            if (statement.Step())
                failure = "a row of " +
                          std::to_string(sqlite3_column_bytes(statement.Handle(), 0)) + " bytes";
        } catch (const StoreError &refused) {
            failure = refused.Detail();
        }
        EXPECT_EQ(failure, std::string("not authorized to use function: ") + c.function + " [" +
                               c.sql + "]");
    }
}

// A row past the bound of every row stops its run with that limit, on both roads: in the caller's
// process (the library's own queries) and in the query process (hand-written SQL), before any of
// the row is copied for the caller; a row at the bound is read whole (on one road: the rows of
// both are measured by the same step).
TEST_F(ReadingConnectionTest, ARowPastTheBoundOfEveryRowStopsItsRun) {
    // A blob's bytes are read as its text. Made of a column, SQLite makes it in the row, when its
    // text is asked for, rather than once as a constant that the row then copies: the row past the
    // bound is measured and never made.
    auto row = [](int64_t bytes) {
        return "WITH size(n) AS (VALUES (" + std::to_string(bytes) +
               ")) SELECT zeroblob(n) AS large FROM size";
    };
    for (const bool handWritten : {false, true}) {
        SCOPED_TRACE(handWritten ? "in the query process" : "in the caller's process");
        QueryRunner runner(Database(), handWritten);
        std::vector<RowCell> cells;
        if (!handWritten) {
            std::unique_ptr<QueryRun> run = runner.Start(row(kLargestRow), {});
            ASSERT_TRUE(run->Next(cells));
            ASSERT_EQ(cells.size(), 1u);
            EXPECT_EQ(cells[0].text.size(), static_cast<size_t>(kLargestRow));
        }
        std::unique_ptr<QueryRun> run = runner.Start(row(kLargestRow + 1), {});
        std::optional<QueryFailure> stopped;
        try {
            run->Next(cells);
        } catch (const QueryFailure &failure) {
            stopped = failure;
        }
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->kind, QueryFailure::Kind::Row);
        EXPECT_EQ(stopped->limit, kLargestRow);
        EXPECT_TRUE(cells.empty());
    }
}

} // namespace
} // namespace lumarc::store
