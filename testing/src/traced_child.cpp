// A traced child and the words for a machine that refuses tracing (see testing/traced_child.h).
#include "testing/traced_child.h"

#include "testing/system_call_filter.h"

#include "testing/test_support.h"

#include <linux/seccomp.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::testing {

const char kTracingRefused[] =
    "this machine refuses tracing: a child's request to be traced by its parent (PTRACE_TRACEME) "
    "was refused, as kernel.yama.ptrace_scope=3, a seccomp filter or a container's policy does; "
    "the cases that trace a child cannot run here, which says nothing of the code they trace";

void AskToBeTraced() {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        ::_exit(kTracingRefusedStatus);
}

::testing::AssertionResult StoppedForTracing(int status) {
    if (WIFSTOPPED(status))
        return ::testing::AssertionSuccess();
    if (WIFEXITED(status) && WEXITSTATUS(status) == kTracingRefusedStatus)
        return ::testing::AssertionFailure() << kTracingRefused;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the child to be traced ";
    if (WIFEXITED(status))
        failure << "exited with status " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        failure << "was killed by signal " << WTERMSIG(status);
    else
        failure << "gave wait status " << status;
    return failure << " before it stopped for its tracer";
}

bool RefuseTracing() {
    return RefuseSystemCall(SYS_ptrace, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
}

::testing::AssertionResult EachFailsSayingTracingIsRefused(const std::vector<std::string> &cases) {
    std::string filter;
    for (const std::string &name : cases)
        filter += (filter.empty() ? "" : ":") + name;
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    // Settings a runner gives this run that would cut the run again short, or write its report
    // over this one's, are not the run again's. Its leak check would stop the program by tracing
    // it, which the filter refuses.
    const ProcessResult run = RunProcess(
        {"/proc/self/exe", "--gtest_filter=" + filter, "--gtest_repeat=1", "--gtest_shuffle=0"}, "",
        {"LUMARC_TEST_REFUSE_TRACING=1", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0",
         "GTEST_OUTPUT=", "GTEST_FAIL_FAST=0",
         std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
             ":detect_leaks=0"});
    const std::string output = run.out + run.err;
    std::string unsaid;
    size_t said = 0;
    for (const std::string &name : cases) {
        const size_t begun = output.find("[ RUN      ] " + name + "\n");
        if (begun == std::string::npos) {
            unsaid += " " + name;
            continue;
        }
        // A case that cannot run on this machine for another reason (another user) says so.
        const size_t ended = output.find("] " + name + " (", begun);
        if (ended != std::string::npos && output.compare(ended - 10, 12, "  SKIPPED ] ") == 0)
            continue;
        const size_t failed = output.find("[  FAILED  ] " + name + " (", begun);
        if (failed == std::string::npos ||
            output.substr(begun, failed - begun).find(kTracingRefused) == std::string::npos)
            unsaid += " " + name;
        else
            ++said;
    }
    if (run.timedOut || run.status == 0 || !unsaid.empty() || said == 0)
        return ::testing::AssertionFailure() << "run as a machine that refuses tracing (status "
                                             << run.status << (run.timedOut ? ", timed out" : "")
                                             << "), these did not fail saying so:" << unsaid << "\n"
                                             << output;
    return ::testing::AssertionSuccess();
}

SystemCallStepper::SystemCallStepper(pid_t child, int status, Wait wait)
    : m_child(child), m_status(status), m_wait(std::move(wait)) {}

bool SystemCallStepper::Next(SystemCallStop &call) {
    int pass = 0; // the signal the child stopped for last, which it is to get
    while (!m_lost && WIFSTOPPED(m_status)) {
        ::ptrace(PTRACE_SYSCALL, m_child, nullptr,
                 reinterpret_cast<void *>(static_cast<long>(pass)));
        pass = 0;
        const pid_t got = m_wait ? m_wait(m_child, m_status) : ::waitpid(m_child, &m_status, 0);
        if (got != m_child) {
            m_lost = true;
            return false;
        }
        if (!WIFSTOPPED(m_status))
            return false;
        // A plain SIGTRAP is the tracing's own (an exec's), not the child's to get.
        if (WSTOPSIG(m_status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(m_status) == SIGTRAP ? 0 : WSTOPSIG(m_status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_child, reinterpret_cast<void *>(sizeof info),
                     &info) <= 0)
            continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            m_entry = SystemCallStop();
            m_entry.number = info.entry.nr;
            std::copy(std::begin(info.entry.args), std::end(info.entry.args), m_entry.args);
            call = m_entry; // a derived type's own fields stay as they are
            return true;
        }
        if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            call = m_entry;
            call.exit = true;
            call.result = info.exit.rval;
            return true;
        }
    }
    return false;
}

} // namespace lumarc::testing
