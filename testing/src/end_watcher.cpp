// The watcher of a test program's end (see end_watcher.h).
#include "end_watcher.h"

#include "descendants.h"
#include "harness_output.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <new>
#include <string>

namespace lumarc::testing {
namespace {

// The record lives in the program's own memory until the watcher starts, then in memory the
// watcher shares; constant-initialized, so a handler may read it before the main runs.
RunRecord g_ownRecord = {"the program outside any test", 0, 0, 0};
RunRecord *g_record = &g_ownRecord;

pid_t g_watched = 0;

// A signal sent to the watcher (as to "the program": it is the process that was started) is
// meant for the program.
void Forward(int signal) {
    if (g_watched > 0)
        kill(g_watched, signal);
}

bool InADeathTestsChild(char **argv) {
    for (char **argument = argv; *argument != nullptr; ++argument)
        if (std::strncmp(*argument, "--gtest_internal_run_death_test", 31) == 0)
            return true;
    return false;
}

bool Traced() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return line.find_first_not_of(" \t0", 10) != std::string::npos;
    return false;
}

void WriteSignalName(int signal) {
    const char *name = sigabbrev_np(signal);
    if (name == nullptr) {
        WriteText("signal ");
        WriteNumber(signal);
        return;
    }
    WriteText("SIG");
    WriteText(name);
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

[[noreturn]] void Watch(pid_t program) {
    const RunRecord &record = TheRunRecord();
    g_watched = program;
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    struct sigaction forward = {};
    forward.sa_handler = &Forward;
    sigemptyset(&forward.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &forward, nullptr);
    int status = 0;
    while (waitpid(program, &status, 0) < 0)
        if (errno != EINTR)
            _exit(1);

    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : 0;
    const bool returned = exited && record.mainReturned && code == record.mainStatus;
    if (!returned && !record.endNamed) {
        if (exited) {
            WriteText("\n[   EXITED ] ");
            WriteText(record.part);
            WriteText(": the program ended with status ");
            WriteNumber(code);
            WriteText(" while this part ran, through no exit hook (_exit)\n");
        } else {
            WriteText("\n[  CRASHED ] ");
            WriteText(record.part);
            WriteText(": ");
            WriteSignalName(WTERMSIG(status));
            WriteText("\n");
        }
    }
    const int stopped = StopDescendants();
    if (stopped > 0) {
        WriteText("[  STOPPED ] ");
        WriteText(record.part);
        WriteText(": ");
        WriteNumber(stopped);
        WriteText(stopped == 1 ? " process it started was still running when the program ended "
                                 "and is killed\n"
                               : " processes it started were still running when the program "
                                 "ended and are killed\n");
    }
    if (!exited)
        EndWithSignal(WTERMSIG(status));
    _exit(code == 0 && (!returned || stopped > 0) ? 1 : code);
}

} // namespace

RunRecord &TheRunRecord() { return *g_record; }

void WatchTheProgramsEnd(char **argv) {
    if (InADeathTestsChild(argv) || Traced())
        return;
    void *shared =
        mmap(nullptr, sizeof(RunRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return;
    g_record = new (shared) RunRecord(g_ownRecord);
    std::fflush(nullptr);
    const pid_t watcher = getpid();
    const pid_t program = fork();
    if (program < 0)
        return; // the program runs unwatched
    if (program > 0)
        Watch(program);
    // The program does not outlive its watcher: that would leave it running past CTest's limit.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != watcher)
        _exit(1);
}

void MainReturned(int status) {
    RunRecord &record = TheRunRecord();
    record.mainStatus = status;
    record.mainReturned = 1;
}

} // namespace lumarc::testing
