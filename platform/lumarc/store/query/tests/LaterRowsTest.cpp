// A run in the caller's process that reads its rows past a point from another statement meant to
// give the same rows in the same order (LaterRows): it takes that statement only where its row at
// that point is the run's own, cell for cell, and then reads it on the same snapshot, so a run
// never hands out a row twice, leaves one out, or mixes rows of two moments of the store.
#include "LocalRun.h"

#include "lumarc/store/QueryRun.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

class LaterRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::filesystem::path(lumarc::testing::MakeScratchDir("later_rows")) / "t.db";
        Write("PRAGMA journal_mode=WAL; CREATE TABLE t(x INTEGER PRIMARY KEY, y TEXT); "
              "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 30) "
              "INSERT INTO t SELECT x, 'row ' || x FROM k;");
    }

    // Another program writing the file, as a person's other session would.
    void Write(const std::string &sql) {
        const lumarc::testing::ProcessResult written =
            lumarc::testing::RunProcess({"sqlite3", file_.string()}, sql);
        ASSERT_EQ(written.status, 0) << written.err;
    }

    // Each row's cells joined with '|', a row a line; `between` runs after the first `first` rows.
    static std::string Read(QueryRun &run, int first = 0,
                            const std::function<void()> &between = {}) {
        std::string read;
        std::vector<RowCell> row;
        for (int rows = 0; run.Next(row); ++rows) {
            for (const RowCell &cell : row)
                read += (cell.null ? "null" : cell.text) + "|";
            read += "\n";
            if (rows + 1 == first && between)
                between();
        }
        return read;
    }

    std::filesystem::path file_;
};

const char kSorted[] = "SELECT x, y FROM t WHERE x > ?1 ORDER BY y, x";

TEST_F(LaterRowsTest, TheLaterStatementIsTakenOnlyWhereItsRowIsTheRunsOwn) {
    struct Case {
        const char *what;
        std::string later;
        int64_t after;
        bool taken;
    };
    const Case cases[] = {
        {"the same rows in the same order, written otherwise",
         "SELECT x, y FROM (SELECT x, y FROM t WHERE ?1 < x) ORDER BY y ASC, x ASC", 10, true},
        {"the same rows, the later one at the first row", kSorted, 1, true},
        {"the rows in another order", "SELECT x, y FROM t WHERE x > ?1 ORDER BY y DESC, x", 10,
         false},
        {"fewer rows than the point", "SELECT x, y FROM t WHERE x > ?1 ORDER BY y, x LIMIT 5", 10,
         false},
        {"other cells in the same order", "SELECT x, y || '.' FROM t WHERE x > ?1 ORDER BY y, x",
         10, false},
        {"other columns", "SELECT x FROM t WHERE x > ?1 ORDER BY y, x", 10, false},
        {"a point past the last row", kSorted, 40, false},
    };
    QueryRunner runner(file_, false);
    std::unique_ptr<QueryRun> plain = runner.Start(kSorted, {QueryValue{true, 2, L""}});
    const std::string expected = Read(*plain);
    plain.reset();
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 28);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QueryRun> run =
            runner.Start(kSorted, {QueryValue{true, 2, L""}}, LaterRows{c.later, c.after});
        EXPECT_EQ(Read(*run), expected);
        auto *local = dynamic_cast<LocalRun *>(run.get());
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->ReadsLaterRows(), c.taken);
    }
}

// Rows another program commits while the run is part-way, before the run reaches its point, are
// not in the later rows: they come from the run's own snapshot.
TEST_F(LaterRowsTest, TheLaterRowsAreOfTheRunsSnapshot) {
    QueryRunner runner(file_, false);
    std::unique_ptr<QueryRun> before = runner.Start(kSorted, {QueryValue{true, 0, L""}});
    const std::string expected = Read(*before);
    before.reset();

    std::unique_ptr<QueryRun> run =
        runner.Start(kSorted, {QueryValue{true, 0, L""}}, LaterRows{kSorted, 20});
    // Rows that sort after every row read so far, and a row read already, changed.
    const std::string read = Read(*run, 5, [&] {
        Write("INSERT INTO t VALUES (100, 'zzz later'), (101, 'zzz later too'); "
              "UPDATE t SET y = 'row 99' WHERE x = 1;");
    });
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(dynamic_cast<LocalRun &>(*run).ReadsLaterRows());
}

} // namespace
} // namespace lumarc::store
