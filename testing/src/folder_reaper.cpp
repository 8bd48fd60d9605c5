// The reaper of a test program's folder (see folder_reaper.h).
#include "folder_reaper.h"

#include "end_watcher.h"
#include "testing/private_home.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace lumarc::testing {
namespace {

namespace fs = std::filesystem;

// The write end of the reaper's pipe, in the program (and in its watcher until it lets go).
int g_handOver = -1;
bool g_handed = false;

// What the program hands over, written at once (a pipe's write of at most PIPE_BUF bytes is never
// split): "<pid> <device> <inode> <folder>", ended by a NUL.
struct Handed {
    pid_t program = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string folder;
};

bool Parse(const std::string &record, Handed &handed) {
    const size_t end = record.find('\0');
    if (end == std::string::npos)
        return false; // cut short: the program died half-way through its write
    long program = 0;
    int consumed = 0;
    if (std::sscanf(record.c_str(), "%ld %llu %llu %n", &program, &handed.device, &handed.inode,
                    &consumed) != 3 ||
        program <= 0)
        return false;
    handed.program = static_cast<pid_t>(program);
    handed.folder = record.substr(static_cast<size_t>(consumed), end - consumed);
    return !handed.folder.empty() && handed.folder[0] == '/';
}

void Pause(long milliseconds) {
    const timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

// The start time /proc gives a process (clock ticks since the machine started); 0 when it is gone
// or has ended.
unsigned long long StartOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    const int handle = open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return 0;
    char text[1024];
    const ssize_t length = read(handle, text, sizeof text - 1);
    close(handle);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    const char *closing = std::strrchr(text, ')');
    if (closing == nullptr || closing[1] != ' ' || closing[2] == 'Z' || closing[2] == 'X')
        return 0;
    // The state is the third field, the start time the 22nd.
    const char *field = closing + 2;
    for (int number = 3; number < 22 && field != nullptr; ++number) {
        field = std::strchr(field, ' ');
        if (field != nullptr)
            ++field;
    }
    return field != nullptr ? std::strtoull(field, nullptr, 10) : 0;
}

// Waits for the program's process to end: a case that closed every descriptor above 2 ended the
// pipe long before. Through a descriptor of the process where the kernel gives one; else by its
// start time, asked ten times a second, so an id given again to another process is not waited for.
void AwaitTheProgram(pid_t program, int processHandle, unsigned long long start) {
    if (processHandle >= 0) {
        pollfd ended = {processHandle, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
    while (start != 0 && StartOf(program) == start)
        Pause(100);
}

// Removes the folder when it is still the one handed over. A process of the program that is still
// being killed may add a file as the folder goes: a few more tries.
void Remove(const Handed &handed) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct stat found = {};
        if (lstat(handed.folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) ||
            found.st_dev != handed.device || found.st_ino != handed.inode)
            return; // gone already (the main removed it), or no longer the program's
        std::string failure;
        if (RemoveFolder(handed.folder, &failure))
            return;
        if (attempt == 19)
            std::fprintf(stderr, "the test program's folder %s could not be removed: %s\n",
                         handed.folder.c_str(), failure.c_str());
        Pause(50);
    }
}

[[noreturn]] void Reap(int handOver) {
    // Out of the way of whatever the program's folder or its starter's is.
    if (chdir("/") != 0)
        _exit(1);
    // A terminal's signals do not reach a session of its own; a signal sent by name would still
    // leave the folder behind.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
        std::signal(signal, SIG_IGN);
    // Only the pipe and the outputs: no descriptor a runner waits on is held beyond them.
    const int alive = 3;
    if (handOver != alive) {
        if (dup2(handOver, alive) != alive)
            _exit(1);
        close(handOver);
    }
    syscall(SYS_close_range, alive + 1, ~0U, 0);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing > STDIN_FILENO) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }

    std::string record;
    char buffer[PIPE_BUF];
    Handed handed;
    int processHandle = -1;
    unsigned long long start = 0;
    for (;;) {
        const ssize_t got = read(alive, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        record.append(buffer, static_cast<size_t>(got));
        if (Parse(record, handed)) {
            // Only the first folder handed counts, and from now on the program's own end is
            // waited for, not the pipe's: a child it forked without exec holds the pipe for as
            // long as it runs, which may be well past the program's end.
            processHandle = static_cast<int>(syscall(SYS_pidfd_open, handed.program, 0));
            start = StartOf(handed.program);
            break;
        }
    }
    close(alive);
    if (handed.program != 0) {
        AwaitTheProgram(handed.program, processHandle, start);
        Remove(handed);
    }
    _exit(0);
}

} // namespace

void StartTheFolderReaper(char **argv) {
    if (InADeathTestsChild(argv))
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::fflush(nullptr);
    const pid_t between = fork();
    if (between == 0) {
        // The reaper's parent ends at once, so the reaper is no child of the program's and a
        // session of its own keeps it out of every process group the program's end kills.
        close(ends[1]);
        setsid();
        if (fork() == 0)
            Reap(ends[0]);
        _exit(0);
    }
    close(ends[0]);
    if (between < 0) {
        close(ends[1]);
        return; // no reaper: the folder is left as it was before there was one
    }
    while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
    g_handOver = ends[1];
}

void LeaveTheFolderReaperToTheProgram() {
    if (g_handOver >= 0)
        close(g_handOver);
    g_handOver = -1;
}

void RemoveAtTheProgramsEnd(const std::string &folder) {
    if (g_handOver < 0 || g_handed || std::getenv("LUMARC_KEEP_TEST_HOME") != nullptr)
        return;
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    struct stat found = {};
    if (error || lstat(absolute.c_str(), &found) != 0)
        return;
    const std::string record = std::to_string(getpid()) + " " +
                               std::to_string(static_cast<unsigned long long>(found.st_dev)) + " " +
                               std::to_string(static_cast<unsigned long long>(found.st_ino)) + " " +
                               absolute.string() + '\0';
    if (record.size() > PIPE_BUF) {
        std::fprintf(stderr,
                     "the test program's folder %s is too long a name to hand over: it is "
                     "left behind when the program ends before its main returns\n",
                     folder.c_str());
        return;
    }
    g_handed =
        write(g_handOver, record.data(), record.size()) == static_cast<ssize_t>(record.size());
}

} // namespace lumarc::testing
