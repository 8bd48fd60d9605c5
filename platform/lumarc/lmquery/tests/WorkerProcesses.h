// What /proc tells of the query processes a test's runs start: which run, in what state, and
// when one has ended. The kernel, not the code under test, is the judge.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::query::testing {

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

// The processes `parent` started that run a mail's queries, and those it has not collected.
inline std::vector<pid_t> QueryWorkers(pid_t parent = getpid()) {
    std::vector<pid_t> workers;
    DIR *processes = opendir("/proc");
    if (!processes)
        return workers;
    while (dirent *entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::optional<ProcessStat> process = StatOf(pid);
        if (process && process->name == "lmqueryworker" && process->parent == parent)
            workers.push_back(pid);
    }
    closedir(processes);
    return workers;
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

} // namespace lumarc::query::testing
