// lmqueryworker: runs a mail's queries and every hand-written query, in a process of its own, for
// the runner that started it (lumarc/store/QueryRun.h), until the runner tells it to quit on the
// channel it connects to at the runner's socket (ServeQueries): lmqueryworker <number> <runner's
// process id> <socket's name>, the number being where the worker holds its channel. A runner ends
// the worker at the mail's or the query's time, wherever SQLite is then, and its session's logoff
// ends it; the worker ends by itself when the runner's process ends.
#include "lumarc/store/QueryRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

std::optional<long> NumberOf(const char *text, long most) {
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > most)
        return std::nullopt;
    return number;
}

// Nothing the worker does is of use once its runner's process is gone, however long the row it
// is making would take: a thread ends the worker when that process ends. The process is watched,
// not its thread (as a parent-death signal that ends the worker would), since any thread of the
// runner's process may start a worker and end long before the session that reads its rows. A
// stopped worker (SIGSTOP) watches nothing until it is continued: the parent-death signal is
// SIGCONT, which the kernel sends as the thread that started the worker ends (with its process,
// or alone), continuing a stopped worker and doing nothing to a running one; the watch then sees
// whether the process is gone. A runner that ended before it was watched has left the worker
// another parent, and the worker ends at once.
bool WatchRunner(pid_t runner) {
    if (prctl(PR_SET_PDEATHSIG, SIGCONT) != 0)
        return false;
    const int watched = static_cast<int>(syscall(SYS_pidfd_open, runner, 0));
    if (watched < 0 || getppid() != runner)
        return false;
    std::thread([watched] {
        pollfd ended{watched, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }).detach();
    return true;
}

// The channel: a connection to the socket the runner named for this start (in the abstract
// namespace), held at `number`; -1 when it cannot be made.
int Connect(const std::string &name, int number) {
    sockaddr_un address{};
    if (name.empty() || name.size() + 1 > sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int connected = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connected < 0)
        return -1;
    int made;
    do
        made = connect(connected, reinterpret_cast<sockaddr *>(&address), length);
    while (made != 0 && errno == EINTR);
    if (made != 0 || (connected != number && dup2(connected, number) != number)) {
        close(connected);
        return -1;
    }
    if (connected != number)
        close(connected);
    return number;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    const std::optional<long> channel = NumberOf(argv[1], 1 << 20);
    const std::optional<long> runner = NumberOf(argv[2], 1L << 22);
    if (!channel || *channel < 3 || !runner || *runner == 0)
        return 2;
    // The runner starts the worker inheriting what it holds open without close-on-exec (its
    // files, temporary or removed, and whatever a library opened). None of it is the worker's:
    // held here, a removed file's space would stay taken while the worker lives, and it would be
    // counted among the worker's own temporary files.
    close_range(3, ~0u, 0);
    // Connected first, so that the channel's number is free: the watch takes one of its own.
    if (Connect(argv[3], static_cast<int>(*channel)) < 0)
        return 2;
    if (!WatchRunner(static_cast<pid_t>(*runner)))
        return 0;
    // Once its runner is answered the worker has nothing to flush or free: it ends at once, not
    // through the program's exit, whose leak check in a sanitized build took longer than the
    // runner's 5 s when the thread that started the worker had ended, and, killed then, left
    // its tracer behind as a child of the runner's process that nobody collected.
    _exit(lumarc::store::ServeQueries(static_cast<int>(*channel)));
}
