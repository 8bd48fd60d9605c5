// The shared test main's reports, read from a scratch program made to misbehave: a crash, a trap, a
// sanitizer's report, a leak, a hang and an end of the program (in a case, in a suite's set-up or
// tear-down, in the global environments) each name the part of the run that did it in a line of its
// own and fail the program; a fatal signal ends the program with it; a time limit holds whatever
// the case does with its signals; a part stopped, or a program killed by its process id (whatever
// the case does with its signals), takes the processes it started with it; a working folder a
// suite's set-up changed is put back for the suites after it; a child a case forks that crashes as
// the case expects is not named; a leak names its case and not the cases after it; a time limit
// named for a case that does not exist fails the program before anything runs; a part that leaves
// threads running, closes standard output or leaves the umask or a signal setting changed is named
// and fails the program; an end no hook of the program sees (_exit, SIGKILL) is named by the
// watcher of its end, also under CTest. The scripts that run the test build otherwise (shuffled,
// each case alone) fail a program that cannot list its cases. The scratch programs of a table's
// rows run at once, each row reading its own program's output and judging it after all ended, so
// rows that wait out a time limit or the harness's grace wait together.
#include <testing/private_home.h>
#include <testing/test_support.h>
#include <testing/traced_child.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using lumarc::testing::kNobody;
using lumarc::testing::ProcessResult;
using lumarc::testing::RunProcess;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A run of a program: its arguments, what it adds to the environment, how long it may take, and
// the mark it carries in its environment (HARNESS_SCRATCH_ROW), which every process it starts
// inherits, so a row that reads the id of a process its program started judges and kills only its
// own, never another row's that was given the same id after the row's had ended.
struct ProgramRun {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::chrono::seconds limit;
    std::string mark;
};

ProgramRun Program(std::vector<std::string> argv, std::vector<std::string> env = {},
                   std::chrono::seconds limit = lumarc::testing::kProcessTimeLimit) {
    static std::atomic<int> runs{0};
    const std::string mark = std::to_string(getpid()) + "." + std::to_string(++runs);
    env.push_back("HARNESS_SCRATCH_ROW=" + mark);
    return {std::move(argv), std::move(env), limit, mark};
}

ProcessResult RunAlone(const ProgramRun &run) {
    return RunProcess(run.argv, "", run.env, run.limit);
}

// Runs the programs all at once, each waited for by a thread of its own, and hands back their
// results in the same order: rows that each wait out a limit or the harness's grace for what a
// part left running wait together, not one after another. Each run has its own pipes, so what a
// row reads is its own program's output; the rows are judged once every run has ended.
std::vector<ProcessResult> RunTogether(const std::vector<ProgramRun> &runs) {
    std::vector<std::future<ProcessResult>> running;
    for (const ProgramRun &run : runs)
        running.push_back(std::async(std::launch::async, RunAlone, std::cref(run)));
    std::vector<ProcessResult> results;
    for (std::future<ProcessResult> &result : running)
        results.push_back(result.get());
    return results;
}

// One run for each of `rows`, made by `make`, for RunTogether.
template <typename Row, size_t N, typename Make>
std::vector<ProgramRun> RunsOf(const Row (&rows)[N], Make make) {
    std::vector<ProgramRun> runs;
    for (const Row &row : rows)
        runs.push_back(make(row));
    return runs;
}

// The scratch program run with one filter, in the order its cases are written, once.
ProgramRun Scratch(const std::string &filter, const std::vector<std::string> &env = {},
                   const std::string &program = HARNESS_SCRATCH) {
    return Program({program, "--gtest_filter=" + filter, "--gtest_shuffle=0", "--gtest_repeat=1"},
                   env);
}

// What a scratch run said: both of its outputs together.
struct ScratchRun {
    int status;
    int signal;
    std::string output;
};

ScratchRun Read(const ProcessResult &result) {
    EXPECT_FALSE(result.timedOut) << result.err;
    return {result.status, result.signal, result.out + result.err};
}

// Whether the output says that the case `name` passed.
bool Passed(const std::string &output, const std::string &name) {
    return output.find("[       OK ] " + name + " (") != std::string::npos;
}

// The lines of `output` that begin with `marker` and then `part`.
std::vector<std::string> Lines(const std::string &output, const std::string &marker,
                               const std::string &part) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(marker + " " + part, 0) == 0)
            found.push_back(line);
    return found;
}

// A crash is named, and the program ends with the crash's signal: also after a trap or a system
// call a seccomp filter refused, from which the program would otherwise go on.
TEST(HarnessReports, ACrashNamesItsCaseAndEndsTheProgramWithItsSignal) {
    struct Case {
        const char *name;
        const char *marker; // the line's marker in this build
        const char *says;
        int signal; // the signal that ends the program; 0: the sanitizer ends it with status 1
    };
    const Case cases[] = {
        {"Crash.WritesToAnUnmappedAddress", kSanitized ? "[ SANITIZER]" : "[  CRASHED ]",
         kSanitized ? ": AddressSanitizer: SEGV" : ": SIGSEGV", kSanitized ? 0 : SIGSEGV},
        {"Crash.Aborts", "[  CRASHED ]", ": SIGABRT", SIGABRT},
        {"Crash.Traps", "[  CRASHED ]", ": SIGTRAP", SIGTRAP},
        {"Crash.MakesARefusedSystemCall", "[  CRASHED ]", ": SIGSYS", SIGSYS},
        // No handler of the program sees it: the watcher of its end names it.
        {"Crash.IsKilled", "[  CRASHED ]", ": SIGKILL", SIGKILL},
        // Nor this one, which the harness uses for nothing of its own.
        {"Crash.RaisesTheLastRealTimeSignal", "[  CRASHED ]", ": SIGRTMAX", SIGRTMAX},
    };
    const std::vector<ProgramRun> runs =
        RunsOf(cases, [&](const Case &crash) { return Scratch(crash.name); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    std::string skipped;
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &crash = cases[row];
        SCOPED_TRACE(crash.name);
        ScratchRun run = Read(results[row]);
        const std::string &output = run.output;
        if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
            skipped += std::string(crash.name) + " ";
            continue;
        }
        std::vector<std::string> named = Lines(output, crash.marker, crash.name);
        ASSERT_EQ(named.size(), 1u) << output;
        EXPECT_EQ(named[0].find(crash.says),
                  std::string(crash.marker).size() + 1 + std::string(crash.name).size())
            << named[0];
        EXPECT_EQ(run.signal, crash.signal) << output;
        if (crash.signal == 0) {
            EXPECT_EQ(run.status, 1) << output;
        }
        EXPECT_FALSE(Passed(output, crash.name)) << output;
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the scratch program could not misbehave here: " << skipped;
}

TEST(HarnessReports, ASanitizerReportNamesItsCase) {
    if (!kSanitized)
        GTEST_SKIP() << "a build without the sanitizers";
    const std::pair<const char *, const char *> cases[] = {
        {"Sanitized.ReadsPastAnArray", ": AddressSanitizer: heap-buffer-overflow"},
        {"Sanitized.OverflowsASignedInteger", ": UndefinedBehaviorSanitizer: undefined-behavior"}};
    std::vector<ProgramRun> runs;
    for (const auto &[name, says] : cases)
        runs.push_back(Scratch(name));
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const auto &[name, says] = cases[row];
        ScratchRun run = Read(results[row]);
        EXPECT_NE(run.status, 0) << name;
        std::vector<std::string> named = Lines(run.output, "[ SANITIZER]", name);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_NE(named[0].find(says), std::string::npos) << named[0];
    }
}

