// The bounds of runs in query processes as the system sees them from outside: the temporary files
// a run may keep follow the size of the file it queries, and all the query processes of a
// program stay together under the totals, however many runners start them and whichever of them
// is killed. The kernel's view of each process's removed files is the judge of what they hold.

#include "lumarc/store/RunBounds.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::store::testing {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// What the query processes of this one hold in temporary files now.
int64_t HeldByWorkers() {
    int64_t held = 0;
    for (pid_t worker : QueryWorkers())
        held += TemporaryBytes(worker);
    return held;
}

// A run's temporary files may hold twice its file's size when that is more than the fixed part
// (here lowered through "storage" so that a file of 6 MB shows it): a sort of every row of the
// file finishes, where before the fixed part refused it (at 65536 bytes here, at 1 GiB on a
// store of gigabytes), and a cross join materialized, which no file's size bounds, still stops,
// at the limit that names twice the file.
TEST(RunBoundsTest, ASortOfTheFilesOwnRowsFinishesWhereABlowUpStops) {
    const std::filesystem::path database = DatabaseOfRows("sorted", 3000);
    const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(database));
    ASSERT_GT(fileBytes, 6'000'000);
    store::testing::ScopedQueryLimits limits("storage=64K");
    QueryRunner runner(database, true);

    TemporaryFilesWatch watch;
    const RunOutcome sorted = ReadRunToEnd(runner, "SELECT id, k FROM t ORDER BY k");
    EXPECT_FALSE(sorted.failure) << sorted.failure->what();
    EXPECT_EQ(sorted.rows, 3000);
    EXPECT_GT(watch.Most(), 64 * 1024) << "the sort kept no temporary file";

    const RunOutcome blowUp =
        ReadRunToEnd(runner, "WITH m AS MATERIALIZED (SELECT a.k || b.k AS v FROM t a, t b) "
                             "SELECT count(*) FROM m");
    ASSERT_TRUE(blowUp.failure);
    EXPECT_EQ(blowUp.failure->kind, QueryFailure::Kind::Storage);
    EXPECT_EQ(blowUp.failure->limit, 2 * fileBytes);
}

// Many runners at once, each with a query process of its own that holds a sort of about 4 MB in
// temporary files while its first row is read: together they stay under the total (12 MiB here),
// and the runs that meet it stop naming it, where before every run held its own (24 MB and more
// for six). A worker killed while it holds its share gives it back to the next run, though the
// run it served is still held.
TEST(RunBoundsTest, AllQueryProcessesTogetherStayUnderTheTotals) {
    constexpr int64_t kTotal = 12 * kMiB;
    const std::filesystem::path database = DatabaseOfRows("totals", 10);
    store::testing::ScopedQueryLimits limits("storagetotal=" + std::to_string(kTotal));
    const std::string sql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                            "WHERE x < 4000) SELECT x, hex(randomblob(500)) AS v FROM n ORDER BY v";
    ASSERT_LT(static_cast<int64_t>(std::filesystem::file_size(database)) * 4, kTotal);

    struct Held {
        std::unique_ptr<QueryRunner> runner;
        std::unique_ptr<QueryRun> run;
    };
    std::vector<Held> held;
    int stopped = 0;
    const auto startOne = [&]() -> std::optional<QueryFailure> {
        Held one{std::make_unique<QueryRunner>(database, true, std::make_shared<QueryProcesses>()),
                 nullptr};
        try {
            one.run = one.runner->Start(sql, {});
            std::vector<RowCell> row;
            EXPECT_TRUE(one.run->Next(row));
        } catch (const QueryFailure &failure) {
            return failure;
        }
        held.push_back(std::move(one));
        return std::nullopt;
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (const std::optional<QueryFailure> failure = startOne()) {
            ++stopped;
            EXPECT_EQ(failure->kind, QueryFailure::Kind::StorageTotal) << failure->what();
            EXPECT_EQ(failure->limit, kTotal);
        }
        EXPECT_LE(HeldByWorkers(), kTotal);
    }
    EXPECT_GE(held.size(), 2u) << "the total left room for too few runs";
    EXPECT_GE(stopped, 2) << "six runs of 4 MB each held their files under a total of 12 MiB";
    ASSERT_FALSE(held.empty());

    // The runs held stay held; one of their workers is killed.
    const std::vector<pid_t> workers = QueryWorkers();
    ASSERT_GE(workers.size(), held.size());
    pid_t holding = 0;
    for (pid_t worker : workers)
        if (TemporaryBytes(worker) > 0)
            holding = worker;
    ASSERT_NE(holding, 0);
    ASSERT_EQ(kill(holding, SIGKILL), 0);
    ASSERT_TRUE(EndsWithin(holding, std::chrono::seconds(30)));
    const std::optional<QueryFailure> after = startOne();
    EXPECT_FALSE(after) << after->what();
    EXPECT_LE(HeldByWorkers(), kTotal);
}

} // namespace
} // namespace lumarc::store::testing
