// A seccomp filter for the tests that make a process meet a system that refuses some calls (a
// machine that refuses tracing, a file system without hard links): for the rest of the calling
// thread's life, and of every process it starts, calls answer as the rules say. No filter can be
// taken back, so a case installs one in a child process, or in a program run for that purpose.
#pragma once

#include <linux/filter.h>

#include <cstddef>

namespace lumarc::testing {

// Installs `rules` (classic BPF over seccomp_data) behind a check that the call is this
// processor's and a load of the call's number, and before an answer that allows every call the
// rules let through. False, with errno set, where the system refuses the filter.
bool InstallSystemCallFilter(const sock_filter *rules, std::size_t count);

// Makes the system call `number` answer as `action` says (a seccomp return: SECCOMP_RET_ERRNO with
// an errno, SECCOMP_RET_TRAP, ...).
bool RefuseSystemCall(long number, unsigned action);

} // namespace lumarc::testing