TEST(HarnessReports, ALeakNamesTheCaseThatLeftItAndNoOther) {
    if (!kSanitized)
        GTEST_SKIP() << "a build without the sanitizers";
    ScratchRun run = Read(RunAlone(Scratch("Leak.*")));
    EXPECT_NE(run.status, 0);
    std::vector<std::string> named = Lines(run.output, "[ SANITIZER]", "Leak.LosesABlock");
    ASSERT_EQ(named.size(), 1u) << run.output;
    EXPECT_NE(named[0].find(": 24 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << named[0];
    EXPECT_EQ(Lines(run.output, "[   LEAKED ]", "Leak.LosesABlock").size(), 1u) << run.output;
    for (const char *innocent : {"Leak.KeepsNothing:", "Leak.KeepsNothingAfterTheLeak"}) {
        EXPECT_TRUE(Lines(run.output, "[ SANITIZER]", innocent).empty()) << run.output;
        EXPECT_TRUE(Lines(run.output, "[   LEAKED ]", innocent).empty()) << run.output;
    }
    // Every case itself passed: the leak fails the program, not a case.
    EXPECT_NE(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
}

TEST(HarnessReports, AHangNamesThePartThatHungWithItsLimit) {
    struct Case {
        const char *filter;
        std::vector<std::string> env;
        const char *part;
        int seconds;
        const char *program = HARNESS_SCRATCH;
    };
    const Case cases[] = {
        {"Slow.HangsPastItsOwnLimit", {}, "Slow.HangsPastItsOwnLimit", 1},
        {"SlowSetUp.*", {}, "SetUpTestSuite of SlowSetUp", 1},
        {"SlowTearDown.*", {}, "TearDownTestSuite of SlowTearDown", 1},
        // The global environments have the program's longest limit: the program whose every
        // case has a short one.
        {"Quick.*",
         {"HARNESS_SCRATCH_HANG_ENVIRONMENT=1"},
         "the global environments' SetUp",
         1,
         HARNESS_SCRATCH_HASTY},
        // While the death test's child runs, gtest has standard error pointed at a file of its own.
        {"SlowDeath.*", {"GTEST_DEATH_TEST_STYLE=fast"}, "SlowDeath.HangsInADeathTest", 1},
        {"SlowDeath.*", {"GTEST_DEATH_TEST_STYLE=threadsafe"}, "SlowDeath.HangsInADeathTest", 1},
        // The limit holds whatever the case does with its signals.
        {"Slow.KeepsTheAlarmAway", {"HARNESS_SCRATCH_ALARM=block"}, "Slow.KeepsTheAlarmAway", 1},
        {"Slow.KeepsTheAlarmAway", {"HARNESS_SCRATCH_ALARM=ignore"}, "Slow.KeepsTheAlarmAway", 1},
        {"Slow.KeepsTheAlarmAway", {"HARNESS_SCRATCH_ALARM=handle"}, "Slow.KeepsTheAlarmAway", 1},
    };
    const std::vector<ProgramRun> runs = RunsOf(
        cases, [&](const Case &hang) { return Scratch(hang.filter, hang.env, hang.program); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &hang = cases[row];
        SCOPED_TRACE(hang.env.empty() ? hang.filter : hang.env[0]);
        ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, 124) << hang.part;
        std::vector<std::string> named = Lines(run.output, "[  TIMEOUT ]", hang.part);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], std::string("[  TIMEOUT ] ") + hang.part +
                                " did not finish within its time limit of " +
                                std::to_string(hang.seconds) + " s; stopping the test program");
    }
}

// Whether the process `pid` that a run marked `mark` started has ended: it is gone, a zombie
// nobody collected yet, or the id is another's now (given again to a process without the run's
// mark). One of this program's own is collected.
bool Ended(pid_t pid, const std::string &mark) {
    waitpid(pid, nullptr, WNOHANG);
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream stat(process + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t closing = line.rfind(')');
    if (closing != std::string::npos && closing + 2 < line.size() &&
        (line[closing + 2] == 'Z' || line[closing + 2] == 'X'))
        return true;
    std::ifstream environment(process + "/environ", std::ios::binary);
    if (!environment)
        return !std::filesystem::exists(process);
    const std::string variables =
        std::string(1, '\0') + std::string(std::istreambuf_iterator<char>(environment), {});
    return variables.find(std::string(1, '\0') + "HARNESS_SCRATCH_ROW=" + mark + '\0') ==
           std::string::npos;
}

// Kills the process `pid` that a run marked `mark` started, when it still runs. The signal goes
// through a descriptor of the process found, never to one given its id later.
void KillLeft(pid_t pid, const std::string &mark) {
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return;
    if (!Ended(pid, mark))
        syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
    close(process);
}

// The case starts two programs that would sleep 30 s with the output open, then outlives its
// limit of 1 s: both end with it, so the output closes when the program ends.
TEST(HarnessReports, AStoppedPartTakesTheProcessesItStartedWithIt) {
    const ProgramRun stopped =
        Program({HARNESS_SCRATCH, "--gtest_filter=Slow.LeavesProcessesRunning"}, {},
                std::chrono::seconds(20));
    ProcessResult run = RunAlone(stopped);
    const std::string output = run.out + run.err;
    EXPECT_FALSE(run.timedOut) << "the output stayed open after the program ended\n" << output;
    EXPECT_EQ(run.status, 124) << output;
    EXPECT_EQ(Lines(output, "[  TIMEOUT ]", "Slow.LeavesProcessesRunning").size(), 1u) << output;
    const std::vector<std::string> named =
        Lines(output, "[  STOPPED ]", "Slow.LeavesProcessesRunning");
    ASSERT_EQ(named.size(), 1u) << output;
    EXPECT_EQ(named[0], "[  STOPPED ] Slow.LeavesProcessesRunning: 2 processes it started were "
                        "still running when the program ended and are killed");
    int grouped = 0;
    int orphan = 0;
    const size_t started = run.out.find("started ");
    ASSERT_NE(started, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(run.out.c_str() + started, "started %d %d", &grouped, &orphan), 2);
    EXPECT_TRUE(Ended(grouped, stopped.mark))
        << "the program in a process group of its own, " << grouped;
    EXPECT_TRUE(Ended(orphan, stopped.mark)) << "the program left without its parent, " << orphan;
}

// A case or a suite's set-up that passes but leaves a program it started running (its output
// elsewhere, so nothing would wait for it) is named and fails the program, and the program is
// killed; one that ends within a few seconds of the case, or was waited for, is no fault.
TEST(HarnessReports, APartThatLeavesAProcessRunningIsNamedAndFails) {
    struct Case {
        const char *filter;
        const char *part; // the part named, or null when none is
    };
    const Case cases[] = {
        {"Leaves.AProcessRunning", "Leaves.AProcessRunning"},
        {"LeavesFromSetUp.*", "SetUpTestSuite or TearDownTestSuite of LeavesFromSetUp"},
        {"Leaves.AProcessThatEndsSoon", nullptr},
        {"Leaves.NothingRunning", nullptr},
    };
    const std::vector<ProgramRun> runs =
        RunsOf(cases, [&](const Case &c) { return Scratch(c.filter); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.filter);
        ScratchRun run = Read(results[row]);
        int started = 0;
        const size_t at = run.output.find("started ");
        ASSERT_NE(at, std::string::npos) << run.output;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "started %d", &started), 1);
        const bool ended = Ended(started, runs[row].mark);
        if (!ended)
            KillLeft(started, runs[row].mark);
        if (c.part == nullptr) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("[  STOPPED ]"), std::string::npos) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        const std::vector<std::string> stopped = Lines(run.output, "[  STOPPED ]", c.part);
        ASSERT_EQ(stopped.size(), 1u) << run.output;
        EXPECT_EQ(stopped[0], std::string("[  STOPPED ] ") + c.part +
                                  ": 1 process it started was still running when it ended and "
                                  "is killed");
        EXPECT_TRUE(ended) << "the program it left, " << started;
    }
}

