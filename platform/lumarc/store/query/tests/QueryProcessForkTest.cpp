// A process forked without exec from a program whose other threads start and end query processes,
// or read the store, at that moment: its own first run or connection never waits for ever on a
// lock another thread held at the fork (the totals' record, the process handles, the reaped
// children, SQLite's own process-wide locks). The kernel tells which children ended; a child that
// did not is killed and counted.
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include "lumarc/text.h"

#include "winbase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::store {
namespace {

using Clock = std::chrono::steady_clock;
using testing::QueryWorkers;
using testing::WorkersSince;

// A forked child's one run: its first cell, or "failed: " and the failure's words.
std::string RunInChild(const std::filesystem::path &database) {
    QueryRunner runner(database, true);
    const testing::RunOutcome outcome = testing::ReadRunToEnd(runner, "SELECT 2");
    if (outcome.failure)
        return std::string("failed: ") + outcome.failure->what();
    return text::ToUtf8(outcome.last);
}

// A child forked now that makes its one run, tells its outcome through a pipe and ends without
// running anything else of this program.
struct Child {
    pid_t pid = -1;
    int told = -1;
    std::string answer;
    bool ended = false;
    std::vector<std::string> where; // where a child that did not end waited
};

// A child's own use of the store: a connection of its own to a database nobody had open at the
// fork, which it reads, then to `database`, which other threads had open: read, or refused with
// words when it was open at the fork.
std::string ConnectInChild(const std::filesystem::path &database) {
    std::string answer;
    for (const std::filesystem::path &file : {database.parent_path() / "closed-at-fork.db", database}) {
        try {
            Connection connection(file, Connection::Mode::ReadOnly);
            Statement statement = connection.Prepare("SELECT 2 FROM t LIMIT 1");
            answer += statement.Step() ? statement.Utf8(0) : "no row";
        } catch (const std::exception &failure) {
            const std::string words = failure.what();
            answer += words.find("was open in the process this one was forked from") !=
                              std::string::npos
                          ? "refused"
                          : "failed: " + words;
        }
        answer += ";";
    }
    return answer;
}

Child ForkOne(const std::filesystem::path &database,
              std::string (*run)(const std::filesystem::path &) = RunInChild) {
    Child child;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        close(ends[0]);
        const std::string answer = run(database);
        (void)!write(ends[1], answer.data(), answer.size());
        _exit(0);
    }
    close(ends[1]);
    child.told = ends[0];
    return child;
}

// Where a process waits, for each of its threads, its first thread (the one that forked it, which
// makes the run) first: the file whose code made the system call the thread waits in (the
// instruction after it, which /proc gives last on the thread's line), "running" for a thread in
// none.
std::vector<std::string> WhereItWaits(pid_t pid) {
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::vector<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char name[4096] = "";
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %4095s", &from, &to, name) >= 2) {
            ranges.emplace_back(from, to);
            files.emplace_back(name);
        }
    }
    std::vector<std::string> where;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::filesystem::path> threads = {tasks / std::to_string(pid)};
    for (const auto &task : std::filesystem::directory_iterator(tasks))
        if (task.path() != threads[0])
            threads.push_back(task.path());
    for (const std::filesystem::path &task : threads) {
        std::ifstream syscall(task / "syscall");
        std::string line;
        std::getline(syscall, line);
        const size_t last = line.rfind(' ');
        if (line.rfind("running", 0) == 0 || last == std::string::npos) {
            where.push_back("running");
            continue;
        }
        const uintptr_t pc = std::stoul(line.substr(last + 1), nullptr, 16);
        std::string file = "unknown code";
        for (size_t i = 0; i < ranges.size(); ++i)
            if (pc >= ranges[i].first && pc < ranges[i].second)
                file = files[i].empty() ? "anonymous memory" : files[i];
        where.push_back(std::filesystem::path(file).filename().string());
    }
    return where;
}

// Whether the run of a child that did not end waits inside a sanitizer's runtime (its other
// threads, the store's watch of its query processes, wait where they always do). This
// toolchain's AddressSanitizer keeps no lock of its allocator across a fork, so a child forked
// while another thread refilled a cache of it waits for ever at its first allocation of that size:
// the sanitizer's code, not the system's, which the tests without sanitizers hold to the same.
bool WaitsInTheSanitizer(const std::vector<std::string> &where) {
    return !where.empty() &&
           (where[0].rfind("libasan", 0) == 0 || where[0].rfind("libubsan", 0) == 0);
}

