// Child processes: CreateProcessW over posix_spawn with an argument vector (never a shell), the
// process objects that handles refer to, and the reaping of children nobody waits for.
#include "process.h"

#include "errno_map.h"
#include "lumarc/cmdline.h"
#include "lumarc/codepage.h"
#include "lumarc/text.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char **environ;

namespace lumarc::win::detail {
namespace {

struct OrphanList {
    // A process forked while another thread reaped starts its first program here.
    std::mutex &mutex = LockKeptAcrossForks();
    std::vector<pid_t> pids;

    ~OrphanList() { Reap(); }
    void Reap() {
        std::lock_guard<std::mutex> lock(mutex);
        // Gone from the list once reaped, or once it is no longer our child to reap.
        pids.erase(std::remove_if(pids.begin(), pids.end(),
                                  [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                   pids.end());
    }
};

OrphanList &Orphans() {
    static OrphanList orphans;
    return orphans;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128 + static_cast<DWORD>(WTERMSIG(status));
    return 0;
}

bool IsRunnable(const std::string &path, DWORD *error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = ErrorFromErrno(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    return true;
}

std::string AbsolutePath(const std::string &path) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// The file to run, looked up as Windows would: a name with a directory is taken as it is (relative
// to our current directory), a bare name is searched on PATH unless the caller named the program
// itself. Checking here lets a program that cannot run fail the call, not the child.
std::string ResolveProgram(const std::string &name, bool searchPath, DWORD *error) {
    if (name.empty()) {
        *error = ERROR_FILE_NOT_FOUND;
        return {};
    }
    if (name.find('/') != std::string::npos || !searchPath)
        return IsRunnable(name, error) ? AbsolutePath(name) : std::string();
    const char *pathVariable = std::getenv("PATH");
    std::string directories = pathVariable ? pathVariable : "/bin:/usr/bin";
    *error = ERROR_FILE_NOT_FOUND;
    size_t start = 0;
    for (;;) {
        size_t end = directories.find(':', start);
        std::string directory = directories.substr(start, end - start);
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        DWORD candidateError = ERROR_SUCCESS;
        if (IsRunnable(candidate, &candidateError))
            return AbsolutePath(candidate);
        if (candidateError == ERROR_ACCESS_DENIED)
            *error = ERROR_ACCESS_DENIED; // there, but not runnable
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

std::vector<char *> PointersTo(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (auto &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProcessObject::ProcessObject(pid_t pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

ProcessObject::~ProcessObject() {
    if (!Reap()) {
        auto &orphans = Orphans();
        std::lock_guard<std::mutex> lock(orphans.mutex);
        orphans.pids.push_back(pid_);
    }
    if (pidfd_ >= 0)
        close(pidfd_);
}

bool ProcessObject::Reap() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exited_)
        return true;
    int status = 0;
    pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
        exited_ = true;
        exitCode_ = ExitCodeOf(status);
    } else if (reaped < 0 && errno == ECHILD) {
        // Someone else collected it (a host ignoring SIGCHLD, say); the exit code is lost.
        exited_ = true;
        exitCode_ = 0xFFFFFFFFu;
    }
    return exited_;
}

DWORD ProcessObject::Wait(DWORD milliseconds) {
    if (Reap())
        return WAIT_OBJECT_0;
    if (milliseconds == 0)
        return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
        // WNOWAIT leaves the child for Reap, which records the status under the lock.
        for (;;) {
            siginfo_t info;
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
                errno == EINTR)
                continue;
            if (Reap())
                return WAIT_OBJECT_0;
        }
    }
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0)
            return Reap() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        if (pidfd_ >= 0) {
            pollfd ready{pidfd_, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::min<long long>(remaining, INT_MAX)));
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<long long>(remaining, 5)));
        }
        if (Reap())
            return WAIT_OBJECT_0;
    }
}

DWORD ProcessObject::ExitCode() {
    if (!Reap())
        return STILL_ACTIVE;
    std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
}

std::shared_ptr<ProcessObject> StartProcess(const StartRequest &request, DWORD *error) {
    ReapOrphans();
    if (request.arguments.empty()) {
        *error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const std::wstring &name = request.program.empty() ? request.arguments[0] : request.program;
    std::string program = ResolveProgram(text::ToUtf8(name), request.searchPath, error);
    if (program.empty())
        return nullptr;
    if (!request.directory.empty()) {
        struct stat info;
        if (stat(request.directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            *error = ERROR_DIRECTORY;
            return nullptr;
        }
    }

    std::vector<std::string> arguments;
    for (const auto &argument : request.arguments)
        arguments.push_back(text::ToUtf8(argument));
    std::vector<char *> argv = PointersTo(arguments);
    std::vector<std::string> environment = request.environment;
    std::vector<char *> envp = PointersTo(environment);

    SpawnActions actions;
    if (!request.directory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), request.directory.c_str());
    // A Windows child starts with nothing blocked and nothing ignored; SIGPIPE in particular is
    // often ignored by hosts and would otherwise be inherited.
    SpawnAttributes attributes;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(attributes.get(), &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes.get(), &signals);
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                         request.hasEnvironment ? envp.data() : environ);
    if (rc != 0) {
        *error = ErrorFromErrno(rc);
        return nullptr;
    }
    return std::make_shared<ProcessObject>(pid);
}

void ReapOrphans() { Orphans().Reap(); }

} // namespace lumarc::win::detail

namespace {

template <typename Char> std::vector<std::string> EnvironmentBlock(const Char *block) {
    std::vector<std::string> entries;
    while (*block) {
        std::basic_string<Char> entry(block);
        if constexpr (sizeof(Char) == 1)
            entries.push_back(lumarc::text::ToUtf8(lumarc::win::FromCodePage(CP_ACP, entry)));
        else
            entries.push_back(lumarc::text::ToUtf8(entry));
        block += entry.size() + 1;
    }
    return entries;
}

} // namespace

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID environment,
                           LPCWSTR currentDirectory, LPSTARTUPINFOW,
                           LPPROCESS_INFORMATION processInformation) {
    using namespace lumarc::win::detail;
    if (!processInformation || (!applicationName && !commandLine)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    StartRequest request;
    if (commandLine)
        request.arguments = lumarc::win::SplitCommandLine(commandLine);
    if (applicationName) {
        // The program is named apart from the command line, whose first word is then only the
        // name the program sees; Windows does not search PATH for it.
        request.program = applicationName;
        request.searchPath = false;
        if (request.arguments.empty())
            request.arguments.push_back(applicationName);
    }
    if (currentDirectory)
        request.directory = lumarc::text::ToUtf8(currentDirectory);
    if (environment) {
        request.hasEnvironment = true;
        request.environment = (creationFlags & CREATE_UNICODE_ENVIRONMENT)
                                  ? EnvironmentBlock(static_cast<const wchar_t *>(environment))
                                  : EnvironmentBlock(static_cast<const char *>(environment));
    }
    DWORD error = ERROR_SUCCESS;
    auto process = StartProcess(request, &error);
    if (!process) {
        SetLastError(error);
        return FALSE;
    }
    processInformation->hProcess = InsertHandle(process);
    // The main thread of a Linux process ends with it, so its handle names the same object.
    processInformation->hThread = InsertHandle(process);
    processInformation->dwProcessId = static_cast<DWORD>(process->pid());
    processInformation->dwThreadId = static_cast<DWORD>(process->pid());
    return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = std::dynamic_pointer_cast<lumarc::win::detail::ProcessObject>(
        lumarc::win::detail::FindHandle(process));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

} // extern "C"
