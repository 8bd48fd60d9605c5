// lmqueryworker: runs a mail's queries and every hand-written query, in a process of its own, for
// the runner that started it (lumarc/store/QueryRun.h), until the runner closes the channel it
// names. A runner ends the worker at the mail's or the query's time, wherever SQLite is then.
#include "lumarc/store/QueryRun.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    char *end = nullptr;
    const long channel = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || channel < 0 || channel > 1 << 20)
        return 2;
    // Nothing the worker does is of use once its runner's process is gone, however long the
    // row it is making would take.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The runner starts the worker inheriting what it holds open without close-on-exec (its
    // files, temporary or removed, and whatever a library opened). None of it is the worker's:
    // held here, a removed file's space would stay taken while the worker lives, and it would be
    // counted among the worker's own temporary files.
    const unsigned int kept = static_cast<unsigned int>(channel);
    if (kept > 3)
        close_range(3, kept - 1, 0);
    close_range(kept + 1, ~0u, 0);
    return lumarc::store::ServeQueries(static_cast<int>(channel));
}
