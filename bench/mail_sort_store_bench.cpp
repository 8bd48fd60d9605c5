// A mail's sorted query over every record of a large store (the sample installation with 500,000
// records loaded in bulk, each with a description of 1,500 characters: a file of about 2.4 GB),
// at the default bounds: a definition of four fields (id, headline, description, severity)
// sorted by the headline, whose values arrive in scattered order as a team's do ('Made record '
// and (i * 7919) mod 1000003), and the same sorted by the severity (every loaded record has the
// same one, so the keys arrive in order). Each is mailed alone and two at once (two sessions on
// two threads of one program, so the two query processes share the program's totals), and the
// statement the query makes (its text as GetSQL gives it, its values bound) runs in the sqlite3
// shell, read until the rows that fit the mail's answer; the mail's rows must be the shell's,
// row for row, and a mail stopped at its time refuses the results. The sides take turns round
// after round.
//
//   mail_sort_store_bench [store file] [rounds]
//
// The store file, when it exists, is a SAMPL.db this benchmark kept (or one loaded the same
// way), copied into the private home in place of loading the records again; when it does not
// exist the records are loaded and the file kept there for the next run.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/text.h"

#include "BenchSupport.h"
#include "SampleSession.h"
#include "SortedDefects.h"

#include <KeMsgException.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long kRecords = 500'000;
constexpr int kDescriptionLength = 1500;

const char kProgram[] = "mail_sort_store_bench";
const char kAloneVsShell[] = "mail_sort_store_alone_vs_shell";
const char kAloneVsShellGoal[] = "<=1.2";
const char kTwoAtOnce[] = "mail_sort_store_two_at_once_seconds";
const char kTwoAtOnceGoal[] = "<15";

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram,
                          {{kAloneVsShell, kAloneVsShellGoal}, {kTwoAtOnce, kTwoAtOnceGoal}}, why);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One text of a query on `file` (its rows' values joined), through plain SQLite.
std::string TextOf(const std::filesystem::path &file, const std::string &sql) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::string text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        Refuse(file.string() + ": " + sqlite3_errmsg(db));
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto *value = sqlite3_column_text(statement, i);
            text += (value ? reinterpret_cast<const char *>(value) : "") + std::string("|");
        }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// The loaded records: the i-th a headline in scattered order, the usual severity and a
// description of one letter (of 26 in turn) 1,500 times.
void Fill(long i, lumarc::store::testing::BulkRecord &record) {
    record.values = {
        {L"headline", lumarc::bench::ScatteredHeadline(i)},
        {L"severity", L"3-Average"},
        {L"description", std::wstring(kDescriptionLength, static_cast<wchar_t>(L'a' + i % 26))}};
}

// What tells a store of the benchmark's shape: its schema and its records.
const char kShapeSql[] =
    "SELECT (SELECT group_concat(id || ':' || name, ',') FROM fielddef), (SELECT count(*) FROM "
    "Defect), (SELECT count(*) FROM multiline_text WHERE length(text) = 1500), (SELECT count(*) "
    "FROM Defect WHERE headline LIKE 'Made record %')";

// The sample's store, built into the private home: the records loaded, or a kept store's file
// put in its place. A kept file must have the fresh sample's schema and the loaded records.
void MakeStore(const std::filesystem::path &kept) {
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::With);
    const std::filesystem::path file =
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase);
    const auto start = std::chrono::steady_clock::now();
    if (!kept.empty() && std::filesystem::exists(kept)) {
        const std::string fresh = TextOf(file, kShapeSql);
        const std::string schema = fresh.substr(0, fresh.find('|') + 1);
        const std::string wanted = schema + std::to_string(kRecords + 4) + "|" +
                                   std::to_string(kRecords) + "|" + std::to_string(kRecords) + "|";
        if (TextOf(kept, kShapeSql) != wanted)
            Refuse(kept.string() + " is not a store this benchmark loaded");
        for (const char *side : {"-wal", "-shm"})
            std::filesystem::remove(file.string() + side);
        std::filesystem::copy_file(kept, file, std::filesystem::copy_options::overwrite_existing);
        std::printf("store copied from %s in %.1f s\n", kept.c_str(), SecondsSince(start));
        return;
    }
    lumarc::store::testing::BulkLoad(L"Defect", kRecords, Fill);
    std::printf("%ld records loaded in %.1f s\n", kRecords, SecondsSince(start));
    if (kept.empty())
        return;
    // The loader's log written into the file, so that the file alone is the store.
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        Refuse("cannot write the loaded store's log into its file");
    sqlite3_close(db);
    std::filesystem::copy_file(file, kept);
    std::printf("store kept at %s\n", kept.c_str());
}

