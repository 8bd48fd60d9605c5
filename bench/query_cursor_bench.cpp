// A query over 1,000,000 records through AdResultSet: the time to the first 50 rows (execute and
// read them) against the time to walk every row, in one run of a private home, each the median
// of its repetitions; the last line is their ratio (goal: the first under 1% of the second). The
// records are written straight into the sample database's Defect table in one transaction, since
// only reading is measured.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"
#include "TimeRecorder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr long kRecords = 1000000;
constexpr int kFirstRows = 50;

namespace fs = std::filesystem;

AdSessionPtr g_session;

void Check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void FillDefects(const fs::path &database) {
    sqlite3 *db = nullptr;
    Check(sqlite3_open(database.string().c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    Check(sqlite3_prepare_v2(
              db,
              "INSERT INTO Defect (dbid, row_version, id, state, vlmr_mastership, headline, "
              "severity) VALUES (?1, 1, printf('SAMPL%08d', ?2), "
              "(SELECT id FROM statedef WHERE name = 'Opened' LIMIT 1), "
              "(SELECT dbid FROM replicas WHERE is_local = 1), ?3, ?4)",
              -1, &insert, nullptr),
          db);
    const char *severities[] = {"1-Critical", "2-Major", "3-Average", "4-Minor"};
    for (long n = 1; n <= kRecords; ++n) {
        std::string headline = "Benchmark record " + std::to_string(n);
        sqlite3_bind_int64(insert, 1, (1L << 24) + 1000 + n);
        sqlite3_bind_int64(insert, 2, 1000 + n);
        sqlite3_bind_text(insert, 3, headline.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, severities[n % 4], -1, SQLITE_STATIC);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The sample installation and the records, in the private home.
void PrepareRecords() {
    g_session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    FillDefects(lumarc::metadata::EngineOf(g_session.get()).Data().Path());
}

AdQueryDefPtr DefectQuery() {
    AdEntityDef *defects = GetEntityDef(g_session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(g_session, defects, 0);
    for (const wchar_t *field : {L"id", L"headline", L"severity", L"State"})
        query->BuildField(field);
    return query;
}

// Reads rows until `rows` were read (0: all); gives the number read.
long ReadRows(long rows) {
    AdResultSetPtr results = BuildResultSet(g_session, DefectQuery());
    results->Execute();
    return lumarc::bench::ReadRows(results, rows);
}

void FirstFiftyRows(benchmark::State &state) {
    for (auto _ : state)
        if (ReadRows(kFirstRows) != kFirstRows)
            state.SkipWithError("fewer rows than expected");
}

void WalkAllRows(benchmark::State &state) {
    for (auto _ : state)
        if (ReadRows(0) != kRecords)
            state.SkipWithError("the walk missed rows");
}

BENCHMARK(FirstFiftyRows)
    ->Iterations(20)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAllRows)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    lumarc::bench::PrivateHome home;
    PrepareRecords();
    benchmark::Initialize(&argc, argv);
    TimeRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double first = reporter.TimeOf("FirstFiftyRows");
    double all = reporter.TimeOf("WalkAllRows");
    // A run that measured nothing gives no number that could pass.
    const double ratio = first > 0 && all > 0 ? first / all : std::nan("");
    std::printf("\nfirst %d rows / all %ld rows (medians): %.4f%% (goal < 1%%)\n", kFirstRows,
                kRecords, 100.0 * ratio);
    g_session = nullptr;
    benchmark::Shutdown();
    lumarc::bench::PrintResult("query_cursor_first_rows", ratio, "<0.01");
    return std::isnan(ratio) ? 1 : 0;
}
