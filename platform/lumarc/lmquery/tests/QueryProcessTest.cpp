// The life of a session's query processes, as the kernel tells it through /proc: a process
// serves whichever thread of the caller asks and outlives the thread that started it, ends with
// the caller's process however that ends, ends with the session's logoff and is collected there,
// is ended without waiting on the copies of its channel that a forked process holds, answers
// only the process that started it, and starts each run it keeps serving afresh. Where the order
// of the library's own calls is the behaviour (a logoff sends every process its end before it
// waits for any), the program watches those calls on their way to the system.
#include "QueryFixture.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <winbase.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

// How the library ends its query processes, seen on the way to the system: a signal sent through
// a process's pidfd, and a wait for (or a look at) its end through its process handle. Defined in
// the program, these come before the C library's and the platform library's functions for every
// library's calls; each passes its call on unchanged and notes it only while a test watches.
namespace {

struct EndingEvent {
    bool signal; // else a wait
    pid_t pid;
};

// Constant-initialized, as the C library's and others' calls of syscall() may come before this
// file's objects are made.
std::atomic<bool> endingsWatched{false};
std::mutex endingsMutex;
std::vector<EndingEvent> endingEvents;
// Each query process's handle, noted as it is started, whether watched or not.
std::map<HANDLE, pid_t> queryWorkerHandles;

template <typename Function> Function Following(std::atomic<Function> &kept, const char *name) {
    Function next = kept.load();
    if (!next) {
        next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        kept.store(next);
    }
    return next;
}

// The process a pidfd of this process refers to, as the kernel tells it; 0 when it does not.
pid_t PidOfPidfd(int pidfd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pid:", 0) == 0)
            return static_cast<pid_t>(std::atol(line.c_str() + 4));
    return 0;
}

void NoteEnding(bool signal, pid_t pid) {
    std::lock_guard<std::mutex> lock(endingsMutex);
    endingEvents.push_back({signal, pid});
}

using SyscallFunction = long (*)(long, ...);
using CreateProcessFunction = BOOL (*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES,
                                       LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                                       LPSTARTUPINFOW, LPPROCESS_INFORMATION);
using WaitFunction = DWORD (*)(HANDLE, DWORD);
std::atomic<SyscallFunction> nextSyscall{nullptr};
std::atomic<CreateProcessFunction> nextCreateProcess{nullptr};
std::atomic<WaitFunction> nextWait{nullptr};

} // namespace

