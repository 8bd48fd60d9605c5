// A scratch test program for the harness's own tests (harness_test.cpp), never run by CTest: each
// suite misbehaves in one way (crashes, traps, breaks a sanitizer's rule, leaks, hangs, ends the
// program) and the harness test runs it with a filter that picks one of them, then reads what the
// shared test main reported. The environment asks for the rest:
//   HARNESS_SCRATCH_HANG_ENVIRONMENT=1  the global environment's set-up hangs;
//   HARNESS_SCRATCH_EXIT=<where>        the program ends there (see ExitIfAsked);
//   HARNESS_SCRATCH_CRASH_AT_START=1    the program dies before its main, so it lists no case;
//   HARNESS_SCRATCH_WARN_AT_START=1     it writes a line on standard error before its main, as a
//                                       loader or a library's start may, and goes on;
//   HARNESS_SCRATCH_ABORT_AT_END=1      a static object's destructor aborts, after the last case;
//   HARNESS_SCRATCH_THREAD_ENDS=<how>   the thread Threads.LeavesOneThatEndsTheProgram leaves
//                                       ends the program ("abort" or "exit") in a later case;
//   HARNESS_SCRATCH_SUITE_KEEPS_THREAD=1  ThreadsFromSetUp's tear-down leaves its thread running;
//   HARNESS_SCRATCH_SUITE_KEEPS_UMASK=1   SettingsFromSetUp's tear-down leaves the umask changed;
//   HARNESS_SCRATCH_ALARM=<how>         how Slow.KeepsTheAlarmAway keeps SIGALRM from reaching it;
//   HARNESS_SCRATCH_KILL=<what>         what Leaves.AProcessWhenTheProgramIsKilled kills;
//   HARNESS_SCRATCH_KEEP_SIGNALS=<how>  how that case keeps signals from reaching it first:
//                                       "block" (every one) or "ignore" (every one it can);
//   HARNESS_SCRATCH_CLOSEFROM=1         that case first closes every descriptor above 2 (the
//                                       pipe that tells the program its watcher ended too);
//   HARNESS_SCRATCH_TELL_FOLDER=1       the global environment's set-up prints "folder <path>",
//                                       the program's own folder (all its places are below it);
//   HARNESS_SCRATCH_GIFT=<folder>      Folders.LeavesSomeLocked moves it into its home;
//   HARNESS_SCRATCH_CHILD=<kind>        the global environment holds a child process for the whole
//                                       run: "running" (a program it stops in its tear-down) or
//                                       "ended" (one that ended at once and is never collected);
//   HARNESS_SCRATCH_MANY=1              the program has Many/Cheap.Case/0 .. /1999, which pass at
//                                       once: what the harness's checks at each part's begin and
//                                       end cost (with HARNESS_SCRATCH_CHILD, a program that has a
//                                       child; measured, not tested). Only when asked: registered,
//                                       listed and looked through by the leak check at the end,
//                                       they cost every other run a third of its start.
#include "testing/system_call_filter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char **environ;

