// The query processes of one program together, and what one run leaves to the next: the memory
// all of them take stays under its total however many build large values at once, no process runs
// without being counted, a process that ends gives its share back at once (also one whose end the
// runner could not watch, at its descriptor limit), idle ones are all told to quit before any is
// waited for, and what a mail's run sets does not reach the next run of its process.
// The kernel (/proc, the wait for a child) tells which processes there are and when they end; the
// shared counters are read as the runner's process reads them.
#include "QueryTotals.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::store {
namespace {

using Clock = std::chrono::steady_clock;
using testing::DatabaseOfRows;
using testing::EndsWithin;
using testing::QueryWorkers;
using testing::WorkersSince;
using testing::ReadRunToEnd;
using testing::RunOutcome;

constexpr int64_t kMiB = 1024 * 1024;

// Whether this process's child `pid` ended within `limit`: waiting to be collected, or collected
// already (by the code under test) and gone from /proc.
bool EndedWithin(pid_t pid, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    do {
        if (EndsWithin(pid, std::chrono::seconds(0)))
            return true;
        const std::optional<testing::ProcessStat> stat = testing::StatOf(pid);
        if (!stat || stat->state == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
    return false;
}

// Waits up to `limit` for `done`, looking every few milliseconds.
template <typename Done> bool Within(std::chrono::seconds limit, Done done) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The bytes of anonymous memory the kernel counts resident in `pid` (RssAnon), or -1 once it is
// gone: an outside count of what a query process holds, not the store's own.
int64_t ResidentAnonymous(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stoll(line.substr(8)) * 1024;
    return -1;
}

// The query processes started from now on give the system back at once the large blocks they
// free, so that the kernel's count of their memory follows what they hold: neither the
// sanitizer's quarantine nor the C library's heap keeps them.
class MemoryGivenBackAtOnce {
public:
    MemoryGivenBackAtOnce()
        : sanitizer_("ASAN_OPTIONS", Options() + ":quarantine_size_mb=0"),
          library_("MALLOC_MMAP_THRESHOLD_", "65536") {}

private:
    static std::string Options() {
        const char *options = std::getenv("ASAN_OPTIONS");
        return options ? options : "";
    }
    lumarc::testing::ScopedEnvironmentVariable sanitizer_;
    lumarc::testing::ScopedEnvironmentVariable library_;
};

// Slots of the totals taken for the life of the object, however the case ends.
class TakenSlots {
public:
    explicit TakenSlots(QueryTotals &totals) : totals_(totals) {}
    ~TakenSlots() {
        for (int slot : slots_)
            totals_.GiveBackUnused(slot);
    }
    TakenSlots(const TakenSlots &) = delete;
    TakenSlots &operator=(const TakenSlots &) = delete;
    // Takes every slot that is free.
    void TakeAll() {
        for (int slot; (slot = totals_.TakeSlot()) >= 0;)
            slots_.push_back(slot);
    }
    void GiveOneBack() {
        totals_.GiveBackUnused(slots_.back());
        slots_.pop_back();
    }
    size_t Count() const { return slots_.size(); }

private:
    QueryTotals &totals_;
    std::vector<int> slots_;
};

// The next process this one starts is one whose end the runner cannot watch: the system gives
// no pidfd for it, as at a program's descriptor limit (EMFILE). (The limit itself cannot be
// lowered around the start in a test: the sanitizers' checks of an object's type open a pipe.)
class NextProcessUnwatched {
public:
    NextProcessUnwatched() { FailOnCall("WatchQueryProcess", 1); }
    ~NextProcessUnwatched() { FailOnCall("WatchQueryProcess", 0); }
    NextProcessUnwatched(const NextProcessUnwatched &) = delete;
    NextProcessUnwatched &operator=(const NextProcessUnwatched &) = delete;
};

class QueryTotalsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database_ = DatabaseOfRows("totals", 10); }
    static std::filesystem::path database_;
};
std::filesystem::path QueryTotalsTest::database_;

// Four processes each build a value of 4 MB, and its copy with one more character, row after row,
// all at once, under a memory total of 12 MiB for all of them: no moment finds them holding more
// than the total together, the runs that meet it stop naming it or wait for the others and finish,
// at least one finishes, and those that finish answer the whole value's length (a bound stops a
// run, never changes its value). The kernel's count of the processes' memory agrees: what they
// took together beyond what they held idle stays within the total (and a MiB each for what is not
// SQLite's), where four values built at once would take three times it. Alone, the same run
// finishes.
TEST_F(QueryTotalsTest, ProcessesBuildingLargeValuesAtOnceStayUnderTheMemoryTotal) {
    constexpr int64_t kTotal = 12 * kMiB;
    constexpr int kRuns = 4;
    testing::ScopedQueryLimits limits("memorytotal=" + std::to_string(kTotal));
    const std::string sql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                            "x < 30) SELECT max(length(printf('%.*c', 4000000, 'v') || x)) FROM n";

    // Each run is started, so its process is there, before any begins to make its row.
    const std::vector<pid_t> before = QueryWorkers();
    std::vector<std::unique_ptr<QueryRunner>> runners;
    std::vector<std::unique_ptr<QueryRun>> runs;
    std::vector<std::optional<QueryFailure>> stopped(kRuns);
    {
        MemoryGivenBackAtOnce givenBack;
        for (int i = 0; i < kRuns; ++i) {
            runners.push_back(
                std::make_unique<QueryRunner>(database_, true, std::make_shared<QueryProcesses>()));
            ASSERT_NO_THROW(runs.push_back(runners.back()->Start(sql, {})));
        }
    }
    const std::vector<pid_t> workers = WorkersSince(before);
    ASSERT_EQ(workers.size(), static_cast<size_t>(kRuns));
    std::vector<int64_t> idle;
    for (pid_t worker : workers)
        idle.push_back(ResidentAnonymous(worker));
    std::atomic<bool> reading{true};
    std::atomic<int64_t> most{0};
    // The kernel's count: what the processes took beyond what they held before the values were
    // built, all of them together at once.
    std::atomic<int64_t> mostResident{0};
    std::thread resident([&] {
        while (reading) {
            int64_t taken = 0;
            for (size_t i = 0; i < workers.size(); ++i)
                taken += std::max<int64_t>(ResidentAnonymous(workers[i]) - idle[i], 0);
            mostResident = std::max(mostResident.load(), taken);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // A process taking a step adds it to its slot before it sums the slots, and takes it back
    // when the sum is past the total: a sum read in that moment is no memory held, and on a busy
    // machine a process may wait for a processor for milliseconds in that moment. What is held is
    // still there at every reading of the next 50 ms.
    std::thread watch([&] {
        QueryTotals &totals = QueryTotals::OfThisProcess();
        while (reading) {
            int64_t held = totals.MemoryInUse();
            for (int again = 0; held > most && again < 50; ++again) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                held = std::min(held, totals.MemoryInUse());
            }
            most = std::max(most.load(), held);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::string> values(kRuns);
    std::vector<std::thread> readers;
    for (int i = 0; i < kRuns; ++i)
        readers.emplace_back([&, i] {
            try {
                std::vector<RowCell> row;
                if (runs[static_cast<size_t>(i)]->Next(row))
                    values[static_cast<size_t>(i)] = row.at(0).text;
            } catch (const QueryFailure &failure) {
                stopped[static_cast<size_t>(i)] = failure;
            }
        });
    for (std::thread &reader : readers)
        reader.join();
    reading = false;
    watch.join();
    resident.join();

    int stops = 0;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const std::optional<QueryFailure> &failure = stopped[static_cast<size_t>(i)];
        if (!failure) {
            EXPECT_EQ(values[static_cast<size_t>(i)], "4000002");
            continue;
        }
        ++stops;
        EXPECT_EQ(failure->kind, QueryFailure::Kind::MemoryTotal) << failure->what();
        EXPECT_EQ(failure->limit, kTotal);
    }
    EXPECT_LT(stops, kRuns) << "none finished, though one fits the total";
    EXPECT_LE(most.load(), kTotal);
    EXPECT_GT(most.load(), 4 * kMiB) << "the watch saw none of the values being built";
    EXPECT_LE(mostResident.load(), kTotal + kRuns * kMiB)
        << "the kernel counted more in the query processes at once than the total";
    EXPECT_GT(mostResident.load(), 4 * kMiB) << "the kernel saw none of the values being built";

    runs.clear();
    runners.clear();
    QueryRunner alone(database_, true);
    const RunOutcome outcome = ReadRunToEnd(alone, sql);
    EXPECT_FALSE(outcome.failure) << outcome.failure->what();
    EXPECT_EQ(outcome.last, L"4000002");
}

// With every slot of the totals taken (as by a program's 1,024 query processes), a run under a
// total starts no process that would count against none: it fails, saying why and that a later
// try may pass. Without a total there is nothing to count, and the run goes on. Once a slot is
// free, the run under the total passes.
TEST_F(QueryTotalsTest, NoProcessStartsUncountedWhenEverySlotIsTaken) {
    TakenSlots taken(QueryTotals::OfThisProcess());
    taken.TakeAll();
    ASSERT_LE(taken.Count(), static_cast<size_t>(QueryTotals::kSlots));
    ASSERT_GT(taken.Count(), 0u);
    const size_t before = QueryWorkers().size();

    {
        QueryRunner runner(database_, true);
        const RunOutcome refused = ReadRunToEnd(runner, "SELECT 1");
        ASSERT_TRUE(refused.failure) << "a process started without a slot of the totals";
        EXPECT_EQ(refused.failure->kind, QueryFailure::Kind::Failed);
        const std::string words = refused.failure->what();
        EXPECT_NE(words.find("1024 query processes of this program are running"), std::string::npos)
            << words;
        EXPECT_NE(words.find("a later try may pass"), std::string::npos) << words;
        EXPECT_EQ(QueryWorkers().size(), before);
    }
    {
        testing::ScopedQueryLimits none("memorytotal=0,storagetotal=0");
        QueryRunner runner(database_, true);
        const RunOutcome uncounted = ReadRunToEnd(runner, "SELECT 1");
        EXPECT_FALSE(uncounted.failure) << uncounted.failure->what();
        EXPECT_EQ(uncounted.rows, 1);
    }

    taken.GiveOneBack();
    {
        QueryRunner runner(database_, true);
        const RunOutcome counted = ReadRunToEnd(runner, "SELECT 1");
        EXPECT_FALSE(counted.failure) << counted.failure->what();
    }
}

// What a process takes to open its file is counted against the totals from its first allocation,
// under the bounds of the run that starts it: six processes, each holding a run, stay together
// under a memory total of 4 MiB (each takes at least a step of 1 MiB), the ones past it refused
// naming the total, where before the openings were counted without a bound and all six held a
// share past it.
TEST_F(QueryTotalsTest, OpeningAFileIsCountedAgainstTheTotals) {
    constexpr int64_t kTotal = 4 * kMiB;
    testing::ScopedQueryLimits limits("memorytotal=" + std::to_string(kTotal));
    std::vector<std::unique_ptr<QueryRunner>> runners;
    std::vector<std::unique_ptr<QueryRun>> held;
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        runners.push_back(
            std::make_unique<QueryRunner>(database_, true, std::make_shared<QueryProcesses>()));
        try {
            // Far more rows than a request asks for: the run is held short of its end, which
            // a run at its end would hold nothing of.
            held.push_back(runners.back()->Start("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                                                 "SELECT x + 1 FROM n WHERE x < 1000) SELECT x "
                                                 "FROM n",
                                                 {}));
            std::vector<RowCell> row;
            EXPECT_TRUE(held.back()->Next(row));
        } catch (const QueryFailure &failure) {
            ++refused;
            EXPECT_EQ(failure.kind, QueryFailure::Kind::MemoryTotal) << failure.what();
            EXPECT_EQ(failure.limit, kTotal);
        }
        EXPECT_LE(QueryTotals::OfThisProcess().MemoryInUse(), kTotal);
    }
    EXPECT_GE(refused, 2);
    EXPECT_FALSE(held.empty());
}

// A process killed while its run waits for the runner's next request, and no run after it: what
// it held of the totals is given back as it ends, not when some run starts next.
TEST_F(QueryTotalsTest, AProcessKilledBetweenTwoRequestsGivesItsShareBackAsItEnds) {
    const std::vector<pid_t> before = QueryWorkers();
    auto processes = std::make_shared<QueryProcesses>();
    QueryRunner runner(database_, true, processes);
    std::unique_ptr<QueryRun> underWay;
    ASSERT_NO_THROW(underWay = runner.Start("SELECT count(*) FROM t", {}));
    const std::vector<pid_t> workers = WorkersSince(before);
    ASSERT_EQ(workers.size(), 1u);
    const int64_t held = QueryTotals::OfThisProcess().MemoryInUse();
    ASSERT_GT(held, 0) << "the process of a run under way holds nothing of the memory total";

    ASSERT_EQ(kill(workers[0], SIGKILL), 0);
    ASSERT_TRUE(EndsWithin(workers[0], std::chrono::seconds(30)));
    EXPECT_TRUE(Within(std::chrono::seconds(10),
                       [&] { return QueryTotals::OfThisProcess().MemoryInUse() <= held - kMiB; }))
        << "still counted: " << QueryTotals::OfThisProcess().MemoryInUse() << " of " << held;
}

// A run that meets a total while another holds most of it and is still answering waits for that
// one to give back, and then finishes, rather than stop at once: one run holds a value of 8 MB
// while it counts to two million, and another, started once the first holds its value, needs
// 12 MB at once under a total of 20 MiB, which both do not fit together and each fits alone. Both
// answer in full.
TEST_F(QueryTotalsTest, ARunThatMeetsATotalWaitsForARunThatIsAnswering) {
    constexpr int64_t kTotal = 20 * kMiB;
    testing::ScopedQueryLimits limits("memorytotal=" + std::to_string(kTotal));
    QueryTotals &totals = QueryTotals::OfThisProcess();
    QueryRunner holding(database_, true, std::make_shared<QueryProcesses>());
    QueryRunner waiting(database_, true, std::make_shared<QueryProcesses>());
    std::optional<RunOutcome> held;
    std::thread first([&] {
        held = ReadRunToEnd(holding, "SELECT hex(randomblob(4000000)), (SELECT count(*) FROM "
                                     "(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                     "FROM n WHERE x < 2000000) SELECT x FROM n))");
    });
    // The value and the blob it is made of are both there: the first run needs no more.
    const bool holds = Within(std::chrono::seconds(30), [&] {
        return totals.MemoryInUse() >= 12 * kMiB || held.has_value();
    });
    const RunOutcome second = ReadRunToEnd(waiting, "SELECT length(hex(randomblob(4000000)))");
    first.join();
    ASSERT_TRUE(holds);
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->failure) << static_cast<int>(held->failure->kind);
    EXPECT_EQ(held->last.size(), 8000000u);
    EXPECT_FALSE(second.failure) << static_cast<int>(second.failure->kind);
    EXPECT_EQ(second.last, L"8000000");
}

