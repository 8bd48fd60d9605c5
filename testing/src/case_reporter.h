// Names the part of a test program that is running (a case, a suite's set-up or tear-down, the
// global environments) in a line of its own when that part crashes, is stopped by a sanitizer,
// leaks, outlives its time limit (the watcher of the program's end keeps the limit and names it)
// or ends the program, so the output of a failed program never just ends at a "[ RUN ]" line. A
// part the program stops takes the processes it started with it. A part that ends leaving behind
// what it started (processes, threads), standard output or error closed or pointed elsewhere, or a
// process setting changed (process_settings.h) is named and fails the program. Only the program's
// own process is named: a child a case forked that crashes is the case's to judge. Used by the
// shared test main; one object for the whole program.
#pragma once

#include "descendants.h"
#include "harness_output.h"
#include "process_settings.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumarc::testing {

class CaseReporter {
public:
    // Installs the fatal-signal handlers for the signals no sanitizer handles and the hooks that
    // see the program end, and makes the program the one that inherits the processes its
    // descendants leave behind (so that it can find them when a part is stopped).
    // `runsTheCases`: false in a death test's child that runs the program again, whose end is
    // its parent's to judge.
    explicit CaseReporter(bool runsTheCases);
    // Stops the running part's limit. The handlers and hooks stay to the end of the process: a
    // crash or an end in a static object's destructor after the last case is named too.
    ~CaseReporter();
    CaseReporter(const CaseReporter &) = delete;
    CaseReporter &operator=(const CaseReporter &) = delete;

    // `part` runs from now on and is stopped, named, after `seconds` (0: no limit) by the
    // watcher of the program's end (a program with no watcher, one under a debugger, has no
    // limit).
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

    // The program's threads, the processes it started that run, its outputs and settings, as a
    // part (a case, a suite, the global environments) begins: given back to CheckPartEnd when it
    // has ended.
    struct PartStart {
        std::vector<pid_t> threads;
        std::vector<Descendant> processes;
        OpenFile output;
        OpenFile error;
        ProcessSettings settings;
    };
    static PartStart Begin();

    // What `part` left behind when it ended, each named in a line of its own: the harness's own
    // copies of standard output and error closed (made again, so the lines after it are seen);
    // standard output or error closed or pointed elsewhere (the program's own put back); threads it
    // started that still run after a short grace (which cannot be stopped; a thread left running
    // that later crashes or ends the program is named with the part that left it); processes it
    // started that still run after a few seconds (killed); the umask, a signal's action or the
    // signals blocked changed (put back). True when it left nothing.
    bool CheckPartEnd(const PartStart &start, const std::string &part);

    // Whether a part of this program left something behind; the program then fails.
    bool LeftSomething() const { return leftSomething_; }

private:
    bool CheckOutputs(const PartStart &start, const std::string &part);
    bool CheckThreads(const PartStart &start, const std::string &part);
    bool CheckProcesses(const PartStart &start, const std::string &part);

    bool leaked_ = false;
    bool leftSomething_ = false;
    // Threads named already: a later part's check does not count them again.
    std::vector<pid_t> reportedThreads_;
};

} // namespace lumarc::testing
