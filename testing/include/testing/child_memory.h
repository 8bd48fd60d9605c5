// Reading a traced child's memory: the tests that stop a child at its system calls (ptrace) read
// the paths it names from there.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <string>

namespace lumarc::testing {

// The NUL-terminated string at `address` in `child`'s memory, at most 4 KiB of it.
inline std::string ReadChildString(pid_t child, unsigned long long address) {
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        iovec local{buffer, sizeof buffer};
        iovec remote{reinterpret_cast<void *>(address + text.size()), sizeof buffer};
        const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
        if (got <= 0)
            break;
        const size_t end = std::string(buffer, static_cast<size_t>(got)).find('\0');
        if (end != std::string::npos)
            return text + std::string(buffer, end);
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

} // namespace lumarc::testing