// A run that meets a total stops only when waiting for it cannot end, however long nothing moves.
// One run holds a value of 12 MB under a total of 20 MiB, and a second run needs 12 MB at once,
// which both do not fit together and each fits alone:
// - held by a thread that may read it on, between two requests: the second run waits until its
//   own time (3 s) ends it, and says how long it waited, where before it stopped after a second;
// - held between two requests by the very thread that waits for the second run, which reads it
//   on only once the second ended: waiting cannot end, and the second stops at once, naming the
//   total it shares (its own time, 30 s, would have ended it otherwise);
// - held while it answers, by a process stopped (SIGSTOP) mid-answer: the same, where before a
//   stopped process counted as answering.
TEST_F(QueryTotalsTest, ARunThatMeetsATotalWaitsUntilWaitingCannotEnd) {
    constexpr int64_t kTotal = 20 * kMiB;
    enum class Holder { OtherThreadBetweenRequests, SameThreadBetweenRequests, StoppedAnswering };
    const struct {
        const char *what;
        Holder holder;
        int seconds;
    } cases[] = {
        {"held by another thread between two requests", Holder::OtherThreadBetweenRequests, 3},
        {"held by the waiting run's own thread", Holder::SameThreadBetweenRequests, 30},
        {"held by a stopped process while it answers", Holder::StoppedAnswering, 30},
    };
    QueryTotals &totals = QueryTotals::OfThisProcess();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first run's time is longer than the second's: its end frees the second.
        std::optional<testing::ScopedQueryLimits> limits;
        const auto limitTime = [&](int seconds) {
            limits.reset();
            limits.emplace("memorytotal=" + std::to_string(kTotal) +
                           ",seconds=" + std::to_string(seconds));
        };
        limitTime(4 * c.seconds);
        const std::vector<pid_t> before = QueryWorkers();
        QueryRunner holding(database_, true, std::make_shared<QueryProcesses>());
        QueryRunner waiting(database_, true, std::make_shared<QueryProcesses>());
        std::unique_ptr<QueryRun> held;
        std::optional<QueryFailure> holderFailure;
        std::thread holder;
        std::mutex mutex;
        std::condition_variable changed;
        bool waited = false;
        const auto readOne = [&] {
            try {
                held =
                    holding.Start("SELECT hex(randomblob(4000000)) UNION ALL SELECT 'after'", {});
                std::vector<RowCell> row;
                ASSERT_TRUE(held->Next(row));
                ASSERT_EQ(row.at(0).text.size(), 8000000u);
            } catch (const QueryFailure &failure) {
                ADD_FAILURE() << "the first run alone: " << static_cast<int>(failure.kind) << " "
                              << failure.limit << failure.what();
            }
        };
        if (c.holder == Holder::StoppedAnswering) {
            // Counting for far longer than the case, unless its process is ended.
            holder = std::thread([&] {
                try {
                    held = holding.Start(
                        "SELECT hex(randomblob(6000000)), (SELECT count(*) FROM (WITH RECURSIVE "
                        "n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000000) "
                        "SELECT x FROM n))",
                        {});
                    std::vector<RowCell> row;
                    held->Next(row);
                } catch (const QueryFailure &failure) {
                    holderFailure = failure;
                }
            });
        } else {
            if (c.holder == Holder::SameThreadBetweenRequests) {
                ASSERT_NO_FATAL_FAILURE(readOne());
            } else {
                // The thread reads one row, then holds the run until the second run ended.
                holder = std::thread([&] {
                    readOne();
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return waited; });
                });
            }
        }
        const bool holds =
            Within(std::chrono::seconds(60), [&] { return totals.MemoryInUse() >= 12 * kMiB; });
        std::vector<pid_t> holders = WorkersSince(before);
        if (c.holder == Holder::StoppedAnswering && holds && holders.size() == 1u) {
            ASSERT_EQ(kill(holders[0], SIGSTOP), 0);
        }

        limitTime(c.seconds);
        const Clock::time_point started = Clock::now();
        const RunOutcome second = holds ? ReadRunToEnd(waiting, "SELECT length(hex(randomblob("
                                                                "4000000)))")
                                        : RunOutcome();
        const Clock::duration took = Clock::now() - started;
        {
            std::lock_guard<std::mutex> lock(mutex);
            waited = true;
        }
        changed.notify_all();
        if (c.holder == Holder::StoppedAnswering)
            for (pid_t worker : holders) {
                kill(worker, SIGCONT);
                kill(worker, SIGKILL);
            }
        if (holder.joinable())
            holder.join();
        held.reset();

        ASSERT_TRUE(holds) << "the first run never held 12 MiB of the total";
        ASSERT_EQ(holders.size(), 1u);
        ASSERT_TRUE(second.failure) << "the second run finished beside the first";
        if (c.holder == Holder::OtherThreadBetweenRequests) {
            EXPECT_EQ(second.failure->kind, QueryFailure::Kind::Time)
                << "the second run did not wait for a run that may give back: "
                << second.failure->what();
            EXPECT_EQ(second.failure->limit, c.seconds);
            EXPECT_GE(took, std::chrono::seconds(c.seconds))
                << "ended after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                << " ms, before its own time";
            const std::string words = second.failure->what();
            int spent = 0;
            EXPECT_EQ(std::sscanf(words.c_str(), "It spent %d of those seconds", &spent), 1)
                << words;
            EXPECT_GE(spent, 1) << words;
            EXPECT_LE(spent, c.seconds) << words;
            EXPECT_EQ(words, WaitedForTotal(spent, QueryFailure::Kind::MemoryTotal));
        } else {
            EXPECT_EQ(second.failure->kind, QueryFailure::Kind::MemoryTotal)
                << "the second run waited for a run that could not give back: "
                << second.failure->what();
            EXPECT_EQ(second.failure->limit, kTotal);
        }
    }
    EXPECT_TRUE(Within(std::chrono::seconds(30), [&] { return totals.MemoryInUse() == 0; }))
        << totals.MemoryInUse() << " bytes of the memory total still held";
}

