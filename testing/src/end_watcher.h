// The watcher of a test program's end. The program's main goes on in a child process; the process
// CTest started stays behind as its parent, waits for it and ends as it ended. An end that no hook
// of the program sees (`_exit`, a signal no handler can catch, such as SIGKILL) is named there:
// the part that was running, read from memory the two processes share, and how the program
// ended. An end with success before the main returned fails, so CTest, which takes status 0 for
// a pass, never passes a program whose cases did not all run. The watcher is the subreaper of
// what the program leaves: processes still running when the program has ended are killed and
// named, so they do not keep the output open.
#pragma once

#include <csignal>

namespace lumarc::testing {

// What the program's process tells its watcher, in memory the two share: written by the program
// outside its handlers (endNamed also by them), read by the watcher once the program has ended.
struct RunRecord {
    // The part running now, or where the program is when no part runs.
    char part[512];
    // A line of the program named the part in which the program ended.
    volatile sig_atomic_t endNamed;
    // The main returned, with this status.
    volatile sig_atomic_t mainReturned;
    volatile sig_atomic_t mainStatus;
};

// The program's record (shared with the watcher once WatchTheProgramsEnd has started it).
RunRecord &TheRunRecord();

// Starts the watcher and returns in the program's process, which goes on with the main. Nothing
// is started in a death test's child that runs the program again (its parent waits for that very
// process) or under a debugger (which would follow the watcher, not the cases).
void WatchTheProgramsEnd(char **argv);

// The main has ended with `status`: an end with it from now on is the program's own.
void MainReturned(int status);

} // namespace lumarc::testing
