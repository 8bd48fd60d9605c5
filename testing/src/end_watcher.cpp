// The watcher of a test program's end (see end_watcher.h).
#include "end_watcher.h"

#include "descendants.h"
#include "folder_reaper.h"
#include "harness_output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

namespace lumarc::testing {
namespace {

// The record lives in the program's own memory until the watcher starts, then in memory the
// watcher shares; constant-initialized, so a handler may read it before the main runs.
RunRecord g_ownRecord = {{0u}, "the program outside any test", 0, {0}, 0, 0, 0};
RunRecord *g_record = &g_ownRecord;

pid_t g_watched = 0;

// In the program: its watcher, and the read end of a pipe whose only write end the watcher holds
// (it never writes), which reads as ended when the watcher is gone.
pid_t g_watcher = 0;
int g_watcherAlive = -1;

constexpr long long kSecond = 1000 * 1000 * 1000;

long long Now() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * kSecond + now.tv_nsec;
}

// A signal sent to the watcher (as to "the program": it is the process that was started) is
// meant for the program.
void Forward(int signal) {
    if (g_watched > 0)
        kill(g_watched, signal);
}

// The terminal stops the watcher's process group (^Z), which the program is not in: the program
// stops with it and goes on when it is continued.
void StopWithTheProgram(int) {
    if (g_watched > 0)
        kill(g_watched, SIGSTOP);
    kill(getpid(), SIGSTOP);
    if (g_watched > 0)
        kill(g_watched, SIGCONT);
}

// Ends the watcher with the signal that ended the program, so whoever started it sees the same.
[[noreturn]] void EndWithSignal(int signal) {
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // the program's core is the one worth keeping
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), signal);
    _exit(128 + signal); // a signal whose default is not to end a process
}

// The running part and its limit as the program last wrote them, read as one; no limit when the
// program is writing them (or was killed while it wrote them), to be read again at the next look.
struct Limit {
    char part[sizeof RunRecord::part];
    int seconds;
    long long deadline;
};
Limit ReadLimit(const RunRecord &record) {
    Limit limit = {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned before = record.change.load(std::memory_order_acquire);
        if (before % 2 == 0) {
            std::memcpy(limit.part, record.part, sizeof limit.part);
            limit.seconds = record.seconds;
            limit.deadline = record.deadline.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (record.change.load(std::memory_order_relaxed) == before) {
                limit.part[sizeof limit.part - 1] = '\0';
                return limit;
            }
        }
        sched_yield();
    }
    return {};
}

// Waits for the program to end, and kills it when its running part outlives its limit (true).
// A part entered since the last look has at least a second to run, so a look at least once a
// second, and at each deadline, finds every part that outlives its limit in time; SIGCHLD, held
// back, ends a wait at once.
bool WaitForTheProgram(pid_t program, int &status, Limit &limit) {
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, nullptr);
    for (;;) {
        const pid_t ended = waitpid(program, &status, WNOHANG);
        if (ended == program)
            return false;
        if (ended < 0 && errno != EINTR)
            _exit(1);
        limit = ReadLimit(TheRunRecord());
        const long long now = Now();
        if (limit.deadline != 0 && now >= limit.deadline) {
            kill(program, SIGKILL);
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            return true;
        }
        const long long wait =
            std::min(limit.deadline != 0 ? limit.deadline - now : kSecond, kSecond);
        const timespec timeout = {static_cast<time_t>(wait / kSecond),
                                  static_cast<long>(wait % kSecond)};
        sigtimedwait(&childEnded, nullptr, &timeout);
    }
}

[[noreturn]] void Watch(pid_t program) {
    const RunRecord &record = TheRunRecord();
    g_watched = program;
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    struct sigaction forward = {};
    forward.sa_handler = &Forward;
    sigemptyset(&forward.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &forward, nullptr);
    struct sigaction stop = {};
    stop.sa_handler = &StopWithTheProgram;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    int status = 0;
    Limit limit = {};
    if (WaitForTheProgram(program, status, limit)) {
        HarnessLine(Mark::Timeout, limit.part)
            << "did not finish within its time limit of " << static_cast<long>(limit.seconds)
            << " s; stopping the test program";
        const int stopped = StopDescendants();
        if (stopped > 0)
            WriteStopped(limit.part, stopped, "the program");
        _exit(124);
    }

    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : 0;
    const bool returned = exited && record.mainReturned && code == record.mainStatus;
    if (!returned && !record.endNamed) {
        if (exited)
            HarnessLine(Mark::Exited, record.part)
                << "the program ended with status " << static_cast<long>(code)
                << " while this part ran, through no exit hook (_exit)";
        else
            HarnessLine(Mark::Crashed, record.part).Signal(WTERMSIG(status));
    }
    const int stopped = StopDescendants();
    if (stopped > 0)
        WriteStopped(record.part, stopped, "the program");
    if (!exited)
        EndWithSignal(WTERMSIG(status));
    _exit(code == 0 && (!returned || stopped > 0) ? 1 : code);
}

