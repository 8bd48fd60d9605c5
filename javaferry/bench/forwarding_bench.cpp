// The cost of one forwarded native call (javaferry's export, its slot, the bridge's entry point)
// against a direct call of the same entry point of the bridge, measured in the same run in a
// private home, each the median of its repetitions; the last line is their ratio. javaferry is
// loaded from the build tree, where the system search (through LD_LIBRARY_PATH, which the program
// sets for itself) finds every library it preloads.
#include "BenchSupport.h"
#include "TimeRecorder.h"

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

void Call(benchmark::State &state, MoveAbsolute function) {
    jlong position = 0;
    for (auto _ : state) {
        jlong answer = function(nullptr, nullptr, ++position);
        benchmark::DoNotOptimize(answer);
    }
}

void BM_DirectBridgeCall(benchmark::State &state) { Call(state, g_direct); }
void BM_ForwardedCall(benchmark::State &state) { Call(state, g_forwarded); }
// A call costs a few nanoseconds: the median of many repetitions keeps a busy machine's
// stalls out of the ratio.
BENCHMARK(BM_DirectBridgeCall)->Repetitions(9)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ForwardedCall)->Repetitions(9)->DisplayAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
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

    benchmark::Initialize(&argc, argv);
    TimeRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double direct = reporter.TimeOf("BM_DirectBridgeCall");
    const double forwarded = reporter.TimeOf("BM_ForwardedCall");
    // A run that measured nothing gives no number that could pass.
    const double ratio = direct > 0 && forwarded > 0 ? forwarded / direct : std::nan("");
    std::printf("forwarded / direct (medians): %.3f (%.2f ns against %.2f ns; goal: within 1.1)\n",
                ratio, forwarded, direct);
    dlclose(bridge);
    dlclose(javaferry);
    lumarc::bench::PrintResult("javaferry_forwarding", ratio, "<=1.1");
    return std::isnan(ratio) ? 1 : 0;
}
