// The part of a test program that is running, and the lines that name it when it crashes, trips a
// sanitizer, leaks, outlives its limit or ends the program (see case_reporter.h).
#include "case_reporter.h"

#include <dirent.h>
#include <fcntl.h>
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
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>

// The sanitizer runtimes' interface, present only in a sanitized build (weak: null otherwise).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace lumarc::testing {
namespace {

// What the handlers read: plain buffers written only outside them, so that a handler does no
// more than system calls.
char g_part[512] = "the program outside any test";
char g_timeout[1024] = {};
// Whether a part runs now (the program ending now ends it), and the program's process: a process
// a case forked (a death test's child among them) inherits the hooks and ends as it likes. (A
// death test's child that runs the program again enters no part: gtest forwards it no events.)
volatile sig_atomic_t g_inPart = 0;
pid_t g_program = 0;
// Whether the sanitizer's summary of the running report named the part already.
volatile sig_atomic_t g_named = 0;

// Signals that end the program, each with the action it had before, for the ones this program
// handles (those the sanitizers already report are left to them).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_previous[NSIG] = {};
bool g_installed[NSIG] = {};
// A stack for the handler when the fault is an overflow of the program's own stack.
alignas(16) char g_alternateStack[64 * 1024];

void WriteText(const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// `number` in decimal, without the formatting functions a handler may not call.
void WriteNumber(long number) {
    char digits[24];
    char *end = digits + sizeof digits - 1;
    *end = '\0';
    char *first = end;
    const bool negative = number < 0;
    unsigned long left =
        negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        *--first = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left > 0);
    if (negative)
        *--first = '-';
    WriteText(first);
}

const char *SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "a fatal signal";
    }
}

// The processes the program started, directly or through others since gone. The program is its
// descendants' subreaper, so a process whose parent ended has the program as its parent, whatever
// process group or session it moved to: a walk of /proc by parent finds every one. (Killing the
// program's process group would miss those in a group of their own, as RunProcess starts every
// program, and those that left for a session of their own.)
constexpr int kMostDescendants = 4096;
// The descendants one walk found, and those a signal was sent to over all walks.
pid_t g_found[kMostDescendants];
pid_t g_signalled[kMostDescendants];

