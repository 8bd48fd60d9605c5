// What /proc tells of the query processes a test's runs start: which run, in what state, when one
// has ended, and the descriptors the test's process holds. The kernel, not the code under test, is
// the judge.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::store::testing {

// What /proc tells of a process: its name, its state and its parent.
struct ProcessStat {
    std::string name;
    char state = 0;
    long parent = 0;
};

inline std::optional<ProcessStat> StatOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t nameStart = line.find('(');
    const size_t nameEnd = line.rfind(')');
    ProcessStat process;
    if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart ||
        std::sscanf(line.c_str() + nameEnd + 1, " %c %ld", &process.state, &process.parent) != 2)
        return std::nullopt;
    process.name = line.substr(nameStart + 1, nameEnd - nameStart - 1);
    return process;
}

// The query processes `parent` started, running or not yet collected ('Z'). Read from the lists
// the kernel keeps of each of the parent's threads' children, not from every process of /proc: a
// busy machine has thousands, and a test that asks after every run would read them all each time.
inline std::vector<pid_t> QueryWorkers(pid_t parent = getpid()) {
    std::vector<pid_t> workers;
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR *threads = opendir(tasks.c_str());
    if (!threads)
        return workers;
    while (dirent *thread = readdir(threads)) {
        if (thread->d_name[0] == '.')
            continue;
        std::ifstream children(tasks + "/" + thread->d_name + "/children");
        pid_t child = 0;
        while (children >> child) {
            const std::optional<ProcessStat> process = StatOf(child);
            if (process && process->name == "lmqueryworker" && process->parent == parent)
                workers.push_back(child);
        }
    }
    closedir(threads);
    return workers;
}

// The states of this process's query processes, a letter each as /proc gives it ('Z': ended and
// not collected).
inline std::string QueryWorkerStates() {
    std::string states;
    for (pid_t worker : QueryWorkers())
        if (std::optional<ProcessStat> process = StatOf(worker))
            states += process->state;
    return states;
}

// Whether this process's child `pid` has ended (and waits to be collected), waited for up to
// `limit`. Asked of the kernel's wait, not of the state /proc shows: a process of several threads
// shows its first thread ended while the others are still ending, and only then can be collected.
inline bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Whether `pid` is neither running nor waiting to be collected, waited for up to `limit`: collected
// here (an orphan becomes this program's child, the test main being its descendants' reaper), or
// gone from /proc, another process having collected it.
inline bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        struct stat gone {};
        if (stat(folder.c_str(), &gone) != 0 && errno == ENOENT)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// The files that `pid` holds open and that no folder lists (SQLite's temporary files are removed
// from their folder as soon as they are made): how many, and their bytes as the file system
// tells. With `sqliteOnly`, only SQLite's own temporary files count (named "etilqs_..." by
// SQLite): a test program also holds removed files that are no temporary storage of its runs,
// such as the registry of an earlier case whose folder is gone (kept open until a case opens its
// own) or a log its runner handed it and removed.
struct RemovedFiles {
    int files = 0;
    int64_t bytes = 0;
};
inline RemovedFiles RemovedFilesHeld(pid_t pid, bool sqliteOnly = false) {
    RemovedFiles held;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *files = opendir(folder.c_str());
    if (!files)
        return held;
    while (dirent *entry = readdir(files)) {
        const std::string path = folder + "/" + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const std::string named(target, static_cast<size_t>(length));
        const std::string removed = " (deleted)";
        // A memfd (the totals' shared segment) reads as a removed file, but holds no disk.
        if (named.rfind("/memfd:", 0) == 0)
            continue;
        if (sqliteOnly && named.find("/etilqs_") == std::string::npos)
            continue;
        struct stat file {};
        if (named.size() > removed.size() &&
            named.compare(named.size() - removed.size(), removed.size(), removed) == 0 &&
            stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
            ++held.files;
            held.bytes += file.st_size;
        }
    }
    closedir(files);
    return held;
}

inline int64_t TemporaryBytes(pid_t pid, bool sqliteOnly = false) {
    return RemovedFilesHeld(pid, sqliteOnly).bytes;
}

// The query processes this process started that were not among `before`.
inline std::vector<pid_t> WorkersSince(const std::vector<pid_t> &before) {
    std::vector<pid_t> workers = QueryWorkers();
    for (pid_t earlier : before)
        workers.erase(std::remove(workers.begin(), workers.end(), earlier), workers.end());
    return workers;
}

// The most the query processes of this one held in temporary files at once while it lived,
// looked at every millisecond.
class TemporaryFilesWatch {
public:
    TemporaryFilesWatch()
        : watching_([this] {
              while (!done_) {
                  int64_t now = 0;
                  for (pid_t worker : QueryWorkers())
                      now += TemporaryBytes(worker);
                  most_ = std::max<int64_t>(most_, now);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~TemporaryFilesWatch() { Stop(); }
    TemporaryFilesWatch(const TemporaryFilesWatch &) = delete;
    TemporaryFilesWatch &operator=(const TemporaryFilesWatch &) = delete;
    int64_t Most() {
        Stop();
        return most_;
    }

private:
    void Stop() {
        done_ = true;
        if (watching_.joinable())
            watching_.join();
    }

    std::atomic<bool> done_{false};
    std::atomic<int64_t> most_{0};
    std::thread watching_;
};

// The descriptors this process holds open.
inline size_t OpenDescriptors() {
    size_t count = 0;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return 0;
    while (dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    return count - 1; // the listing's own
}

} // namespace lumarc::store::testing
