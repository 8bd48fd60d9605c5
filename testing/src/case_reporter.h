// Names the part of a test program that is running (a case, a suite's set-up or tear-down, the
// global environments) in a line of its own when that part crashes, is stopped by a sanitizer,
// leaks, outlives its time limit or ends the program, so the output of a failed program never
// just ends at a "[ RUN ]" line. A part the program stops takes the processes it started with
// it. Used by the shared test main; one object for the whole program.
#pragma once

#include <string>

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

private:
    bool leaked_ = false;
};

} // namespace lumarc::testing