// A sorted mail: its definition, and the statement the query makes, for the shell.
struct Order {
    const char *name;
    const wchar_t *field; // the field sorted by
    std::string shellSql;
};

// What a mail answered: each row as the shell lists it in its ASCII mode (cells between unit
// separators: the shown ones, the record's dbid and its type), and its time.
struct Answer {
    std::vector<std::string> rows;
    double seconds = 0;
};

// Mails the definition sorted by `order` as postrider answers a runquery: in a mail's scope,
// executed and read row by row until the answer is full. A failure, a mail stopped at its time
// among them, or an answer not cut at its size, refuses the results.
void Mail(const AdSessionPtr &session, const Order &order, Answer &answer) {
    answer = {};
    const auto start = std::chrono::steady_clock::now();
    try {
        lumarc::store::MailQueryScope scope;
        AdResultSetPtr results =
            BuildResultSet(session, lumarc::bench::DefectsQuery(session, order.field));
        results->Execute();
        int status = 0;
        CString text;
        for (results->MoveNext(status); status == AD_ROW_OK; results->MoveNext(status)) {
            std::string row;
            for (long column = 1; column <= results->GetColumnCount(); ++column) {
                results->GetColumnText(column, text, 0);
                row += lumarc::text::ToUtf8(std::wstring_view(
                           text.GetString(), static_cast<size_t>(text.GetLength()))) +
                       "\x1f";
            }
            answer.rows.push_back(row + std::to_string(results->GetRowDbId()) + "\x1f" + "Defect");
        }
        answer.seconds = SecondsSince(start);
        if (!results->ResultIsLimited() || !scope.ResultCut())
            Refuse(std::string(order.name) + ": the mail answered " +
                   std::to_string(answer.rows.size()) + " rows, not cut at its answer's size");
    } catch (KeMsgException *failure) {
        answer.seconds = SecondsSince(start);
        wchar_t words[4096] = {};
        failure->GetErrorMessage(words, 4096);
        failure->Delete();
        Refuse(std::string(order.name) + ": the mail failed after " +
               std::to_string(answer.seconds) + " s: " + lumarc::text::ToUtf8(words));
    }
}

// The sqlite3 shell running `sql` on `file` in its ASCII mode, read until the rows that fit an
// answer of `bytes` (each row its cells' text and kCellBytes a cell, as the mail counts) and the
// first that does not; the shell is then ended. The rows that fit, and the time to them.
double Shell(const std::filesystem::path &file, const std::string &sql, int64_t bytes,
             std::vector<std::string> &rows) {
    rows.clear();
    const auto start = std::chrono::steady_clock::now();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        Refuse("no pipe for the sqlite3 shell");
    const pid_t shell = fork();
    if (shell < 0)
        Refuse("cannot start the sqlite3 shell");
    if (shell == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execlp("sqlite3", "sqlite3", "-readonly", "-bail", file.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string script = ".mode ascii\n" + sql + ";\n";
    if (write(in[1], script.data(), script.size()) != static_cast<ssize_t>(script.size()))
        Refuse("cannot give the sqlite3 shell its statement");
    close(in[1]);
    std::string pending;
    int64_t used = 0;
    bool full = false;
    char buffer[1 << 16];
    while (!full) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t end = 0;
        size_t begin = 0;
        while (!full && (end = pending.find('\x1e', begin)) != std::string::npos) {
            std::string row = pending.substr(begin, end - begin);
            begin = end + 1;
            const int64_t cells = std::count(row.begin(), row.end(), '\x1f') + 1;
            used +=
                static_cast<int64_t>(row.size()) - (cells - 1) + lumarc::store::kCellBytes * cells;
            if (used > bytes)
                full = true;
            else
                rows.push_back(std::move(row));
        }
        pending.erase(0, begin);
    }
    const double seconds = SecondsSince(start);
    close(out[0]);
    kill(shell, SIGTERM);
    int status = 0;
    waitpid(shell, &status, 0);
    if (!full)
        Refuse("the sqlite3 shell ended before its rows passed the answer's size");
    return seconds;
}

// The first row in which the mail's answer and the shell's rows differ, or "".
std::string FirstDifference(const std::vector<std::string> &mail,
                            const std::vector<std::string> &shell) {
    if (mail.size() != shell.size())
        return "the mail answered " + std::to_string(mail.size()) + " rows, the shell's " +
               std::to_string(shell.size()) + " fit";
    for (size_t row = 0; row < mail.size(); ++row)
        if (mail[row] != shell[row])
            return "row " + std::to_string(row) + " differs: the mail's begins '" +
                   mail[row].substr(0, 60) + "', the shell's '" + shell[row].substr(0, 60) + "'";
    return "";
}

// One order's figures, one a round.
struct Figures {
    std::vector<double> alone, shell, pair; // pair: the slower of the two at once
};

} // namespace

