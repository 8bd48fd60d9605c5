// A declared query's first screen (execute it and read its first 50 rows) asked for on a new thread
// each time, as a thread pool or an automation host asks, against the same asked on one thread,
// in one run of a private home. The two take turns, round after round (Turns); the last line is the
// median of the rounds' ratios (goal: at most 1.5). The session's query process serves every
// thread of the caller, so a new thread costs its own start and no process start; what a thread's
// start and end cost alone is measured in the same rounds and printed beside the ratio.
//
// The program keeps to one processor (the one it starts on, of those it was given), and the query
// process it starts inherits that: on processors that something else keeps busy, the scheduler
// puts each new thread on another processor than its asker, and every exchange of that thread with
// the query process then waits for a busy processor to be woken, a cost of where threads are
// placed and not of what a first screen does on a new thread. On one processor both sides meet
// the same placement.
#include "lmmetadata.h"
#include "lmquery.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include <sched.h>

namespace {

constexpr long kScreenRows = 50;
// Short rounds, many of them: a round's two sides meet nearly the same moment of the machine.
constexpr int kRounds = 41;
constexpr long kScreensPerRound = 20;

const char kProgram[] = "query_threads_bench";
const char kResult[] = "query_threads_first_screen";
const char kGoal[] = "<=1.5";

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

// Both sides must have read every screen they were timed on: a failing query is no first screen.
void CheckRead(long read) {
    if (read != kScreenRows)
        lumarc::bench::Refuse(kProgram, {{kResult, kGoal}},
                              "a first screen read " + std::to_string(read) + " rows, not " +
                                  std::to_string(kScreenRows));
}

// Keeps the program, and every thread and process it starts from now on, to the processor it runs
// on.
void KeepToThisProcessor() {
    const int processor = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (processor >= 0)
        CPU_SET(processor, &one);
    if (processor < 0 || sched_setaffinity(0, sizeof one, &one) != 0)
        lumarc::bench::Refuse(kProgram, {{kResult, kGoal}}, "cannot keep to one processor");
    std::printf("kept to processor %d\n", processor);
}

} // namespace

int main() {
    KeepToThisProcessor();
    lumarc::bench::PrivateHome home;
    g_session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    // The session's query process starts with the first query: not a cost of either side.
    CheckRead(FirstScreen());

    lumarc::bench::Turns turns;
    const size_t newThread = turns.Add(kScreensPerRound, [](int) {
        for (long i = 0; i < kScreensPerRound; ++i) {
            long read = 0;
            std::thread([&read] { read = FirstScreen(); }).join();
            CheckRead(read);
        }
    });
    const size_t oneThread = turns.Add(kScreensPerRound, [](int) {
        for (long i = 0; i < kScreensPerRound; ++i)
            CheckRead(FirstScreen());
    });
    const size_t threadAlone = turns.Add(kScreensPerRound, [](int) {
        for (long i = 0; i < kScreensPerRound; ++i)
            std::thread([] {}).join();
    });
    turns.Run(kRounds);

    const double ratio = turns.Ratio(newThread, oneThread);
    std::printf("%d rounds of %ld first screens a side, medians of the rounds:\n", kRounds,
                kScreensPerRound);
    turns.Times(newThread).Print("first screen on a new thread each time");
    turns.Times(oneThread).Print("first screen on one thread");
    turns.Times(threadAlone).Print("a thread's start and end alone");
    std::printf("new thread / one thread, median of the rounds' ratios: %.3f (processor time "
                "%.3f; goal <= 1.5)\n",
                ratio, turns.CpuRatio(newThread, oneThread));
    AdSessionMgr::UserLogoff(g_session);
    g_session = nullptr;
    lumarc::bench::PrintResult(kResult, ratio, kGoal);
    return std::isnan(ratio) ? 1 : 0;
}