// The process id a /proc entry's name spells, or -1 for an entry that is not a process.
long ProcessId(const char *name) {
    if (*name == '\0')
        return -1;
    long pid = 0;
    for (const char *c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || pid > 100000000)
            return -1;
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

// The parent and the state letter of the process /proc names `name` (its id), and its start time
// when `start` is given (in clock ticks since the machine started: an id taken again by another
// process comes with another); false when it is gone.
bool ReadProcess(const char *name, pid_t &parent, char &state,
                 unsigned long long *start = nullptr) {
    char path[64] = "/proc/";
    const size_t length = std::strlen(path) + std::strlen(name);
    if (length + 6 > sizeof path)
        return false;
    std::strcat(path, name);
    std::strcat(path, "/stat");
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    // "pid (name) state parent ...": the name may hold blanks and parentheses of its own.
    char text[512];
    const ssize_t read = ::read(file, text, sizeof text - 1);
    close(file);
    if (read <= 0)
        return false;
    text[read] = '\0';
    const char *closing = std::strrchr(text, ')');
    if (closing == nullptr || closing[1] != ' ' || closing[2] == '\0' || closing[3] != ' ')
        return false;
    state = closing[2];
    long value = 0;
    const char *digit = closing + 4;
    if (*digit < '0' || *digit > '9')
        return false;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        value = value * 10 + (*digit - '0');
    parent = static_cast<pid_t>(value);
    if (start == nullptr)
        return true;
    // The start time is the 22nd field; the parent, just read, the 4th: past the 5th to the 21st.
    const char *field = digit;
    for (int number = 5; number < 22; ++number) {
        if (*field != ' ')
            return false;
        ++field;
        while (*field != ' ' && *field != '\0')
            ++field;
    }
    if (*field != ' ' || field[1] < '0' || field[1] > '9')
        return false;
    unsigned long long ticks = 0;
    for (++field; *field >= '0' && *field <= '9'; ++field)
        ticks = ticks * 10 + static_cast<unsigned long long>(*field - '0');
    *start = ticks;
    return true;
}

bool Holds(const pid_t *pids, int count, pid_t pid) {
    for (int i = 0; i < count; ++i)
        if (pids[i] == pid)
            return true;
    return false;
}

// Kills every process this program started that is still running and waits (a second at most)
// until none is; says how many there were. Each walk kills the descendants it finds; a process
// killed leaves its children to the program, where the next walk finds them, whatever order
// /proc lists them in. The ancestry is not kept from one walk to the next, so that an id freed
// and taken by another process in between is never taken for a descendant. The output these
// processes hold open would otherwise keep whoever reads the program's output (CTest) waiting
// for them long after the program ended.
int StopDescendants() {
    const pid_t self = getpid();
    int signalled = 0;
    for (int round = 0; round < 200; ++round) {
        const int folder = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return signalled;
        int found = 0;
        bool running = false;
        alignas(8) char entries[16384];
        long filled;
        while ((filled = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
            for (long offset = 0; offset < filled;) {
                // struct linux_dirent64: inode, offset, record length, type, name.
                const char *entry = entries + offset;
                unsigned short size;
                std::memcpy(&size, entry + 16, sizeof size);
                offset += size;
                const char *name = entry + 19;
                const long id = ProcessId(name);
                pid_t parent = 0;
                char state = 0;
                if (id < 0 || !ReadProcess(name, parent, state))
                    continue;
                const pid_t pid = static_cast<pid_t>(id);
                if (parent != self && !Holds(g_found, found, parent))
                    continue;
                if (found < kMostDescendants)
                    g_found[found++] = pid;
                if (state == 'Z' || state == 'X')
                    continue;
                running = true;
                kill(pid, SIGKILL);
                if (!Holds(g_signalled, signalled, pid) && signalled < kMostDescendants)
                    g_signalled[signalled++] = pid;
            }
        }
        close(folder);
        if (!running)
            break;
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return signalled;
}

// Stops the processes the running part started and names how many there were.
void StopThePartsProcesses() {
    const int stopped = StopDescendants();
    if (stopped == 0)
        return;
    WriteText("[  STOPPED ] ");
    WriteText(g_part);
    WriteText(": ");
    WriteNumber(stopped);
    WriteText(stopped == 1 ? " process it started was still running and is killed\n"
                           : " processes it started were still running and are killed\n");
}

// Whether the program has a child, or cannot tell (the kernel lists no children of its threads).
// A program without children has no descendants: an orphan of a descendant becomes its child.
bool MayHaveChildren() {
    DIR *threads = opendir("/proc/self/task");
    if (threads == nullptr)
        return true;
    bool children = false;
    while (const dirent *entry = readdir(threads)) {
        if (children || ProcessId(entry->d_name) < 0)
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            children = true;
            continue;
        }
        char first = 0;
        children = ::read(file, &first, 1) != 0;
        close(file);
    }
    closedir(threads);
    return children;
}

// The processes this program started, directly or through others since gone, that run now
// (zombies are ended). Walked again until a walk finds no descendant the walks before it missed,
// whatever order /proc lists parents and children in. Most parts start none: a program without
// children is not walked at all.
std::vector<CaseReporter::Process> RunningDescendants() {
    if (!MayHaveChildren())
        return {};
    std::map<pid_t, CaseReporter::Process> found; // every descendant, ended ones too
    std::set<pid_t> running;
    const pid_t self = getpid();
    for (bool more = true; more;) {
        more = false;
        DIR *folder = opendir("/proc");
        if (folder == nullptr)
            break;
        while (const dirent *entry = readdir(folder)) {
            const long id = ProcessId(entry->d_name);
            pid_t parent = 0;
            char state = 0;
            unsigned long long start = 0;
            if (id < 0 || found.count(static_cast<pid_t>(id)) != 0 ||
                !ReadProcess(entry->d_name, parent, state, &start))
                continue;
            if (parent != self && found.count(parent) == 0)
                continue;
            const pid_t pid = static_cast<pid_t>(id);
            found[pid] = {pid, start};
            if (state != 'Z' && state != 'X')
                running.insert(pid);
            more = true;
        }
        closedir(folder);
    }
    std::vector<CaseReporter::Process> processes;
    for (pid_t pid : running)
        processes.push_back(found[pid]);
    return processes;
}

// Those of `now` that `before` does not hold.
std::vector<CaseReporter::Process> Since(const std::vector<CaseReporter::Process> &before,
                                         const std::vector<CaseReporter::Process> &now) {
    std::vector<CaseReporter::Process> started;
    for (const CaseReporter::Process &process : now)
        if (std::find(before.begin(), before.end(), process) == before.end())
            started.push_back(process);
    return started;
}

void Crashed(int signal, siginfo_t *, void *) {
    WriteText("\n[  CRASHED ] ");
    WriteText(g_part);
    WriteText(": ");
    WriteText(SignalName(signal));
    WriteText("\n");
    StopThePartsProcesses();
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

void Expired(int) {
    WriteText(g_timeout);
    StopThePartsProcesses();
    _exit(124);
}

// A report of the sanitizer that ends the program without a summary line of its own.
void Died() {
    if (!g_named) {
        WriteText("\n[  CRASHED ] ");
        WriteText(g_part);
        WriteText(": stopped by the sanitizer report above\n");
    }
    if (g_inPart)
        StopThePartsProcesses();
}

bool EndIsReported() { return g_inPart && getpid() == g_program; }

// The program ends through exit() while a part runs: the cases after it would never run and
// nothing else would say so. An end with success becomes a failure.
void EndedByExit(int status, void *) {
    if (!EndIsReported())
        return;
    std::fflush(nullptr); // what the part printed comes before the line that names it
    WriteText("\n[   EXITED ] ");
    WriteText(g_part);
    WriteText(": the program was ended by exit(");
    WriteNumber(status);
    WriteText(") while this part ran\n");
    StopThePartsProcesses();
    if (status == 0)
        _exit(1);
}

void EndedByQuickExit() {
    if (!EndIsReported())
        return;
    std::fflush(nullptr);
    WriteText("\n[   EXITED ] ");
    WriteText(g_part);
    WriteText(": the program was ended by quick_exit while this part ran\n");
    StopThePartsProcesses();
    _exit(1);
}

} // namespace

CaseReporter::CaseReporter() {
    g_program = getpid();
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
    struct sigaction alarm = {};
    alarm.sa_handler = &Expired;
    sigaction(SIGALRM, &alarm, nullptr);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(&Died);
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    on_exit(&EndedByExit, nullptr);
    std::at_quick_exit(&EndedByQuickExit);
}

CaseReporter::~CaseReporter() {
    ::alarm(0);
    g_inPart = 0;
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    for (int signal : kFatalSignals)
        if (g_installed[signal])
            sigaction(signal, &g_previous[signal], nullptr);
}

void CaseReporter::Enter(const std::string &part, int seconds) {
    ::alarm(0);
    g_named = 0;
    std::snprintf(g_part, sizeof g_part, "%s", part.c_str());
    std::snprintf(g_timeout, sizeof g_timeout,
                  "\n[  TIMEOUT ] %s did not finish within its time limit of %d s; stopping the "
                  "test program\n",
                  part.c_str(), seconds);
    g_inPart = 1;
    if (seconds > 0)
        ::alarm(static_cast<unsigned>(seconds));
}

void CaseReporter::Outside(const std::string &place) {
    ::alarm(0);
    g_inPart = 0;
    g_named = 0;
    std::snprintf(g_part, sizeof g_part, "%s", place.c_str());
}

std::vector<CaseReporter::Process> CaseReporter::RunningProcesses() { return RunningDescendants(); }

bool CaseReporter::CheckProcesses(const std::vector<Process> &before, const std::string &part) {
    // The wait is the harness's work, not the part's: it does not count against its limit. A
    // process the part ended, or told to end, is given a few seconds to do so.
    ::alarm(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<Process> left = Since(before, RunningDescendants());
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = Since(before, RunningDescendants());
    }
    if (left.empty())
        return true;
    // Each round kills what is left; the children of a process killed come to the program,
    // where the next round finds them.
    std::set<pid_t> killed;
    for (int round = 0; round < 200 && !left.empty(); ++round) {
        for (const Process &process : left) {
            kill(process.pid, SIGKILL);
            killed.insert(process.pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = Since(before, RunningDescendants());
    }
    leftProcesses_ = true;
    std::fflush(nullptr);
    const size_t count = killed.size();
    std::fprintf(stderr,
                 "[  STOPPED ] %s: %zu %s it started %s still running when it ended and %s "
                 "killed\n",
                 part.c_str(), count, count == 1 ? "process" : "processes",
                 count == 1 ? "was" : "were", count == 1 ? "is" : "are");
    std::fflush(stderr);
    return false;
}

bool CaseReporter::CheckLeaks(const char *then) {
    if (leaked_ || !__lsan_do_recoverable_leak_check)
        return true;
    // The check is the harness's work, not the part's: it does not count against its limit.
    ::alarm(0);
    ClearStackBelow();
    if (__lsan_do_recoverable_leak_check() == 0)
        return true;
    leaked_ = true;
    g_named = 0;
    WriteText("[   LEAKED ] ");
    WriteText(g_part);
    WriteText(": the leak report above; ");
    WriteText(then);
    WriteText("\n");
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
extern "C" __attribute__((visibility("default"), used)) void __asan_on_error() { ::alarm(0); }

// Called by every sanitizer at the end of each report (an error, a fatal signal it caught, the
// leaks found) with its one-line summary, which this replaces: the summary, then the running part
// on a line of its own. The runtimes look this name up in the program, as they do their options.
extern "C" __attribute__((visibility("default"), used)) void
__sanitizer_report_error_summary(const char *summary) {
    using namespace lumarc::testing;
    WriteText(summary);
    WriteText("\n[ SANITIZER] ");
    WriteText(g_part);
    WriteText(": ");
    WriteText(std::strncmp(summary, "SUMMARY: ", 9) == 0 ? summary + 9 : summary);
    WriteText("\n");
    g_named = 1;
}
