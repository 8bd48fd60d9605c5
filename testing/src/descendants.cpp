// The test program's threads and descendants, read from /proc with system calls only (see
// descendants.h).
#include "descendants.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace lumarc::testing {
namespace {

// A /proc path made from text and numbers.
class ProcPath {
public:
    ProcPath &Add(const char *part) {
        while (*part != '\0' && length_ + 1 < sizeof text_)
            text_[length_++] = *part++;
        text_[length_] = '\0';
        return *this;
    }
    ProcPath &Add(long number) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0 && count < 23);
        while (count > 0 && length_ + 1 < sizeof text_)
            text_[length_++] = digits[--count];
        text_[length_] = '\0';
        return *this;
    }
    const char *Text() const { return text_; }

private:
    char text_[96] = {};
    size_t length_ = 0;
};

// The id a /proc entry's name spells, or -1 for an entry that is not a number.
long IdOf(const char *name) {
    if (*name == '\0')
        return -1;
    long id = 0;
    for (const char *c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || id > 100000000)
            return -1;
        id = id * 10 + (*c - '0');
    }
    return id;
}

// Calls `visit` with each entry of a folder of /proc whose name is a number (a process's or a
// thread's id), read with getdents64 into `entries`, until it returns false; false when the
// folder cannot be opened.
template <typename Visit>
bool ForEachId(const char *folder, char *entries, size_t size, Visit visit) {
    const int handle = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool more = true;
    long filled;
    while (more && (filled = syscall(SYS_getdents64, handle, entries, size)) > 0) {
        // Records of the kernel's struct linux_dirent64, which dirent64 lays out as it does; each
        // as long as its name needs, not as long as a dirent64, so only its fields are read.
        for (long offset = 0; more && offset < filled;) {
            const char *record = entries + offset;
            unsigned short length;
            std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
            offset += length;
            const long id = IdOf(record + offsetof(dirent64, d_name));
            if (id > 0)
                more = visit(static_cast<pid_t>(id));
        }
    }
    close(handle);
    return true;
}

// The numbered entries of a folder of /proc (at most `most`); -1 when it cannot be opened.
int ListIds(const char *folder, pid_t *ids, int most, char *entries, size_t size) {
    int count = 0;
    const bool opened = ForEachId(folder, entries, size, [&](pid_t id) {
        if (count < most)
            ids[count++] = id;
        return true;
    });
    return opened ? count : -1;
}

// A small file of /proc whole, ended by a NUL; its length, or -1 when it cannot be read.
ssize_t ReadAll(const char *path, char *text, size_t size) {
    const int handle = open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -1;
    size_t length = 0;
    ssize_t read;
    while (length + 1 < size && (read = ::read(handle, text + length, size - 1 - length)) > 0)
        length += static_cast<size_t>(read);
    close(handle);
    text[length] = '\0';
    return static_cast<ssize_t>(length);
}

// What a process's stat file says of it.
struct Stat {
    char state;
    pid_t parent;
    long threads;
    unsigned long long start; // clock ticks since the machine started
};

// The fields of a stat file read, by their numbers in proc(5) (the first is the id, the second
// the name in parentheses, the third the state).
constexpr int kParentField = 4;
constexpr int kThreadsField = 20;
constexpr int kStartField = 22;

// "pid (name) state parent ... threads ... start ...": the name may hold blanks and parentheses
// of its own. False when the process is gone.
bool ReadStat(pid_t pid, Stat &stat, char *text, size_t size) {
    ProcPath path;
    path.Add("/proc/").Add(static_cast<long>(pid)).Add("/stat");
    if (ReadAll(path.Text(), text, size) <= 0)
        return false;
    const char *closing = std::strrchr(text, ')');
    if (closing == nullptr || closing[1] != ' ' || closing[2] == '\0')
        return false;
    stat.state = closing[2];
    const char *field = closing + 3; // the blank before the state's next field
    for (int number = kParentField; number <= kStartField; ++number) {
        if (*field != ' ')
            return false;
        ++field;
        unsigned long long value = 0;
        for (; *field >= '0' && *field <= '9'; ++field)
            value = value * 10 + static_cast<unsigned long long>(*field - '0');
        while (*field != ' ' && *field != '\0')
            ++field; // a negative or otherwise unread field
        if (number == kParentField)
            stat.parent = static_cast<pid_t>(value);
        else if (number == kThreadsField)
            stat.threads = static_cast<long>(value);
        else if (number == kStartField)
            stat.start = value;
    }
    return true;
}

bool Holds(const DescendantWalk &walk, pid_t pid) {
    for (int i = 0; i < walk.count; ++i)
        if (walk.found[i].pid == pid)
            return true;
    return false;
}

void Add(DescendantWalk &walk, pid_t pid) {
    if (walk.count < kMostDescendants && !Holds(walk, pid))
        walk.found[walk.count++] = {pid, 0, true};
}

