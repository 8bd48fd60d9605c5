// A declared query's first screen (execute it and read its first 50 rows) asked for on a new thread
// each time, as a thread pool or an automation host asks, against the same asked on one thread,
// in one run of a private home, each the median of its repetitions; the last line is their ratio
// (goal: at most 1.5). The session's query process serves every thread of the caller, so a new
// thread costs its own start and no process start; what a thread's start and end cost alone is
// printed beside the ratio.
#include "lmmetadata.h"
#include "lmquery.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"
#include "TimeRecorder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr long kScreenRows = 50;

AdSessionPtr g_session;

// Rows made by the query itself, far more than a screen, so that only the first screen is read.
const wchar_t kDeclared[] =
    L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
    L"SELECT x AS number, 'Benchmark row ' || x AS headline FROM n";

// Executes the declared query and reads its first screen; gives the number of rows read, or -1
// where the query failed.
long FirstScreen() {
    try {
        AdEntityDef *defects = GetEntityDef(g_session, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(g_session, defects, 0);
        query->SetDeclaredSQL(kDeclared);
        AdResultSetPtr results = BuildResultSet(g_session, query);
        results->Execute();
        return lumarc::bench::ReadRows(results, kScreenRows);
    } catch (CException *failure) {
        failure->Delete();
        return -1;
    }
}

void OneThread(benchmark::State &state) {
    for (auto _ : state)
        if (FirstScreen() != kScreenRows)
            state.SkipWithError("the first screen was not read");
}

void ANewThreadEachTime(benchmark::State &state) {
    for (auto _ : state) {
        long read = 0;
        std::thread([&read] { read = FirstScreen(); }).join();
        if (read != kScreenRows)
            state.SkipWithError("the first screen was not read");
    }
}

// What a thread's start and end cost by themselves on this machine, printed beside the ratio.
void AThreadAlone(benchmark::State &state) {
    for (auto _ : state)
        std::thread([] {}).join();
}

BENCHMARK(OneThread)->Iterations(200)->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(ANewThreadEachTime)
    ->Iterations(200)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(AThreadAlone)
    ->Iterations(200)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    lumarc::bench::PrivateHome home;
    g_session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    benchmark::Initialize(&argc, argv);
    TimeRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.TimeOf("OneThread");
    const double threads = reporter.TimeOf("ANewThreadEachTime");
    // A run that measured nothing gives no number that could pass.
    const double ratio = one > 0 && threads > 0 ? threads / one : std::nan("");
    std::printf("\nfirst screen on a new thread each time / on one thread (medians): %.3f "
                "(goal <= 1.5); a thread's start and end alone: %.0f us\n",
                ratio, reporter.TimeOf("AThreadAlone"));
    AdSessionMgr::UserLogoff(g_session);
    g_session = nullptr;
    benchmark::Shutdown();
    lumarc::bench::PrintResult("query_threads_first_screen", ratio, "<=1.5");
    return std::isnan(ratio) ? 1 : 0;
}
