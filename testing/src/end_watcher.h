// The watcher of a test program's end. The program's main goes on in a child process; the process
// CTest started stays behind as its parent, waits for it and ends as it ended. An end that no hook
// of the program sees (`_exit`, a signal no handler can catch, such as SIGKILL) is named there:
// the part that was running, read from memory the two processes share, and how the program
// ended. An end with success before the main returned fails, so CTest, which takes status 0 for
// a pass, never passes a program whose cases did not all run. The watcher keeps the running
// part's time limit: a part that outlives it is named and the program killed, whatever the part
// did with its signals. The watcher is the subreaper of what the program leaves: processes still
// running when the program has ended are killed and named, so they do not keep the output open.
// When the watcher itself is killed (a runner ends the process it started, or its process group,
// which the program is not in), a thread of the program's harness, which no signal a case blocks
// or ignores can hold back, kills what the running part started, names the part and ends the
// program. A signal the watcher is sent to end or stop the program (a terminal's ^C, ^Z) is passed
// on to it.
#pragma once

#include <atomic>
#include <csignal>

namespace lumarc::testing {

// What the program's process tells its watcher, in memory the two share: written by the program
// outside its handlers (endNamed and the limit's pause also by them), read by the watcher.
struct RunRecord {
    // Counts the writes of the part and its limit: odd while one is under way, so the watcher
    // reads the three as one.
    std::atomic<unsigned> change;
    // The part running now, or where the program is when no part runs.
    char part[512];
    // The running part's limit in seconds, and when it runs out (CLOCK_MONOTONIC, in
    // nanoseconds; 0 for no limit).
    int seconds;
    std::atomic<long long> deadline;
    // A line of the program named the part in which the program ended.
    volatile sig_atomic_t endNamed;
    // The main returned, with this status.
    volatile sig_atomic_t mainReturned;
    volatile sig_atomic_t mainStatus;
};

// The program's record (shared with the watcher once WatchTheProgramsEnd has started it).
RunRecord &TheRunRecord();

// Whether this process is a death test's child that runs the program again for one statement
// (gtest's threadsafe style), which runs no case of its own.
bool InADeathTestsChild(char **argv);

// Starts the watcher and returns in the program's process, which goes on with the main. Nothing
// is started in a death test's child that runs the program again (its parent waits for that very
// process) or under a debugger (which would follow the watcher, not the cases): such a program
// has no time limit.
void WatchTheProgramsEnd(char **argv);

// `part` runs from now on, with a limit of `seconds` from now (0: none).
void RecordPart(const char *part, int seconds);

// The running part's limit stops: the harness's own work (its checks at a part's end, a
// sanitizer's report) does not count against it. A handler may call it.
void PauseTheLimit();

// The main has ended with `status`: an end with it from now on is the program's own.
void MainReturned(int status);

} // namespace lumarc::testing
