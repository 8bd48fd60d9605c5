// What the query process costs a declared query, old build against new: a first screen (execute,
// read 50 rows), a full read of 100,000 declared rows, the first screen of those rows sorted (every
// row a record of SQLite's sort, allocated through the query process's counting), and a logoff of a
// session holding 10 result sets part-way (each with a query process of its own). The two builds
// are two programs: this one, and the same source built in an earlier tree, named on the command
// line. Each runs as a side of its own (`--side`: a private home, the sample, alice logged on, its
// query process started), and the sides take turns, round after round, each doing the same measured
// work when asked; the logons and the result sets a logoff ends are made outside the clock. The
// logoff is timed alone, and with the release of what the session's program held (its result sets
// and the session object), which is where a logoff that only signals its processes collects them.
// Each line is the median of the rounds' own new / old ratios (goal: at most 1.2 each).
//
//   query_process_bench <the old build's query_process_bench>
#include "lmmetadata.h"
#include "lmquery.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char kProgram[] = "query_process_bench";
constexpr long kScreenRows = 50;
constexpr long kScreensPerTurn = 20;
constexpr long kReadRows = 100000;
constexpr int kResultSetsAtLogoff = 10;
constexpr int kRounds = 21;
const char kGoal[] = "<=1.2";

// The three comparisons: what a side is asked, how many items a turn does, the result line.
struct Measured {
    const char *command;
    long items;
    const char *result;
    const char *what;
};
const Measured kMeasured[] = {
    {"first", kScreensPerTurn, "query_process_first_screen", "first screen (execute, 50 rows)"},
    {"read", 1, "query_process_full_read", "full read of 100,000 declared rows"},
    {"sorted", 1, "query_process_sorted_first_screen",
     "100,000 declared rows sorted, first screen"},
    {"logoff", 1, "query_process_logoff", "logoff of a session with 10 result sets"},
    {"ended", 1, "query_process_logoff_and_release",
     "logoff, then its 10 result sets and session released"},
};

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(
        kProgram,
        {{kMeasured[0].result, kGoal}, {kMeasured[1].result, kGoal}, {kMeasured[2].result, kGoal}},
        why);
}

// `sorted`: by a key the rows are not made in, so SQLite sorts all of them (a record allocated for
// each) before the first comes.
std::wstring Declared(long rows, bool sorted) {
    return L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
           std::to_wstring(rows) +
           L") SELECT x AS number, 'Benchmark row ' || x AS headline FROM n" +
           (sorted ? L" ORDER BY headline DESC" : L"");
}

