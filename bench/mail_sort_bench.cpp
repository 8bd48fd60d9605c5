// A mail's query sorting 1,000,000 rows of 200 characters, executed inside a mail's scope (its
// answer bound, 4 MiB, cuts it) and read to its end as the mail handler reads it, against the
// cheapest any sort of those rows can be: plain SQLite on a connection of its own (temp_store in
// memory) running the same statement with `LIMIT k`, k the rows the mail answered, and reading
// those k rows. The sides take turns round after round (Turns), both must give the same rows, and
// the last line is the median of the rounds' ratios (goal: at most 2).
//
// The same mail unsorted is timed in the same rounds and printed beside, not judged: it makes only
// the rows its answer holds and stops, where any sort must make every row before its first.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Session.h"
#include "lumarc/text.h"

#include "BenchSupport.h"
#include "SampleSession.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 11;

const char kProgram[] = "mail_sort_bench";
const char kResult[] = "mail_sort_vs_sqlite_limited_sort";
const char kGoal[] = "<=2";

// Every value differs ((x * 7919) mod a prime), so the sorted order is one order.
const std::string kRows =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) "
    "SELECT printf('%0200d', (x * 7919) % 1000003) AS headline FROM n";
const std::string kSorted = kRows + " ORDER BY headline";

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram, {{kResult, kGoal}}, why);
}

// The mail's run of `sql`: executed in a mail's scope and read to the end of its answer, each
// row's text kept in `rows`. Refuses the run where the mail failed or its answer was not cut at
// the bound.
void RunMail(const AdSessionPtr &session, const std::wstring &sql,
             std::vector<std::wstring> &rows) {
    rows.clear();
    bool cut = false;
    try {
        lumarc::store::MailQueryScope scope;
        AdEntityDef *defects = GetEntityDef(session, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(session, defects, 0);
        query->SetDeclaredSQL(sql.c_str());
        AdResultSetPtr results = BuildResultSet(session, query);
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        results->Execute();
        int status = 0;
        CString text;
        for (results->MoveNext(status); status == AD_ROW_OK; results->MoveNext(status)) {
            results->GetColumnText(1, text, 0);
            rows.emplace_back(text.GetString(), static_cast<size_t>(text.GetLength()));
        }
        cut = results->ResultIsLimited() && scope.ResultCut();
    } catch (CException *failure) {
        failure->Delete();
        Refuse("a mail failed");
    }
    if (rows.empty() || !cut)
        Refuse("a mail answered " + std::to_string(rows.size()) +
               " rows and was not cut at its answer's bound");
}

// Plain SQLite's sort of the same rows, kept to the first `limit` and read, each row's text kept
// in `rows`.
void LimitedSort(sqlite3 *db, size_t limit, std::vector<std::string> &rows) {
    rows.clear();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, (kSorted + " LIMIT ?1").c_str(), -1, &statement, nullptr) !=
        SQLITE_OK)
        Refuse(std::string("plain SQLite: ") + sqlite3_errmsg(db));
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        Refuse(std::string("plain SQLite: ") + sqlite3_errstr(rc));
}

// The first row in which the mail's answer and SQLite's differ, or "" when they are the same.
std::string FirstDifference(const std::vector<std::wstring> &mail,
                            const std::vector<std::string> &plain) {
    if (mail.size() != plain.size())
        return "the mail answered " + std::to_string(mail.size()) + " rows, SQLite " +
               std::to_string(plain.size());
    for (size_t row = 0; row < mail.size(); ++row)
        if (lumarc::text::ToUtf8(mail[row]) != plain[row])
            return "row " + std::to_string(row) + ": the mail's '" +
                   lumarc::text::ToUtf8(mail[row]) + "', SQLite's '" + plain[row] + "'";
    return "";
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    AdSessionPtr session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    const std::wstring unsortedMail = lumarc::text::FromUtf8(kRows);
    const std::wstring sortedMail = lumarc::text::FromUtf8(kSorted);

    // SQLite on the store's own file, over a connection of its own.
    const std::string file = lumarc::metadata::EngineOf(session.get()).Data().Path().string();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
        Refuse("cannot open the store's file in plain SQLite");

    std::vector<std::wstring> sortedRows, unsortedRows;
    std::vector<std::string> plainRows;
    // The session's query process is started, and both statements prepared once, before the clock.
    RunMail(session, unsortedMail, unsortedRows);
    RunMail(session, sortedMail, sortedRows);
    LimitedSort(db, sortedRows.size(), plainRows);

    lumarc::bench::Turns turns;
    const size_t sorted = turns.Add(1, [&](int) { RunMail(session, sortedMail, sortedRows); });
    const size_t plain = turns.Add(
        1, [&](int) { LimitedSort(db, sortedRows.size(), plainRows); }, {},
        [&](int round) {
            const std::string difference = FirstDifference(sortedRows, plainRows);
            if (!difference.empty())
                Refuse("round " + std::to_string(round) + ", " + difference);
        });
    const size_t unsorted =
        turns.Add(1, [&](int) { RunMail(session, unsortedMail, unsortedRows); });
    turns.Run(kRounds);
    sqlite3_close(db);

    const double ratio = turns.Ratio(sorted, plain);
    // The mail's query runs in the session's query process, so only the wall clock counts it.
    const auto seconds = [&](size_t side) { return turns.Times(side).Wall() / 1e6; };
    std::printf("%d rounds, %zu rows answered, medians of the rounds:\n", kRounds,
                sortedRows.size());
    std::printf("%-44s %8.3f s\n", "sorted mail", seconds(sorted));
    std::printf("%-44s %8.3f s\n", "plain SQLite, ORDER BY ... LIMIT k", seconds(plain));
    std::printf("%-44s %8.3f s\n", "unsorted mail (not judged)", seconds(unsorted));
    std::printf("sorted / unsorted mail, median of the rounds' ratios: %.2f (not judged: no sort "
                "of every row stops at the answer's rows)\n",
                turns.Ratio(sorted, unsorted));
    std::printf("sorted mail / plain SQLite's limited sort, median of the rounds' ratios: %.3f "
                "(goal <= 2)\n",
                ratio);
    session = nullptr;
    lumarc::bench::PrintResult(kResult, ratio, kGoal);
    return std::isnan(ratio) ? 1 : 0;
}
