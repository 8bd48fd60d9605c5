// The part of a test program that is running, and the lines that name it when it crashes, trips a
// sanitizer, leaks, outlives its limit, ends the program or leaves something behind (see
// case_reporter.h).
#include "case_reporter.h"

#include "end_watcher.h"
#include "harness_output.h"
#include "process_settings.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// The sanitizer runtimes' interface, present only in a sanitized build (weak: null otherwise).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace lumarc::testing {
namespace {

// What the handlers read: plain buffers written only outside them, so that a handler does no
// more than system calls. The running part's name is in the record the watcher of the program's
// end reads too.
const char *Part() { return TheRunRecord().part; }
// Whether a part runs now (the program ending now ends it). A process a case forked (a death
// test's child among them) inherits the hooks and ends as it likes. (A death test's child that
// runs the program again enters no part: gtest forwards it no events.)
volatile sig_atomic_t g_inPart = 0;
// Whether the sanitizer's summary of the running report named the part already.
volatile sig_atomic_t g_named = 0;

// Threads a part left running, with the part, so that a crash or an end of the program in one of
// them names the part that left it besides the part that runs when it comes.
constexpr int kMostLeftThreads = 64;
struct LeftThread {
    pid_t thread;
    char part[256];
};
LeftThread g_leftThreads[kMostLeftThreads];
volatile sig_atomic_t g_leftThreadCount = 0;

// Adds ", in a thread <part> left running" to a line when the calling thread is one a part left
// running.
HarnessLine &AddLeftBy(HarnessLine &line) {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (int i = 0; i < g_leftThreadCount; ++i)
        if (g_leftThreads[i].thread == self)
            return line << ", in a thread " << g_leftThreads[i].part << " left running";
    return line;
}

// The line that names the part in which the program ends was written.
void EndNamed() {
    if (InProgramProcess())
        TheRunRecord().endNamed = 1;
}

// Signals that end the program, each with the action it had before, for the ones this program
// handles (those the sanitizers already report are left to them).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_previous[NSIG] = {};
bool g_installed[NSIG] = {};
// A stack for the handler when the fault is an overflow of the program's own stack.
alignas(16) char g_alternateStack[64 * 1024];

// Stops the processes the running part started, as the program ends with it, and names how many
// there were.
void StopThePartsProcesses() {
    const int stopped = StopDescendants();
    if (stopped > 0)
        WriteStopped(Part(), stopped, "the program");
}

void Crashed(int signal, siginfo_t *, void *) {
    // A process a case forked inherits the handler: it ends as it would without the harness, and
    // the case that waits for it judges how. Only the program's own crash is named.
    if (InProgramProcess()) {
        AddLeftBy(HarnessLine(Mark::Crashed, Part()).Signal(signal));
        EndNamed();
        StopThePartsProcesses();
    }
    // The program ends with the signal, whatever raised it: a fault that would come back when
    // its instruction ran again, a trap or a refused system call that would not (the program
    // would go on after the instruction), a signal that was sent. Its former action (the
    // default) is put back and the signal raised again with nothing holding it back.
    sigaction(signal, &g_previous[signal], nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action ends the program
}

// Clears the stack below the caller, where the frames of the cases that ran left addresses that
// the leak check would otherwise take for references still held.
__attribute__((noinline)) void ClearStackBelow() {
    char area[256 * 1024];
    std::memset(area, 0, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

// A report of the sanitizer that ends the program without a summary line of its own.
void Died() {
    if (!InProgramProcess())
        return;
    if (!g_named)
        AddLeftBy(HarnessLine(Mark::Crashed, Part()) << "stopped by the sanitizer report above");
    EndNamed();
    if (g_inPart)
        StopThePartsProcesses();
}

bool EndIsReported() { return g_inPart && InProgramProcess(); }

// The program ends through exit() while a part runs: the cases after it would never run and
// nothing else would say so. An end with success becomes a failure.
void EndedByExit(int status, void *) {
    if (!EndIsReported())
        return;
    std::fflush(nullptr); // what the part printed comes before the line that names it
    AddLeftBy(HarnessLine(Mark::Exited, Part())
              << "the program was ended by exit(" << static_cast<long>(status)
              << ") while this part ran");
    EndNamed();
    StopThePartsProcesses();
    if (status == 0)
        _exit(1);
}

void EndedByQuickExit() {
    if (!EndIsReported())
        return;
    std::fflush(nullptr);
    AddLeftBy(HarnessLine(Mark::Exited, Part())
              << "the program was ended by quick_exit while this part ran");
    EndNamed();
    StopThePartsProcesses();
    _exit(1);
}

// One walk's storage, for the walks of the main's own calls (never a handler's).
DescendantWalk g_walk;

std::vector<pid_t> OwnThreads() {
    static pid_t threads[kMostThreads];
    const int count = ListOwnThreads(threads, kMostThreads, g_walk);
    return std::vector<pid_t>(threads, threads + count);
}

// The processes this program started, directly or through others since gone, that run now
// (those ended and not collected are not counted). Most parts start none: a program without a
// child has no descendant and is not walked.
std::vector<Descendant> RunningDescendants(const std::vector<pid_t> &threads) {
    std::vector<Descendant> running;
    if (!HasChildren())
        return running;
    WalkDescendants(g_walk, threads.data(), static_cast<int>(threads.size()));
    for (int i = 0; i < g_walk.count; ++i)
        if (g_walk.found[i].running)
            running.push_back(g_walk.found[i]);
    return running;
}

// Those of `now` that `before` does not hold.
template <typename Item>
std::vector<Item> Since(const std::vector<Item> &before, const std::vector<Item> &now) {
    std::vector<Item> started;
    for (const Item &item : now)
        if (std::find(before.begin(), before.end(), item) == before.end())
            started.push_back(item);
    return started;
}

// The name a thread was given (or took from the program), for the line that names it.
std::string ThreadName(pid_t thread) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", static_cast<int>(thread));
    std::FILE *file = std::fopen(path, "re");
    if (file == nullptr)
        return "ended";
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    std::string text = read ? name : "";
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

CaseReporter::CaseReporter(bool runsTheCases) {
    KeepStandardOutputs(runsTheCases);
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alternate = {};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        sigaltstack(&alternate, nullptr);
    }
    for (int signal : kFatalSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL ||
            (previous.sa_flags & SA_SIGINFO) != 0)
            continue; // the sanitizer's own handler reports it, and names the part through
                      // its summary below
        struct sigaction action = {};
        action.sa_sigaction = &Crashed;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0) {
            g_previous[signal] = previous;
            g_installed[signal] = true;
        }
    }
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(&Died);
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    on_exit(&EndedByExit, nullptr);
    std::at_quick_exit(&EndedByQuickExit);
}

CaseReporter::~CaseReporter() {
    PauseTheLimit();
    g_inPart = 0;
}

void CaseReporter::Enter(const std::string &part, int seconds) {
    g_named = 0;
    RecordPart(part.c_str(), seconds);
    g_inPart = 1;
}

void CaseReporter::Outside(const std::string &place) {
    g_inPart = 0;
    g_named = 0;
    RecordPart(place.c_str(), 0);
}

CaseReporter::PartStart CaseReporter::Begin() {
    PartStart start;
    start.threads = OwnThreads();
    start.processes = RunningDescendants(start.threads);
    start.output = FileOf(STDOUT_FILENO);
    start.error = FileOf(STDERR_FILENO);
    start.settings = ProcessSettings::Now();
    return start;
}

bool CaseReporter::CheckPartEnd(const PartStart &start, const std::string &part) {
    // The checks are the harness's work, not the part's: they do not count against its limit.
    PauseTheLimit();
    const bool outputs = CheckOutputs(start, part);
    const bool threads = CheckThreads(start, part);
    const bool processes = CheckProcesses(start, part);
    const bool settings = PutBackSettings(start.settings, part.c_str());
    if (outputs && threads && processes && settings)
        return true;
    leftSomething_ = true;
    return false;
}

bool CaseReporter::CheckOutputs(const PartStart &start, const std::string &part) {
    // Compared with what they were as the part began: a suite's set-up may point them elsewhere
    // for its cases, and its tear-down put them back.
    bool kept = true;
    // First the harness's own copies, through which every later line is written.
    for (const auto &[stream, name] :
         {std::make_pair(STDOUT_FILENO, "output"), std::make_pair(STDERR_FILENO, "error")}) {
        const KeptCopy copy = CheckKeptCopy(stream);
        if (copy == KeptCopy::Intact)
            continue;
        kept = false;
        HarnessLine(Mark::Output, part.c_str())
            << "the harness's copy of standard " << name
            << " was closed or taken over when it ended (as closefrom(3) or a close of every "
               "descriptor does), "
            << (copy == KeptCopy::MadeAgain ? "and is made again" : "and cannot be made again");
    }
    for (const auto &[descriptor, began, name] :
         {std::make_tuple(STDOUT_FILENO, start.output, "output"),
          std::make_tuple(STDERR_FILENO, start.error, "error")}) {
        if (FileOf(descriptor) == began)
            continue;
        kept = false;
        PutBackStandardOutput(descriptor);
        HarnessLine(Mark::Output, part.c_str())
            << "standard " << name
            << " was closed or pointed elsewhere when it ended, and is put back";
    }
    return kept;
}

bool CaseReporter::CheckThreads(const PartStart &start, const std::string &part) {
    std::vector<pid_t> before = start.threads;
    before.insert(before.end(), reportedThreads_.begin(), reportedThreads_.end());
    std::vector<pid_t> left = Since(before, OwnThreads());
    // A thread the part joined or told to end may still be on its way out.
    auto pause = std::chrono::milliseconds(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        left = Since(before, OwnThreads());
    }
    if (left.empty())
        return true;
    std::string names;
    for (pid_t thread : left) {
        names += (names.empty() ? "" : ", ") + ThreadName(thread);
        reportedThreads_.push_back(thread);
        const int count = g_leftThreadCount;
        if (count == kMostLeftThreads)
            continue;
        g_leftThreads[count].thread = thread;
        std::snprintf(g_leftThreads[count].part, sizeof g_leftThreads[count].part, "%s",
                      part.c_str());
        g_leftThreadCount = count + 1;
    }
    std::fflush(nullptr);
    HarnessLine(Mark::Threads, part.c_str())
        << static_cast<long>(left.size())
        << (left.size() == 1 ? " thread it started was" : " threads it started were")
        << " still running when it ended (" << names.c_str() << ")";
    return false;
}

bool CaseReporter::CheckProcesses(const PartStart &start, const std::string &part) {
    // A process the part ended, or told to end, is given a few seconds to do so.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<Descendant> left = Since(start.processes, RunningDescendants(OwnThreads()));
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = Since(start.processes, RunningDescendants(OwnThreads()));
    }
    if (left.empty())
        return true;
    // Each round kills what is left; the children of a process killed come to the program,
    // where the next round finds them.
    std::set<pid_t> killed;
    for (int round = 0; round < 200 && !left.empty(); ++round) {
        for (const Descendant &process : left) {
            kill(process.pid, SIGKILL);
            killed.insert(process.pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = Since(start.processes, RunningDescendants(OwnThreads()));
    }
    std::fflush(nullptr);
    WriteStopped(part.c_str(), static_cast<int>(killed.size()), "it");
    return false;
}

bool CaseReporter::CheckLeaks(const char *then) {
    if (leaked_ || !__lsan_do_recoverable_leak_check)
        return true;
    // The check is the harness's work, not the part's: it does not count against its limit.
    PauseTheLimit();
    ClearStackBelow();
    if (__lsan_do_recoverable_leak_check() == 0)
        return true;
    leaked_ = true;
    g_named = 0;
    HarnessLine(Mark::Leaked, Part()) << "the leak report above; " << then;
    return false;
}

} // namespace lumarc::testing

// The UndefinedBehaviorSanitizer writes no summary line unless asked, and its summary is where the
// running part is named. Read by the runtime before main; UBSAN_OPTIONS still wins.
extern "C" __attribute__((visibility("default"), used)) const char *__ubsan_default_options() {
    return "print_summary=1";
}

// Called by the AddressSanitizer when it starts a report that will end the program: the report
// (its stacks symbolized) is not cut short by the running part's time limit.
extern "C" __attribute__((visibility("default"), used)) void __asan_on_error() {
    lumarc::testing::PauseTheLimit();
}

// Called by every sanitizer at the end of each report (an error, a fatal signal it caught, the
// leaks found) with its one-line summary, which this replaces: the summary, then the running part
// on a line of its own. The runtimes look this name up in the program, as they do their options.
extern "C" __attribute__((visibility("default"), used)) void
__sanitizer_report_error_summary(const char *summary) {
    using namespace lumarc::testing;
    WriteText(summary);
    WriteText("\n");
    // A process a case forked reports as it would without the harness (see Crashed).
    if (!InProgramProcess())
        return;
    AddLeftBy(HarnessLine(Mark::Sanitizer, Part())
              << (std::strncmp(summary, "SUMMARY: ", 9) == 0 ? summary + 9 : summary));
    g_named = 1;
}