// Reads what `child` tells until its end of the pipe closes and collects it, by `until` at the
// latest; a child still running then, or found waiting in the sanitizer's runtime a second apart,
// is killed and collected, and tells where it waited.
void Collect(Child &child, Clock::time_point until) {
    std::optional<Clock::time_point> inTheSanitizer;
    for (;;) {
        const auto left = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        pollfd readable{child.told, POLLIN, 0};
        const int polled = poll(&readable, 1, static_cast<int>(std::min<int64_t>(left, 250)));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0 && left > 0) {
            if (!WaitsInTheSanitizer(WhereItWaits(child.pid)))
                inTheSanitizer.reset();
            else if (!inTheSanitizer)
                inTheSanitizer = Clock::now();
            else if (Clock::now() - *inTheSanitizer >= std::chrono::seconds(1))
                break;
            continue;
        }
        if (polled <= 0)
            break;
        char buffer[512];
        const ssize_t got = read(child.told, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            child.ended = true;
            break;
        }
        child.answer.append(buffer, static_cast<size_t>(got));
    }
    close(child.told);
    bool collected = false;
    while (child.ended && !(collected = waitpid(child.pid, nullptr, WNOHANG) == child.pid) &&
           Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (collected)
        return;
    child.ended = false;
    child.where = WhereItWaits(child.pid);
    kill(child.pid, SIGKILL);
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// What the children forked in batches (of 20) told, each answer with how often, and how many hung;
// the batches stop after the first one in which a child hung (each such batch waits its 20 s).
struct Forked {
    int hung = 0;
    std::map<std::string, int> answers;
    std::string Told() const {
        std::string told;
        for (const auto &[answer, count] : answers)
            told += "\n  " + std::to_string(count) + " x \"" + answer + "\"";
        return told;
    }
};

Forked ForkInBatches(const std::filesystem::path &database,
                     std::string (*run)(const std::filesystem::path &), int batches,
                     std::chrono::microseconds spacing) {
    constexpr int kBatch = 20;
    Forked forked;
    for (int batch = 0; batch < batches && forked.hung == 0; ++batch) {
        std::vector<Child> children;
        for (int i = 0; i < kBatch; ++i) {
            children.push_back(ForkOne(database, run));
            // Forks spread over the other threads' work.
            std::this_thread::sleep_for(spacing * (i % 4));
        }
        const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
        for (Child &child : children) {
            if (child.pid <= 0) {
                ++forked.answers[std::string("(not forked: ") + std::strerror(errno) + ")"];
                continue;
            }
            Collect(child, until);
            if (child.ended) {
                ++forked.answers[child.answer];
                continue;
            }
            std::string where;
            for (const std::string &file : child.where)
                where += (where.empty() ? "" : ", ") + file;
            if (WaitsInTheSanitizer(child.where)) {
                ++forked.answers["(waited in " + where + ")"];
            } else {
                ++forked.hung;
                ++forked.answers["(hung in " + where + ")"];
            }
        }
    }
    return forked;
}

// Three threads start a query process, run a statement on it and end it, over and over, while
// this thread forks children in batches of 20, 240 in all; each child makes one run of its own
// and ends. Every child ends (a batch is given 20 s, far more than its runs take) or waits only
// in the sanitizer's runtime, and its run answers or is refused with words.
TEST(QueryProcessForkTest, AChildForkedWhileOtherThreadsStartAndEndProcessesNeverHangs) {
    const std::filesystem::path database = testing::DatabaseOfRows("forked", 3);
    const std::vector<pid_t> before = QueryWorkers();
    testing::QueryProcessChurn churn(database, 3);
    // A thread of the program asks after a handle over and over (one that names no process, as a
    // host's handle closed long ago): the table of handles is taken at every moment.
    std::atomic<bool> asking{true};
    std::thread asker([&] {
        const HANDLE closed = reinterpret_cast<HANDLE>(uintptr_t{4});
        while (asking)
            WaitForSingleObject(closed, 0);
    });

    const Forked forked = ForkInBatches(database, RunInChild, 12, std::chrono::milliseconds(1));
    churn.Stop();
    asking = false;
    asker.join();

    EXPECT_EQ(forked.hung, 0) << forked.Told();
    for (const auto &[answer, count] : forked.answers)
        EXPECT_TRUE(answer == "2" || answer.rfind("failed: its process", 0) == 0 ||
                    answer.rfind("(waited in lib", 0) == 0)
            << forked.Told();
    // A hung child's query process, if it started one, ends with it and is this process's to
    // collect (the tests' main process is its descendants' reaper).
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::vector<pid_t> left = WorkersSince(before);
        for (pid_t orphan : left)
            waitpid(orphan, nullptr, WNOHANG);
        if (left.empty() || Clock::now() >= until) {
            EXPECT_TRUE(left.empty()) << left.size() << " query processes left";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Four threads open connections of their own to one database and read it, over and over (as
// sessions logging on and off do), while this thread forks children that each open a connection
// of their own to another file and then to the same one: SQLite's process-wide locks - its memory
// above all - and its record of an open file may be held by another thread at any fork. No child
// waits for one for ever: the other file is read, the same one too or refused with words.
TEST(QueryProcessForkTest, AChildForkedWhileOtherThreadsUseTheStoreConnectsAndReads) {
    const std::filesystem::path database = testing::DatabaseOfRows("forked-connections", 50);
    std::filesystem::copy_file(database, database.parent_path() / "closed-at-fork.db");
    std::atomic<bool> reading{true};
    std::atomic<int> read{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (reading) {
                Connection connection(database, Connection::Mode::ReadOnly);
                Statement statement = connection.Prepare("SELECT group_concat(k) FROM t");
                statement.Step();
                ++read;
            }
        });
    while (read < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const Forked forked =
        ForkInBatches(database, ConnectInChild, 10, std::chrono::microseconds(300));
    reading = false;
    for (std::thread &thread : readers)
        thread.join();

    EXPECT_EQ(forked.hung, 0) << forked.Told();
    for (const auto &[answer, count] : forked.answers)
        EXPECT_TRUE(answer == "2;2;" || answer == "2;refused;" ||
                    answer.rfind("(waited in lib", 0) == 0)
            << forked.Told();
    EXPECT_EQ(forked.answers.count("2;refused;"), 1u)
        << "no child was forked while the file was open" << forked.Told();
}

} // namespace
} // namespace lumarc::store
