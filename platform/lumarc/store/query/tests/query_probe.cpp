// A program for the query process's start: it runs hand-written SQL on the database named on its
// command line as any caller of the store would, and prints the first cell of each row, or
// "failed: " and the failure's words. A test starts it with the store's library found elsewhere
// than beside the query process's program.
//
// With a third argument "end-with-worker" it keeps its runner and the run's process to the end of
// the program: once its static objects are gone (an exit handler registered before the store's
// first use runs after them), it kills the process and gives the store's threads time to see that.
#include "lumarc/store/QueryRun.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Kept to the end of the program on purpose; reachable, so no leak.
lumarc::store::QueryRunner *g_kept = nullptr;
std::unique_ptr<lumarc::store::QueryRun> *g_keptRun = nullptr;

// The processes whose parent is this one, read from /proc.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    DIR *proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        pid_t parent = 0;
        char state = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid())
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

void EndWorkersAfterTheStatics() {
    for (pid_t child : Children())
        kill(child, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

} // namespace

int main(int argc, char **argv) {
    const bool endWithWorker = argc == 4 && std::strcmp(argv[3], "end-with-worker") == 0;
    if (argc != 3 && !endWithWorker)
        return 2;
    if (endWithWorker)
        std::atexit(EndWorkersAfterTheStatics);
    try {
        auto runner = std::make_unique<lumarc::store::QueryRunner>(argv[1], true);
        auto run = std::make_unique<std::unique_ptr<lumarc::store::QueryRun>>(
            runner->Start(argv[2], {}));
        std::vector<lumarc::store::RowCell> row;
        while ((*run)->Next(row))
            std::printf("%s\n", row.at(0).text.c_str());
        if (endWithWorker) {
            g_kept = runner.release();
            g_keptRun = run.release();
        }
    } catch (const lumarc::store::QueryFailure &failure) {
        std::printf("failed: %s\n", failure.what());
    }
    std::fflush(stdout);
    return 0;
}