extern "C" long syscall(long number, ...) noexcept {
    // The system call takes at most six arguments, each passed as a long.
    va_list list;
    va_start(list, number);
    long a[6];
    for (long &argument : a)
        argument = va_arg(list, long);
    va_end(list);
    if (number == SYS_pidfd_send_signal && endingsWatched.load())
        NoteEnding(true, PidOfPidfd(static_cast<int>(a[0])));
    return Following(nextSyscall, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                      LPSECURITY_ATTRIBUTES processAttributes,
                                      LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                      DWORD creationFlags, LPVOID environment,
                                      LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                      LPPROCESS_INFORMATION processInformation) {
    const BOOL started = Following(nextCreateProcess, "CreateProcessW")(
        applicationName, commandLine, processAttributes, threadAttributes, inheritHandles,
        creationFlags, environment, currentDirectory, startupInfo, processInformation);
    if (started && processInformation && commandLine &&
        std::wstring_view(commandLine).rfind(L"lmqueryworker ", 0) == 0) {
        std::lock_guard<std::mutex> lock(endingsMutex);
        queryWorkerHandles[processInformation->hProcess] =
            static_cast<pid_t>(processInformation->dwProcessId);
    }
    return started;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (endingsWatched.load()) {
        pid_t worker = 0;
        {
            std::lock_guard<std::mutex> lock(endingsMutex);
            const auto found = queryWorkerHandles.find(handle);
            if (found != queryWorkerHandles.end())
                worker = found->second;
        }
        if (worker != 0)
            NoteEnding(false, worker);
    }
    return Following(nextWait, "WaitForSingleObject")(handle, milliseconds);
}

namespace lumarc::query::testing {
namespace {

using Clock = std::chrono::steady_clock;
using store::testing::EndsWithin;
using store::testing::OpenDescriptors;
using store::testing::GoneWithin;
using store::testing::QueryWorkers;
using store::testing::QueryWorkerStates;

// The numbers 1 to n, one a row.
std::wstring Counting(size_t n) {
    return L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
           std::to_wstring(n) + L") SELECT x FROM n";
}

// More rows than a result set reads when it is executed, so reading on asks its process again.
constexpr size_t kManyRowCount = 3000;
const std::wstring kManyRows = Counting(kManyRowCount);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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

// A child forked from this process (without exec), killed and collected with the object whatever
// the test's outcome. A body that gives a text tells it to the parent through a pipe.
class ForkedChild {
public:
    // Runs `body` in the child, which then ends without running anything of this program.
    template <typename Body> explicit ForkedChild(Body &&body) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            if constexpr (std::is_same_v<decltype(body()), std::string>) {
                const std::string told = body();
                for (size_t written = 0; written < told.size();) {
                    const ssize_t wrote =
                        write(ends[1], told.data() + written, told.size() - written);
                    if (wrote <= 0)
                        break;
                    written += static_cast<size_t>(wrote);
                }
            } else {
                body();
            }
            _exit(0);
        }
        close(ends[1]);
        told_ = ends[0];
    }
    ~ForkedChild() {
        Kill();
        if (told_ >= 0)
            close(told_);
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    pid_t Pid() const { return pid_; }
    // What the child told, once it ended (its end of the pipe closed), waited for up to `limit`.
    std::optional<std::string> Told(std::chrono::seconds limit) {
        std::string told;
        const auto until = Clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd readable{told_, POLLIN, 0};
            if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(told_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return told;
            told.append(buffer, static_cast<size_t>(got));
        }
    }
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
    int told_ = -1;
};

// Where the rows differ from the numbers 1 to `count` (empty where they do not).
std::string Miscounted(const Rows &rows, size_t count) {
    for (size_t i = 0; i < rows.size() && i < count; ++i)
        if (rows[i].at(0) != std::to_wstring(i + 1))
            return "row " + std::to_string(i + 1) + " is " + Narrow(rows[i].at(0));
    if (rows.size() != count)
        return std::to_string(rows.size()) + " rows";
    return "";
}

// The query processes of this process, in order.
std::vector<pid_t> SortedWorkers() {
    std::vector<pid_t> workers = QueryWorkers();
    std::sort(workers.begin(), workers.end());
    return workers;
}

class QueryProcessTest : public QueryTest {
protected:
    // A result set of hand-written `sql`, not yet executed.
    AdResultSetPtr Declared(const std::wstring &sql) {
        return BuildResultSet(session_, QueryTest::Declared(sql));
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
    EXPECT_EQ(Miscounted(rows, kManyRowCount), "");
    EXPECT_EQ(QueryWorkers(), workers);
    EXPECT_EQ(QueryWorkerStates().find('Z'), std::string::npos) << QueryWorkerStates();
}

// A thread that runs its body and then stays, alive and idle, until it is let go (at the latest
// when the object ends). The next thread, started while it lives, gets another identity from the
// thread library: a thread started after another was joined may take over its identity.
class ParkedThread {
public:
    template <typename Body> explicit ParkedThread(Body body) {
        thread_ = std::thread([this, body]() mutable {
            body();
            std::unique_lock<std::mutex> lock(mutex_);
            ran_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return letGo_; });
        });
    }
    ~ParkedThread() { LetGo(); }
    ParkedThread(const ParkedThread &) = delete;
    ParkedThread &operator=(const ParkedThread &) = delete;

    bool RanWithin(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return ran_; });
    }
    // Ends the thread and waits for its end.
    void LetGo() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ran_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

