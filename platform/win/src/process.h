// Child processes started without a shell, as kernel objects that handles refer to.
#pragma once

#include "handle_table.h"

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumarc::win::detail {

class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid);
    // A child that is still running is handed to the orphan reaper, so it never stays a zombie.
    ~ProcessObject() override;
    ProcessObject(const ProcessObject &) = delete;
    ProcessObject &operator=(const ProcessObject &) = delete;

    DWORD Wait(DWORD milliseconds) override;
    // STILL_ACTIVE while the process runs; a process killed by signal n exits with 128 + n.
    DWORD ExitCode();
    pid_t pid() const { return pid_; }

private:
    bool Reap();

    const pid_t pid_;
    int pidfd_ = -1; // readable once the process ends; -1 where the kernel lacks pidfd_open
    std::mutex mutex_;
    bool exited_ = false;
    DWORD exitCode_ = 0;
};

struct StartRequest {
    std::vector<std::wstring> arguments; // what the program receives as its argv
    std::wstring program;                // empty: arguments[0]
    bool searchPath = true;              // look a name without '/' up on PATH
    std::string directory;               // empty: the caller's
    bool hasEnvironment = false;         // false: the caller's environment
    std::vector<std::string> environment;
};

// Checks that the program exists and may run, then starts it. Null with *error set when not.
std::shared_ptr<ProcessObject> StartProcess(const StartRequest &request, DWORD *error);

// Reaps the children whose last handle was closed while they were still running.
void ReapOrphans();

} // namespace lumarc::win::detail
