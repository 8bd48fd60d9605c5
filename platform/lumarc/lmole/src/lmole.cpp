// lmole: start-up connection to the platform's automation servers. Their classes are registered
// by the COM layer where they are built; this call only records that the program is connected,
// so a second call is harmless.
#include "lmole.h"

#include <atomic>

namespace {
std::atomic<int> g_connections{0};
}

int ConnectToMarlockOLEServers() { return ++g_connections; }