// Many runs, each in a process of its own, each building a value of 4 MB and its copy (12 to 16
// MiB counted), all at once under a memory total of 64 MiB, which four of them fit at a time.
// Each is started before any begins to build, so they all meet the total together: those that
// meet it wait while others may give back, and the youngest waiting run stops when none can, so
// at least three finish with their whole value, where before every one of them stopped, the
// oldest among them; the rest stop naming the total, shared with the others (not alone). Each is
// read by a thread of its own that ends once it read it to its end, and the runs are closed only
// once all of them were read: a run at its end holds nothing, else those waiting would wait for
// runs nobody reads on. Their runs
// ended, the processes are kept idle and hold nothing of either total, where each kept a step or
// two: thirty idle processes held most of such a total.
TEST_F(QueryTotalsTest, RunsThatMeetATotalTogetherFinishAsManyAsFitAndIdleProcessesHoldNone) {
    constexpr int64_t kTotal = 64 * kMiB;
    constexpr int kRuns = 24;
    testing::ScopedQueryLimits limits("memorytotal=" + std::to_string(kTotal));
    const std::string sql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                            "x < 30) SELECT max(length(printf('%.*c', 4000000, 'v') || x)) FROM n";
    QueryTotals &totals = QueryTotals::OfThisProcess();
    const std::vector<pid_t> before = QueryWorkers();
    std::vector<std::unique_ptr<QueryRunner>> runners;
    std::vector<std::unique_ptr<QueryRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
        runners.push_back(
            std::make_unique<QueryRunner>(database_, true, std::make_shared<QueryProcesses>()));
        ASSERT_NO_THROW(runs.push_back(runners.back()->Start(sql, {})));
    }
    std::vector<std::string> values(kRuns);
    std::vector<std::optional<QueryFailure>> stopped(kRuns);
    std::vector<std::thread> readers;
    for (int i = 0; i < kRuns; ++i)
        readers.emplace_back([&, i] {
            const size_t at = static_cast<size_t>(i);
            try {
                std::vector<RowCell> row;
                if (runs[at]->Next(row))
                    values[at] = row.at(0).text;
                EXPECT_FALSE(runs[at]->Next(row));
            } catch (const QueryFailure &failure) {
                stopped[at] = failure;
            }
        });
    for (std::thread &reader : readers)
        reader.join();

    int finished = 0;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const std::optional<QueryFailure> &failure = stopped[static_cast<size_t>(i)];
        if (!failure) {
            ++finished;
            EXPECT_EQ(values[static_cast<size_t>(i)], "4000002");
            continue;
        }
        EXPECT_EQ(failure->kind, QueryFailure::Kind::MemoryTotal) << failure->what();
        EXPECT_EQ(failure->limit, kTotal);
    }
    EXPECT_GE(finished, 3) << "of " << kRuns << " runs meeting a total that four fit at once";
    // Each run began after the one before it: the first is the oldest, which the others' waits
    // let through whatever it meets, as no run younger than it waits once it is stopped.
    EXPECT_FALSE(stopped[0]) << "the oldest run stopped: " << stopped[0]->what();
    // Every run is at its end or stopped, though none is closed yet: a run read to its end holds
    // nothing, or the runs still waiting could only have waited for their own time.
    EXPECT_EQ(totals.MemoryInUse(), 0) << "runs read to their end still hold some of the total";

    runs.clear();
    EXPECT_EQ(WorkersSince(before).size(), static_cast<size_t>(kRuns))
        << "the processes were not kept";
    EXPECT_TRUE(Within(std::chrono::seconds(10),
                       [&] { return totals.MemoryInUse() == 0 && totals.StorageInUse() == 0; }))
        << "idle processes hold " << totals.MemoryInUse() << " bytes of the memory total and "
        << totals.StorageInUse() << " of the storage total";
    runners.clear();
}