// exit(), quick_exit() or _exit() while a part runs names the part and fails the program (an end
// with success becomes status 1, another status is kept); _exit, which runs no hook of the
// program, is named by the watcher of its end. A process a case forked, and a death test's child
// (forked, or started again as the threadsafe style does), end as they like.
TEST(HarnessReports, AnEndOfTheProgramInAPartNamesItAndFails) {
    struct Case {
        const char *where;  // HARNESS_SCRATCH_EXIT
        const char *filter; // the case run
        const char *part;
        const char *says;
        int status;
    };
    const char *const byExit0 = "the program was ended by exit(0) while this part ran";
    const char *const byUnhooked0 =
        "the program ended with status 0 while this part ran, through no exit hook (_exit)";
    const Case cases[] = {
        {"case", "Exits.WhereAsked", "Exits.WhereAsked", byExit0, 1},
        {"case quick_exit", "Exits.WhereAsked", "Exits.WhereAsked",
         "the program was ended by quick_exit while this part ran", 1},
        {"case exit(3)", "Exits.WhereAsked", "Exits.WhereAsked",
         "the program was ended by exit(3) while this part ran", 3},
        {"SetUpTestSuite", "Exits.WhereAsked", "SetUpTestSuite of Exits", byExit0, 1},
        {"TearDownTestSuite", "Exits.WhereAsked", "TearDownTestSuite of Exits", byExit0, 1},
        {"environment SetUp", "Quick.Passes", "the global environments' SetUp", byExit0, 1},
        {"environment TearDown", "Quick.Passes", "the global environments' TearDown", byExit0, 1},
        {"case _exit", "Exits.WhereAsked", "Exits.WhereAsked", byUnhooked0, 1},
        {"case _exit(3)", "Exits.WhereAsked", "Exits.WhereAsked",
         "the program ended with status 3 while this part ran, through no exit hook (_exit)", 3},
        {"SetUpTestSuite _exit", "Exits.WhereAsked", "SetUpTestSuite of Exits", byUnhooked0, 1},
        {"environment TearDown _exit", "Quick.Passes", "the global environments' TearDown",
         byUnhooked0, 1},
    };
    const char *const styles[] = {"fast", "threadsafe"};
    std::vector<ProgramRun> runs;
    for (const Case &end : cases)
        runs.push_back(Scratch(end.filter, {std::string("HARNESS_SCRATCH_EXIT=") + end.where}));
    for (const char *style : styles)
        runs.push_back(Program({HARNESS_SCRATCH, "--gtest_filter=Exits.InAChildProcess",
                                std::string("--gtest_death_test_style=") + style}));
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < std::size(cases); ++row) {
        const Case &end = cases[row];
        SCOPED_TRACE(end.where);
        ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, end.status) << run.output;
        const std::vector<std::string> named = Lines(run.output, "[   EXITED ]", end.part);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], std::string("[   EXITED ] ") + end.part + ": " + end.says);
    }
    for (size_t row = 0; row < std::size(styles); ++row) {
        SCOPED_TRACE(styles[row]);
        const ProcessResult &children = results[std::size(cases) + row];
        const std::string output = children.out + children.err;
        EXPECT_EQ(children.status, 0) << output;
        EXPECT_TRUE(Passed(output, "Exits.InAChildProcess")) << output;
        EXPECT_EQ(output.find("[   EXITED ]"), std::string::npos) << output;
    }
}

