// Committing records through the platform (AdEntity: build, set fields, validate, commit with
// history) against a plain SQLite loop that inserts a row of the same shape, one transaction per
// row. Both run in one process on files in a fresh temporary $LUMARC_HOME, with WAL and
// synchronous=NORMAL; the ratio plain/platform is printed at the end (goal: 0.5 or more).
#include "lmmetadata.h"
#include "lmuserdata.h"

#include "lumarc/store/Passwords.h"
#include "lumarc/store/SampleInstallation.h"

#include "TimeRecorder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr int kRecords = 10000;

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;

fs::path g_home;

void PrepareHome() {
    std::string pattern = (fs::temp_directory_path() / "lumarc-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_home = pattern;
    setenv("LUMARC_HOME", g_home.c_str(), 1);
    lumarc::store::SetPasswordHashStrength(lumarc::store::PasswordHashStrength::Minimum);
    sample::SampleOptions options;
    options.withRecords = false;
    sample::BuildSampleInstallation(options);
}

void CommitThroughAdEntity(benchmark::State &state) {
    AdSessionPtr session = AdSessionMgr::UserLogon(
        sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase, 1, L"");
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    long failures = 0;
    for (auto _ : state) {
        AdEntityPtr record = BuildEntity(session, defects);
        record->SetFieldValue(L"headline", L"A benchmark record");
        record->SetFieldValue(L"priority", L"2");
        CString error = record->Commit();
        if (!error.IsEmpty() && failures++ == 0)
            std::fprintf(stderr, "commit failed: %ls\n", error.GetString());
    }
    if (failures)
        state.SkipWithError("a commit failed");
}

struct PlainDatabase {
    sqlite3 *db = nullptr;
    sqlite3_stmt *begin = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *commit = nullptr;

    PlainDatabase() {
        std::string path = (g_home / "plain.db").string();
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE defect (dbid INTEGER PRIMARY KEY, row_version INTEGER, id TEXT,"
                     " state INTEGER, vlmr_mastership INTEGER, headline TEXT, severity TEXT,"
                     " priority INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO defect (row_version, id, state, vlmr_mastership, headline,"
                           " severity, priority) VALUES (1, ?1, 1, 1, ?2, ?3, ?4)",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    }
    ~PlainDatabase() {
        sqlite3_finalize(begin);
        sqlite3_finalize(insert);
        sqlite3_finalize(commit);
        sqlite3_close(db);
    }
    static void Step(sqlite3_stmt *statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
};

void PlainInsertPerTransaction(benchmark::State &state) {
    PlainDatabase plain;
    long number = 0;
    for (auto _ : state) {
        std::string id = "PLAIN" + std::to_string(++number);
        PlainDatabase::Step(plain.begin);
        sqlite3_bind_text(plain.insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(plain.insert, 2, "A benchmark record", -1, SQLITE_STATIC);
        sqlite3_bind_text(plain.insert, 3, "3-Average", -1, SQLITE_STATIC);
        sqlite3_bind_int(plain.insert, 4, 2);
        PlainDatabase::Step(plain.insert);
        PlainDatabase::Step(plain.commit);
    }
}

BENCHMARK(CommitThroughAdEntity)->Iterations(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainInsertPerTransaction)->Iterations(kRecords)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    PrepareHome();
    benchmark::Initialize(&argc, argv);
    TimeRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double platform = reporter.TimeOf("CommitThroughAdEntity");
    double plain = reporter.TimeOf("PlainInsertPerTransaction");
    if (platform > 0 && plain > 0)
        std::printf("\nplain/platform time per record: %.3f (goal >= 0.5)\n", plain / platform);
    std::error_code ignored;
    fs::remove_all(g_home, ignored);
    benchmark::Shutdown();
    return 0;
}