// Short threads one after another, one query each, each ending once the next has run its query:
// none fails, and the one process started for the first serves them all, with no ended process
// left uncollected. A process per thread, or one that ends with the thread that started it,
// shows by the third thread.
TEST_F(QueryProcessTest, ShortThreadsOneAfterAnotherShareOneProcess) {
    constexpr int kThreads = 12;
    std::set<pid_t> seen;
    std::unique_ptr<ParkedThread> previous;
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        Rows rows;
        std::wstring failure;
        auto current = std::make_unique<ParkedThread>([&] {
            failure = FailureOf([&] {
                AdResultSetPtr results = Declared(Counting(3));
                results->Execute();
                rows = ReadAll(results);
            });
        });
        ASSERT_TRUE(current->RanWithin(std::chrono::seconds(60)));
        if (previous)
            previous->LetGo();
        previous = std::move(current);
        ASSERT_EQ(failure, L"");
        ASSERT_EQ(Miscounted(rows, 3), "");
        for (pid_t worker : QueryWorkers())
            seen.insert(worker);
        const std::string states = QueryWorkerStates();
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
// close that the copies keep open (5 s each before they are killed). The processes a logoff ends
// are told together, so it waits for the slowest to end, not for each in turn. The bound lies
// well between an ending on a busy machine (about a second under the sanitizers) and those 5 s.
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
    EXPECT_LT(SecondsSince(started), 3.0) << "releasing the result sets";
    EXPECT_EQ(QueryWorkers().size(), 2u);

    started = Clock::now();
    AdSessionMgr::UserLogoff(session_);
    session_ = nullptr;
    EXPECT_LT(SecondsSince(started), 3.0) << "the logoff and the session's release";
    EXPECT_TRUE(QueryWorkers().empty());
}

// The calls by which the library ends its query processes, in their order, while the object
// lives.
class EndingsWatch {
public:
    EndingsWatch() {
        {
            std::lock_guard<std::mutex> lock(endingsMutex);
            endingEvents.clear();
        }
        endingsWatched.store(true);
    }
    ~EndingsWatch() { endingsWatched.store(false); }
    EndingsWatch(const EndingsWatch &) = delete;
    EndingsWatch &operator=(const EndingsWatch &) = delete;

    std::vector<EndingEvent> Events() {
        std::lock_guard<std::mutex> lock(endingsMutex);
        return endingEvents;
    }
};

