// A scratch test program for the harness's own tests (harness_test.cpp), never run by CTest: each
// suite misbehaves in one way (crashes, traps, breaks a sanitizer's rule, leaks, hangs, ends the
// program) and the harness test runs it with a filter that picks one of them, then reads what the
// shared test main reported. The environment asks for the rest:
//   HARNESS_SCRATCH_HANG_ENVIRONMENT=1  the global environment's set-up hangs;
//   HARNESS_SCRATCH_EXIT=<where>        the program ends there (see ExitIfAsked);
//   HARNESS_SCRATCH_CRASH_AT_START=1    the program dies before its main, so it lists no case;
//   HARNESS_SCRATCH_WARN_AT_START=1     it writes a line on standard error before its main, as a
//                                       loader or a library's start may, and goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Ends the program when HARNESS_SCRATCH_EXIT names `where`: "<where>" with exit(0), "<where>
// quick_exit" with quick_exit(0), "<where> exit(3)" with exit(3), "<where> _exit" with _exit(0)
// (which no hook of the program sees: only its missing summary tells).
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
}

class MisbehavingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("HARNESS_SCRATCH_HANG_ENVIRONMENT") != nullptr)
            Hang();
        ExitIfAsked("environment SetUp");
    }
    void TearDown() override { ExitIfAsked("environment TearDown"); }
};
::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MisbehavingEnvironment);

TEST(Quick, Passes) { SUCCEED(); }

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
#if defined(__x86_64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the audit architecture of this processor"
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getpriority, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        GTEST_SKIP() << "this system refuses seccomp filters: " << std::strerror(errno);
    syscall(SYS_getpriority, PRIO_PROCESS, 0);
}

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

// Starts `sleep <seconds>` with its output elsewhere (nothing waits for it to close) and prints
// its id; the id, or -1 when it could not start.
pid_t StartSleep(const char *seconds) {
    char program[] = "sleep";
    std::string time = seconds;
    char *argv[] = {program, time.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t started = -1;
    if (posix_spawnp(&started, program, &actions, nullptr, argv, environ) != 0)
        started = -1;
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

} // namespace
