// The life of a session's query processes, as the kernel tells it through /proc: a process
// serves whichever thread of the caller asks and outlives the thread that started it, ends with
// the caller's process however that ends, ends with the session's logoff, and is ended without
// waiting on the copies of its channel that a forked process holds.
#include "QueryFixture.h"
#include "WorkerProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::query::testing {
namespace {

using Clock = std::chrono::steady_clock;

// More rows than a result set reads when it is executed, so reading on asks its process again.
const wchar_t kManyRows[] = L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                            L"WHERE x < 3000) SELECT x FROM n";
constexpr size_t kManyRowCount = 3000;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The descriptors this process holds open.
size_t OpenDescriptors() {
    size_t count = 0;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return 0;
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    return count - 1; // the listing's own
}

// Whether `pid` is neither running nor waiting to be collected, waited for up to `limit`. An
// orphan becomes this program's child (the test main is its descendants' reaper) and is
// collected here; one that another process collected has no folder in /proc any more.
bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto until = Clock::now() + limit;
    do {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        struct stat gone {};
        if (stat(folder.c_str(), &gone) != 0 && errno == ENOENT)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
    return false;
}

// The processor time `pid` has taken, in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // State is the third field of the line, user and system time the fourteenth and fifteenth.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> user >> system))
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A child forked from this process, killed and collected with the object whatever the test's
// outcome.
class ForkedChild {
public:
    // Runs `body` in the child, which then ends without running anything of this program.
    template <typename Body> explicit ForkedChild(Body &&body) {
        pid_ = fork();
        if (pid_ == 0) {
            body();
            _exit(0);
        }
    }
    ~ForkedChild() { Kill(); }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    pid_t Pid() const { return pid_; }
    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class QueryProcessTest : public QueryTest {
protected:
    AdResultSetPtr Declared(const wchar_t *sql) {
        AdQueryDefPtr query = DefectQuery({L"id"});
        query->SetDeclaredSQL(sql);
        return BuildResultSet(session_, query);
    }

    // The first column of every row, as numbers 1, 2, ... are expected.
    static bool Counts(const Rows &rows, size_t count) {
        if (rows.size() != count)
            return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].at(0) != std::to_wstring(i + 1))
                return false;
        return true;
    }

    // The states of this process's query processes, a letter each as /proc gives it ('Z': ended
    // and not collected).
    static std::string States() {
        std::string states;
        for (pid_t worker : QueryWorkers())
            if (std::optional<ProcessStat> process = StatOf(worker))
                states += process->state;
        return states;
    }
};

// A thread that executes a result set and ends before its rows are read (a thread pool's, a
// host's): the rows are read on another thread, all of them, from the same process, which lives
// on with the session.
TEST_F(QueryProcessTest, ARunOutlivesTheThreadThatStartedIt) {
    AdResultSetPtr results = Declared(kManyRows);
    std::wstring started;
    std::thread([&] { started = FailureOf([&] { results->Execute(); }); }).join();
    ASSERT_EQ(started, L"");
    const std::vector<pid_t> workers = QueryWorkers();
    ASSERT_EQ(workers.size(), 1u);

    Rows rows;
    EXPECT_EQ(FailureOf([&] { rows = ReadAll(results); }), L"");
    EXPECT_TRUE(Counts(rows, kManyRowCount)) << rows.size() << " rows";
    EXPECT_EQ(QueryWorkers(), workers);
    EXPECT_EQ(States().find('Z'), std::string::npos) << States();
}

// A hundred short threads, one query each: none fails, and the one process started for the first
// serves them all, with no ended process left uncollected.
TEST_F(QueryProcessTest, ShortThreadsOneAfterAnotherShareOneProcess) {
    constexpr int kThreads = 100;
    std::set<pid_t> seen;
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        Rows rows;
        std::wstring failure;
        std::thread([&] {
            failure = FailureOf([&] {
                AdResultSetPtr results =
                    Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                             L"WHERE x < 3) SELECT x FROM n");
                results->Execute();
                rows = ReadAll(results);
            });
        }).join();
        ASSERT_EQ(failure, L"");
        ASSERT_TRUE(Counts(rows, 3));
        for (pid_t worker : QueryWorkers())
            seen.insert(worker);
        const std::string states = States();
        ASSERT_EQ(states.size(), 1u) << "processes after the thread ended: " << states;
        ASSERT_NE(states, "Z") << "the process ended with the thread";
    }
    EXPECT_EQ(seen.size(), 1u) << "processes started for " << kThreads << " threads";
}