// A logoff ends the processes that runs still hold (two runs part-way through counting to a
// billion, each process waiting for its next request) by sending each its end before it waits
// for any, so that it waits for the slowest one's end and not for each in turn. The order of the
// library's calls tells it: every process's signal comes before the first wait for, or look at,
// a process's end. Each is collected by the logoff, and reading on says why the run ended.
TEST_F(QueryProcessTest, ALogoffSendsEveryProcessItsEndBeforeItWaitsForAny) {
    std::vector<AdResultSetPtr> running;
    for (int i = 0; i < 2; ++i) {
        running.push_back(Declared(Counting(1'000'000'000)));
        ASSERT_EQ(FailureOf([&] { running.back()->Execute(); }), L"");
    }
    const std::vector<pid_t> workers = SortedWorkers();
    ASSERT_EQ(workers.size(), 2u);

    std::vector<EndingEvent> events;
    {
        EndingsWatch watch;
        AdSessionMgr::UserLogoff(session_);
        events = watch.Events();
    }
    session_ = nullptr;
    std::string order;
    for (const EndingEvent &event : events)
        order += (event.signal ? " signal " : " wait ") + std::to_string(event.pid);
    const auto firstWait = std::find_if(events.begin(), events.end(),
                                        [](const EndingEvent &event) { return !event.signal; });
    for (pid_t worker : workers) {
        SCOPED_TRACE("process " + std::to_string(worker) + ", the calls:" + order);
        EXPECT_NE(std::find_if(events.begin(), firstWait,
                               [&](const EndingEvent &event) {
                                   return event.signal && event.pid == worker;
                               }),
                  firstWait)
            << "its end was sent after a wait, or never";
        EXPECT_NE(std::find_if(firstWait, events.end(),
                               [&](const EndingEvent &event) {
                                   return !event.signal && event.pid == worker;
                               }),
                  events.end())
            << "the logoff did not collect it";
    }
    EXPECT_EQ(QueryWorkerStates(), "") << "running (S, R) or waiting to be collected (Z)";
    for (AdResultSetPtr &results : running) {
        const std::wstring failure = FailureOf([&] { ReadAll(results); });
        EXPECT_NE(failure.find(L"The query failed: its session was logged off"), std::wstring::npos)
            << Narrow(failure);
    }
}

// Logging off ends the session's query processes and collects them, though the session objects
// and their result sets are still held: no process is left running or waiting to be collected,
// and the descriptors the runs took are closed (the session's own database files stay open with
// the object), whether each session's runs were read to their end or left part-way. A result set
// left part-way then fails when read on, saying why, and starts no process.
TEST_F(QueryProcessTest, LoggingOffEndsTheSessionsQueryProcessesAndCollectsThem) {
    // The segment the program's query processes count their totals in is made with the first of
    // them and kept for the program's life: one run before the descriptors are counted makes it.
    {
        AdSessionPtr first = metadata::testing::LogOn(sample::kAlice);
        AdQueryDefPtr query = BuildQueryDef(first, GetEntityDef(first, L"Defect"), 0);
        query->SetDeclaredSQL(kManyRows.c_str());
        AdResultSetPtr results = BuildResultSet(first, query);
        ASSERT_EQ(FailureOf([&] {
                      results->Execute();
                      ReadAll(results);
                  }),
                  L"");
        AdSessionMgr::UserLogoff(first);
    }
    constexpr int kSessions = 8;
    struct Kept {
        AdSessionPtr session;
        AdResultSetPtr results;
        bool partWay;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        Kept session{metadata::testing::LogOn(sample::kAlice), nullptr, i % 2 == 1};
        AdQueryDefPtr query =
            BuildQueryDef(session.session, GetEntityDef(session.session, L"Defect"), 0);
        query->SetDeclaredSQL(kManyRows.c_str());
        session.results = BuildResultSet(session.session, query);
        const size_t beforeTheRun = OpenDescriptors();
        ASSERT_EQ(FailureOf([&] {
                      session.results->Execute();
                      if (!session.partWay)
                          ReadAll(session.results);
                  }),
                  L"");
        ASSERT_EQ(QueryWorkers().size(), 1u);
        AdSessionMgr::UserLogoff(session.session);
        EXPECT_EQ(QueryWorkerStates(), "") << "running (S, R) or waiting to be collected (Z)";
        EXPECT_EQ(OpenDescriptors(), beforeTheRun);
        kept.push_back(session);
    }
    const size_t loggedOff = OpenDescriptors();
    for (Kept &session : kept) {
        if (!session.partWay)
            continue;
        const std::wstring failure = FailureOf([&] { ReadAll(session.results); });
        EXPECT_NE(failure.find(L"The query failed: its session was logged off"), std::wstring::npos)
            << Narrow(failure);
    }
    EXPECT_TRUE(QueryWorkers().empty());
    EXPECT_EQ(OpenDescriptors(), loggedOff);
}

// A process forked without exec inherits the caller's result sets, whose rows its parent's query
// process answers on a channel the two share. The child's reads fail, saying why, and take none of
// the parent's rows: the parent reads every one of them, in order, from the same process.
TEST_F(QueryProcessTest, AForkedProcessCannotReadItsParentsRun) {
    constexpr size_t kRowCount = 5000;
    AdResultSetPtr results = Declared(Counting(kRowCount));
    ASSERT_EQ(FailureOf([&] { results->Execute(); }), L"");
    const std::vector<pid_t> workers = QueryWorkers();
    ASSERT_EQ(workers.size(), 1u);

    ForkedChild reader([&] {
        Rows rows;
        const std::wstring failure = FailureOf([&] { rows = ReadAll(results); });
        return std::to_string(rows.size()) + " rows, then: " + Narrow(failure);
    });
    ASSERT_GT(reader.Pid(), 0);
    const std::optional<std::string> told = reader.Told(std::chrono::seconds(60));
    ASSERT_TRUE(told) << "the child did not end";
    EXPECT_NE(told->find("then: The query failed: its process answers only the process that "
                         "started it, not a process forked from it"),
              std::string::npos)
        << *told;

    Rows rows;
    EXPECT_EQ(FailureOf([&] { rows = ReadAll(results); }), L"");
    EXPECT_EQ(Miscounted(rows, kRowCount), "");
    EXPECT_EQ(QueryWorkers(), workers);
}

// What a forked process does with what it inherited (a run part-way, a runner, the processes it
// takes from and their logoff, a session's result set) and its end leave its parent's processes
// running: the parent reads on and runs again on the same processes.
TEST_F(QueryProcessTest, AForkedProcessLeavesItsParentsProcessesAlone) {
    constexpr size_t kRowCount = 5000;
    const std::string counting = text::ToUtf8(Counting(kRowCount));
    const std::filesystem::path database = metadata::EngineOf(session_.get()).Data().Path();
    auto processes = std::make_shared<store::QueryProcesses>();
    auto runner = std::make_unique<store::QueryRunner>(database, true, processes);
    std::unique_ptr<store::QueryRun> partWay;
    std::vector<store::RowCell> row;
    ASSERT_NO_THROW({
        partWay = runner->Start(counting, {});
        ASSERT_TRUE(partWay->Next(row));
        // A second process, idle once its run ended.
        std::unique_ptr<store::QueryRun> done = runner->Start("SELECT 1", {});
        while (done->Next(row)) {
        }
    });
    AdResultSetPtr results = Declared(kManyRows);
    ASSERT_EQ(FailureOf([&] { results->Execute(); }), L"");
    const std::vector<pid_t> workers = SortedWorkers();
    ASSERT_EQ(workers.size(), 3u);

    ForkedChild child([&] {
        processes->LogOff();
        partWay.reset();
        runner.reset();
        processes.reset();
        results = nullptr;
    });
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(child.Told(std::chrono::seconds(60))) << "the child did not end";

    size_t read = 1;
    std::string misread;
    try {
        for (; partWay->Next(row); ++read)
            if (row.at(0).text != std::to_string(read + 1) && misread.empty())
                misread = "row " + std::to_string(read + 1) + " is " + row[0].text;
    } catch (const store::QueryFailure &failure) {
        misread = "after " + std::to_string(read) + " rows: " + failure.what();
    }
    EXPECT_EQ(misread, "");
    EXPECT_EQ(read, kRowCount);
    partWay.reset();
    Rows rows;
    EXPECT_EQ(FailureOf([&] { rows = ReadAll(results); }), L"");
    EXPECT_EQ(Miscounted(rows, kManyRowCount), "");
    // Both of the runner's processes are idle now, and serve its next runs.
    EXPECT_NO_THROW({
        std::unique_ptr<store::QueryRun> first = runner->Start("SELECT 1", {});
        std::unique_ptr<store::QueryRun> second = runner->Start("SELECT 2", {});
        EXPECT_TRUE(first->Next(row) && second->Next(row));
    });
    EXPECT_EQ(SortedWorkers(), workers);
    EXPECT_EQ(QueryWorkerStates().find('Z'), std::string::npos) << QueryWorkerStates();
}

// Two runs on one kept process, each using well over half of the work limit: the second has a
// budget of its own, not what the first left of theirs.
TEST_F(QueryProcessTest, EachRunOfAKeptProcessHasABudgetOfItsOwn) {
    // A unit of work is a row handed out or 1000 instructions: 600 rows cost a little over 600.
    store::testing::ScopedQueryLimits limits("work=1000");
    std::optional<pid_t> first;
    for (const char *run : {"first", "second"}) {
        SCOPED_TRACE(run);
        AdResultSetPtr results = Declared(Counting(600));
        Rows rows;
        EXPECT_EQ(FailureOf([&] {
                      results->Execute();
                      rows = ReadAll(results);
                  }),
                  L"");
        EXPECT_EQ(Miscounted(rows, 600), "");
        const std::vector<pid_t> workers = QueryWorkers();
        ASSERT_EQ(workers.size(), 1u);
        if (!first)
            first = workers[0];
        EXPECT_EQ(workers[0], *first) << "the runs did not share a process";
    }
    // The limit holds for a run alone: the same query of twice the rows is stopped.
    AdResultSetPtr results = Declared(Counting(1200));
    EXPECT_NE(FailureOf([&] {
                  results->Execute();
                  ReadAll(results);
              }).find(L"1000 units of work"),
              std::wstring::npos);
}

// A run left half-read ends its read of the store when it goes back idle, not when its process
// runs again: the writer's checkpoint then moves the whole log into the file and truncates it
// (an idle process holding a snapshot would keep the log from starting over, and growing, for as
// long as the session lives). The next run is served by the same process.
TEST_F(QueryProcessTest, AHalfReadRunHoldsNoSnapshotOnceItsProcessIsIdle) {
    const std::filesystem::path database = metadata::EngineOf(session_.get()).Data().Path();
    const std::wstring many = L"SELECT d.headline AS headline FROM Defect d, (" + Counting(1000) +
                              L") WHERE d.id = '" + installation_->typoDefect + L"'";
    std::optional<pid_t> halfRead;
    {
        AdResultSetPtr results = Declared(many);
        ASSERT_EQ(FailureOf([&] { results->Execute(); }), L"");
        const std::vector<pid_t> workers = QueryWorkers();
        ASSERT_EQ(workers.size(), 1u);
        halfRead = workers[0];
    }

    store::Connection writer(database, store::Connection::Mode::ReadWrite);
    // A reader that keeps its snapshot would have the checkpoint wait for it this long.
    writer.Exec("PRAGMA busy_timeout = 10000");
    auto headline = [&](const std::wstring &value) {
        store::Statement update =
            writer.Prepare("UPDATE \"Defect\" SET \"headline\" = ?1 WHERE \"id\" = ?2");
        update.Bind(1, value).Bind(2, installation_->typoDefect);
        update.Run();
    };
    store::Statement current =
        writer.Prepare("SELECT \"headline\" FROM \"Defect\" WHERE \"id\" = ?1");
    current.Bind(1, installation_->typoDefect);
    ASSERT_TRUE(current.Step());
    const std::wstring before = current.Text(0);
    current.Reset();
    // Written and put back: the store reads as it did, and its log holds both writes.
    headline(L"Written while the process is idle");
    headline(before);
    store::Statement checkpoint = writer.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.Step());
    EXPECT_EQ(checkpoint.Int(0), 0) << "the checkpoint was kept from the log's end";
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(database.string() + "-wal", error), 0u);
    EXPECT_FALSE(error) << error.message();

    Rows rows;
    AdResultSetPtr results = Declared(many);
    EXPECT_EQ(FailureOf([&] {
                  results->Execute();
                  rows = ReadAll(results);
              }),
              L"");
    EXPECT_EQ(rows.size(), 1000u);
    EXPECT_EQ(QueryWorkers(), std::vector<pid_t>{*halfRead}) << "the runs did not share a process";
}

} // namespace
} // namespace lumarc::query::testing
