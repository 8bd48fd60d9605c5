// A child process traced by its parent (ptrace), as the tests that stop a child at its system
// calls start one, and the one message for a machine that refuses tracing: such a machine fails
// those cases saying so, told apart from a fault of the code they trace.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace lumarc::testing {

// What a child that could not be made traced ends with (AskToBeTraced).
inline constexpr int kTracingRefusedStatus = 126;

// The words a case that traces a child fails with where the machine refuses tracing.
extern const char kTracingRefused[];

// In a forked child, before it does anything to be traced: asks to be traced by its parent, and
// ends the child at once with kTracingRefusedStatus where the machine refuses. It makes system
// calls only, so a child of a program with threads may call it.
void AskToBeTraced();

// The first wait status of a child that called AskToBeTraced: success when it stopped for its
// tracer; else a failure that says the machine refuses tracing, or how the child ended.
::testing::AssertionResult StoppedForTracing(int status);

// Makes tracing fail in this process and every one it starts from now on (PTRACE_TRACEME,
// PTRACE_ATTACH and the rest answer EPERM), as a locked-down machine does (RefuseSystemCall,
// system_call_filter.h).
bool RefuseTracing();

// Runs this test program again with only `cases` ("Suite.Test"), as a machine that refuses tracing
// runs it ($LUMARC_TEST_REFUSE_TRACING): success when each of them ran and failed with
// kTracingRefused among its words; else a failure naming the cases that did not, and the run's
// output.
::testing::AssertionResult EachFailsSayingTracingIsRefused(const std::vector<std::string> &cases);

// One stop of a traced child at a system call: its entry, or its exit with the entry's number and
// arguments and the call's result (a negative errno for a failure).
struct SystemCallStop {
    bool exit = false;
    unsigned long long number = 0;
    unsigned long long args[6] = {};
    long long result = 0;
};

// Steps a traced child from one system call to the next. The child is stopped for its tracer
// (its first stop, `status` the wait status of it) and traced with PTRACE_O_TRACESYSGOOD. A stop
// for another signal is passed on to the child as it goes on, so it gets what it would untraced.
class SystemCallStepper {
public:
    // `wait` waits for the child as waitpid(child, &status, 0) does; a test may watch the child
    // meanwhile.
    using Wait = std::function<pid_t(pid_t child, int &status)>;

    SystemCallStepper(pid_t child, int status, Wait wait = {});

    // Lets the child run to its next system call stop and fills `call` from it; the fields of a
    // type derived from SystemCallStop keep what the caller set at the entry. False when the child
    // ended or could not be waited for.
    bool Next(SystemCallStop &call);

    // The wait status of the child's last stop or end.
    int Status() const { return m_status; }

private:
    pid_t m_child;
    int m_status;
    Wait m_wait;
    bool m_lost = false;
    SystemCallStop m_entry;
};

} // namespace lumarc::testing
