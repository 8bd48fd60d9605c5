// The part of a test program that is running, and the lines that name it when it crashes, trips a
// sanitizer, leaks or outlives its limit (see case_reporter.h).
#include "case_reporter.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

// The sanitizer runtimes' interface, present only in a sanitized build (weak: null otherwise).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace lumarc::testing {
namespace {

// What the handlers read: plain buffers written only outside them, so that a handler does no
// more than write(2).
char g_part[512] = "the program outside any test";
char g_timeout[1024] = {};
// Whether the sanitizer's summary of the running report named the part already.
volatile sig_atomic_t g_named = 0;

// Signals that end the program, each with the action it had before, for the ones this program
// handles (those the sanitizers already report are left to them).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction g_previous[NSIG] = {};
bool g_installed[NSIG] = {};
// A stack for the handler when the fault is an overflow of the program's own stack.
alignas(16) char g_alternateStack[64 * 1024];

void WriteText(const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

const char *SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "a fatal signal";
    }
}

void Crashed(int signal, siginfo_t *info, void *) {
    WriteText("\n[  CRASHED ] ");
    WriteText(g_part);
    WriteText(": ");
    WriteText(SignalName(signal));
    WriteText("\n");
    // The action the signal had before (the default: the program ends with the signal). A fault
    // the processor raised comes back when the instruction runs again; a signal that was sent is
    // sent again, and arrives once this handler has returned.
    sigaction(signal, &g_previous[signal], nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

// Clears the stack below the caller, where the frames of the cases that ran left addresses that
// the leak check would otherwise take for references still held.
__attribute__((noinline)) void ClearStackBelow() {
    char area[256 * 1024];
    std::memset(area, 0, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

void Expired(int) {
    WriteText(g_timeout);
    _exit(124);
}

// A report of the sanitizer that ends the program without a summary line of its own.
void Died() {
    if (g_named)
        return;
    WriteText("\n[  CRASHED ] ");
    WriteText(g_part);
    WriteText(": stopped by the sanitizer report above\n");
}

} // namespace

CaseReporter::CaseReporter() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alternate = {};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        sigaltstack(&alternate, nullptr);
    }
    for (int signal : kFatalSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL ||
            (previous.sa_flags & SA_SIGINFO) != 0)
            continue; // the sanitizer's own handler reports it, and names the part through
                      // its summary below
        struct sigaction action = {};
        action.sa_sigaction = &Crashed;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0) {
            g_previous[signal] = previous;
            g_installed[signal] = true;
        }
    }
    struct sigaction alarm = {};
    alarm.sa_handler = &Expired;
    sigaction(SIGALRM, &alarm, nullptr);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(&Died);
}

CaseReporter::~CaseReporter() {
    ::alarm(0);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    for (int signal : kFatalSignals)
        if (g_installed[signal])
            sigaction(signal, &g_previous[signal], nullptr);
}

void CaseReporter::Enter(const std::string &part, int seconds) {
    ::alarm(0);
    g_named = 0;
    std::snprintf(g_part, sizeof g_part, "%s", part.c_str());
    std::snprintf(g_timeout, sizeof g_timeout,
                  "\n[  TIMEOUT ] %s did not finish within its time limit of %d s; stopping the "
                  "test program\n",
                  part.c_str(), seconds);
    if (seconds > 0)
        ::alarm(static_cast<unsigned>(seconds));
}

bool CaseReporter::CheckLeaks(const char *then) {
    if (leaked_ || !__lsan_do_recoverable_leak_check)
        return true;
    // The check is the harness's work, not the part's: it does not count against its limit.
    ::alarm(0);
    ClearStackBelow();
    if (__lsan_do_recoverable_leak_check() == 0)
        return true;
    leaked_ = true;
    g_named = 0;
    WriteText("[   LEAKED ] ");
    WriteText(g_part);
    WriteText(": the leak report above; ");
    WriteText(then);
    WriteText("\n");
    return false;
}

} // namespace lumarc::testing

// The UndefinedBehaviorSanitizer writes no summary line unless asked, and its summary is where the
// running part is named. Read by the runtime before main; UBSAN_OPTIONS still wins.
extern "C" __attribute__((visibility("default"), used)) const char *__ubsan_default_options() {
    return "print_summary=1";
}

// Called by the AddressSanitizer when it starts a report that will end the program: the report
// (its stacks symbolized) is not cut short by the running part's time limit.
extern "C" __attribute__((visibility("default"), used)) void __asan_on_error() { ::alarm(0); }

// Called by every sanitizer at the end of each report (an error, a fatal signal it caught, the
// leaks found) with its one-line summary, which this replaces: the summary, then the running part
// on a line of its own. The runtimes look this name up in the program, as they do their options.
extern "C" __attribute__((visibility("default"), used)) void
__sanitizer_report_error_summary(const char *summary) {
    using namespace lumarc::testing;
    WriteText(summary);
    WriteText("\n[ SANITIZER] ");
    WriteText(g_part);
    WriteText(": ");
    WriteText(std::strncmp(summary, "SUMMARY: ", 9) == 0 ? summary + 9 : summary);
    WriteText("\n");
    g_named = 1;
}
