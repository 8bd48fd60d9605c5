// lmqueryworker: runs the queries a mail asks for, in a process of its own, for the runner that
// started it (lumarc/store/QueryRun.h), until the runner closes the channel it names. A runner ends
// the worker at the mail's time, wherever SQLite is then.
#include "lumarc/store/QueryRun.h"

#include <signal.h>
#include <sys/prctl.h>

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
    return lumarc::store::ServeQueries(static_cast<int>(channel));
}