// Adds the children the kernel lists for the task `task` of process `pid`; false when the list
// cannot be read (the task is gone, or the kernel keeps no such lists).
bool AddChildren(DescendantWalk &walk, pid_t pid, pid_t task) {
    ProcPath path;
    path.Add("/proc/").Add(static_cast<long>(pid)).Add("/task/").Add(static_cast<long>(task));
    path.Add("/children");
    if (ReadAll(path.Text(), walk.text, sizeof walk.text) < 0)
        return false;
    long id = -1;
    for (const char *c = walk.text;; ++c) {
        if (*c >= '0' && *c <= '9') {
            id = (id < 0 ? 0 : id * 10) + (*c - '0');
            continue;
        }
        if (id > 0)
            Add(walk, static_cast<pid_t>(id));
        id = -1;
        if (*c == '\0')
            return true;
    }
}

// Whether the kernel keeps a list of each task's children (1), does not (0), or is not asked yet.
int g_childrenLists = -1;

// The walk of a kernel without children lists: every process of /proc by its parent, again until
// a pass finds no descendant the passes before it missed, whatever order /proc lists them in.
void ScanByParent(DescendantWalk &walk) {
    const pid_t self = getpid();
    for (bool more = true; more;) {
        more = false;
        ForEachId("/proc", walk.entries, sizeof walk.entries, [&](pid_t id) {
            Stat stat = {};
            if (Holds(walk, id) || !ReadStat(id, stat, walk.text, sizeof walk.text))
                return true;
            if (stat.parent != self && !Holds(walk, stat.parent))
                return true;
            if (walk.count == kMostDescendants)
                return false;
            walk.found[walk.count++] = {id, stat.start, stat.state != 'Z' && stat.state != 'X'};
            more = true;
            return true;
        });
    }
}

} // namespace

bool ReadOwnStatus(char *text, size_t size) {
    return ReadAll("/proc/thread-self/status", text, size) > 0;
}

bool StatusNumber(const char *text, const char *field, int base, unsigned long long &value) {
    // "Name:\tvalue\n", the field's name at the start of a line.
    const size_t length = std::strlen(field);
    for (const char *line = text; *line != '\0';) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            const char *digit = line + length + 1;
            while (*digit == ' ' || *digit == '\t')
                ++digit;
            bool read = false;
            for (value = 0;; ++digit, read = true) {
                const int next = *digit >= '0' && *digit <= '9'   ? *digit - '0'
                                 : *digit >= 'a' && *digit <= 'f' ? *digit - 'a' + 10
                                                                  : base;
                if (next >= base)
                    return read;
                value = value * static_cast<unsigned>(base) + static_cast<unsigned>(next);
            }
        }
        const char *end = std::strchr(line, '\n');
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return false;
}

int ListOwnThreads(pid_t *threads, int most, DescendantWalk &walk) {
    const int count = ListIds("/proc/self/task", threads, most, walk.entries, sizeof walk.entries);
    return count < 0 ? 0 : count;
}

bool HasChildren() {
    siginfo_t info = {};
    return waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT | __WALL) ==
               0 ||
           errno != ECHILD;
}

void WalkDescendants(DescendantWalk &walk, const pid_t *threads, int threadCount) {
    walk.count = 0;
    const pid_t self = getpid();
    if (g_childrenLists < 0)
        g_childrenLists = AddChildren(walk, self, self) ? 1 : 0;
    if (g_childrenLists == 0) {
        ScanByParent(walk);
        return;
    }
    for (int i = 0; i < threadCount; ++i)
        AddChildren(walk, self, threads[i]);
    // Breadth first: each process found adds its own children behind it.
    for (int i = 0; i < walk.count; ++i) {
        Descendant &process = walk.found[i];
        Stat stat = {};
        if (!ReadStat(process.pid, stat, walk.text, sizeof walk.text)) {
            process.running = false;
            continue;
        }
        process.start = stat.start;
        process.running = stat.state != 'Z' && stat.state != 'X';
        if (!process.running)
            continue;
        if (stat.threads <= 1) {
            AddChildren(walk, process.pid, process.pid);
            continue;
        }
        ProcPath tasks;
        tasks.Add("/proc/").Add(static_cast<long>(process.pid)).Add("/task");
        const int count =
            ListIds(tasks.Text(), walk.tasks, kMostThreads, walk.entries, sizeof walk.entries);
        for (int task = 0; task < count; ++task)
            AddChildren(walk, process.pid, walk.tasks[task]);
    }
}

int StopDescendants() {
    // Storage of its own: it may run in a signal handler that interrupted another walk.
    static DescendantWalk walk;
    static pid_t threads[kMostThreads];
    static pid_t signalled[kMostDescendants];
    int count = 0;
    for (int round = 0; round < 200 && HasChildren(); ++round) {
        WalkDescendants(walk, threads, ListOwnThreads(threads, kMostThreads, walk));
        bool running = false;
        for (int i = 0; i < walk.count; ++i) {
            const Descendant &process = walk.found[i];
            if (!process.running)
                continue;
            running = true;
            kill(process.pid, SIGKILL);
            bool known = false;
            for (int j = 0; j < count && !known; ++j)
                known = signalled[j] == process.pid;
            if (!known && count < kMostDescendants)
                signalled[count++] = process.pid;
        }
        if (!running)
            break;
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return count;
}

} // namespace lumarc::testing
