// The cost of one forwarded native call (javaferry's export, its slot, the bridge's entry point)
// against a direct call of the same entry point of the bridge, measured in the same run in a
// private home; the two take turns, round after round (Turns), and the last line is the median of
// the rounds' ratios. javaferry is
// loaded from the build tree, where the system search (through LD_LIBRARY_PATH, which the program
// sets for itself) finds every library it preloads.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <jni.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// LMResultSet.MoveAbsolute(jlong) -> jlong: an answer that needs no JVM.
const char kEntryPoint[] = "Java_com_velmora_lumarc_lmjni_LMResultSet_MoveAbsolute";
using MoveAbsolute = jlong (*)(JNIEnv *, jobject, jlong);

MoveAbsolute g_direct = nullptr;
MoveAbsolute g_forwarded = nullptr;

// A call costs a few nanoseconds: many calls a round, and many short rounds, whose median ratio
// keeps a busy machine's stalls out.
constexpr int kRounds = 41;
constexpr long kCallsPerRound = 2000000;

void Calls(MoveAbsolute function) {
    for (jlong position = 1; position <= kCallsPerRound; ++position) {
        jlong answer = function(nullptr, nullptr, position);
        benchmark::DoNotOptimize(answer);
    }
}

} // namespace

int main(int, char **argv) {
    // The loader reads LD_LIBRARY_PATH only at start-up: set it and start again.
    if (!std::getenv("JAVAFERRY_BENCH_STARTED")) {
        std::string path = JAVAFERRY_LIBRARY_DIR;
        if (const char *old = std::getenv("LD_LIBRARY_PATH"))
            path += std::string(":") + old;
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        setenv("JAVAFERRY_BENCH_STARTED", "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }

    // After the start again: a home made before it would outlive the first image.
    lumarc::bench::PrivateHome home;
    void *javaferry = dlopen(JAVAFERRY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void *bridge = dlopen("liblmjniproxy.so", RTLD_NOW | RTLD_NOLOAD);
    if (!javaferry || !bridge) {
        std::fprintf(stderr, "cannot load javaferry and its bridge: %s\n", dlerror());
        return 1;
    }
    g_forwarded = reinterpret_cast<MoveAbsolute>(dlsym(javaferry, kEntryPoint));
    g_direct = reinterpret_cast<MoveAbsolute>(dlsym(bridge, kEntryPoint));
    if (!g_forwarded || !g_direct) {
        std::fprintf(stderr, "entry point %s missing\n", kEntryPoint);
        return 1;
    }

    lumarc::bench::Turns turns;
    const size_t direct = turns.Add(kCallsPerRound, [](int) { Calls(g_direct); });
    const size_t forwarded = turns.Add(kCallsPerRound, [](int) { Calls(g_forwarded); });
    turns.Run(kRounds);
    const double ratio = turns.Ratio(forwarded, direct);
    std::printf("forwarded / direct, the median of %d rounds' ratios: %.3f (%.2f ns against %.2f "
                "ns, medians; goal: within 1.1)\n",
                kRounds, ratio, 1000 * turns.Times(forwarded).Wall(),
                1000 * turns.Times(direct).Wall());
    dlclose(bridge);
    dlclose(javaferry);
    lumarc::bench::PrintResult("javaferry_forwarding", ratio, "<=1.1");
    return std::isnan(ratio) ? 1 : 0;
}
