// The one seccomp filter the tests install (system_call_filter.h).
#include "testing/system_call_filter.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace lumarc::testing {

// The caller's rules run with the call's number already loaded, and a call that passes them all
// reaches the closing allow.
bool InstallSystemCallFilter(const sock_filter *rules, std::size_t count) {
#if defined(__x86_64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this processor"
#endif
    // On a matching architecture the jump skips one instruction, the allow, and the number is
    // loaded; any other is allowed at once, since call numbers differ between architectures.
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    filter.insert(filter.end(), rules, rules + count);
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    // Without privileges the kernel takes a filter only after PR_SET_NO_NEW_PRIVS, so this order
    // matters.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool RefuseSystemCall(long number, unsigned action) {
    // An equal number goes on to the action; any other skips one instruction and lands on the
    // closing allow.
    const sock_filter rules[] = {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
    };
    return InstallSystemCallFilter(rules, sizeof rules / sizeof rules[0]);
}

} // namespace lumarc::testing