namespace {

const bool kCrashedAtStart = [] {
    if (std::getenv("HARNESS_SCRATCH_CRASH_AT_START") != nullptr)
        std::abort();
    if (std::getenv("HARNESS_SCRATCH_WARN_AT_START") != nullptr)
        std::fputs("a warning written before main\n", stderr);
    return false;
}();

// Waits for the harness's alarm, which ends the program.
[[noreturn]] void Hang() {
    for (;;)
        pause();
}

// Aborts as the program ends, after every case passed.
struct AbortsAtTheEnd {
    ~AbortsAtTheEnd() {
        if (std::getenv("HARNESS_SCRATCH_ABORT_AT_END") != nullptr)
            std::abort();
    }
};
const AbortsAtTheEnd kAbortsAtTheEnd{};

// Ends the program when HARNESS_SCRATCH_EXIT names `where`: "<where>" with exit(0), "<where>
// quick_exit" with quick_exit(0), "<where> exit(3)" with exit(3), "<where> _exit" with _exit(0)
// and "<where> _exit(3)" with _exit(3) (which no hook of the program sees).
void ExitIfAsked(const std::string &where) {
    const char *asked = std::getenv("HARNESS_SCRATCH_EXIT");
    if (asked == nullptr)
        return;
    if (asked == where)
        std::exit(0);
    if (asked == where + " quick_exit")
        std::quick_exit(0);
    if (asked == where + " exit(3)")
        std::exit(3);
    if (asked == where + " _exit")
        _exit(0);
    if (asked == where + " _exit(3)")
        _exit(3);
}

// The folder that holds `path`.
std::string ParentOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

// The home of the running part's place ($LUMARC_HOME), which lies in that place's folder: the
// program's own folder outside any case, else a suite's or a case's folder within it.
std::string Home() {
    const char *home = std::getenv("LUMARC_HOME");
    return home != nullptr ? home : "";
}

class MisbehavingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("HARNESS_SCRATCH_TELL_FOLDER") != nullptr) {
            // Written at once: the program may be killed before its output is flushed.
            std::printf("folder %s\n", ParentOf(Home()).c_str());
            std::fflush(stdout);
        }
        if (std::getenv("HARNESS_SCRATCH_HANG_ENVIRONMENT") != nullptr)
            Hang();
        ExitIfAsked("environment SetUp");
        const char *child = std::getenv("HARNESS_SCRATCH_CHILD");
        if (child == nullptr)
            return;
        child_ = fork();
        if (child_ == 0) {
            if (std::string(child) == "running")
                Hang();
            _exit(0);
        }
    }
    void TearDown() override {
        ExitIfAsked("environment TearDown");
        const char *child = std::getenv("HARNESS_SCRATCH_CHILD");
        if (child_ > 0 && child != nullptr && std::string(child) == "running") {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

private:
    pid_t child_ = 0;
};
::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MisbehavingEnvironment);

TEST(Quick, Passes) { SUCCEED(); }

class Cheap : public ::testing::TestWithParam<int> {};
TEST_P(Cheap, Case) { SUCCEED(); }
int CheapCases() { return std::getenv("HARNESS_SCRATCH_MANY") != nullptr ? 2000 : 0; }
INSTANTIATE_TEST_SUITE_P(Many, Cheap, ::testing::Range(0, CheapCases()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Cheap);

TEST(Crash, WritesToAnUnmappedAddress) {
    // Not null, which the undefined-behaviour checks would catch before the store faults.
    volatile uintptr_t address = 16;
    volatile int *nowhere = reinterpret_cast<volatile int *>(address);
    *nowhere = 1;
}

TEST(Crash, Aborts) { std::abort(); }

// A breakpoint instruction: the processor's trap, after which the program would go on with the
// next instruction.
TEST(Crash, Traps) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#elif defined(__aarch64__)
    asm volatile("brk #0");
#else
#error "a breakpoint instruction for this processor"
#endif
}

// A system call a seccomp filter of this thread refuses with SIGSYS; the call would return.
TEST(Crash, MakesARefusedSystemCall) {
    if (!lumarc::testing::RefuseSystemCall(SYS_getpriority, SECCOMP_RET_TRAP))
        GTEST_SKIP() << "this system refuses seccomp filters: " << std::strerror(errno);
    syscall(SYS_getpriority, PRIO_PROCESS, 0);
}

// Killed by a signal no handler can catch.
TEST(Crash, IsKilled) { raise(SIGKILL); }

// Ended by a signal whose default action ends a process and that nothing of the program handles.
TEST(Crash, RaisesTheLastRealTimeSignal) { raise(SIGRTMAX); }

TEST(Sanitized, ReadsPastAnArray) {
    volatile char *block = new char[8];
    volatile size_t end = 8;
    volatile char past = block[end];
    (void)past;
    delete[] block;
}

TEST(Sanitized, OverflowsASignedInteger) {
    volatile int largest = INT_MAX;
    volatile int more = largest + 1;
    (void)more;
}