int main(int argc, char **argv) {
    const std::filesystem::path kept = argc > 1 ? std::filesystem::absolute(argv[1]) : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    lumarc::bench::PrivateHome home;
    MakeStore(kept);
    const std::filesystem::path file =
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase);
    const int64_t answerBytes = lumarc::store::QueryLimitsInForce().answerBytes;
    const long description = lumarc::bench::DescriptionFieldId(file);
    if (description < 0)
        Refuse("the store has no description field");
    AdSessionPtr first = lumarc::bench::LogOnToSample();
    AdSessionPtr second = lumarc::bench::LogOnToSample();
    // The statement the definition makes, as GetSQL gives it, with the values it binds: the
    // description's field id and the record type's name. Values bound otherwise would give the
    // shell other rows than the mail's, which the rounds refuse.
    const auto statement = [&](const wchar_t *sortedBy) {
        const CString text = lumarc::bench::DefectsQuery(first, sortedBy)->GetSQL();
        return ".parameter set ?1 " + std::to_string(description) +
               "\n.parameter set ?2 'Defect'\n" +
               lumarc::text::ToUtf8(
                   std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
    };
    const Order orders[] = {{"sorted by the headline", L"headline", statement(L"headline")},
                            {"sorted by the severity", L"severity", statement(L"severity")}};
    // Each session's query process started, and SQLite's reading of the file begun, before the
    // rounds.
    Answer answer, other;
    for (const Order &order : orders) {
        Mail(first, order, answer);
        Mail(second, order, other);
    }

    Figures figures[2];
    std::vector<std::string> shellRows;
    for (int round = 0; round < rounds; ++round) {
        for (int o = 0; o < 2; ++o) {
            const Order &order = orders[o];
            Figures &figure = figures[o];
            Mail(first, order, answer);
            figure.alone.push_back(answer.seconds);
            figure.shell.push_back(Shell(file, order.shellSql, answerBytes, shellRows));
            const std::string difference = FirstDifference(answer.rows, shellRows);
            if (!difference.empty())
                Refuse(std::string(order.name) + ", round " + std::to_string(round) + ": " +
                       difference);
            // Two at once: each thread mails as soon as both are ready.
            std::atomic<int> ready{0};
            const auto mailOn = [&](const AdSessionPtr &session, Answer &into) {
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                Mail(session, order, into);
            };
            std::thread one(mailOn, std::cref(first), std::ref(answer));
            std::thread two(mailOn, std::cref(second), std::ref(other));
            one.join();
            two.join();
            figure.pair.push_back(std::max(answer.seconds, other.seconds));
            for (const Answer *each : {&answer, &other}) {
                const std::string difference = FirstDifference(each->rows, shellRows);
                if (!difference.empty())
                    Refuse(std::string(order.name) + ", two at once, round " +
                           std::to_string(round) + ": " + difference);
            }
            std::printf("round %d, %s: alone %.2f s, the shell %.2f s, two at once %.2f s "
                        "(%zu rows)\n",
                        round, order.name, figure.alone.back(), figure.shell.back(),
                        figure.pair.back(), shellRows.size());
            std::fflush(stdout);
        }
    }
    first = nullptr;
    second = nullptr;

    std::printf("%d rounds, medians of the rounds (the mail's time: %lld s):\n", rounds,
                static_cast<long long>(lumarc::store::QueryLimitsInForce().mailSeconds));
    double worstRatio = 0, worstPair = 0;
    for (int o = 0; o < 2; ++o) {
        const Figures &figure = figures[o];
        const double ratio = lumarc::bench::MedianRatio(figure.alone, figure.shell);
        std::printf("%s: the mail alone %.3f s, the sqlite3 shell %.3f s (mail / shell %.3f), "
                    "the slower of two at once %.3f s\n",
                    orders[o].name, lumarc::bench::Median(figure.alone),
                    lumarc::bench::Median(figure.shell), ratio, lumarc::bench::Median(figure.pair));
        worstRatio = std::max(worstRatio, ratio);
        worstPair = std::max(worstPair, lumarc::bench::Median(figure.pair));
    }
    lumarc::bench::PrintResult(kAloneVsShell, worstRatio, kAloneVsShellGoal);
    lumarc::bench::PrintResult(kTwoAtOnce, worstPair, kTwoAtOnceGoal);
    return std::isnan(worstRatio) ? 1 : 0;
}
