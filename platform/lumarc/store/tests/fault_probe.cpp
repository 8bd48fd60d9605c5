// A program for the fault-injection test: it passes the fault points named on its command line in
// order and prints "ok" or "failed" for each as it passes it (a point that ends the program leaves
// the lines before it), so the test sees what the environment armed.
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/StoreError.h"

#include <cstdio>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        try {
            lumarc::store::FaultPoint(argv[i]);
            std::printf("%s ok\n", argv[i]);
            std::fflush(stdout);
        } catch (const lumarc::store::StoreError &) {
            std::printf("%s failed\n", argv[i]);
            std::fflush(stdout);
        }
    }
    return 0;
}
