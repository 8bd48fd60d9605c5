// Benchmark of glyphaudit analyze_tables: a table of 400,000 rows with two text columns (800,000
// values, one in a hundred holding a character outside code page 1252) in the sample database of
// a private home, analysed in-process; then a plain SQLite walk that reads the same columns as
// UTF-16. A run of the program has a fixed cost besides the values (its logons and connections),
// measured as the median of its own runs on an empty table and taken off the median of the full
// runs; at this size it is a few percent of a full run, so its own noise hardly moves the ratio.
// The three take turns, five rounds (Turns), so that all meet the same load. The last line is the
// median of the rounds' ratios (the analysis less its fixed cost) / (the walk), goal at most 2.
#include "RepairUtil.h"

#include "BenchSupport.h"

#include "lumarc/store/SampleInstallation.h"

#include <lmstreams.h>
#include <lumarc/home.h>
#include <lumarc/text.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 400000;
constexpr int kRepeats = 5;

bool Exec(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
        return false;
    }
    return true;
}

} // namespace

int main() {
    lumarc::bench::PrivateHome privateHome;
    const std::filesystem::path home = privateHome.Home();
    lumarc::store::sample::SampleOptions options;
    options.connectionSet = L"BENCH";
    lumarc::store::sample::BuildSampleInstallation(options);
    std::filesystem::path file = home / "BENCH" / "SAMPL.db";

    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return 1;
    Exec(db, "CREATE TABLE benchtext (k INTEGER PRIMARY KEY, a TEXT, b TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO benchtext VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (int k = 1; k <= kRows; ++k) {
        std::string a = "Headline number " + std::to_string(k) + " with plain text";
        std::string b = "A description of record " + std::to_string(k) +
                        (k % 100 == 0 ? " with \xce\xa9 inside" : " in caf\xc3\xa9 style");
        sqlite3_bind_int(insert, 1, k);
        sqlite3_bind_text(insert, 2, a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, b.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");

    Exec(db, "CREATE TABLE emptytext (k INTEGER PRIMARY KEY, a TEXT, b TEXT)");
    // One run of the program on a table; its exit status (its console shown when it fails).
    auto analyze = [&](const wchar_t *table, const char *reportName) {
        std::wstring report = lumarc::text::FromUtf8((home / reportName).string());
        std::vector<std::wstring> words = {L"glyphaudit", L"analyze_tables", L"BENCH", L"SAMPL",
                                           L"admin",      L"admin-secret",   L"1252",  report,
                                           table};
        std::vector<wchar_t *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        std::wostringstream console;
        set_lmcout(&console);
        const int status = RUMain(static_cast<int>(argv.size()), argv.data());
        set_lmcout(nullptr);
        if (status != 0)
            std::fprintf(stderr, "glyphaudit_bench: %ls\n", console.str().c_str());
        return status;
    };
    // The program refuses to write over a report: each run starts without one.
    auto removeReport = [&home](const char *reportName) {
        return [&home, reportName](int) { std::filesystem::remove(home / reportName); };
    };
    size_t units = 0;
    auto walk = [&] {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT k, a, b FROM benchtext ORDER BY k", -1, &statement, nullptr);
        units = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 1; column <= 2; ++column) {
                sqlite3_column_text16(statement, column);
                units += static_cast<size_t>(sqlite3_column_bytes16(statement, column)) / 2;
            }
        }
        sqlite3_finalize(statement);
    };

    // A failed run stays failed: the status kept is the first that was not 0.
    int status = 0;
    int emptyStatus = 0;
    lumarc::bench::Turns turns;
    const size_t fixedRun = turns.Add(
        1,
        [&](int) {
            const int ran = analyze(L"emptytext", "empty.txt");
            emptyStatus = emptyStatus ? emptyStatus : ran;
        },
        removeReport("empty.txt"));
    const size_t fullRun = turns.Add(
        1,
        [&](int) {
            const int ran = analyze(L"benchtext", "report.txt");
            status = status ? status : ran;
        },
        removeReport("report.txt"));
    const size_t plainWalk = turns.Add(1, [&](int) { walk(); });
    turns.Run(kRepeats);
    sqlite3_close(db);
    const std::vector<double> &fixedTimes = turns.Times(fixedRun).wall;
    const std::vector<double> &analysisTimes = turns.Times(fullRun).wall;
    std::vector<double> analysisLessFixed;
    for (size_t round = 0; round < analysisTimes.size(); ++round)
        analysisLessFixed.push_back(analysisTimes[round] - fixedTimes[round]);
    const double fixed = turns.Times(fixedRun).Wall() / 1e6;
    const double analysis = turns.Times(fullRun).Wall() / 1e6;
    const double plain = turns.Times(plainWalk).Wall() / 1e6;

    std::printf("glyphaudit analyze_tables over %d text values: %.3f s (exit status %d)\n",
                2 * kRows, analysis, status);
    std::printf("plain SQLite walk over the same columns (%zu UTF-16 units): %.3f s\n", units,
                plain);
    std::printf("fixed cost of a run (logons, connections; empty table): %.3f s (exit status "
                "%d), %.1f%% of a full run\n",
                fixed, emptyStatus, analysis > 0 ? 100.0 * fixed / analysis : 0.0);
    std::printf("medians of %zu rounds\n", analysisTimes.size());
    // A run that failed or measured nothing gives no number that could pass.
    const bool measured = status == 0 && emptyStatus == 0 && plain > 0 && analysis > fixed;
    const double ratio =
        measured ? lumarc::bench::MedianRatio(analysisLessFixed, turns.Times(plainWalk).wall)
                 : std::nan("");
    std::printf("ratio of the whole run: %.2f; of the run less its fixed cost: %.2f (goal: at "
                "most 2; medians of the rounds' ratios)\n",
                turns.Ratio(fullRun, plainWalk), ratio);
    lumarc::bench::PrintResult("glyphaudit_analyze", ratio, "<=2");
    return measured ? 0 : 1;
}