// A case that ends the program through no hook leaves the processes it started to the watcher of
// the program's end, which kills them (they would keep the output open) and names the case.
TEST(HarnessReports, AnEndNoHookSeesTakesTheProcessesLeftWithIt) {
    const ProgramRun quiet =
        Program({HARNESS_SCRATCH, "--gtest_filter=Leaves.AProcessAndEndsQuietly"}, {},
                std::chrono::seconds(20));
    ProcessResult run = RunAlone(quiet);
    const std::string output = run.out + run.err;
    EXPECT_FALSE(run.timedOut) << output;
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(Lines(output, "[   EXITED ]", "Leaves.AProcessAndEndsQuietly").size(), 1u) << output;
    const std::vector<std::string> stopped =
        Lines(output, "[  STOPPED ]", "Leaves.AProcessAndEndsQuietly");
    ASSERT_EQ(stopped.size(), 1u) << output;
    EXPECT_EQ(stopped[0], "[  STOPPED ] Leaves.AProcessAndEndsQuietly: 1 process it started was "
                          "still running when the program ended and is killed");
    int started = 0;
    const size_t at = run.out.find("started ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "started %d", &started), 1);
    EXPECT_TRUE(Ended(started, quiet.mark)) << "the program it left, " << started;
    KillLeft(started, quiet.mark);
}

// A runner that ends the test program with SIGKILL, by its process id or its process group
// (`timeout -s KILL`), ends the process that was started, the watcher of the program's end: the
// program, left without it, kills the processes the running case started and names the case,
// and then ends; also when the case blocks or ignores every signal it can.
TEST(HarnessReports, AKilledProgramTakesTheProcessesItStartedWithIt) {
    const std::string part = "Leaves.AProcessWhenTheProgramIsKilled";
    const struct {
        const char *what; // HARNESS_SCRATCH_KILL
        const char *keep; // HARNESS_SCRATCH_KEEP_SIGNALS
        // The case first closes every descriptor above 2: the pipe whose end tells the program
        // its watcher is gone, and the harness's copies of the outputs. The program's parent,
        // asked every second, tells it then, and the lines still reach the output.
        bool closes;
    } cases[] = {{"process", "", false},     {"group", "", false},  {"process", "block", false},
                 {"group", "ignore", false}, {"process", "", true}, {"group", "block", true}};
    std::vector<ProgramRun> runs;
    for (const auto &[what, keep, closes] : cases) {
        std::vector<std::string> env = {std::string("HARNESS_SCRATCH_KILL=") + what};
        if (*keep != '\0')
            env.push_back(std::string("HARNESS_SCRATCH_KEEP_SIGNALS=") + keep);
        if (closes)
            env.push_back("HARNESS_SCRATCH_CLOSEFROM=1");
        runs.push_back(
            Program({HARNESS_SCRATCH, "--gtest_filter=" + part}, env, std::chrono::seconds(20)));
    }
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const auto &[what, keep, closes] = cases[row];
        SCOPED_TRACE(std::string(what) + " " + keep + (closes ? " closefrom(3)" : ""));
        const ProcessResult &run = results[row];
        const std::string output = run.out + run.err;
        int started = 0;
        const size_t at = run.out.find("started ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(run.out.c_str() + at, "started %d", &started), 1);
        const bool ended = Ended(started, runs[row].mark);
        if (!ended)
            KillLeft(started, runs[row].mark);
        EXPECT_TRUE(ended) << "the program it left, " << started << "\n" << output;
        EXPECT_FALSE(run.timedOut) << output;
        EXPECT_EQ(run.signal, SIGKILL) << output;
        EXPECT_EQ(Lines(output, "[  CRASHED ]", part),
                  std::vector<std::string>{"[  CRASHED ] " + part +
                                           ": the process started as the program was killed "
                                           "while this part ran"})
            << output;
        EXPECT_EQ(Lines(output, "[  STOPPED ]", part),
                  std::vector<std::string>{"[  STOPPED ] " + part +
                                           ": 1 process it started was still running when the "
                                           "program ended and is killed"})
            << output;
    }
}

// The folder a run of `run` told ("folder <path>", HARNESS_SCRATCH_TELL_FOLDER), or "" when it
// told none.
std::string ToldFolder(const std::string &output) {
    const size_t at = output.find("folder /");
    if (at == std::string::npos)
        return "";
    const size_t end = output.find('\n', at);
    return output.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// The names in `folder`, sorted.
std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program's folder (below its temporary folder, made fresh as it starts) is gone once the
// program has ended, however it ended: its main returned, it crashed, ended through _exit, was
// killed (SIGKILL) in a case, outlived its own time limit (also after its case closed every
// descriptor, and the folder stays while it still runs), or its runner killed the process group
// it started. The reaper that removes it keeps the program's outputs until it has, so the run has
// ended once they have. A folder kept on request stays, and a folder put in the program's
// folder's place is not the program's and stays too.
TEST(HarnessReports, TheProgramsFolderIsGoneHoweverItEnds) {
    enum class Left { Nothing, TheFolder, TheOthers };
    struct Case {
        const char *filter;
        std::vector<std::string> env;
        int status;
        int signal;
        Left left = Left::Nothing;
    };
    const Case cases[] = {
        {"Quick.Passes", {}, 0, 0},
        {"Crash.Aborts", {}, -1, SIGABRT},
        {"Exits.WhereAsked", {"HARNESS_SCRATCH_EXIT=case _exit"}, 1, 0},
        {"Crash.IsKilled", {}, -1, SIGKILL},
        {"Slow.HangsPastItsOwnLimit", {}, 124, 0},
        {"Slow.KeepsItsFolderWithItsDescriptorsClosed", {}, 124, 0},
        {"Leaves.AProcessWhenTheProgramIsKilled",
         {"HARNESS_SCRATCH_KILL=group", "HARNESS_SCRATCH_CLOSEFROM=1"},
         -1,
         SIGKILL},
        {"Crash.IsKilled", {"LUMARC_KEEP_TEST_HOME=1"}, -1, SIGKILL, Left::TheFolder},
        {"ReplacedFolder.IsLeftWhenTheProgramIsKilled", {}, -1, SIGKILL, Left::TheOthers},
    };
    std::vector<std::string> temporary;
    std::vector<ProgramRun> runs;
    for (const Case &c : cases) {
        temporary.push_back(lumarc::testing::MakeScratchDir("row" + std::to_string(runs.size())));
        std::vector<std::string> env = c.env;
        env.push_back("TMPDIR=" + temporary.back());
        env.push_back("HARNESS_SCRATCH_TELL_FOLDER=1");
        runs.push_back(Scratch(c.filter, env));
    }
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(std::string(c.filter) + (c.env.empty() ? "" : " " + c.env[0]));
        const ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.signal, c.signal) << run.output;
        const std::string folder = ToldFolder(run.output);
        ASSERT_EQ(std::filesystem::path(folder).parent_path(), temporary[row]) << run.output;
        const std::string name = std::filesystem::path(folder).filename().string();
        const std::vector<std::string> left = Entries(temporary[row]);
        switch (c.left) {
        case Left::Nothing:
            EXPECT_EQ(left, std::vector<std::string>{}) << run.output;
            break;
        case Left::TheFolder:
            EXPECT_EQ(left, std::vector<std::string>{name}) << run.output;
            break;
        case Left::TheOthers:
            EXPECT_EQ(left, (std::vector<std::string>{name, name + ".moved"})) << run.output;
            EXPECT_EQ(Entries(folder), std::vector<std::string>{"another's"});
            break;
        }
        EXPECT_EQ(run.output.find("was removed while the program ran"), std::string::npos)
            << run.output;
    }
}

// A folder below /tmp that `owner` owns and may reach, removed with the object.
class ReachableFolder {
public:
    explicit ReachableFolder(uid_t owner) {
        char pattern[] = "/tmp/lumarc-harness-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chown(pattern, owner, owner) != 0)
            ADD_FAILURE() << "a folder for uid " << owner << ": " << std::strerror(errno);
        path = pattern;
    }
    ~ReachableFolder() {
        std::string failure;
        EXPECT_TRUE(lumarc::testing::RemoveFolder(path, &failure)) << failure;
    }
    ReachableFolder(const ReachableFolder &) = delete;
    ReachableFolder &operator=(const ReachableFolder &) = delete;
    std::string path;
};

// Run as another user, whom a folder's bits hold back as they never hold back root, a case that
// leaves folders in its home read-only or closed to everyone leaves nothing in the temporary
// folder and no line about it: whether its main returns (and removes the folder itself) or the
// program ends without it (and the reaper removes it). A folder of root's that it moved into its
// home, which it may not empty, fails the program with a line naming what is left.
TEST(HarnessReports, FoldersACaseLockedAreGoneRunAsAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the program as another user";
    const ReachableFolder top(kNobody);
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    // Root's, open to all so that it may be moved, holding a folder and file nobody may not remove.
    const std::string gift = top.path + "/gift";
    ASSERT_EQ(mkdir(gift.c_str(), 0), 0);
    ASSERT_EQ(chmod(gift.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((gift + "/locked").c_str(), 0755), 0);
    lumarc::testing::WriteFile(gift + "/locked/file", "root's");
    const struct {
        const char *exit; // HARNESS_SCRATCH_EXIT, or null
        bool gift;
        int status;
        bool left; // the gift is left, and named
    } cases[] = {
        {nullptr, false, 0, false}, {"locked _exit", false, 1, false}, {nullptr, true, 1, true}};
    std::vector<std::string> temporary;
    std::vector<ProgramRun> runs;
    for (const auto &c : cases) {
        temporary.push_back(top.path + "/row" + std::to_string(runs.size()));
        EXPECT_EQ(mkdir(temporary.back().c_str(), 0700), 0);
        EXPECT_EQ(chown(temporary.back().c_str(), kNobody, kNobody), 0);
        std::vector<std::string> env = {"TMPDIR=" + temporary.back(),
                                        "HARNESS_SCRATCH_TELL_FOLDER=1"};
        if (c.exit != nullptr)
            env.push_back(std::string("HARNESS_SCRATCH_EXIT=") + c.exit);
        if (c.gift)
            env.push_back("HARNESS_SCRATCH_GIFT=" + gift);
        runs.push_back(Program({"setpriv", "--reuid=" + std::to_string(kNobody),
                                "--regid=" + std::to_string(kNobody), "--clear-groups",
                                HARNESS_SCRATCH, "--gtest_filter=Folders.LeavesSomeLocked",
                                "--gtest_shuffle=0", "--gtest_repeat=1"},
                               env));
    }
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        SCOPED_TRACE(cases[row].exit != nullptr ? cases[row].exit : "the main returns");
        const ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, cases[row].status) << run.output;
        const std::string folder = ToldFolder(run.output);
        ASSERT_EQ(std::filesystem::path(folder).parent_path(), temporary[row]) << run.output;
        const std::vector<std::string> named = Lines(run.output, "[   FOLDER ]", "");
        if (!cases[row].left) {
            EXPECT_EQ(Entries(temporary[row]), std::vector<std::string>{}) << run.output;
            EXPECT_EQ(run.output.find("could not be removed"), std::string::npos) << run.output;
            continue;
        }
        ASSERT_EQ(named.size(), 1u) << run.output;
        const std::string says = "[   FOLDER ] the test program's folder " + folder +
                                 " could not be removed: " + folder + "/";
        const std::string left =
            std::string("/gift/locked/file: ") + std::strerror(EACCES) + " is left";
        EXPECT_EQ(named[0].rfind(says, 0), 0u) << named[0];
        EXPECT_EQ(named[0].size() - std::min(named[0].size(), left.size()), named[0].rfind(left))
            << named[0];
        EXPECT_EQ(Entries(temporary[row]),
                  std::vector<std::string>{std::filesystem::path(folder).filename().string()});
    }
}

