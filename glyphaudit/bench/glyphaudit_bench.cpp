// Benchmark of glyphaudit analyze_tables: a table of 100,000 rows with two text columns (200,000
// values, one in a hundred holding a character outside code page 1252) in the sample database,
// analysed in-process; then a plain SQLite walk that reads the same columns as UTF-16. Prints
// both times and their ratio (goal: the analysis within 2x of the walk).
#include "RepairUtil.h"

#include "lumarc/store/SampleInstallation.h"

#include <lmstreams.h>
#include <lumarc/home.h>
#include <lumarc/text.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("glyphaudit-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("LUMARC_HOME", home.c_str(), 1);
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
    // One run of the program on a table; its time and exit status.
    auto analyze = [&](const wchar_t *table, const char *reportName, int &status) {
        std::wstring report = lumarc::text::FromUtf8((home / reportName).string());
        std::vector<std::wstring> words = {L"glyphaudit", L"analyze_tables", L"BENCH", L"SAMPL",
                                           L"admin",      L"admin-secret",   L"1252",  report,
                                           table};
        std::vector<wchar_t *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        std::wostringstream console;
        set_lmcout(&console);
        auto start = std::chrono::steady_clock::now();
        status = RUMain(static_cast<int>(argv.size()), argv.data());
        double seconds = Seconds(start);
        set_lmcout(nullptr);
        return seconds;
    };
    int status = 0;
    // The fixed cost of a run (two logons with real password hashing, the database-owner
    // connection) is measured on an empty table and shown apart.
    double fixed = analyze(L"emptytext", "empty.txt", status);
    double analysis = analyze(L"benchtext", "report.txt", status);

    auto start = std::chrono::steady_clock::now();
    sqlite3_stmt *walk = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, a, b FROM benchtext ORDER BY k", -1, &walk, nullptr);
    size_t units = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        for (int column = 1; column <= 2; ++column) {
            sqlite3_column_text16(walk, column);
            units += static_cast<size_t>(sqlite3_column_bytes16(walk, column)) / 2;
        }
    }
    sqlite3_finalize(walk);
    double plain = Seconds(start);
    sqlite3_close(db);

    std::printf("glyphaudit analyze_tables over %d text values: %.3f s (exit status %d)\n",
                2 * kRows, analysis, status);
    std::printf("plain SQLite walk over the same columns (%zu UTF-16 units): %.3f s\n", units,
                plain);
    std::printf("fixed cost of a run (logons, connection; empty table): %.3f s\n", fixed);
    std::printf("ratio of the whole run: %.2f; of the run less its fixed cost: %.2f (goal: at "
                "most 2)\n",
                plain > 0 ? analysis / plain : 0.0, plain > 0 ? (analysis - fixed) / plain : 0.0);
    std::filesystem::remove_all(home);
    return status;
}