// A process starts whose end the runner cannot watch, the system having given no pidfd for it (as
// to a program at its descriptor limit). The process holds a run part-way through a value
// of 20 MB when it is killed, as by the system running out of memory. What it held goes back:
// when it is collected, whatever its slot's record could see; or, while nobody has collected it
// yet, when the next process takes a slot, asked after by its process id. Either way the same
// query's next run, alone under a memory total that its own share fits in and the dead process's
// does not, runs; and nothing stays counted once all are collected.
TEST_F(QueryTotalsTest, AProcessStartedWithoutAPidfdGivesItsShareBackWhenItEnds) {
    const std::string large = "SELECT length(v), v FROM (SELECT printf('%.*c', 20000000, 'v') AS v "
                              "UNION ALL SELECT 'after')";
    QueryTotals &totals = QueryTotals::OfThisProcess();
    const int64_t memoryBefore = totals.MemoryInUse();
    const int64_t storageBefore = totals.StorageInUse();
    for (const bool collectedFirst : {true, false}) {
        SCOPED_TRACE(collectedFirst ? "collected before the next run"
                                    : "not collected when the next run starts");
        const std::vector<pid_t> before = QueryWorkers();
        auto processes = std::make_shared<QueryProcesses>();
        QueryRunner runner(database_, true, processes);
        std::unique_ptr<QueryRun> partWay;
        std::vector<RowCell> row;
        {
            NextProcessUnwatched unwatched;
            ASSERT_NO_THROW(partWay = runner.Start(large, {}));
        }
        ASSERT_NO_THROW(ASSERT_TRUE(partWay->Next(row)));
        ASSERT_EQ(row.at(0).text, "20000000");
        const std::vector<pid_t> workers = WorkersSince(before);
        ASSERT_EQ(workers.size(), 1u);
        const int64_t held = totals.MemoryInUse() - memoryBefore;
        ASSERT_GT(held, 20 * kMiB);

        ASSERT_EQ(kill(workers[0], SIGKILL), 0);
        ASSERT_TRUE(EndsWithin(workers[0], std::chrono::seconds(30)));
        if (collectedFirst) {
            processes->LogOff();
            EXPECT_EQ(totals.MemoryInUse(), memoryBefore) << "still counted after its collection";
            EXPECT_EQ(totals.StorageInUse(), storageBefore);
        }
        {
            testing::ScopedQueryLimits total("memorytotal=16M");
            QueryRunner again(database_, true);
            const RunOutcome outcome = ReadRunToEnd(again, "SELECT count(*) FROM t");
            EXPECT_FALSE(outcome.failure) << outcome.failure->what();
            EXPECT_EQ(outcome.last, L"10");
        }
        partWay.reset();
        processes.reset();
        EXPECT_TRUE(Within(std::chrono::seconds(10),
                           [&] { return QueryWorkers().size() == before.size(); }));
        EXPECT_EQ(totals.MemoryInUse(), memoryBefore);
        EXPECT_EQ(totals.StorageInUse(), storageBefore);
    }
}