// What cannot be removed (here, as another user, a folder of root's and the file in it) is named
// with why, and what can be is removed all the same.
TEST(HarnessReports, AFolderThatCannotBeRemovedIsNamed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    const ReachableFolder top(kNobody);
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    const std::string theirs = top.path + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(mkdir((theirs + "/closed").c_str(), 0), 0);
    ASSERT_EQ(chown((theirs + "/closed").c_str(), kNobody, kNobody), 0);
    const std::string roots = theirs + "/root's";
    ASSERT_EQ(mkdir(roots.c_str(), 0755), 0);
    lumarc::testing::WriteFile(roots + "/file", "kept");
    int answer[2];
    ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(2);
        std::string failure;
        const bool removed = lumarc::testing::RemoveFolder(theirs, &failure);
        const std::string told = (removed ? "removed " : "left ") + failure;
        _exit(write(answer[1], told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0
                                                                                              : 3);
    }
    close(answer[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got; (got = read(answer[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<size_t>(got));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(told, "left " + roots + "/file: " + std::strerror(EACCES));
    EXPECT_EQ(Entries(theirs), std::vector<std::string>{"root's"});
}

// A child the program forked without exec, which holds every descriptor the program held, does
// not keep the program's folder once the program has ended: here the program and its watcher
// are killed and the child runs on, and the folder is gone while it still runs.
TEST(HarnessReports, AChildForkedWithoutExecKeepsNoFolderPastTheProgram) {
    const std::string temporary = lumarc::testing::MakeScratchDir("forked");
    const ProgramRun forked = Scratch("Leaves.AForkedChildWhenTheProgramAndItsWatcherAreKilled",
                                      {"TMPDIR=" + temporary, "HARNESS_SCRATCH_TELL_FOLDER=1"});
    const ScratchRun run = Read(RunAlone(forked));
    EXPECT_EQ(run.signal, SIGKILL) << run.output;
    const size_t at = run.output.find("started ");
    int child = 0;
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "started %d", &child), 1) << run.output;
    const bool running = !Ended(child, forked.mark);
    const std::vector<std::string> left = Entries(temporary);
    KillLeft(child, forked.mark);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(running) << "the program's output ended only once the child it forked had";
    EXPECT_EQ(std::filesystem::path(ToldFolder(run.output)).parent_path(), temporary) << run.output;
    EXPECT_EQ(left, std::vector<std::string>{}) << run.output;
}

// A child a case forks, or a death test's child, that crashes as the case expects is no crash of
// the program: the case passes and no line names it (nor writes into a death test's child's
// standard error, which the death test reads). Only the program's own process is named.
TEST(HarnessReports, AChildThatCrashesAsItsCaseExpectsIsNotNamed) {
    const char *const styles[] = {"fast", "threadsafe"};
    std::vector<ProgramRun> runs;
    for (const char *style : styles)
        runs.push_back(Program({HARNESS_SCRATCH, "--gtest_filter=ChildCrash.*",
                                std::string("--gtest_death_test_style=") + style}));
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        SCOPED_TRACE(styles[row]);
        const ProcessResult &run = results[row];
        const std::string output = run.out + run.err;
        EXPECT_EQ(run.status, 0) << output;
        for (const char *name :
             {"ChildCrash.AbortsInAForkedChild", "ChildCrash.FaultsInAForkedChild",
              "ChildCrash.AbortsInADeathTest"})
            EXPECT_TRUE(Passed(output, name)) << name << "\n" << output;
        for (const char *marker : {"[  CRASHED ]", "[ SANITIZER]", "[  STOPPED ]"})
            EXPECT_EQ(output.find(marker), std::string::npos) << output;
    }
}

// A part that leaves the umask, a signal's action, the signals the thread that runs the cases
// blocks or an alarm due changed is named and fails the program, and what it changed is put back,
// so the cases after it find the program's own; a part that changes them and puts them back (also
// through signal(), which puts the default action back with other flags) is no fault, nor is a
// suite's set-up that changes the umask for its cases and whose tear-down puts it back.
TEST(HarnessReports, ASettingLeftChangedIsNamedAndPutBack) {
    // The scratch program starts with this program's umask, as the kernel tells it.
    std::ifstream status("/proc/self/status");
    std::string umask;
    for (std::string line; std::getline(status, line) && umask.empty();)
        if (line.rfind("Umask:\t", 0) == 0)
            umask = line.substr(7);
    ASSERT_EQ(umask.size(), 4u) << umask;
    const auto umaskLine = [&umask](const std::string &part) {
        return "[    UMASK ] " + part + ": the umask was 0077 when it ended, not " + umask +
               ", and is put back";
    };
    const auto signalsLine = [](const std::string &part, const std::string &changed) {
        return "[  SIGNALS ] " + part + ": signal settings were changed when it ended (" + changed +
               "), and are put back";
    };
    struct Case {
        const char *filter;
        std::vector<std::string> env;
        std::string line; // empty when none is written
    };
    const Case cases[] = {
        {"Settings.ChangesTheUmask", {}, umaskLine("Settings.ChangesTheUmask")},
        {"Settings.IgnoresASignal", {}, signalsLine("Settings.IgnoresASignal", "SIGUSR1 ignored")},
        {"Settings.HandlesASignal", {}, signalsLine("Settings.HandlesASignal", "SIGUSR2 handled")},
        {"Settings.BlocksASignal", {}, signalsLine("Settings.BlocksASignal", "SIGUSR1 blocked")},
        {"Settings.SetsAnAlarm", {}, signalsLine("Settings.SetsAnAlarm", "an alarm pending")},
        {"SettingsFromSetUp.*",
         {"HARNESS_SCRATCH_SUITE_KEEPS_UMASK=1"},
         umaskLine("SetUpTestSuite or TearDownTestSuite of SettingsFromSetUp")},
        {"Settings.PutsBackWhatItChanges", {}, ""},
        {"SettingsFromSetUp.*", {}, ""},
    };
    std::vector<ProgramRun> runs;
    for (const Case &c : cases)
        runs.push_back(
            Scratch(c.filter + std::string(":Settings.FindsThemAsTheProgramBegan"), c.env));
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.filter);
        ScratchRun run = Read(results[row]);
        EXPECT_TRUE(Passed(run.output, "Settings.FindsThemAsTheProgramBegan")) << run.output;
        std::vector<std::string> named = Lines(run.output, "[    UMASK ]", "");
        for (const std::string &line : Lines(run.output, "[  SIGNALS ]", ""))
            named.push_back(line);
        if (c.line.empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(named.empty()) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(named, std::vector<std::string>{c.line}) << run.output;
    }
}

