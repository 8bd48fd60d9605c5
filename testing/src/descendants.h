// The processes and threads of a test program that its parts start: the program's own threads,
// the processes it started (directly, or through others since gone) and the way to stop them;
// and what the kernel tells of the program's own process.
// The program is the subreaper of its descendants, so a process whose parent ended becomes its
// child, whatever process group or session it moved to. Descendants are found through the lists
// the kernel keeps of each task's children (/proc/<pid>/task/<tid>/children), so a walk reads
// only the program's own descendants, not every process of the machine; and a program that has
// no child at all (one system call tells) has no descendant and is not walked. Everything here
// is made of system calls on storage given to it, so a signal handler may use it.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace lumarc::testing {

// A process by its id and start time (an id another process takes again comes with another).
struct Descendant {
    pid_t pid;
    unsigned long long start;
    bool running; // false: ended, not yet collected
    bool operator==(const Descendant &other) const {
        return pid == other.pid && start == other.start;
    }
};

constexpr int kMostThreads = 1024;
constexpr int kMostDescendants = 1024;

// Storage for one walk: what it found, and the buffers it reads the kernel's lists into.
struct DescendantWalk {
    Descendant found[kMostDescendants];
    int count = 0;
    pid_t tasks[kMostThreads];
    alignas(8) char entries[8192];
    char text[8192];
};

// The ids of this process's threads (at most `most`); their number.
int ListOwnThreads(pid_t *threads, int most, DescendantWalk &walk);

// Whether this process has a child, running or ended and not yet collected.
bool HasChildren();

// Fills `walk.found` with every descendant of this process; `threads` are this process's own
// (ListOwnThreads), whose children lists are where the walk begins.
void WalkDescendants(DescendantWalk &walk, const pid_t *threads, int threadCount);

// What the kernel tells of this process and the calling thread (/proc/thread-self/status), read
// into `text`; false when it cannot be read.
bool ReadOwnStatus(char *text, size_t size);

// The number a field of that text gives ("TracerPid", "Umask", "SigCgt"), in `base` (8, 10 or
// 16); false when the text has no such field.
bool StatusNumber(const char *text, const char *field, int base, unsigned long long &value);

// Kills every descendant of this process still running and waits (a second at most) until none
// runs; the number killed. Each round kills what it finds: the children of a process killed come
// to this process, where the next round finds them.
int StopDescendants();

} // namespace lumarc::testing
