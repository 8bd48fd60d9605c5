// Starting and ending the query process, seen from a program that runs hand-written SQL: the
// process's program is found beside the store's library, and when it is not there the failure
// names the program looked for and says why, in the system's words; a program that ends while its
// query process still runs ends cleanly. A process that never answers its opening (stopped there,
// SIGSTOP, by a fault armed in its environment) is ended at its run's time and collected, and one
// whose runner is killed meanwhile does not stay behind stopped.
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::GoneWithin;
using testing::QueryWorkers;
using testing::WorkersSince;

// What makes a query process stop (SIGSTOP) just before it answers its opening: the tests' switch
// library preloaded, with the fault armed.
std::vector<std::string> StoppedAtOpening() {
    const char *options = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD, "LUMARC_STORE_FAIL=stop@QueryProcessOpened:1",
            "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0"};
}

// The query processes `parent` started that are stopped now.
std::vector<pid_t> StoppedWorkers(pid_t parent = getpid()) {
    std::vector<pid_t> stopped;
    for (pid_t worker : QueryWorkers(parent))
        if (std::optional<testing::ProcessStat> process = testing::StatOf(worker))
            if (process->state == 'T')
                stopped.push_back(worker);
    return stopped;
}

// Kills and collects `pid` if it is still there.
void EndIfLeft(pid_t pid) {
    if (kill(pid, SIGKILL) == 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// The store's library is loaded from a folder of the test's own that holds a link to it and no
// query program (the loader takes a folder named in LD_LIBRARY_PATH before the run path): the
// program's place follows the library's.
TEST(QueryProcessStartTest, AMissingQueryProgramIsNamedWithTheSystemsReason) {
    const fs::path probe = LMSTORE_QUERY_PROBE;
    const fs::path library = LMSTORE_LIBRARY;
    ASSERT_TRUE(fs::exists(library.parent_path() / "lmqueryworker"));
    const fs::path elsewhere = lumarc::testing::MakeScratchDir("library-elsewhere");
    fs::create_symlink(library, elsewhere / library.filename());
    const fs::path database = elsewhere / "empty.db";
    std::ofstream(database).close();

    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {"the library in its own folder", {}, "1\n"},
        {"the library in a folder without the program",
         {"LD_LIBRARY_PATH=" + elsewhere.string()},
         "failed: its process could not be started: " + (elsewhere / "lmqueryworker").string() +
             ": No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const lumarc::testing::ProcessResult result =
            lumarc::testing::RunProcess({probe.string(), database.string(), "SELECT 1"}, "", c.env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// The store watches its query processes' ends from a thread of its own, which may wake while the
// program exits: the probe kills its query process after the program's static objects are gone
// and waits, so the thread wakes then. What it uses must still be there (the AddressSanitizer
// would report a use after free, and the program would not end cleanly).
TEST(QueryProcessEndTest, AProgramThatEndsWhileItsQueryProcessRunsEndsCleanly) {
    const fs::path folder = lumarc::testing::MakeScratchDir("ends-with-worker");
    const fs::path database = folder / "empty.db";
    std::ofstream(database).close();
    const lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(
        {LMSTORE_QUERY_PROBE, database.string(), "SELECT 1", "end-with-worker"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n");
    EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
}

// Under a time limit of 2 s, the run's process stops before it answers its opening. The run fails
// at its time, in 12611's words (the run stopped at its time bound), neither before it nor long
// after it, and the process is ended and collected: none of this process's query processes is
// left, running, stopped or unreaped. The process is watched alone once it is there, a read of
// its state every millisecond, so that a busy machine does not hide its stop before its end.
// Should the wait not end, a watch continues the process after 60 s, which the test tells.
TEST(QueryProcessStartTest, AProcessThatDoesNotAnswerItsOpeningIsEndedAtTheRunsTime) {
    constexpr int kSeconds = 2;
    const fs::path database = testing::DatabaseOfRows("opening", 3);
    const std::vector<pid_t> before = QueryWorkers();
    testing::ScopedQueryLimits limits("seconds=" + std::to_string(kSeconds));
    std::atomic<pid_t> stopped{0};
    std::atomic<bool> continued{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch([&] {
        const auto until = Clock::now() + std::chrono::seconds(60);
        std::unique_lock<std::mutex> lock(mutex);
        pid_t started = 0;
        while (!done) {
            if (!started) {
                const std::vector<pid_t> workers = WorkersSince(before);
                if (!workers.empty())
                    started = workers.back();
            }
            if (started && !stopped) {
                const std::optional<testing::ProcessStat> process = testing::StatOf(started);
                if (process && process->state == 'T')
                    stopped = started;
            }
            if (Clock::now() >= until && stopped && !continued)
                continued = kill(stopped, SIGCONT) == 0;
            ended.wait_for(lock, std::chrono::milliseconds(1));
        }
    });
    testing::RunOutcome outcome;
    Clock::duration took{};
    {
        std::vector<std::unique_ptr<lumarc::testing::ScopedEnvironmentVariable>> armed;
        for (const std::string &entry : StoppedAtOpening()) {
            const size_t equals = entry.find('=');
            armed.push_back(std::make_unique<lumarc::testing::ScopedEnvironmentVariable>(
                entry.substr(0, equals).c_str(), entry.substr(equals + 1)));
        }
        const Clock::time_point started = Clock::now();
        QueryRunner runner(database, true);
        outcome = testing::ReadRunToEnd(runner, "SELECT 1");
        took = Clock::now() - started;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    watch.join();

    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    ASSERT_NE(stopped.load(), 0) << "no query process was seen stopped before its opening answer, "
                                 << "in the " << milliseconds << " ms the run took";
    EXPECT_FALSE(continued) << "the run waited for its stopped process until it was continued";
    ASSERT_TRUE(outcome.failure) << "the run answered";
    EXPECT_EQ(outcome.failure->kind, QueryFailure::Kind::Time) << outcome.failure->what();
    EXPECT_EQ(outcome.failure->limit, kSeconds);
    // Its time counts from the process's start, before which the run ends by no time of its own;
    // ending it and collecting it is quick beside the time, even on a busy machine.
    EXPECT_GE(took, std::chrono::seconds(kSeconds)) << milliseconds << " ms";
    EXPECT_LT(took, std::chrono::seconds(4 * kSeconds))
        << "the run's wait for its stopped process lasted " << milliseconds << " ms";
    EXPECT_EQ(QueryWorkers(), before) << "the stopped process was not ended and collected";
}

// What a program this process starts now (`ls -l /proc/self/fd`) holds open: each descriptor it
// lists and its target, but its input and output (0-2, new pipes each time) and its own listing
// of the folder.
std::vector<std::string> HeldByAProgramStartedNow() {
    const lumarc::testing::ProcessResult listed =
        lumarc::testing::RunProcess({"/bin/ls", "-l", "/proc/self/fd"});
    if (listed.status != 0)
        return {"(not listed: " + listed.err + ")"};
    std::vector<std::string> held;
    for (const std::string &line : lumarc::testing::SplitLines(listed.out)) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::string target = line.substr(arrow + 4);
        const size_t number = line.rfind(' ', arrow - 1) + 1;
        const std::string descriptor = line.substr(number, arrow - number);
        const bool ownInputOrOutput = descriptor.size() == 1 && descriptor[0] <= '2';
        if (!ownInputOrOutput && target.rfind("/proc/", 0) != 0)
            held.push_back(descriptor + " " + target);
    }
    std::sort(held.begin(), held.end());
    return held;
}

// Three threads start query processes, over and over, while this thread starts 200 programs: no
// program holds a descriptor more than one started while no query process started does (a
// process's channel never is inheritable, not even for the moment of the process's start).
TEST(QueryProcessStartTest, AProgramStartedWhileQueryProcessesStartHoldsNoneOfTheirChannels) {
    const fs::path database = testing::DatabaseOfRows("started-beside", 3);
    const std::vector<std::string> alone = HeldByAProgramStartedNow();
    testing::QueryProcessChurn churn(database, 3);
    std::map<std::vector<std::string>, int> seen;
    for (int i = 0; i < 200; ++i)
        ++seen[HeldByAProgramStartedNow()];
    const int runs = churn.Stop();

    std::string told;
    for (const auto &[held, count] : seen) {
        told += "\n  " + std::to_string(count) + " x";
        for (const std::string &target : held)
            told += " " + target;
    }
    EXPECT_EQ(seen.size(), 1u) << "programs held, beside " << alone.size()
                               << " descriptors:" << told;
    EXPECT_EQ(seen.begin()->first, alone) << told;
    EXPECT_GE(runs, 3);
}

// A program runs a query whose process stops before it answers its opening, and the program is
// killed while it waits (no time limit of its own ends the wait first): the stopped process does
// not stay behind, though a stopped process acts on nothing it watches until it is continued.
TEST(QueryProcessEndTest, AStoppedProcessDoesNotOutliveItsKilledRunner) {
    const fs::path folder = lumarc::testing::MakeScratchDir("stopped-worker");
    const fs::path database = folder / "empty.db";
    std::ofstream(database).close();
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    for (const std::string &entry : StoppedAtOpening())
        environment.push_back(entry);
    environment.push_back("LUMARC_QUERY_LIMITS=seconds=0");
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string probe = LMSTORE_QUERY_PROBE, path = database.string(), sql = "SELECT 1";
    char *argv[] = {probe.data(), path.data(), sql.data(), nullptr};

    const pid_t runner = fork();
    if (runner == 0) {
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    ASSERT_GT(runner, 0);
    std::vector<pid_t> stopped;
    for (const auto until = Clock::now() + std::chrono::seconds(60);
         stopped.empty() && Clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        stopped = StoppedWorkers(runner);
    kill(runner, SIGKILL);
    while (waitpid(runner, nullptr, 0) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(stopped.size(), 1u) << "the program's query process did not stop at its opening";
    const bool gone = GoneWithin(stopped[0], std::chrono::seconds(30));
    EndIfLeft(stopped[0]);
    EXPECT_TRUE(gone) << "the query process stays behind its killed runner";
}

} // namespace
} // namespace lumarc::store