// The working folder belongs to a case's own place, as the environment does: a suite's set-up
// may move its cases elsewhere and a case may move, and each is put back, without a word, as the
// case or the suite ends, so a later suite starts in the folder the program started in, not in
// one that the earlier suite's end removed.
TEST(HarnessReports, AWorkingFolderLeftChangedIsPutBack) {
    ScratchRun run = Read(RunAlone(Scratch("FolderFromSetUp.*:Folder.*")));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char *name : {"FolderFromSetUp.FindsTheSuitesFolder", "Folder.MovesElsewhere",
                             "Folder.FindsTheProgramsOwn"})
        EXPECT_TRUE(Passed(run.output, name)) << name << "\n" << run.output;
}

// An abort in a static object's destructor, after every case passed, is named as the program's
// end and ends the program with the signal.
TEST(HarnessReports, ACrashAfterTheLastCaseNamesTheProgramsEnd) {
    ScratchRun run = Read(RunAlone(Scratch("Quick.Passes", {"HARNESS_SCRATCH_ABORT_AT_END=1"})));
    EXPECT_EQ(run.signal, SIGABRT) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    const std::vector<std::string> named = Lines(run.output, "[  CRASHED ]", "the program's end");
    ASSERT_EQ(named.size(), 1u) << run.output;
    EXPECT_EQ(
        named[0],
        "[  CRASHED ] the program's end (static destructors, the leak check at exit): SIGABRT");
}

// A part that closes standard output or error, or points it elsewhere, is named and fails the
// program; the output is put back, so what later cases say (a failure, a crash) is seen.
TEST(HarnessReports, AClosedStandardOutputIsNamedAndPutBack) {
    struct Case {
        const char *filter;
        const char *part;
        const char *stream;
        const char *later; // what is said after the part ended
        bool laterOnStandardOutput;
        int status;
        int signal;
    };
    const Case cases[] = {
        {"Outputs.ClosesStandardOutput:Outputs.FailsLater", "Outputs.ClosesStandardOutput",
         "output", "[  FAILED  ] Outputs.FailsLater (", true, 1, 0},
        {"Outputs.PointsStandardOutputElsewhere:Outputs.FailsLater",
         "Outputs.PointsStandardOutputElsewhere", "output", "[  FAILED  ] Outputs.FailsLater (",
         true, 1, 0},
        // Nothing fails later: the program would end with success, its output cut short.
        {"Outputs.ClosesStandardOutput", "Outputs.ClosesStandardOutput", "output",
         "[  PASSED  ] 1 test.", true, 1, 0},
        {"Outputs.ClosesStandardError:Outputs.AbortsLater", "Outputs.ClosesStandardError", "error",
         "[  CRASHED ] Outputs.AbortsLater: SIGABRT", false, -1, SIGABRT},
    };
    const std::vector<ProgramRun> runs =
        RunsOf(cases, [&](const Case &c) { return Scratch(c.filter); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.filter);
        const ProcessResult &run = results[row];
        const std::string output = run.out + run.err;
        EXPECT_EQ(run.status, c.status) << output;
        EXPECT_EQ(run.signal, c.signal) << output;
        const std::vector<std::string> named = Lines(run.err, "[   OUTPUT ]", c.part);
        ASSERT_EQ(named.size(), 1u) << output;
        EXPECT_EQ(named[0], std::string("[   OUTPUT ] ") + c.part + ": standard " + c.stream +
                                " was closed or pointed elsewhere when it ended, and is put back");
        EXPECT_NE((c.laterOnStandardOutput ? run.out : run.err).find(c.later), std::string::npos)
            << output;
    }
}

// A part that closes every descriptor above 2 (closefrom(3), as a daemonizing helper does) or
// every one closes the harness's own copies of the outputs too: the part is named, the copies are
// made again, and what the harness says after it (a thread or a process left running, a crash,
// the outputs put back and a later case's failure) reaches the output.
TEST(HarnessReports, AClosedCopyOfTheOutputsIsNamedAndTheLinesAfterItAreSeen) {
    const auto copyLine = [](const std::string &part, const std::string &stream) {
        return "[   OUTPUT ] " + part + ": the harness's copy of standard " + stream +
               " was closed or taken over when it ended (as closefrom(3) or a close of every "
               "descriptor does), and is made again";
    };
    const auto copyLines = [&copyLine](const std::string &part) {
        return std::vector<std::string>{copyLine(part, "output"), copyLine(part, "error")};
    };
    const std::string everyOne = "Descriptors.ClosesEveryOne";
    struct Case {
        std::string filter;
        std::vector<std::string> outputLines; // the [   OUTPUT ] lines, in order
        const char *marker;                   // the line the harness writes after them
        std::string later;                    // how that line begins
        int status;
        int signal;
    };
    const Case cases[] = {
        {"Descriptors.ClosesThemAndLeavesAThread",
         copyLines("Descriptors.ClosesThemAndLeavesAThread"), "[  THREADS ]",
         "[  THREADS ] Descriptors.ClosesThemAndLeavesAThread: 1 thread it started was still "
         "running when it ended (after-closefrom)",
         1, 0},
        {"Descriptors.ClosesThemAndLeavesAProcess",
         copyLines("Descriptors.ClosesThemAndLeavesAProcess"), "[  STOPPED ]",
         "[  STOPPED ] Descriptors.ClosesThemAndLeavesAProcess: 1 process it started was still "
         "running when it ended and is killed",
         1, 0},
        // The copies are made again as the crash is named, before the part ends.
        {"Descriptors.ClosesThemAndAborts",
         {},
         "[  CRASHED ]",
         "[  CRASHED ] Descriptors.ClosesThemAndAborts: SIGABRT",
         -1,
         SIGABRT},
        // Descriptors 1 and 2 are /dev/null now: the copies come from the watcher of the
        // program's end, and the outputs are put back from them.
        {everyOne + ":Outputs.FailsLater",
         {copyLine(everyOne, "output"), copyLine(everyOne, "error"),
          "[   OUTPUT ] " + everyOne +
              ": standard output was closed or pointed elsewhere when it ended, and is put back",
          "[   OUTPUT ] " + everyOne +
              ": standard error was closed or pointed elsewhere when it ended, and is put back"},
         "[  FAILED  ]",
         "[  FAILED  ] Outputs.FailsLater (",
         1,
         0},
    };
    const std::vector<ProgramRun> runs =
        RunsOf(cases, [&](const Case &c) { return Scratch(c.filter); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.filter);
        ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.signal, c.signal) << run.output;
        EXPECT_EQ(Lines(run.output, "[   OUTPUT ]", ""), c.outputLines) << run.output;
        bool seen = false;
        for (const std::string &line : Lines(run.output, c.marker, ""))
            seen = seen || line.rfind(c.later, 0) == 0;
        EXPECT_TRUE(seen) << c.later << "\n" << run.output;
        const size_t at = run.output.find("started ");
        int started = 0;
        if (at != std::string::npos &&
            std::sscanf(run.output.c_str() + at, "started %d", &started) == 1) {
            const bool ended = Ended(started, runs[row].mark);
            EXPECT_TRUE(ended) << "the program it left, " << started;
            if (!ended)
                KillLeft(started, runs[row].mark);
        }
    }
}

