// A mail's query sorting 1,000,000 rows, executed inside a mail's scope (its answer bound,
// 4 MiB, cuts it) and read to its end as the mail handler reads it, against plain SQLite on a
// connection of its own (temp_store in memory, its fastest) running the same statement with
// `LIMIT k`, k the rows the mail answered, and reading those k rows. Two shapes: rows of one width
// (200 characters), and narrow rows sorted first (60,000 of one character, then 200 characters).
// The sides take turns round after round (Turns), the mail and SQLite must give the same rows, and
// each shape's last line is the median of the rounds' ratios (goal: at most 1.2).
//
// Printed beside, not judged: plain SQLite with its default temporary store, and the unsorted
// mail, which makes only the rows its answer holds and stops, where any sort must make every row
// before its first.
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
const char kOneWidth[] = "mail_sort_vs_sqlite_limited_sort";
const char kNarrowFirst[] = "mail_sort_narrow_first_vs_sqlite_limited_sort";
const char kGoal[] = "<=1.2";

// Every key differs ((x * 7919) mod a prime), so the sorted order is one order.
const std::string kNumbers =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) ";
const std::string kRows = kNumbers + "SELECT printf('%0200d', (x * 7919) % 1000003) AS headline "
                                     "FROM n";
const std::string kSorted = kRows + " ORDER BY headline";
const std::string kNarrowFirstSorted =
    kNumbers + "SELECT CASE WHEN k < 60000 THEN 'n' ELSE printf('%0200d', k) END AS headline "
               "FROM (SELECT (x * 7919) % 1000003 AS k FROM n) ORDER BY k";

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram, {{kOneWidth, kGoal}, {kNarrowFirst, kGoal}}, why);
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

// Plain SQLite's sort of the same rows (`sorted`), kept to the first `limit` and read, each row's
// text kept in `rows`.
void LimitedSort(sqlite3 *db, const std::string &sorted, size_t limit,
                 std::vector<std::string> &rows) {
    rows.clear();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, (sorted + " LIMIT ?1").c_str(), -1, &statement, nullptr) !=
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

// A connection of plain SQLite on `file`, with `temp_store` as given.
sqlite3 *OpenPlain(const std::string &file, const char *tempStore) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, (std::string("PRAGMA temp_store=") + tempStore).c_str(), nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        Refuse("cannot open the store's file in plain SQLite");
    return db;
}

// One shape's sides: the sorted mail and plain SQLite's limited sort (judged), plain SQLite with
// its default temporary store (printed).
struct Shape {
    const char *name;
    const char *result;
    std::wstring mail;
    std::string sorted;
    std::vector<std::wstring> mailRows;
    std::vector<std::string> plainRows, defaultRows;
    size_t mailSide = 0, plainSide = 0, defaultSide = 0;
};

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    AdSessionPtr session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    const std::wstring unsortedMail = lumarc::text::FromUtf8(kRows);

    // SQLite on the store's own file, over connections of its own.
    const std::string file = lumarc::metadata::EngineOf(session.get()).Data().Path().string();
    sqlite3 *db = OpenPlain(file, "MEMORY");
    sqlite3 *defaults = OpenPlain(file, "DEFAULT");

    Shape shapes[] = {
        {"rows of one width", kOneWidth, lumarc::text::FromUtf8(kSorted), kSorted, {}, {}, {}},
        {"narrow rows first",
         kNarrowFirst,
         lumarc::text::FromUtf8(kNarrowFirstSorted),
         kNarrowFirstSorted,
         {},
         {},
         {}},
    };
    std::vector<std::wstring> unsortedRows;
    // The session's query process is started, and every statement prepared once, before the
    // clock.
    RunMail(session, unsortedMail, unsortedRows);
    for (Shape &shape : shapes) {
        RunMail(session, shape.mail, shape.mailRows);
        LimitedSort(db, shape.sorted, shape.mailRows.size(), shape.plainRows);
    }

    lumarc::bench::Turns turns;
    for (Shape &shape : shapes) {
        shape.mailSide = turns.Add(1, [&](int) { RunMail(session, shape.mail, shape.mailRows); });
        shape.plainSide = turns.Add(
            1, [&](int) { LimitedSort(db, shape.sorted, shape.mailRows.size(), shape.plainRows); },
            {},
            [&](int round) {
                const std::string difference = FirstDifference(shape.mailRows, shape.plainRows);
                if (!difference.empty())
                    Refuse(std::string(shape.name) + ", round " + std::to_string(round) + ", " +
                           difference);
            });
        shape.defaultSide = turns.Add(1, [&](int) {
            LimitedSort(defaults, shape.sorted, shape.mailRows.size(), shape.defaultRows);
        });
    }
    const size_t unsorted =
        turns.Add(1, [&](int) { RunMail(session, unsortedMail, unsortedRows); });
    turns.Run(kRounds);
    sqlite3_close(db);
    sqlite3_close(defaults);

    // The mail's query runs in the session's query process, so only the wall clock counts it.
    const auto seconds = [&](size_t side) { return turns.Times(side).Wall() / 1e6; };
    std::printf("%d rounds, medians of the rounds:\n", kRounds);
    for (const Shape &shape : shapes) {
        std::printf("%s, %zu rows answered:\n", shape.name, shape.mailRows.size());
        std::printf("  %-52s %8.3f s\n", "sorted mail", seconds(shape.mailSide));
        std::printf("  %-52s %8.3f s\n", "plain SQLite, ORDER BY ... LIMIT k, temp_store=MEMORY",
                    seconds(shape.plainSide));
        std::printf("  %-52s %8.3f s\n", "plain SQLite, the same, its default temp_store",
                    seconds(shape.defaultSide));
        std::printf("  sorted mail / plain SQLite with its defaults, median of the rounds' "
                    "ratios: %.3f (not judged)\n",
                    turns.Ratio(shape.mailSide, shape.defaultSide));
        std::printf("  sorted mail / plain SQLite's limited sort, median of the rounds' ratios: "
                    "%.3f (goal <= 1.2)\n",
                    turns.Ratio(shape.mailSide, shape.plainSide));
    }
    std::printf("%-54s %8.3f s\n", "unsorted mail, rows of one width (not judged)",
                seconds(unsorted));
    session = nullptr;
    bool measured = true;
    for (const Shape &shape : shapes) {
        const double ratio = turns.Ratio(shape.mailSide, shape.plainSide);
        lumarc::bench::PrintResult(shape.result, ratio, kGoal);
        measured = measured && !std::isnan(ratio);
    }
    return measured ? 0 : 1;
}
