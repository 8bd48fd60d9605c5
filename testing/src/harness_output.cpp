// The test main's own output: the standard output and error the program started with, kept apart
// from descriptors 1 and 2, which a case may close or redirect (see harness_output.h).
#include "harness_output.h"

#include <fcntl.h>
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

} // namespace

void KeepStandardOutputs() {
    g_program = getpid();
    g_kept[STDOUT_FILENO] = Keep(STDOUT_FILENO);
    g_kept[STDERR_FILENO] = Keep(STDERR_FILENO);
}

bool InProgramProcess() { return g_program != 0 && getpid() == g_program; }

void WriteText(const char *text) {
    const int kept = g_kept[STDERR_FILENO].descriptor;
    const int output = kept >= 0 && InProgramProcess() ? kept : STDERR_FILENO;
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(output, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void WriteNumber(long number) {
    char digits[24];
    char *end = digits + sizeof digits - 1;
    *end = '\0';
    char *first = end;
    const bool negative = number < 0;
    unsigned long left =
        negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        *--first = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left > 0);
    if (negative)
        *--first = '-';
    WriteText(first);
}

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