// In a thread of its own, so no register or stack slot of the main thread keeps the block's
// address.
void Lose(size_t size) {
    std::thread([size] {
        volatile char *lost = static_cast<char *>(std::malloc(size));
        lost[0] = 1;
    }).join();
}

TEST(Leak, KeepsNothing) { delete new int(1); }
TEST(Leak, LosesABlock) { Lose(24); }
TEST(Leak, KeepsNothingAfterTheLeak) { delete new int(2); }

TEST(Slow, HangsPastItsOwnLimit) { Hang(); }

// Starts two programs that outlive the case and keep its output open: one as RunProcess starts a
// program (a process group of its own), one through a process that ends at once (so it is left
// without its parent, in a session of its own). Prints their ids and hangs.
TEST(Slow, LeavesProcessesRunning) {
    char program[] = "sleep";
    char seconds[] = "30";
    char *argv[] = {program, seconds, nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t grouped = 0;
    ASSERT_EQ(posix_spawnp(&grouped, program, nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);

    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    const pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        const pid_t orphan = fork();
        if (orphan == 0) {
            setsid();
            execvp(program, argv);
            _exit(127);
        }
        (void)!write(ids[1], &orphan, sizeof orphan);
        _exit(0);
    }
    close(ids[1]);
    pid_t orphan = 0;
    ASSERT_EQ(read(ids[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
    close(ids[0]);
    int status = 0;
    ASSERT_EQ(waitpid(middle, &status, 0), middle);
    std::printf("started %d %d\n", static_cast<int>(grouped), static_cast<int>(orphan));
    std::fflush(stdout);
    Hang();
}

// Starts `sleep <seconds>` with its output elsewhere (nothing waits for it to close), in a
// process group of its own when asked (as RunProcess starts a program), and prints its id; the
// id, or -1 when it could not start.
pid_t StartSleep(const char *seconds, bool groupOfItsOwn = false) {
    char program[] = "sleep";
    std::string time = seconds;
    char *argv[] = {program, time.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (groupOfItsOwn) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t started = -1;
    if (posix_spawnp(&started, program, &actions, &attributes, argv, environ) != 0)
        started = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    std::printf("started %d\n", static_cast<int>(started));
    std::fflush(stdout);
    return started;
}

// A case that passes and leaves a program it started running; one whose program ends soon after
// the case, unwaited; one that waits for what it started.
TEST(Leaves, AProcessRunning) { ASSERT_GT(StartSleep("30"), 0); }
TEST(Leaves, AProcessThatEndsSoon) { ASSERT_GT(StartSleep("0.2"), 0); }
TEST(Leaves, NothingRunning) {
    const pid_t started = StartSleep("0");
    ASSERT_GT(started, 0);
    ASSERT_EQ(waitpid(started, nullptr, 0), started);
}

// Leaves a program running and ends the program with success through no hook.
TEST(Leaves, AProcessAndEndsQuietly) {
    ASSERT_GT(StartSleep("30"), 0);
    _exit(0);
}

// The system call the harness's thread that awaits the watcher's end (named watcher-ended) is
// blocked in, read through `reader`, its /proc/self/task/<id>/syscall; -1 when it is in none or
// runs.
long BlockedIn(int reader) {
    char text[64] = {};
    const ssize_t read = pread(reader, text, sizeof text - 1, 0);
    if (read <= 0 || text[0] == 'r') // "running"
        return -1;
    return std::strtol(text, nullptr, 10);
}

// Closes every descriptor above 2, as closefrom(3) does; the pipe whose end tells the program its
// watcher is gone goes with them. The harness's thread may be in a wait on that pipe begun
// before, which the watcher's end would still end: returns once the thread is seen outside a poll
// (blocked elsewhere, or running), so past that wait, a second at most. Every later poll of the
// thread finds the descriptor closed and returns at once, and the thread has only the program's
// parent to go by. The thread is read through a descriptor opened before and closed last, so
// nothing is opened meanwhile that the thread's next poll could take for its pipe.
void CloseEveryDescriptorAboveTwo() {
    int reader = -1;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *task = readdir(tasks)) {
            const std::string folder = std::string("/proc/self/task/") + task->d_name;
            std::ifstream name(folder + "/comm");
            std::string line;
            if (reader < 0 && std::getline(name, line) && line == "watcher-ended")
                reader = open((folder + "/syscall").c_str(), O_RDONLY | O_CLOEXEC);
        }
        closedir(tasks);
    }
    if (reader < 0) {
        closefrom(3);
        return;
    }
    if (reader > 3)
        close_range(3, reader - 1, 0);
    closefrom(reader + 1);
#if defined(SYS_poll)
    const long polls[] = {SYS_poll, SYS_ppoll};
#else
    const long polls[] = {SYS_ppoll};
#endif
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::find(std::begin(polls), std::end(polls), BlockedIn(reader)) != std::end(polls) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    close(reader);
}

// Leaves a program running (in a group of its own, which a group's end does not reach) and kills
// the process that was started as the test program (the watcher of its end, this process's
// parent) as HARNESS_SCRATCH_KILL asks: "process", as a runner that ends one process id does, or
// "group", its whole process group, as `timeout -s KILL` does. First it blocks or ignores the
// signals it can, when HARNESS_SCRATCH_KEEP_SIGNALS asks.
TEST(Leaves, AProcessWhenTheProgramIsKilled) {
    ASSERT_GT(StartSleep("30", true), 0);
    const char *kill = std::getenv("HARNESS_SCRATCH_KILL");
    ASSERT_NE(kill, nullptr);
    const char *keep = std::getenv("HARNESS_SCRATCH_KEEP_SIGNALS");
    if (keep != nullptr && std::string(keep) == "block") {
        sigset_t every;
        sigfillset(&every);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &every, nullptr), 0);
    } else if (keep != nullptr) {
        // Not SIGCHLD, whose ignoring changes what a wait for a child sees.
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
            if (signal != SIGCHLD)
                std::signal(signal, SIG_IGN);
        struct sigaction action = {};
        ASSERT_EQ(sigaction(SIGRTMAX, nullptr, &action), 0);
        ASSERT_EQ(action.sa_handler, SIG_IGN);
    }
    if (std::getenv("HARNESS_SCRATCH_CLOSEFROM") != nullptr)
        CloseEveryDescriptorAboveTwo();
    const pid_t started = getppid();
    ::kill(std::string(kill) == "group" ? -getpgid(started) : started, SIGKILL);
    Hang();
}

// A suite whose set-up moves into the suite's own folder (below its place, which is removed as
// the suite ends) for its cases and leaves it there; a case that moves elsewhere; a later case
// that finds the folder the program started in.
const std::string kProgramsFolder = [] {
    char folder[PATH_MAX];
    return std::string(getcwd(folder, sizeof folder) != nullptr ? folder : "");
}();
std::string WorkingFolder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : std::strerror(errno);
}
class FolderFromSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char *home = std::getenv("LUMARC_HOME");
        ASSERT_NE(home, nullptr);
        ASSERT_EQ(chdir(home), 0) << home;
        folder_ = WorkingFolder();
    }
    static inline std::string folder_;
};
TEST_F(FolderFromSetUp, FindsTheSuitesFolder) { EXPECT_EQ(WorkingFolder(), folder_); }
TEST(Folder, MovesElsewhere) { ASSERT_EQ(chdir("/"), 0); }
TEST(Folder, FindsTheProgramsOwn) {
    ASSERT_FALSE(kProgramsFolder.empty());
    EXPECT_EQ(WorkingFolder(), kProgramsFolder);
}

