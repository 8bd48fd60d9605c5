// lmobjectmodel: start-up connection to the object model; the model's servers come through
// lmole, so connecting here also makes sure that connection was made.
#include "lmobjectmodel.h"

#include "lmole.h"

#include <atomic>

namespace {
std::atomic<int> g_connections{0};
}

int ConnectToMarlockOM() {
    if (g_connections == 0)
        ConnectToMarlockOLEServers();
    return ++g_connections;
}
