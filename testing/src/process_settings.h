// The settings of a test program's process that a part of the run may change and that every part
// after it would inherit, as the cases share one process: the umask, each signal's action, the
// signals the thread that runs the cases blocks and an alarm due. Unlike the working folder and the
// environment, which the test main gives each case as part of a place of its own and puts back
// silently, they are no place of the case's: a part (or the product code it calls: a library that
// ignores a signal when it loads, a handler it never removes) that leaves one changed is named, as
// for output and threads, and what it changed is put back so the parts after it run as they would
// alone. A part that changes one and puts it back itself is no fault.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace lumarc::testing {

struct ProcessSettings {
    mode_t umask = 0;
    bool umaskKnown = false;
    struct sigaction actions[NSIG] = {};
    bool actionKnown[NSIG] = {};
    sigset_t blocked = {};
    // An alarm (alarm(), setitimer's ITIMER_REAL) is due.
    bool alarmPending = false;

    // The settings now; `blocked` is the calling thread's.
    static ProcessSettings Now();
};

// Names `part` for each setting it left other than `before` (a line for the umask, one for the
// signals and the alarm), and puts those back (the signals blocked, in the calling thread; an
// alarm it left due is cancelled); true when it left them all as they were.
bool PutBackSettings(const ProcessSettings &before, const char *part);

} // namespace lumarc::testing