// A part that leaves a thread it started running is named with the thread, and the program
// fails; a thread that ends as the part ends, or one a suite's set-up starts and its tear-down
// stops, is no fault.
TEST(HarnessReports, AThreadLeftRunningIsNamedWithItsPart) {
    struct Case {
        const char *filter;
        std::vector<std::string> env;
        const char *part;   // the part named, or null when none is
        const char *thread; // the name of the thread left running
    };
    const Case cases[] = {
        {"Threads.LeavesOneRunning", {}, "Threads.LeavesOneRunning", "left-spinning"},
        {"ThreadsFromSetUp.*",
         {"HARNESS_SCRATCH_SUITE_KEEPS_THREAD=1"},
         "SetUpTestSuite or TearDownTestSuite of ThreadsFromSetUp",
         "suite-thread"},
        {"Threads.LeavesOneThatEndsSoon", {}, nullptr, nullptr},
        {"Threads.JoinsWhatItStarts", {}, nullptr, nullptr},
        {"ThreadsFromSetUp.*", {}, nullptr, nullptr},
    };
    const std::vector<ProgramRun> runs =
        RunsOf(cases, [&](const Case &c) { return Scratch(c.filter, c.env); });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.filter);
        ScratchRun run = Read(results[row]);
        if (c.part == nullptr) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("[  THREADS ]"), std::string::npos) << run.output;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        const std::vector<std::string> named = Lines(run.output, "[  THREADS ]", "");
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], std::string("[  THREADS ] ") + c.part +
                                ": 1 thread it started was still running when it ended (" +
                                c.thread + ")");
    }
}

// A thread an earlier case left running that crashes or ends the program while a later case
// runs names the case that left it beside the innocent one.
TEST(HarnessReports, AnEndInAThreadLeftRunningNamesThePartThatLeftIt) {
    const std::string left = "Threads.LeavesOneThatEndsTheProgram";
    struct Case {
        const char *how; // HARNESS_SCRATCH_THREAD_ENDS
        const char *marker;
        const char *says;
        int status;
        int signal;
    };
    const Case cases[] = {
        {"abort", "[  CRASHED ]", "SIGABRT", -1, SIGABRT},
        {"exit", "[   EXITED ]", "the program was ended by exit(0) while this part ran", 1, 0},
    };
    const std::vector<ProgramRun> runs = RunsOf(cases, [&](const Case &c) {
        return Scratch(left + ":Threads.Innocent",
                       {std::string("HARNESS_SCRATCH_THREAD_ENDS=") + c.how});
    });
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < runs.size(); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.how);
        ScratchRun run = Read(results[row]);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.signal, c.signal) << run.output;
        EXPECT_EQ(Lines(run.output, "[  THREADS ]", left + ":").size(), 1u) << run.output;
        const std::vector<std::string> named = Lines(run.output, c.marker, "Threads.Innocent");
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], std::string(c.marker) + " Threads.Innocent: " + c.says +
                                ", in a thread " + left + " left running");
    }
}

TEST(HarnessReports, ATimeLimitForNoCaseFailsTheProgramBeforeItRuns) {
    const std::vector<ProcessResult> results =
        RunTogether({Scratch("Quick.*", {}, HARNESS_SCRATCH_MISNAMED), Scratch("Quick.*")});
    ScratchRun misnamed = Read(results[0]);
    EXPECT_EQ(misnamed.status, 1);
    EXPECT_NE(misnamed.output.find(
                  "TEST_TIMEOUTS names Nowhere.Nothing, which is no case of this program"),
              std::string::npos)
        << misnamed.output;
    EXPECT_EQ(misnamed.output.find("[ RUN      ]"), std::string::npos) << misnamed.output;
    // The same program with its limits all naming cases runs.
    ScratchRun named = Read(results[1]);
    EXPECT_EQ(named.status, 0) << named.output;
}

// The scripts read the programs from CTest. A build folder of five: two that list their cases and
// pass (one of them writes a line on standard error before its main, which is no part of the
// listing), one that ends with success half-way through its case (_exit(0), which no hook of the
// program sees) and so fails, one that dies before its main and one whose time limits name no
// case (neither lists a case), and a CTest entry that is no program of the shared main, which
// they leave to CTest.
class HarnessScripts : public ::testing::Test {
protected:
    void SetUp() override {
        build_ = lumarc::testing::MakeScratchDir("build");
        std::ofstream tests(build_ + "/CTestTestfile.cmake");
        const auto entry = [&](const std::string &name, const std::string &program,
                               const std::string &environment, const char *labels,
                               const char *limit = "60") {
            tests << "add_test(" << name << " \"" << program << "\")\n"
                  << "set_tests_properties(" << name << " PROPERTIES ENVIRONMENT \"" << environment
                  << "\" LABELS \"" << labels << "\" TIMEOUT \"" << limit << "\")\n";
        };
        entry("Listed", HARNESS_SCRATCH, "GTEST_FILTER=Quick.*", "gtest");
        entry("WarnsAtStart", HARNESS_SCRATCH,
              "GTEST_FILTER=Quick.*;HARNESS_SCRATCH_WARN_AT_START=1", "gtest");
        entry("EndsQuietly", HARNESS_SCRATCH,
              "GTEST_FILTER=Exits.WhereAsked;HARNESS_SCRATCH_EXIT=case _exit", "gtest");
        entry("CrashesAtStart", HARNESS_SCRATCH,
              "GTEST_FILTER=Quick.*;HARNESS_SCRATCH_CRASH_AT_START=1", "gtest");
        entry("TimesNoCase", HARNESS_SCRATCH_MISNAMED, "GTEST_FILTER=Quick.*", "gtest");
        entry("NoProgramOfTheMain", "/bin/true", "", "");
        // Hangs in its global environment, whose own limit (30 s) CTest's cuts short; its
        // temporary folder is its own, and the processes it starts carry a mark.
        temporary_ = build_ + "/tmp";
        std::filesystem::create_directories(temporary_);
        entry("OutlivesItsCTestLimit", HARNESS_SCRATCH,
              "GTEST_FILTER=Quick.*;HARNESS_SCRATCH_HANG_ENVIRONMENT=1;"
              "HARNESS_SCRATCH_TELL_FOLDER=1;TMPDIR=" +
                  temporary_ + ";HARNESS_SCRATCH_ROW=" + mark_,
              "", "5");
    }