// Ending idle processes together tells each to quit before waiting for any, so ending them takes
// the slowest one's time, not the sum. One of two idle processes is stopped (SIGSTOP), and cannot
// act on being told until it is continued: whichever of the two is waited for first, the other
// ends meanwhile, told already.
TEST_F(QueryTotalsTest, IdleProcessesAreAllToldToQuitBeforeTheFirstIsWaitedFor) {
    for (int stoppedOne = 0; stoppedOne < 2; ++stoppedOne) {
        SCOPED_TRACE("the stopped process is the " + std::string(stoppedOne ? "second" : "first"));
        const std::vector<pid_t> before = QueryWorkers();
        auto processes = std::make_shared<QueryProcesses>();
        {
            QueryRunner runner(database_, true, processes);
            // Two runs at once, each in a process of its own; both go back idle.
            std::unique_ptr<QueryRun> first = runner.Start("SELECT 1", {});
            std::unique_ptr<QueryRun> second = runner.Start("SELECT 2", {});
        }
        std::vector<pid_t> idle = QueryWorkers();
        for (pid_t earlier : before)
            idle.erase(std::remove(idle.begin(), idle.end(), earlier), idle.end());
        ASSERT_EQ(idle.size(), 2u);
        const pid_t stopped = idle[static_cast<size_t>(stoppedOne)];
        const pid_t other = idle[static_cast<size_t>(1 - stoppedOne)];
        ASSERT_EQ(kill(stopped, SIGSTOP), 0);

        std::thread loggingOff([&] { processes->LogOff(); });
        const bool otherEnded = EndedWithin(other, std::chrono::seconds(3));
        const bool stoppedRunning = !EndedWithin(stopped, std::chrono::seconds(0));
        kill(stopped, SIGCONT);
        loggingOff.join();
        EXPECT_TRUE(otherEnded) << "the other idle process was not told while one was waited for";
        EXPECT_TRUE(stoppedRunning);
        processes.reset();
        EXPECT_TRUE(Within(std::chrono::seconds(10),
                           [&] { return QueryWorkers().size() == before.size(); }));
    }
}

