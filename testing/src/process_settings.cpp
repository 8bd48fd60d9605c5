// The process settings a part leaves changed, named and put back (see process_settings.h).
#include "process_settings.h"

#include "descendants.h"
#include "harness_output.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace lumarc::testing {
namespace {

bool SameSet(const sigset_t &one, const sigset_t &other) {
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&one, signal) != sigismember(&other, signal))
            return false;
    return true;
}

// Whether two actions do the same. The default action and ignoring are the same whatever flags
// and mask come with them: signal() puts the default back with flags of its own.
bool SameAction(const struct sigaction &one, const struct sigaction &other) {
    if (one.sa_handler != other.sa_handler)
        return false;
    if (one.sa_handler == SIG_DFL || one.sa_handler == SIG_IGN)
        return true;
    return one.sa_flags == other.sa_flags && SameSet(one.sa_mask, other.sa_mask);
}

const char *WhatItDoes(const struct sigaction &action) {
    if (action.sa_handler == SIG_DFL)
        return " default";
    return action.sa_handler == SIG_IGN ? " ignored" : " handled";
}

} // namespace

ProcessSettings ProcessSettings::Now() {
    // One read of what the kernel tells: the umask read, not set and set back (a thread of the
    // program may create a file meanwhile), and which signals are ignored or caught, so that only
    // the few caught (the sanitizers', the harness's) are asked for their handler.
    ProcessSettings settings;
    char text[4096];
    if (!ReadOwnStatus(text, sizeof text))
        return settings;
    unsigned long long mask = 0;
    settings.umaskKnown = StatusNumber(text, "Umask", 8, mask);
    settings.umask = static_cast<mode_t>(mask);
    unsigned long long ignored = 0;
    unsigned long long caught = 0;
    const bool signalsKnown =
        StatusNumber(text, "SigIgn", 16, ignored) && StatusNumber(text, "SigCgt", 16, caught);
    for (int signal = 1; signal < NSIG && signalsKnown; ++signal) {
        const unsigned long long bit = 1ull << (signal - 1);
        struct sigaction &action = settings.actions[signal];
        if ((caught & bit) != 0) {
            // Those the C library keeps for itself cannot be asked, nor changed by a case.
            settings.actionKnown[signal] = sigaction(signal, nullptr, &action) == 0;
            continue;
        }
        action.sa_handler = (ignored & bit) != 0 ? SIG_IGN : SIG_DFL;
        settings.actionKnown[signal] = true;
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &settings.blocked);
    itimerval alarm = {};
    settings.alarmPending = getitimer(ITIMER_REAL, &alarm) == 0 &&
                            (alarm.it_value.tv_sec | alarm.it_value.tv_usec) != 0;
    return settings;
}

bool PutBackSettings(const ProcessSettings &before, const char *part) {
    const ProcessSettings now = ProcessSettings::Now();
    bool kept = true;
    if (before.umaskKnown && now.umaskKnown && now.umask != before.umask) {
        kept = false;
        umask(before.umask);
        HarnessLine line(Mark::Umask, part);
        line << "the umask was ";
        line.Octal(now.umask, 4) << " when it ended, not ";
        line.Octal(before.umask, 4) << ", and is put back";
    }

    bool actions[NSIG] = {};
    bool blocked[NSIG] = {};
    bool changed = false;
    for (int signal = 1; signal < NSIG; ++signal) {
        actions[signal] = before.actionKnown[signal] && now.actionKnown[signal] &&
                          !SameAction(before.actions[signal], now.actions[signal]);
        blocked[signal] = sigismember(&before.blocked, signal) != sigismember(&now.blocked, signal);
        changed = changed || actions[signal] || blocked[signal];
    }
    // An alarm a part set and left would end the program with SIGALRM in a later part.
    const bool alarmLeft = now.alarmPending && !before.alarmPending;
    changed = changed || alarmLeft;
    if (!changed)
        return kept;
    HarnessLine line(Mark::Signals, part);
    line << "signal settings were changed when it ended (";
    const char *separator = "";
    for (int signal = 1; signal < NSIG; ++signal) {
        if (actions[signal]) {
            sigaction(signal, &before.actions[signal], nullptr);
            line << separator;
            line.Signal(signal) << WhatItDoes(now.actions[signal]);
            separator = ", ";
        }
        if (blocked[signal]) {
            line << separator;
            line.Signal(signal) << (sigismember(&now.blocked, signal) ? " blocked" : " unblocked");
            separator = ", ";
        }
    }
    if (alarmLeft) {
        const itimerval none = {};
        setitimer(ITIMER_REAL, &none, nullptr);
        line << separator << "an alarm pending";
    }
    pthread_sigmask(SIG_SETMASK, &before.blocked, nullptr);
    line << "), and are put back";
    return false;
}

} // namespace lumarc::testing
