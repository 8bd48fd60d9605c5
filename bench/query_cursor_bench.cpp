// A query over 1,000,000 records through AdResultSet: the time to the first 50 rows (execute and
// read them) against the time to walk every row, in one run of a private home; the two take
// turns, round after round (Turns), and the last line is the median of the rounds' ratios (goal:
// the first under 1% of the second). The records are written straight into the sample database's
// Defect table in one transaction, since only reading is measured.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"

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

constexpr int kRounds = 5;
// The first rows take a few milliseconds: several a round, so that the clock reads them well.
constexpr long kFirstRowsPerRound = 20;

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse("query_cursor_bench", {{"query_cursor_first_rows", "<0.01"}}, why);
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    PrepareRecords();
    lumarc::bench::Turns turns;
    const size_t first = turns.Add(kFirstRowsPerRound, [](int) {
        for (long i = 0; i < kFirstRowsPerRound; ++i)
            if (ReadRows(kFirstRows) != kFirstRows)
                Refuse("fewer rows than expected");
    });
    const size_t all = turns.Add(1, [](int) {
        if (ReadRows(0) != kRecords)
            Refuse("the walk missed rows");
    });
    turns.Run(kRounds);
    const double ratio = turns.Ratio(first, all);
    std::printf("\nfirst %d rows %.2f ms, all %ld rows %.1f ms (medians of %d rounds); the "
                "median of the rounds' ratios %.4f%% (goal < 1%%)\n",
                kFirstRows, turns.Times(first).Wall() / 1000, kRecords,
                turns.Times(all).Wall() / 1000, kRounds, 100.0 * ratio);
    g_session = nullptr;
    lumarc::bench::PrintResult("query_cursor_first_rows", ratio, "<0.01");
    return std::isnan(ratio) ? 1 : 0;
}