bool Traced() {
    char text[4096];
    unsigned long long tracer = 0;
    return ReadOwnStatus(text, sizeof text) && StatusNumber(text, "TracerPid", 10, tracer) &&
           tracer != 0;
}

// The program's watcher has ended (it was killed: it ends on its own only after the program):
// nothing would stop the processes the running part started, nor name the part. They are killed
// here, and the program is killed too, as a runner that ends the program's process id means.
void WatcherEnded() {
    const RunRecord &record = TheRunRecord();
    HarnessLine(Mark::Crashed, record.part)
        << "the process started as the program was killed while this part ran";
    const int stopped = StopDescendants();
    if (stopped > 0)
        WriteStopped(record.part, stopped, "the program");
    kill(getpid(), SIGKILL);
}

// A thread of the harness's own waits for the watcher's end, so no signal a case blocks, ignores
// or handles (the kernel's notice of a parent's death is one) keeps the program running unwatched.
// The pipe ends (POLLHUP) as the watcher's descriptors close, a moment before the kernel gives the
// program another parent, and the parent is what settles it: a descriptor a case closed or took
// over ends nothing while the watcher lives, and the parent is asked every second all the same.
void *AwaitTheWatchersEnd(void *) {
    pollfd alive = {g_watcherAlive, 0, 0};
    while (getppid() == g_watcher && poll(&alive, 1, 1000) <= 0) {
    }
    timespec pause = {0, 1000 * 1000};
    while (getppid() == g_watcher) {
        nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min(pause.tv_nsec * 2, 999L * 1000 * 1000);
    }
    WatcherEnded();
    return nullptr;
}

// Starts that thread, with every signal blocked, so the signals meant for the cases still reach
// the thread that runs them.
bool StartAwaitingTheWatchersEnd() {
    sigset_t every;
    sigset_t before;
    sigfillset(&every);
    pthread_sigmask(SIG_SETMASK, &every, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &AwaitTheWatchersEnd, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_setname_np(thread, "watcher-ended");
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

} // namespace

RunRecord &TheRunRecord() { return *g_record; }

bool InADeathTestsChild(char **argv) {
    for (char **argument = argv; *argument != nullptr; ++argument)
        if (std::strncmp(*argument, "--gtest_internal_run_death_test", 31) == 0)
            return true;
    return false;
}

void WatchTheProgramsEnd(char **argv) {
    if (InADeathTestsChild(argv) || Traced())
        return;
    void *shared =
        mmap(nullptr, sizeof(RunRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return;
    g_record = new (shared) RunRecord();
    std::memcpy(g_record->part, g_ownRecord.part, sizeof g_record->part);
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        return;
    std::fflush(nullptr);
    const pid_t watcher = getpid();
    const pid_t program = fork();
    if (program < 0) {
        close(alive[0]);
        close(alive[1]);
        return; // the program runs unwatched
    }
    if (program > 0) {
        close(alive[0]);
        LeaveTheFolderReaperToTheProgram();
        Watch(program);
    }
    close(alive[1]);
    // A process group of its own: a runner that ends the group it started (`timeout -s KILL`)
    // ends the watcher, not the program, which then stops what its running part started. The
    // program does not outlive its watcher, which keeps its time limit: it would run on past
    // CTest's limit, and so would the processes its running part started, which it kills first.
    setpgid(0, 0);
    g_watcher = watcher;
    g_watcherAlive = alive[0];
    if (!StartAwaitingTheWatchersEnd())
        _exit(1);
}

void RecordPart(const char *part, int seconds) {
    RunRecord &record = TheRunRecord();
    record.change.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::snprintf(record.part, sizeof record.part, "%s", part);
    record.seconds = seconds;
    record.deadline.store(seconds > 0 ? Now() + seconds * kSecond : 0, std::memory_order_relaxed);
    record.change.fetch_add(1, std::memory_order_release);
}

void PauseTheLimit() { TheRunRecord().deadline.store(0, std::memory_order_relaxed); }

void MainReturned(int status) {
    RunRecord &record = TheRunRecord();
    record.mainStatus = status;
    record.mainReturned = 1;
}

} // namespace lumarc::testing
