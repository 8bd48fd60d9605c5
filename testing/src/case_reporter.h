// Names the part of a test program that is running (a case, a suite's set-up or tear-down, the
// global environments) in a line of its own when that part crashes, is stopped by a sanitizer,
// leaks, outlives its time limit or ends the program, so the output of a failed program never
// just ends at a "[ RUN ]" line. A part the program stops takes the processes it started with
// it, and a part that ends leaving processes it started running is named and fails the program.
// Used by the shared test main; one object for the whole program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumarc::testing {

class CaseReporter {
public:
    // Installs the fatal-signal handlers for the signals no sanitizer handles, the alarm and the
    // hooks that see the program end, and makes the program the one that inherits the processes
    // its descendants leave behind (so that it can find them when a part is stopped).
    CaseReporter();
    // Puts back the handlers it replaced and stops the alarm.
    ~CaseReporter();
    CaseReporter(const CaseReporter &) = delete;
    CaseReporter &operator=(const CaseReporter &) = delete;

    // `part` runs from now on and is stopped, named, after `seconds` (0: no limit).
    void Enter(const std::string &part, int seconds);

    // No part runs from now on; `place` names where the program is, for a sanitizer's report.
    // The program may end here.
    void Outside(const std::string &place);

    // Looks for memory that nothing reaches any more and, when some is found, names the running
    // part with the sanitizer's report, then says `then` (what happens next) on the same line;
    // true when none is found (or leaks are not checked in this build). Only the first check
    // that finds a leak reports: a later one would report the same blocks again under its name.
    bool CheckLeaks(const char *then);

    // Whether a check of this program found a leak.
    bool Leaked() const { return leaked_; }

    // A process by its id and start time (an id another process takes again comes with another).
    struct Process {
        pid_t pid;
        unsigned long long start;
        bool operator==(const Process &other) const {
            return pid == other.pid && start == other.start;
        }
    };
    // The processes the program started that run now: taken as a part (a case, a suite, the
    // global environments) begins, and given back to CheckProcesses when it has ended.
    static std::vector<Process> RunningProcesses();
    // The processes `part` started (running now, not in `before`) and left running when it
    // ended are given a few seconds to end; those still running then are killed, and a line
    // names the part and how many there were. True when none was left running.
    bool CheckProcesses(const std::vector<Process> &before, const std::string &part);
    // Whether a part of this program left processes running.
    bool LeftProcesses() const { return leftProcesses_; }

private:
    bool leaked_ = false;
    bool leftProcesses_ = false;
};

} // namespace lumarc::testing
