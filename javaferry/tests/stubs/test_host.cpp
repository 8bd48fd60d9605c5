// A host for javaferry in a child process, as a JVM would be, marking each step in the debugger
// output. It writes nothing to standard output, which stays javaferry's own.
//
//   javaferry_test_host <path of libjavaferry.so> exit    load it, then end the process, which
//                                                          destroys javaferry's statics (a JVM's
//                                                          way)
//   javaferry_test_host <path of libjavaferry.so> unload  load and unload it, twice
#include <winbase.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

void *Load(const char *path) {
    OutputDebugStringA("host: loading\n");
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return nullptr;
    }
    OutputDebugStringA("host: loaded\n");
    return library;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[2], "exit") != 0 && std::strcmp(argv[2], "unload") != 0)) {
        std::fprintf(stderr, "usage: %s <libjavaferry.so> exit|unload\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[2], "exit") == 0) {
        if (!Load(argv[1]))
            return 3;
        OutputDebugStringA("host: exiting\n");
        return 0;
    }
    for (int cycle = 0; cycle < 2; ++cycle) {
        void *library = Load(argv[1]);
        if (!library)
            return 3;
        OutputDebugStringA("host: unloading\n");
        dlclose(library);
        OutputDebugStringA("host: unloaded\n");
    }
    return 0;
}
