// Makes the calling process's file system calls behave, for the rest of its life, as on a file
// system that has neither a rename that refuses to replace (renameat2 with flags answers EINVAL)
// nor hard links (link and linkat answer EPERM), as FAT and some network file systems do. A
// seccomp filter does it, so it is for a child process only: no filter can be taken back.
#pragma once

#include "testing/system_call_filter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

namespace lumarc::testing {

// True when the filter is in place; false when the system refuses seccomp filters.
inline bool ActWithoutHardLinks() {
    // A plain rename (renameat2 without flags, which glibc's rename may use) goes on working.
    const sock_filter rules[] = {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
#if defined(SYS_link)
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 1, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    return InstallSystemCallFilter(rules, sizeof rules / sizeof rules[0]);
}

} // namespace lumarc::testing