// What a mail's run sets in its process is that run's alone: its answer's bound, its time from the
// mail's start, its work and its memory cap, and the marks of a cap it met. Each mail's run below
// meets one of them (cut at an answer of 1 KiB, stopped after 1,000 units of work, by a memory cap
// of 8 MiB, or still running after its mail's second) and the process answers it and is kept;
// the next run, outside any mail and under the default limits, on the same process, reads
// every one of its 20,000 rows of 100 characters, made after a value of 20 MB. (Only
// the time takes a pause: the next run starts past the mail's deadline; its process is started
// before the mail, so that the mail's second is its run's alone.)
TEST_F(QueryTotalsTest, NothingAMailsRunSetsReachesTheNextRunOfItsProcess) {
    const std::string rows = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                             "x < 20000) SELECT (SELECT length(printf('%.*c', 20000000, 'v'))), "
                             "printf('%.100c', 'r') FROM n";
    // The mails that build the value are given far more than its making takes on two busy
    // processors (seconds there, under the sanitizers): only the last mail's time is to pass.
    const std::string kMailTime = "mail=120";
    struct Case {
        const char *what;
        std::string limits;
        std::optional<QueryFailure::Kind> stopped; // none: cut
        bool pastTheMail;
    };
    const Case cases[] = {
        {"an answer of 1 KiB", "answer=1K," + kMailTime, std::nullopt, false},
        {"1,000 units of work", "work=1000," + kMailTime, QueryFailure::Kind::Work, false},
        {"a memory cap of 8 MiB", "memory=8M," + kMailTime, QueryFailure::Kind::Memory, false},
        {"the mail's second", "mail=1", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<pid_t> before = QueryWorkers();
        auto processes = std::make_shared<QueryProcesses>();
        QueryRunner runner(database_, true, processes);
        // The process whose mail's time is to pass is started before the mail, which would
        // otherwise pass in its start on a busy machine and leave no process.
        if (c.pastTheMail) {
            ASSERT_FALSE(ReadRunToEnd(runner, "SELECT 1").failure);
        }
        {
            testing::ScopedQueryLimits limits(c.limits);
            MailQueryScope mail;
            const RunOutcome inMail = ReadRunToEnd(runner, c.pastTheMail ? "SELECT 1" : rows);
            if (c.stopped) {
                ASSERT_TRUE(inMail.failure) << inMail.rows << " rows";
                EXPECT_EQ(inMail.failure->kind, *c.stopped) << inMail.failure->what();
            } else if (!c.pastTheMail) {
                ASSERT_FALSE(inMail.failure) << inMail.failure->what();
                EXPECT_TRUE(mail.ResultCut());
                EXPECT_LT(inMail.rows, 20000);
            }
            if (c.pastTheMail)
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
        const std::vector<pid_t> served = WorkersSince(before);
        ASSERT_EQ(served.size(), 1u) << "the mail's run did not leave its process idle";
        const RunOutcome after = ReadRunToEnd(runner, rows);
        EXPECT_FALSE(after.failure) << after.failure->what();
        EXPECT_EQ(after.rows, 20000);
        EXPECT_EQ(WorkersSince(before), served) << "the runs did not share a process";
    }
}

// A statement whose preparing alone takes more memory than a run's cap, or than the total with
// nothing else running (a list of 300,000 values, tens of megabytes of SQLite's nodes), stops by
// the bound's name and value, as a step that meets it does, not as a query that failed "out of
// memory".
TEST_F(QueryTotalsTest, ACapMetWhileTheStatementIsPreparedStopsTheRunByItsName) {
    std::string sql = "SELECT 1 WHERE 0 IN (1";
    for (int value = 2; value <= 300000; ++value)
        sql += "," + std::to_string(value);
    sql += ")";
    const struct {
        const char *limits;
        QueryFailure::Kind kind;
        int64_t limit;
    } cases[] = {
        {"memory=4M", QueryFailure::Kind::Memory, 4 * kMiB},
        {"memorytotal=4M", QueryFailure::Kind::MemoryTotalAlone, 4 * kMiB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limits);
        testing::ScopedQueryLimits limits(c.limits);
        QueryRunner runner(database_, true, std::make_shared<QueryProcesses>());
        const RunOutcome outcome = ReadRunToEnd(runner, sql);
        ASSERT_TRUE(outcome.failure) << "prepared within the bound";
        EXPECT_EQ(outcome.failure->kind, c.kind) << outcome.failure->what();
        EXPECT_EQ(outcome.failure->limit, c.limit);
    }
}

// A cell of bytes that are not UTF-8 costs its reader three bytes for each (each becomes U+FFFD),
// and the bounds count what the reader gets, not the bytes as stored: a mail's answer of 64 KiB
// holds 21 rows of a blob of 1,000 such bytes (3,000 and 16 bytes each), not 64, and one blob of
// 30,000,000 of them passes the bound of a row (90 MB as read), the same as text of such bytes.
TEST_F(QueryTotalsTest, CellsThatAreNotUtf8CountAsTheirReaderGetsThem) {
    const auto notUtf8 = [](int bytes, const char *type) {
        return "CAST(replace(printf('%.*c', " + std::to_string(bytes) + ", 'a'), 'a', x'FF') AS " +
               type + ")";
    };
    {
        testing::ScopedQueryLimits limits("answer=64K");
        MailQueryScope mail;
        QueryRunner runner(database_, true, std::make_shared<QueryProcesses>());
        const RunOutcome outcome = ReadRunToEnd(
            runner, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                    "200) SELECT " +
                        notUtf8(1000, "BLOB") + " FROM n");
        ASSERT_FALSE(outcome.failure) << outcome.failure->what();
        EXPECT_EQ(outcome.rows, 21);
        EXPECT_TRUE(mail.ResultCut());
    }
    for (const char *type : {"BLOB", "TEXT"}) {
        SCOPED_TRACE(type);
        QueryRunner runner(database_, true, std::make_shared<QueryProcesses>());
        const RunOutcome outcome =
            ReadRunToEnd(runner, "SELECT " + notUtf8(30000000, type) + ", 'after'");
        ASSERT_TRUE(outcome.failure) << "a row of " << outcome.last.size() << " characters";
        EXPECT_EQ(outcome.failure->kind, QueryFailure::Kind::Row) << outcome.failure->what();
        EXPECT_EQ(outcome.failure->limit, kLargestRow);
    }
}

// A total that the size of the file a run queries raises (all runs' temporary files to four times
// the file, as each run's to twice it) is not used as written: that is told in the debugger output,
// as a part that cannot be read is, naming the part, what it was set to and what holds, once for
// each value, not at every run. A part the file does not raise is not told.
TEST(QueryTotalsSetting, ATotalRaisedByTheFilesSizeIsToldOnceInTheDebuggerOutput) {
    const std::string scratch = lumarc::testing::MakeScratchDir("raised");
    const std::string log = scratch + "/debug.log";
    lumarc::testing::ScopedEnvironmentVariable debugLog("LUMARC_DEBUG_LOG", log);
    // A size of its own, so no earlier repetition of the process told it already.
    static int round = 0;
    const int64_t fileBytes = 3 * kMiB + 4096 * ++round;
    const std::filesystem::path file = scratch + "/queried.db";
    { std::ofstream made(file); }
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(fileBytes));
    testing::ScopedQueryLimits limits("storage=1G,storagetotal=1M");
    for (int run = 0; run < 3; ++run) {
        const RunBounds bounds = RunBoundsInForce(true, file);
        EXPECT_EQ(bounds.storageTotal, 4 * fileBytes);
        EXPECT_EQ(bounds.storage, int64_t{1} << 30);
    }
    ASSERT_TRUE(std::filesystem::exists(log)) << "nothing was told in the debugger output";
    const std::string told = lumarc::testing::ReadFile(log);
    const std::string note = "\"storagetotal\" of 1048576 bytes is less than 4 times the size of "
                             "the file a run queries (" +
                             std::to_string(fileBytes) + " bytes), and " +
                             std::to_string(4 * fileBytes) + " bytes hold";
    const size_t first = told.find(note);
    ASSERT_NE(first, std::string::npos) << told;
    EXPECT_EQ(told.find(note, first + 1), std::string::npos) << told;
    EXPECT_EQ(told.find("\"storage\" of"), std::string::npos) << told;
    EXPECT_NE(told.find("LUMARC_QUERY_LIMITS"), std::string::npos) << told;
}

} // namespace
} // namespace lumarc::store
