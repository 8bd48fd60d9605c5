// The test main's own output: the standard output and error the program started with, kept apart
// from descriptors 1 and 2, which a case may close or redirect, and the lines written there (see
// harness_output.h).
#include "harness_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace lumarc::testing {
namespace {

// The kept copies of standard output and error (-1: the program started without one), each with
// the file it is, and the program's own process. Far above the descriptors a case opens, so a case
// that closes what it opened does not close them; one that closes every descriptor above 2
// (closefrom(3), as a daemonizing helper does) or every one closes them all the same, and the
// copy is then made again (KeptDescriptor).
struct Kept {
    int descriptor = -1;
    OpenFile file;
};
Kept g_kept[3];
pid_t g_program = 0;
// Which copies were made again since CheckKeptCopy last asked: the part then running lost them.
volatile sig_atomic_t g_madeAgain[3] = {};

// A copy of `descriptor` far above the ones a case opens; -1 when it cannot be made.
int HighCopy(int descriptor) {
    int copy = -1;
    for (int lowest : {700, 100, 3}) {
        copy = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest);
        if (copy >= 0 || errno == EBADF)
            break;
    }
    return copy;
}

// "/proc/<process>/fd/<descriptor>", without the formatting functions a handler may not call.
void DescriptorPath(char (&path)[64], pid_t process, int descriptor) {
    char *end = path;
    const auto append = [&end, &path](const char *text) {
        while (*text != '\0' && end < path + sizeof path - 1)
            *end++ = *text++;
    };
    const auto number = [&append](unsigned long value) {
        char digits[24];
        char *first = digits + sizeof digits - 1;
        *first = '\0';
        do {
            *--first = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        append(first);
    };
    append("/proc/");
    number(static_cast<unsigned long>(process));
    append("/fd/");
    number(static_cast<unsigned long>(descriptor));
    *end = '\0';
}

// The parent's descriptor `stream` when it is `file`: the watcher of the program's end (the
// program's parent) holds the standard outputs the program started with for as long as it lives.
// Taken over whole where the kernel allows (the same open file, so its offset too), else opened
// again (appending, so a file is not written over; without waiting for a pipe's reader).
int FromTheParent(int stream, const OpenFile &file) {
    const pid_t parent = getppid();
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    const int process = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    if (process >= 0) {
        const int taken = static_cast<int>(syscall(SYS_pidfd_getfd, process, stream, 0));
        close(process);
        if (taken >= 0 && FileOf(taken) == file)
            return taken;
        if (taken >= 0)
            close(taken);
    }
#endif
    char path[64];
    DescriptorPath(path, parent, stream);
    const int opened = open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return -1;
    if (!(FileOf(opened) == file)) {
        close(opened);
        return -1;
    }
    fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

// A new copy of the file `stream` was kept as: the program's own descriptor 1 or 2 while it is
// still that file, else the watcher's; -1 when neither is.
int Regain(int stream, const OpenFile &file) {
    if (FileOf(stream) == file)
        return HighCopy(stream);
    const int taken = FromTheParent(stream, file);
    if (taken < 0)
        return -1;
    const int high = HighCopy(taken);
    if (high < 0)
        return taken;
    close(taken);
    return high;
}

// The kept copy of standard output (1) or error (2), made again when a part closed it or took its
// number over; -1 when the program started without one or it cannot be made again. A handler may
// call it.
int KeptDescriptor(int stream) {
    Kept &kept = g_kept[stream];
    if (!kept.file.open)
        return -1;
    if (kept.descriptor >= 0 && FileOf(kept.descriptor) == kept.file)
        return kept.descriptor;
    // The old number is not closed: it is closed already, or another file of the case's now.
    const int again = Regain(stream, kept.file);
    if (again < 0)
        return -1;
    kept.descriptor = again;
    g_madeAgain[stream] = 1;
    return again;
}

void Write(const char *text, size_t length) {
    const int kept = InProgramProcess() ? KeptDescriptor(STDERR_FILENO) : -1;
    const int output = kept >= 0 ? kept : STDERR_FILENO;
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
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        g_kept[stream].descriptor = HighCopy(stream);
        if (g_kept[stream].descriptor >= 0)
            g_kept[stream].file = FileOf(g_kept[stream].descriptor);
    }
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

KeptCopy CheckKeptCopy(int stream) {
    if (!g_kept[stream].file.open)
        return KeptCopy::Intact; // none was kept
    if (KeptDescriptor(stream) < 0)
        return KeptCopy::Lost;
    if (!g_madeAgain[stream])
        return KeptCopy::Intact;
    g_madeAgain[stream] = 0;
    return KeptCopy::MadeAgain;
}

void PutBackStandardOutput(int descriptor) {
    const int kept = KeptDescriptor(descriptor);
    if (kept < 0)
        return;
    // The stream keeps its buffer and forgets the error its lost file gave it, so what follows
    // reaches the program's own output again.
    std::FILE *stream = descriptor == STDOUT_FILENO ? stdout : stderr;
    dup2(kept, descriptor);
    std::clearerr(stream);
}

} // namespace lumarc::testing