// A suite whose set-up leaves a program running past the suite's end.
class LeavesFromSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSleep("30"); }
};
TEST_F(LeavesFromSetUp, Passes) { SUCCEED(); }

class SlowSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Hang(); }
};
TEST_F(SlowSetUp, NeverRuns) { FAIL() << "the suite's set-up should not have ended"; }

class SlowTearDown : public ::testing::Test {
protected:
    static void TearDownTestSuite() { Hang(); }
};
TEST_F(SlowTearDown, Passes) { SUCCEED(); }

// Ends the program where HARNESS_SCRATCH_EXIT asks: in its set-up, its case or its tear-down.
class Exits : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ExitIfAsked("SetUpTestSuite"); }
    static void TearDownTestSuite() { ExitIfAsked("TearDownTestSuite"); }
};
TEST_F(Exits, WhereAsked) { ExitIfAsked("case"); }

// A process a case forks and a death test's child end where they like.
TEST_F(Exits, InAChildProcess) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::exit(0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

// Standard output or error closed or pointed elsewhere, which would hide what later cases say
// (gtest's lines of failed cases go to standard output), and the later cases.
TEST(Outputs, ClosesStandardOutput) { close(STDOUT_FILENO); }
TEST(Outputs, PointsStandardOutputElsewhere) {
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(nowhere, 0);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
}
TEST(Outputs, ClosesStandardError) { close(STDERR_FILENO); }
TEST(Outputs, FailsLater) { ADD_FAILURE() << "a later case fails"; }
TEST(Outputs, AbortsLater) { std::abort(); }

// Starts a thread that outlives the call (named `name`, so the harness's line shows it); it runs
// `body`.
template <typename Body> void StartDetached(const char *name, Body body) {
    std::thread thread(body);
    pthread_setname_np(thread.native_handle(), name);
    thread.detach();
}

// Cases that close every descriptor above 2, as closefrom(3) or a daemonizing helper does, and
// then do what a line of the harness names; one that closes every descriptor and points 0, 1 and
// 2 at /dev/null, as a daemon does.
TEST(Descriptors, ClosesThemAndLeavesAThread) {
    closefrom(3);
    StartDetached("after-closefrom", [] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
}
TEST(Descriptors, ClosesThemAndLeavesAProcess) {
    closefrom(3);
    ASSERT_GT(StartSleep("30"), 0);
}
TEST(Descriptors, ClosesThemAndAborts) {
    closefrom(3);
    std::abort();
}
TEST(Descriptors, ClosesEveryOne) {
    closefrom(0);
    ASSERT_EQ(open("/dev/null", O_RDWR), 0);
    ASSERT_EQ(dup2(0, 1), 1);
    ASSERT_EQ(dup2(0, 2), 2);
}

// Closes every descriptor above 2, the pipe to the reaper of the program's folder with them, and
// outlives its limit of 1 s; fails should the folder go while the program still runs.
TEST(Slow, KeepsItsFolderWithItsDescriptorsClosed) {
    const std::string home = Home();
    CloseEveryDescriptorAboveTwo();
    for (;;) {
        if (access(home.c_str(), F_OK) != 0)
            FAIL() << "the case's home " << home << " was removed while the program ran";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Leaves in its home folders that only their owner's permissions given back let be removed: one
// read-only holding a folder and a file, one closed to everyone holding a file. Run as a user
// other than root, whom a folder's bits hold back. With HARNESS_SCRATCH_GIFT, it moves that
// folder (another's, which it may not empty) into its home as well.
TEST(Folders, LeavesSomeLocked) {
    const std::string home = Home();
    for (const char *folder : {"/read-only", "/read-only/inner", "/closed"})
        ASSERT_EQ(mkdir((home + folder).c_str(), 0700), 0)
            << folder << ": " << std::strerror(errno);
    std::ofstream(home + "/read-only/inner/file") << "kept\n";
    std::ofstream(home + "/closed/file") << "kept\n";
    ASSERT_EQ(chmod((home + "/read-only").c_str(), 0500), 0) << std::strerror(errno);
    ASSERT_EQ(chmod((home + "/closed").c_str(), 0), 0) << std::strerror(errno);
    if (const char *gift = std::getenv("HARNESS_SCRATCH_GIFT")) {
        ASSERT_EQ(rename(gift, (home + "/gift").c_str()), 0)
            << gift << ": " << std::strerror(errno);
    }
    ExitIfAsked("locked");
}

// Forks a child without exec that runs 30 s at most with the program's outputs closed (so a reader
// of them waits for the program alone), holding every other descriptor the program held;
// then the program and its watcher are killed, the program stopped first so that nothing of it
// stops the child: the child outlives both.
TEST(Leaves, AForkedChildWhenTheProgramAndItsWatcherAreKilled) {
    const pid_t program = getpid();
    const pid_t watcher = getppid();
    const pid_t child = fork();
    if (child == 0) {
        // Every descriptor of the program's outputs goes, the copies the harness keeps too.
        struct stat outputs[2] = {};
        fstat(1, &outputs[0]);
        fstat(2, &outputs[1]);
        for (int descriptor = 3; descriptor < 1024; ++descriptor) {
            struct stat found = {};
            if (fstat(descriptor, &found) != 0)
                continue;
            for (const struct stat &output : outputs)
                if (found.st_dev == output.st_dev && found.st_ino == output.st_ino)
                    close(descriptor);
        }
        const int nothing = open("/dev/null", O_RDWR);
        for (int output : {0, 1, 2})
            dup2(nothing, output);
        for (int tenth = 0; tenth < 300; ++tenth)
            usleep(100 * 1000);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    std::printf("started %d\n", static_cast<int>(child));
    std::fflush(stdout);
    if (fork() == 0) {
        kill(program, SIGSTOP);
        kill(watcher, SIGKILL);
        kill(program, SIGKILL);
        _exit(0);
    }
    Hang();
}

// Moves the program's folder away, makes another folder under its name and is killed: the folder
// there now is not the program's.
TEST(ReplacedFolder, IsLeftWhenTheProgramIsKilled) {
    const std::string folder = ParentOf(ParentOf(Home()));
    ASSERT_EQ(rename(folder.c_str(), (folder + ".moved").c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    std::ofstream(folder + "/another's") << "kept\n";
    raise(SIGKILL);
}

// Set by a later case: the thread left running by an earlier one goes on then.
std::atomic<bool> g_laterCaseRuns{false};

TEST(Threads, LeavesOneRunning) {
    StartDetached("left-spinning", [] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
}
TEST(Threads, LeavesOneThatEndsTheProgram) {
    StartDetached("left-to-end", [] {
        while (!g_laterCaseRuns)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const char *how = std::getenv("HARNESS_SCRATCH_THREAD_ENDS");
        if (how != nullptr && std::string(how) == "exit")
            std::exit(0);
        std::abort();
    });
}
TEST(Threads, Innocent) {
    g_laterCaseRuns = true;
    Hang();
}
// Ends a little after the case: on its way out as the case ends.
TEST(Threads, LeavesOneThatEndsSoon) {
    StartDetached("ends-soon", [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}
TEST(Threads, JoinsWhatItStarts) {
    std::thread worker([] {});
    worker.join();
}

// A thread the suite shares: started by its set-up, stopped by its tear-down (unless
// HARNESS_SCRATCH_SUITE_KEEPS_THREAD asks otherwise).
class ThreadsFromSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stop_ = false;
        stopped_ = false;
        StartDetached("suite-thread", [] {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped_ = true;
        });
    }
    static void TearDownTestSuite() {
        if (std::getenv("HARNESS_SCRATCH_SUITE_KEEPS_THREAD") != nullptr)
            return;
        stop_ = true;
        while (!stopped_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static inline std::atomic<bool> stop_{false};
    static inline std::atomic<bool> stopped_{false};
};
TEST_F(ThreadsFromSetUp, First) { SUCCEED(); }
TEST_F(ThreadsFromSetUp, Second) { SUCCEED(); }

// A case that outlives its limit while a death test's child runs: gtest has pointed standard
// error at a file of its own until the child ends.
TEST(SlowDeath, HangsInADeathTest) { EXPECT_DEATH(Hang(), ""); }

// A case that keeps the alarm from reaching it, as HARNESS_SCRATCH_ALARM asks: "block" (every
// signal that can be blocked), "ignore" or "handle" (a handler of its own for SIGALRM). It waits
// 10 s, then passes: past its limit of 1 s.
TEST(Slow, KeepsTheAlarmAway) {
    const char *how = std::getenv("HARNESS_SCRATCH_ALARM");
    ASSERT_NE(how, nullptr);
    if (std::string(how) == "block") {
        sigset_t every;
        sigfillset(&every);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &every, nullptr), 0);
    } else {
        struct sigaction action = {};
        action.sa_handler = std::string(how) == "ignore" ? SIG_IGN : [](int) {};
        ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
}

// Process-wide settings a case changes: the umask, a signal's action, the signals the thread
// that runs the cases blocks, an alarm. One case leaves each changed; one changes them all and puts
// them back (SIGXFSZ as a test that writes past a file size limit does: signal() and back, which
// leaves the default action with other flags); a later case reads them.
const mode_t kProgramsUmask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();
void Handled(int) {}
void HandleSignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = &Handled;
    sigaction(signal, &action, nullptr);
}
void BlockSignal(int signal, int how = SIG_BLOCK) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(how, &one, nullptr);
}
// The action of `signal` is the default one, and the signal is not blocked.
bool AsTheProgramBegan(int signal) {
    struct sigaction action = {};
    sigset_t blocked;
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
           pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && !sigismember(&blocked, signal);
}

// A suite whose set-up changes the umask for its cases and whose tear-down puts it back (unless
// HARNESS_SCRATCH_SUITE_KEEPS_UMASK asks otherwise).
class SettingsFromSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved_ = umask(077); }
    static void TearDownTestSuite() {
        if (std::getenv("HARNESS_SCRATCH_SUITE_KEEPS_UMASK") == nullptr)
            umask(saved_);
    }
    static inline mode_t saved_ = 0;
};
TEST_F(SettingsFromSetUp, FindsTheSuitesUmask) {
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mask, 077u);
}

TEST(Settings, ChangesTheUmask) { umask(077); }
TEST(Settings, IgnoresASignal) { std::signal(SIGUSR1, SIG_IGN); }
TEST(Settings, HandlesASignal) { HandleSignal(SIGUSR2); }
TEST(Settings, BlocksASignal) { BlockSignal(SIGUSR1); }
TEST(Settings, SetsAnAlarm) { alarm(2); }
TEST(Settings, PutsBackWhatItChanges) {
    const mode_t mask = umask(077);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    alarm(30);
    struct sigaction saved = {};
    struct sigaction action = {};
    action.sa_handler = &Handled;
    sigaction(SIGUSR2, &action, &saved);
    BlockSignal(SIGUSR1);

    alarm(0);
    BlockSignal(SIGUSR1, SIG_UNBLOCK);
    sigaction(SIGUSR2, &saved, nullptr);
    std::signal(SIGXFSZ, previous);
    umask(mask);
}
TEST(Settings, FindsThemAsTheProgramBegan) {
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mask, kProgramsUmask);
    for (int signal : {SIGUSR1, SIGUSR2, SIGXFSZ})
        EXPECT_TRUE(AsTheProgramBegan(signal)) << sigabbrev_np(signal);
    EXPECT_EQ(alarm(0), 0u) << "an alarm is due";
}

// A child a case forks, or a death test's child, that ends with a crash the case expects: the
// case passes, and only the program's own process is named when it crashes.
void ExpectAChildThatEndsWith(void (*crash)(), int signal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        crash();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The AddressSanitizer reports a fault itself and ends the process with status 1.
    if (signal == SIGSEGV && WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 1);
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
}
void WriteToAnUnmappedAddress() {
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int *>(address) = 1;
}
TEST(ChildCrash, AbortsInAForkedChild) { ExpectAChildThatEndsWith(&std::abort, SIGABRT); }
TEST(ChildCrash, FaultsInAForkedChild) {
    ExpectAChildThatEndsWith(&WriteToAnUnmappedAddress, SIGSEGV);
}
// The child's standard error holds what it wrote, which is nothing.
TEST(ChildCrash, AbortsInADeathTest) {
    EXPECT_EXIT(std::abort(), ::testing::KilledBySignal(SIGABRT), "^$");
}

} // namespace