AdResultSetPtr Executed(AdSessionPtr &session, long rows, bool sorted = false) {
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defects, 0);
    query->SetDeclaredSQL(Declared(rows, sorted).c_str());
    AdResultSetPtr results = BuildResultSet(session, query);
    results->Execute();
    return results;
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A side: answers each command (first, read, sorted, logoff, ended) with "<wall us> <processor us>
// <rows or result sets done>".
int Side() {
    lumarc::bench::PrivateHome home;
    AdSessionPtr session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    {
        // The session's query process starts with its first query: no part of a turn.
        AdResultSetPtr warm = Executed(session, kReadRows);
        lumarc::bench::ReadRows(warm, kScreenRows);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string command;
    while (std::getline(std::cin, command)) {
        long done = 0;
        std::vector<AdResultSetPtr> held;
        AdSessionPtr other;
        try {
            const bool loggingOff = command == "logoff" || command == "ended";
            if (loggingOff) {
                other = lumarc::bench::LogOnToSample();
                for (int i = 0; i < kResultSetsAtLogoff; ++i) {
                    held.push_back(Executed(other, kReadRows));
                    if (lumarc::bench::ReadRows(held.back(), kScreenRows) == kScreenRows)
                        ++done;
                }
            }
            const double cpuStart = ProcessorSeconds();
            const auto start = std::chrono::steady_clock::now();
            if (command == "first") {
                for (long i = 0; i < kScreensPerTurn; ++i) {
                    AdResultSetPtr results = Executed(session, kReadRows);
                    done += lumarc::bench::ReadRows(results, kScreenRows);
                }
            } else if (command == "sorted") {
                AdResultSetPtr results = Executed(session, kReadRows, true);
                done = lumarc::bench::ReadRows(results, kScreenRows);
            } else if (command == "read") {
                AdResultSetPtr results = Executed(session, kReadRows);
                done = lumarc::bench::ReadRows(results, 0);
            } else if (loggingOff) {
                AdSessionMgr::UserLogoff(other);
                // The logoff as the person's program goes through it: the objects it held go
                // too, and with them whatever the logoff left to be collected.
                if (command == "ended") {
                    held.clear();
                    other = nullptr;
                }
            }
            const std::chrono::duration<double, std::micro> spent =
                std::chrono::steady_clock::now() - start;
            const double cpu = (ProcessorSeconds() - cpuStart) * 1e6;
            held.clear();
            other = nullptr;
            std::printf("%.3f %.3f %ld\n", spent.count(), cpu, done);
        } catch (CException *failure) {
            failure->Delete();
            std::printf("0 0 -1\n");
        }
        std::fflush(stdout);
    }
    AdSessionMgr::UserLogoff(session);
    return 0;
}

// A side as the driver sees it: a program started with `--side`, asked on its input.
class SideProcess {
public:
    explicit SideProcess(const std::string &program) {
        int input[2], output[2];
        if (pipe(input) != 0 || pipe(output) != 0)
            Refuse("no pipe for a side");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        char side[] = "--side";
        char *arguments[] = {const_cast<char *>(program.c_str()), side, nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ) != 0)
            Refuse("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        asking_ = fdopen(input[1], "w");
        answers_ = fdopen(output[0], "r");
        if (Line() != "ready")
            Refuse(program + " did not start its side");
    }
    ~SideProcess() {
        fclose(asking_);
        fclose(answers_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    SideProcess(const SideProcess &) = delete;
    SideProcess &operator=(const SideProcess &) = delete;

    // One turn: the measured wall and processor microseconds, and what was done.
    struct Turn {
        double wall = 0, cpu = 0;
        long done = -1;
    };
    Turn Ask(const char *command) {
        std::fprintf(asking_, "%s\n", command);
        std::fflush(asking_);
        Turn turn;
        std::istringstream answer(Line());
        answer >> turn.wall >> turn.cpu >> turn.done;
        return turn;
    }

private:
    std::string Line() {
        char line[256];
        if (!std::fgets(line, sizeof line, answers_))
            Refuse("a side ended");
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    pid_t pid_ = -1;
    FILE *asking_ = nullptr;
    FILE *answers_ = nullptr;
};

long Expected(const Measured &measured) {
    if (std::strcmp(measured.command, "first") == 0)
        return kScreenRows * kScreensPerTurn;
    if (std::strcmp(measured.command, "read") == 0)
        return kReadRows;
    if (std::strcmp(measured.command, "sorted") == 0)
        return kScreenRows;
    return kResultSetsAtLogoff;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--side") == 0)
        return Side();
    if (argc != 2)
        Refuse("usage: query_process_bench <the old build's query_process_bench>");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        Refuse("this program's own path is not known");
    self[length] = '\0';
    SideProcess oldSide(argv[1]);
    SideProcess newSide(self);

    struct Figures {
        lumarc::bench::RoundTimes old, now;
    };
    std::vector<Figures> figures(std::size(kMeasured));
    for (int round = 0; round < kRounds; ++round)
        for (size_t m = 0; m < std::size(kMeasured); ++m) {
            const Measured &measured = kMeasured[m];
            for (SideProcess *side : {&oldSide, &newSide}) {
                const SideProcess::Turn turn = side->Ask(measured.command);
                if (turn.done != Expected(measured))
                    Refuse(std::string(measured.what) + ": a side did " +
                           std::to_string(turn.done) + ", not " +
                           std::to_string(Expected(measured)));
                lumarc::bench::RoundTimes &times =
                    side == &oldSide ? figures[m].old : figures[m].now;
                times.wall.push_back(turn.wall / static_cast<double>(measured.items));
                times.cpu.push_back(turn.cpu / static_cast<double>(measured.items));
            }
        }

    std::printf("%d rounds, old and new taking turns; medians of the rounds (processor time: the "
                "caller's process only):\n",
                kRounds);
    std::vector<double> ratios;
    for (size_t m = 0; m < std::size(kMeasured); ++m) {
        const Measured &measured = kMeasured[m];
        figures[m].old.Print((std::string("old: ") + measured.what).c_str());
        figures[m].now.Print((std::string("new: ") + measured.what).c_str());
        const double ratio = lumarc::bench::MedianRatio(figures[m].now.wall, figures[m].old.wall);
        std::printf("  new / old, median of the rounds' ratios: %.3f (processor %.3f)\n", ratio,
                    lumarc::bench::MedianRatio(figures[m].now.cpu, figures[m].old.cpu));
        ratios.push_back(ratio);
    }
    bool measured = true;
    for (size_t m = 0; m < std::size(kMeasured); ++m) {
        lumarc::bench::PrintResult(kMeasured[m].result, ratios[m], kGoal);
        measured = measured && !std::isnan(ratios[m]);
    }
    return measured ? 0 : 1;
}