    ProgramRun Script(const std::string &script, const std::vector<std::string> &arguments) {
        std::vector<std::string> argv = {lumarc::testing::Python(),
                                         std::string(HARNESS_SCRIPTS) + "/" + script,
                                         "--build",
                                         build_,
                                         "--jobs",
                                         "2"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Program(argv);
    }

    std::string build_;
    std::string temporary_;
    const std::string mark_ = "ctest." + std::to_string(getpid());
};

TEST_F(HarnessScripts, AProgramThatCannotListItsCasesFailsTheRun) {
    const std::string logs = "--logs=" + build_ + "/logs";
    const struct {
        const char *script;
        std::vector<std::string> arguments;
        const char *ran;    // the summary of the three programs that list their cases
        const char *failed; // the line that names the one that ended half-way
        const char *passed; // the summary of the two that pass
    } scripts[] = {
        {"shuffled.py",
         {"--seeds", "7", "--repeat", "2", logs},
         "shuffled: 2 of 3 runs",
         "shuffled: failed: EndsQuietly seed 7",
         "shuffled: 2 of 2 runs"},
        {"cases-alone.py",
         {},
         "cases-alone: 2 of 3 cases",
         "cases-alone: failed alone: EndsQuietly Exits.WhereAsked",
         "cases-alone: 2 of 2 cases"},
    };
    // Each script over every program, and over all but the three that fail.
    std::vector<ProgramRun> runs;
    for (const auto &script : scripts) {
        runs.push_back(Script(script.script, script.arguments));
        std::vector<std::string> some = script.arguments;
        some.insert(some.end(), {"--programs", "^(Listed|WarnsAtStart|NoProgramOfTheMain)$"});
        runs.push_back(Script(script.script, some));
    }
    const std::vector<ProcessResult> results = RunTogether(runs);
    for (size_t row = 0; row < std::size(scripts); ++row) {
        const auto &script = scripts[row];
        SCOPED_TRACE(script.script);
        const ProcessResult &all = results[2 * row];
        const std::string output = all.out + all.err;
        EXPECT_EQ(all.status, 1) << output;
        for (const char *unlisted : {"CrashesAtStart", "TimesNoCase"})
            EXPECT_NE(output.find(std::string("cannot list the cases of ") + unlisted),
                      std::string::npos)
                << output;
        EXPECT_NE(output.find(script.ran), std::string::npos) << output;
        EXPECT_NE(output.find(script.failed), std::string::npos) << output;
        for (const char *listed : {"Listed", "WarnsAtStart", "EndsQuietly", "NoProgramOfTheMain"})
            EXPECT_EQ(output.find(std::string("cannot list the cases of ") + listed),
                      std::string::npos)
                << output;

        // Without the three, the run passes.
        const ProcessResult &listed = results[2 * row + 1];
        EXPECT_EQ(listed.status, 0) << listed.out + listed.err;
        EXPECT_NE(listed.out.find(script.passed), std::string::npos) << listed.out;
    }
}

// A child that asks to be traced is told apart by how it ended: stopped for its tracer; ended at
// once because the machine refuses tracing (here a seccomp filter answers EPERM, as a locked-down
// machine does), which gets the shared words; or ended some other way, which does not.
TEST(TracedChild, AMachineThatRefusesTracingIsToldApartFromAChildThatEnded) {
    enum class Child { Traced, Refused, Exits };
    const struct {
        Child child;
        bool stopped;
        const char *says; // in the failure's words
    } cases[] = {
        {Child::Traced, true, ""},
        {Child::Refused, false, lumarc::testing::kTracingRefused},
        {Child::Exits, false, "the child to be traced exited with status 3 before it stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.child));
        const pid_t child = fork();
        if (child == 0) {
            if (c.child == Child::Refused && !lumarc::testing::RefuseTracing())
                _exit(125);
            if (c.child == Child::Exits)
                _exit(3);
            lumarc::testing::AskToBeTraced();
            raise(SIGSTOP);
            _exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSTOPPED(status)) {
            kill(child, SIGKILL);
            ptrace(PTRACE_DETACH, child, nullptr, nullptr);
            waitpid(child, nullptr, 0);
        }
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 125)
            << "this system refuses seccomp filters";
        const ::testing::AssertionResult stopped = lumarc::testing::StoppedForTracing(status);
        EXPECT_EQ(static_cast<bool>(stopped), c.stopped) << stopped.message();
        const std::string words = stopped.message();
        EXPECT_NE(words.find(c.says), std::string::npos) << words;
        if (c.child == Child::Exits) {
            EXPECT_EQ(words.find("refuses tracing"), std::string::npos) << words;
        }
    }
}

volatile sig_atomic_t g_gotSignal = 0;

// A signal the traced child stops for is passed on to it as the stepper lets it go on, so it gets
// what it would untraced: here its handler runs, and the child ends saying so. The stepper sees
// the call that raised it, entry and exit, with its arguments.
TEST(TracedChild, TheStepperPassesAnotherSignalOnToTheChild) {
    const pid_t child = fork();
    if (child == 0) {
        lumarc::testing::AskToBeTraced();
        raise(SIGSTOP);
        struct sigaction handler {};
        handler.sa_handler = [](int) { g_gotSignal = 1; };
        if (sigaction(SIGUSR1, &handler, nullptr) != 0)
            _exit(2);
        raise(SIGUSR1);
        _exit(g_gotSignal == 1 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(lumarc::testing::StoppedForTracing(status));
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    lumarc::testing::SystemCallStepper stepper(child, status);
    lumarc::testing::SystemCallStop call;
    int entered = 0;
    int left = 0;
    while (stepper.Next(call)) {
        if (call.number != SYS_tgkill || call.args[2] != SIGUSR1)
            continue;
        if (call.exit) {
            ++left;
            EXPECT_EQ(call.result, 0);
        } else {
            ++entered;
        }
    }
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    ASSERT_TRUE(WIFEXITED(stepper.Status())) << "wait status " << stepper.Status();
    EXPECT_EQ(WEXITSTATUS(stepper.Status()), 0) << "the child's own SIGUSR1 never reached it";
}

// Where the machine refuses tracing, the stepper's case fails saying so.
TEST(TracedChild, WhereTracingIsRefusedTheStepperCaseSaysSo) {
    EXPECT_TRUE(lumarc::testing::EachFailsSayingTracingIsRefused(
        {"TracedChild.TheStepperPassesAnotherSignalOnToTheChild"}));
}

// The processes this program collects (its children, and the orphans of its descendants, of which
// it is the subreaper) that still run and carry `mark`.
std::vector<pid_t> MarkedChildren(const std::string &mark) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;)
            if (!Ended(pid, mark))
                found.push_back(pid);
    }
    return found;
}

// CTest's own limit ends the program (CTest kills the process it started and every descendant of
// it): the folder's reaper, none of them, removes the program's folder all the same, once the
// program has gone. It is waited for by its end (it comes to this program, the subreaper of what
// the programs it starts leave).
TEST_F(HarnessScripts, CTestsLimitLeavesNoFolderBehind) {
    ProcessResult run = RunProcess({HARNESS_CTEST, "--test-dir", build_, "-R",
                                    "^OutlivesItsCTestLimit$", "--output-on-failure"});
    const std::string output = run.out + run.err;
    EXPECT_NE(run.status, 0) << output;
    EXPECT_NE(output.find("***Timeout"), std::string::npos) << output;
    const std::string folder = ToldFolder(output);
    ASSERT_EQ(std::filesystem::path(folder).parent_path(), temporary_) << output;
    for (pid_t reaper : MarkedChildren(mark_)) {
        const int process = static_cast<int>(syscall(SYS_pidfd_open, reaper, 0));
        if (process < 0)
            continue; // ended already
        pollfd ended = {process, POLLIN, 0};
        EXPECT_EQ(poll(&ended, 1, 30 * 1000), 1) << "process " << reaper << " did not end";
        close(process);
        waitpid(reaper, nullptr, WNOHANG);
    }
    EXPECT_EQ(Entries(temporary_), std::vector<std::string>{}) << output;
}

// CTest itself, which `make test` runs, fails a program that ends with success before its cases
// are done, and its output names the case that was running.
TEST_F(HarnessScripts, CTestFailsAProgramThatEndsWithSuccessHalfWay) {
    ProcessResult run = RunProcess({HARNESS_CTEST, "--test-dir", build_, "-R",
                                    "^(Listed|EndsQuietly)$", "--output-on-failure"});
    const std::string output = run.out + run.err;
    EXPECT_NE(run.status, 0) << output;
    std::vector<std::string> results;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" Test #") != std::string::npos)
            results.push_back(line);
    ASSERT_EQ(results.size(), 2u) << output;
    for (const std::string &result : results) {
        const bool quiet = result.find("EndsQuietly") != std::string::npos;
        EXPECT_NE(result.find(quiet ? "***Failed" : "Passed"), std::string::npos) << result;
    }
    EXPECT_EQ(Lines(output, "[   EXITED ]", "Exits.WhereAsked").size(), 1u) << output;
}

} // namespace
