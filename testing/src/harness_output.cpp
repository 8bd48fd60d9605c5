// The test main's own output: the standard output and error the program started with, kept apart
// from descriptors 1 and 2, which a case may close or redirect, and the lines written there (see
// harness_output.h).
#include "harness_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace lumarc::testing {
namespace {

// The kept copies of standard output and error (-1: the program started without one), and the
// program's own process. Far above the descriptors a case opens, so a case that closes what it
// opened does not close them.
struct Kept {
    int descriptor = -1;
};
Kept g_kept[3];
pid_t g_program = 0;

Kept Keep(int descriptor) {
    Kept kept;
    for (int lowest : {700, 100, 3}) {
        kept.descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest);
        if (kept.descriptor >= 0 || errno == EBADF)
            break;
    }
    return kept;
}

void Write(const char *text, size_t length) {
    const int kept = g_kept[STDERR_FILENO].descriptor;
    const int output = kept >= 0 && InProgramProcess() ? kept : STDERR_FILENO;
    while (length > 0) {
        ssize_t written = write(output, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Each mark as the line shows it, and whether its line names the end of the program.
struct MarkText {
    const char *text;
    bool endsTheProgram;
};
MarkText TextOf(Mark mark) {
    switch (mark) {
    case Mark::Crashed:
        return {"[  CRASHED ]", true};
    case Mark::Timeout:
        return {"[  TIMEOUT ]", true};
    case Mark::Sanitizer:
        return {"[ SANITIZER]", false};
    case Mark::Leaked:
        return {"[   LEAKED ]", false};
    case Mark::Exited:
        return {"[   EXITED ]", true};
    case Mark::Stopped:
        return {"[  STOPPED ]", false};
    case Mark::Threads:
        return {"[  THREADS ]", false};
    case Mark::Output:
        return {"[   OUTPUT ]", false};
    case Mark::Umask:
        return {"[    UMASK ]", false};
    case Mark::Signals:
        return {"[  SIGNALS ]", false};
    }
    return {"[  HARNESS ]", false};
}

} // namespace

void KeepStandardOutputs(bool runsTheCases) {
    g_program = runsTheCases ? getpid() : 0;
    g_kept[STDOUT_FILENO] = Keep(STDOUT_FILENO);
    g_kept[STDERR_FILENO] = Keep(STDERR_FILENO);
}

bool InProgramProcess() { return g_program != 0 && getpid() == g_program; }

HarnessLine::HarnessLine(Mark mark, const char *part) {
    const MarkText text = TextOf(mark);
    if (text.endsTheProgram)
        *this << "\n";
    *this << text.text << " " << part << (mark == Mark::Timeout ? " " : ": ");
}

HarnessLine::~HarnessLine() {
    *this << "\n";
    Flush();
}

HarnessLine &HarnessLine::operator<<(const char *text) {
    for (; text != nullptr && *text != '\0'; ++text) {
        if (length_ == sizeof text_)
            Flush(); // a line longer than the storage is written in pieces
        text_[length_++] = *text;
    }
    return *this;
}

HarnessLine &HarnessLine::operator<<(long number) {
    char digits[24];
    char *first = digits + sizeof digits - 1;
    *first = '\0';
    unsigned long left =
        number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        *--first = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left > 0);
    if (number < 0)
        *--first = '-';
    return *this << first;
}

HarnessLine &HarnessLine::Octal(unsigned long number, int digits) {
    char text[24] = {};
    for (int i = digits - 1; i >= 0 && i < static_cast<int>(sizeof text) - 1; --i, number /= 8)
        text[i] = static_cast<char>('0' + number % 8);
    return *this << text;
}

HarnessLine &HarnessLine::Signal(int signal) {
    const char *name = sigabbrev_np(signal);
    if (name != nullptr)
        return *this << "SIG" << name;
    // The C library names no real-time signal; they are counted from either end of their range.
    if (signal == SIGRTMIN || signal == SIGRTMAX)
        return *this << (signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMAX");
    if (signal > SIGRTMIN && signal < SIGRTMAX)
        return *this << "SIGRTMIN+" << static_cast<long>(signal - SIGRTMIN);
    return *this << "signal " << static_cast<long>(signal);
}

void HarnessLine::Flush() {
    Write(text_, length_);
    length_ = 0;
}

void WriteStopped(const char *part, int count, const char *when) {
    const bool one = count == 1;
    HarnessLine(Mark::Stopped, part)
        << static_cast<long>(count)
        << (one ? " process it started was" : " processes it started were")
        << " still running when " << when << " ended and " << (one ? "is" : "are") << " killed";
}

void WriteText(const char *text) { Write(text, std::strlen(text)); }

OpenFile FileOf(int descriptor) {
    OpenFile file;
    struct stat status = {};
    if (fstat(descriptor, &status) != 0)
        return file;
    file.open = true;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return file;
}

void PutBackStandardOutput(int descriptor) {
    const Kept &kept = g_kept[descriptor];
    if (kept.descriptor < 0)
        return;
    // The stream keeps its buffer and forgets the error its lost file gave it, so what follows
    // reaches the program's own output again.
    std::FILE *stream = descriptor == STDOUT_FILENO ? stdout : stderr;
    dup2(kept.descriptor, descriptor);
    std::clearerr(stream);
}

} // namespace lumarc::testing
