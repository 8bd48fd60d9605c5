// A child process traced by its parent (ptrace), as the tests that stop a child at its system
// calls start one, and the one message for a machine that refuses tracing: such a machine fails
// those cases saying so, told apart from a fault of the code they trace.
#pragma once

#include <gtest/gtest.h>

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

} // namespace lumarc::testing