// A caller killed outright (no destructor runs, no channel is closed in order) takes its query
// process with it, even one that is making a row and reads nothing from its channel for minutes:
// the process watches its runner's process, not the thread that started it.
TEST_F(QueryProcessTest, AQueryProcessEndsWhenItsCallerIsKilled) {
    AdResultSetPtr results = Declared(L"SELECT instr(replace(hex(zeroblob(1000000)), '0', 'a'), "
                                      L"replace(hex(zeroblob(500000)), '0', 'a') || 'b') AS found");
    ForkedChild caller([&] {
        try {
            results->Execute();
        } catch (...) {
        }
    });
    ASSERT_GT(caller.Pid(), 0);
    // Killed once its process has been making the row for a while, long past its start.
    std::optional<pid_t> worker;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        const std::vector<pid_t> workers = QueryWorkers(caller.Pid());
        if (workers.size() == 1 && ProcessorSeconds(workers[0]) >= 1.0) {
            worker = workers[0];
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(worker) << "the child's run did not start";

    caller.Kill();
    EXPECT_TRUE(GoneWithin(*worker, std::chrono::seconds(10)));
}

// A process forked without exec (a host's helper that sleeps) holds copies of the session's
// channels to its query processes. Releasing result sets past the processes kept idle, and the
// logoff, end those processes at once all the same, rather than waiting for them to see a channel
// close that the copies keep open.
TEST_F(QueryProcessTest, EndingProcessesWaitsForNoForkedCopyOfTheirChannels) {
    // Three runs part-way, each with a process of its own: given back, one is more than the two
    // kept idle.
    std::vector<AdResultSetPtr> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(Declared(kManyRows));
        ASSERT_EQ(FailureOf([&] { open.back()->Execute(); }), L"");
    }
    ASSERT_EQ(QueryWorkers().size(), 3u);
    ForkedChild sleeper([] { sleep(30); });
    ASSERT_GT(sleeper.Pid(), 0);

    auto started = Clock::now();
    open.clear();
    EXPECT_LT(SecondsSince(started), 2.0) << "releasing the result sets";
    EXPECT_EQ(QueryWorkers().size(), 2u);

    started = Clock::now();
    AdSessionMgr::UserLogoff(session_);
    session_ = nullptr;
    EXPECT_LT(SecondsSince(started), 2.0) << "the logoff and the session's release";
    EXPECT_TRUE(QueryWorkers().empty());
}

// Logging off ends the session's query processes, though the session object and its result sets
// are still held: the processes and the descriptors the runs took are gone (the session's own
// database files stay open with the object). A result set still part-way then fails when read
// on, saying why, and starts no process.
TEST_F(QueryProcessTest, LoggingOffEndsTheSessionsQueryProcesses) {
    constexpr int kSessions = 10;
    std::vector<AdSessionPtr> sessions;
    std::vector<AdResultSetPtr> kept;
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        AdSessionPtr session = metadata::testing::LogOn(sample::kAlice);
        AdQueryDefPtr query = BuildQueryDef(session, GetEntityDef(session, L"Defect"), 0);
        query->SetDeclaredSQL(kManyRows);
        AdResultSetPtr results = BuildResultSet(session, query);
        const size_t beforeTheRun = OpenDescriptors();
        ASSERT_EQ(FailureOf([&] {
                      results->Execute();
                      ReadAll(results);
                  }),
                  L"");
        ASSERT_EQ(QueryWorkers().size(), 1u);
        AdSessionMgr::UserLogoff(session);
        EXPECT_TRUE(QueryWorkers().empty());
        EXPECT_EQ(OpenDescriptors(), beforeTheRun);
        sessions.push_back(session);
        kept.push_back(results);
    }
    const size_t afterIdle = OpenDescriptors();

    AdResultSetPtr partWay = Declared(kManyRows);
    ASSERT_EQ(FailureOf([&] { partWay->Execute(); }), L"");
    const std::vector<pid_t> running = QueryWorkers();
    ASSERT_EQ(running.size(), 1u);
    AdSessionMgr::UserLogoff(session_);
    EXPECT_TRUE(EndsWithin(running[0], std::chrono::seconds(10)));
    const std::wstring failure = FailureOf([&] { ReadAll(partWay); });
    EXPECT_NE(failure.find(L"The query failed: its session was logged off"), std::wstring::npos)
        << Narrow(failure);
    EXPECT_TRUE(QueryWorkers().empty());
    EXPECT_EQ(OpenDescriptors(), afterIdle);
}

} // namespace
} // namespace lumarc::query::testing
