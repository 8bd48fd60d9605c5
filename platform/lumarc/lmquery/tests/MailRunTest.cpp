// Result sets whose runs go to a query process: those a mail's request runs (while a
// MailQueryScope lives) and those of hand-written SQL on every road. The answer's size counts
// every cell, empty or not; a mail's temporary files are bounded by it; a run is ended at its time
// however long one row takes to make; and what such a run reads is otherwise what any run reads.
#include "QueryFixture.h"

#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "testing/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumarc::query::testing {
namespace {

using store::testing::EndsWithin;
using store::testing::QueryWorkers;
using store::testing::TemporaryBytes;
using store::testing::TemporaryFilesWatch;

// A mail's query as the sqlite3 shell would run it (the shell is given `shellSql` where it cannot
// take `sql`), its rows each of `columns` cells.
struct ShellCase {
    const char *what;
    std::string sql;
    int columns;
    std::string shellSql = "";
};

class MailRunTest : public QueryTest {
protected:
    // Each case answered by mail: exactly the shell's first rows that fit the answer (256 KiB),
    // in its order, cut and saying so (every case lists more rows than fit).
    void ExpectTheShellsRowsThatFit(const std::vector<ShellCase> &cases);

    // The roads a declared query's rows take: read by the caller, and exported to `exported`.
    using Road = std::pair<const char *, std::function<void(AdResultSetPtr &)>>;
    static std::vector<Road> EveryRoad(const std::filesystem::path &exported) {
        return {{"rows read",
                 [](AdResultSetPtr &results) {
                     results->Execute();
                     ReadAll(results);
                 }},
                {"an export", [exported](AdResultSetPtr &results) {
                     results->ExportToFile(exported.wstring().c_str(), L",", L"");
                 }}};
    }

    // A result set whose query process already runs: started by a mail's run under a time no
    // loaded machine needs, so a later short time is the rows' alone.
    void WithItsProcess(AdResultSetPtr &results) {
        results = BuildResultSet(session_, Declared(L"SELECT 1 AS one"));
        store::MailQueryScope starting;
        ASSERT_EQ(FailureOf([&] {
                      results->Execute();
                      ReadAll(results);
                  }),
                  L"");
    }
};

// `count` columns, each `value`.
std::wstring Columns(int count, const std::wstring &value) {
    std::wstring columns;
    for (int column = 1; column <= count; ++column)
        columns += (column > 1 ? L", " : L"") + value + L" AS c" + std::to_wstring(column);
    return columns;
}

const wchar_t kEndless[] = L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) ";

// The query process holds nothing of what its runner had open: a removed file the runner keeps
// without close-on-exec (as any library may) would otherwise stay taken on the disk while the
// process lives, and count as the process's own temporary storage.
TEST_F(MailRunTest, AQueryProcessHoldsNoFileItsRunnerHadOpen) {
    const std::string held = lumarc::testing::TestHome() + "/held-by-the-runner";
    const int file = open(held.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    const std::string bytes(100000, 'x');
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(unlink(held.c_str()), 0);
    ASSERT_TRUE(QueryWorkers().empty()) << "a process started before the file was opened";
    AdResultSetPtr results;
    WithItsProcess(results);
    const std::vector<pid_t> workers = QueryWorkers();
    close(file);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(TemporaryBytes(workers[0]), 0);
}

// A mail's query keeps its temporary files within the limit any run in the query process has: a
// result materialized without end, a large GROUP BY or a DISTINCT over endless rows stops at that
// limit, named, with the process's files never holding more, and gone once the run ended. Each
// run would otherwise write gigabytes within the mail's time; the work limit ends it long before
// (after tens of megabytes) where nothing else does.
TEST_F(MailRunTest, AMailsQueryKeepsItsTemporaryFilesWithinTheirLimit) {
    store::testing::ScopedQueryLimits limits("work=200,mail=120,storage=256000");
    const wchar_t kEndlessBlobs[] =
        L"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    const std::pair<const char *, std::wstring> forms[] = {
        {"a materialized result", std::wstring(kEndlessBlobs) +
                                      L", m AS MATERIALIZED (SELECT randomblob(3000) AS b FROM "
                                      L"c) SELECT count(*) AS headline FROM m"},
        {"a large GROUP BY", std::wstring(kEndlessBlobs) +
                                 L"SELECT b, count(*) AS n FROM (SELECT randomblob(3000) AS b "
                                 L"FROM c) GROUP BY b"},
        {"a DISTINCT", std::wstring(kEndlessBlobs) +
                           L"SELECT count(*) AS headline FROM (SELECT DISTINCT randomblob(3000) "
                           L"FROM c)"},
    };
    for (const auto &[what, sql] : forms) {
        SCOPED_TRACE(what);
        AdResultSetPtr results;
        ASSERT_NO_FATAL_FAILURE(WithItsProcess(results));
        results->GetQueryDef()->SetDeclaredSQL(sql.c_str());
        TemporaryFilesWatch watch;
        store::MailQueryScope mail;
        // The larger of the setting and twice the file's size.
        const int64_t storage =
            store::RunBoundsInForce(true, store::testing::DatabaseFile(sample::kDatabase)).storage;
        ASSERT_GE(storage, 256000);
        const std::wstring failure = FailureOf([&] {
            results->Execute();
            ReadAll(results);
        });
        EXPECT_NE(
            failure.find(L"limit of " + std::to_wstring(storage) + L" bytes of temporary storage"),
            std::wstring::npos)
            << Narrow(failure);
        EXPECT_LE(watch.Most(), storage);
        const std::vector<pid_t> workers = QueryWorkers();
        ASSERT_EQ(workers.size(), 1u);
        EXPECT_EQ(TemporaryBytes(workers[0]), 0);
    }
}

// Rows that hold nothing still cost the answer: each cell 16 bytes beyond its text, so an endless
// result of empty cells ends at the bound like any other, at exactly the row that would pass it.
// The figures are the answer's own arithmetic, written out: 64000 bytes hold 20 rows of 200 empty
// cells (3200 bytes each) and 32 rows of 100 four-letter cells (2000 bytes each). A run the bound
// does not end meets the small work limit within a second, and fails there.
TEST_F(MailRunTest, EveryCellCostsTheAnswersSizeEmptyOrNot) {
    store::testing::ScopedQueryLimits limits("work=2000,mail=120,answer=64000");
    struct Case {
        const char *what;
        std::wstring cells;
        size_t rows;
        std::wstring shown;
    };
    const Case cases[] = {
        {"null cells", Columns(200, L"NULL"), 20, L""},
        {"empty texts", Columns(200, L"''"), 20, L""},
        {"short texts", Columns(100, L"'abcd'"), 32, L"abcd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store::MailQueryScope mail;
        AdResultSetPtr results =
            BuildResultSet(session_, Declared(kEndless + (L"SELECT " + c.cells) + L" FROM n"));
        Rows rows;
        const std::wstring failure = FailureOf([&] {
            results->Execute();
            rows = ReadAll(results);
        });
        ASSERT_EQ(failure, L"");
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_TRUE(results->ResultIsLimited());
        EXPECT_TRUE(mail.ResultCut());
        for (const auto &row : rows)
            EXPECT_EQ(row.back(), c.shown);
    }
}

// SQLite interrupts a statement only between the steps of its program; a single row takes as long
// as its calls take, and one call may take minutes whatever the machine and its allocator: a text
// looked for in one that nearly holds it at every place, a text trimmed of a set whose one matching
// character comes last. The mail's run is ended at the mail's time all the same, its process with
// it, and the next run of the same result set
// has a process of its own again and reads what any run reads: its rows (no value, empty, text
// beyond the first plane, numbers), its columns, a cut by the row limit and the values a made
// query binds.
//
// Only the slow rows are held to a second, and their process is started before that second
// begins, so the second is the row's alone: on a busy machine starting a process may take longer.
// Every other run has a mail's time no loaded machine needs.
TEST_F(MailRunTest, AMailsRunEndsAtTheMailsTimeHoweverLongOneRowTakes) {
    store::testing::ScopedQueryLimits roomy("work=0,mail=600,answer=3000000");
    const std::pair<const char *, std::wstring> slow[] = {
        {"one slow call", L"SELECT instr(replace(hex(zeroblob(1000000)), '0', 'a'), "
                          L"replace(hex(zeroblob(500000)), '0', 'a') || 'b')"},
        {"a text trimmed of a long set",
         L"SELECT trim(hex(zeroblob(1000000)), replace(hex(zeroblob(100000)), '0', 'a') || '0')"},
    };
    const std::wstring ordinary =
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 700) "
        L"SELECT x, CASE x % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'r' || x || ' \u00fc\u20ac"
        L"\U0001D11E' END AS t, x * 1.5 AS f FROM n";
    Rows expected;
    ASSERT_EQ(FailureOf([&] { expected = Run(Declared(ordinary)); }), L"");
    ASSERT_EQ(expected.size(), 700u);
    for (const auto &[what, sql] : slow) {
        SCOPED_TRACE(what);
        AdResultSetPtr results;
        ASSERT_NO_FATAL_FAILURE(WithItsProcess(results));
        ASSERT_EQ(QueryWorkers().size(), 1u);
        results->GetQueryDef()->SetDeclaredSQL(sql.c_str());
        {
            store::testing::ScopedQueryLimits second("work=0,mail=1,answer=3000000");
            store::MailQueryScope mail;
            const auto started = std::chrono::steady_clock::now();
            const std::wstring failure = FailureOf([&] {
                results->Execute();
                ReadAll(results);
            });
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_NE(failure.find(L"limit of 1 seconds"), std::wstring::npos) << Narrow(failure);
            // A second, and room for ending the process on a busy machine; each of these rows
            // takes SQLite far longer.
            EXPECT_LT(took, std::chrono::seconds(10));
        }
        // Ended there, and collected.
        EXPECT_TRUE(QueryWorkers().empty());

        results->GetQueryDef()->SetDeclaredSQL(ordinary.c_str());
        store::MailQueryScope next;
        results->SetRowLimit(400);
        Rows rows;
        ASSERT_EQ(FailureOf([&] {
                      results->Execute();
                      rows = ReadAll(results);
                  }),
                  L"");
        EXPECT_EQ(QueryWorkers().size(), 1u);
        EXPECT_TRUE(results->ResultIsLimited());
        EXPECT_EQ(results->GetColumnCount(), 3);
        EXPECT_EQ(rows, Rows(expected.begin(), expected.begin() + 400));
    }
    // A made query's values go to the query's process as they are bound in this one.
    AdQueryDefPtr filtered = DefectQuery({L"id", L"headline", L"severity"});
    AdFieldFilter *severity = filtered->BuildFilter(nullptr, L"severity", AD_COMP_OP_IN, nullptr);
    severity->AddValue(L"1-Critical");
    severity->AddValue(L"2-Major");
    severity->AddValue(L"x' OR '1'='1");
    Rows anywhere;
    ASSERT_EQ(FailureOf([&] { anywhere = Run(filtered); }), L"");
    ASSERT_EQ(anywhere.size(), 2u);
    store::MailQueryScope mail;
    Rows inItsProcess;
    ASSERT_EQ(FailureOf([&] { inItsProcess = Run(filtered); }), L"");
    EXPECT_EQ(inItsProcess, anywhere);
}

// Hand-written SQL runs in a query process on every road, not only a mail's: a row that takes far
// longer than the time limit to make is stopped at the limit, on the grid's and the automation's
// road (Execute, then reading) as on an export's, and the process is ended there. A query of that
// kind run in the caller's process hands its row out whole, however long it took.
TEST_F(MailRunTest, ADeclaredQueryEndsAtItsTimeLimitOnEveryRoad) {
    // A text looked for in one that nearly holds it at every place: half a minute with or without
    // the sanitizers, however idle the machine, so a run that hands the row out whole misses the
    // bound below by three times it, far more than a busy machine's delays.
    const std::wstring slow = L"SELECT instr(replace(hex(zeroblob(880000)), '0', 'a'), "
                              L"replace(hex(zeroblob(440000)), '0', 'a') || 'b') AS found";
    const std::filesystem::path exported =
        std::filesystem::path(lumarc::testing::TestHome()) / "slow.csv";
    const auto roads = EveryRoad(exported);
    for (const auto &[what, road] : roads) {
        SCOPED_TRACE(what);
        // The session's query process is started by a quick run first, under no time limit, so
        // the second is the row's alone.
        AdResultSetPtr results = BuildResultSet(session_, Declared(L"SELECT 1 AS one"));
        ASSERT_EQ(FailureOf([&] { road(results); }), L"");
        EXPECT_EQ(QueryWorkers().size(), 1u);
        std::filesystem::remove(exported);

        results->GetQueryDef()->SetDeclaredSQL(slow.c_str());
        store::testing::ScopedQueryLimits second("work=0,seconds=1");
        const auto started = std::chrono::steady_clock::now();
        const std::wstring failure = FailureOf([&] { road(results); });
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_NE(failure.find(L"limit of 1 seconds"), std::wstring::npos) << Narrow(failure);
        // A second, and room for ending the process on a busy machine.
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_TRUE(QueryWorkers().empty());
        EXPECT_FALSE(std::filesystem::exists(exported));
    }
}

// A declared query run outside a mail has no answer to be cut at, yet one run must not fill the
// disk or take the machine's memory: on the grid's and the automation's road as on an export's,
// a result materialized without end stops at the limit of temporary storage, and a value grown
// past SQLite's memory limit at that one, each named; the process's temporary files never hold
// more than their limit, and none are left once the run ended. Without the caps the first writes
// temporary files until the work limit ends it (over 200 MB: the cap comes at a sixteenth of that
// work), and the second makes a value of 200 MB and hands it out.
TEST_F(MailRunTest, ADeclaredQueryKeepsItsTemporaryFilesAndMemoryWithinTheirLimitsOnEveryRoad) {
    constexpr int64_t kStorage = 8 * 1024 * 1024;
    constexpr int64_t kMemory = 64 * 1024 * 1024;
    store::testing::ScopedQueryLimits limits("work=1000,storage=" + std::to_string(kStorage) +
                                             ",memory=" + std::to_string(kMemory));
    const std::filesystem::path exported =
        std::filesystem::path(lumarc::testing::TestHome()) / "bounded.csv";
    struct Form {
        const char *what;
        std::wstring sql;
        std::wstring limit;
    };
    const Form forms[] = {
        {"a materialized result",
         std::wstring(kEndless) + L", m AS MATERIALIZED (SELECT randomblob(3000) AS b FROM n) "
                                  L"SELECT count(*) AS headline FROM m",
         L"limit of 8388608 bytes of temporary storage"},
        {"a value grown without bound",
         L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
         L"SELECT length(group_concat(hex(zeroblob(100000)))) AS headline FROM n",
         L"limit of 67108864 bytes of memory"},
    };
    const auto roads = EveryRoad(exported);
    for (const auto &[road, run] : roads) {
        for (const Form &form : forms) {
            SCOPED_TRACE(std::string(road) + ", " + form.what);
            AdResultSetPtr results = BuildResultSet(session_, Declared(form.sql));
            TemporaryFilesWatch watch;
            const std::wstring failure = FailureOf([&] { run(results); });
            EXPECT_NE(failure.find(form.limit), std::wstring::npos) << Narrow(failure);
            EXPECT_LE(watch.Most(), kStorage);
            EXPECT_FALSE(std::filesystem::exists(exported));
            const std::vector<pid_t> workers = QueryWorkers();
            ASSERT_EQ(workers.size(), 1u);
            EXPECT_EQ(TemporaryBytes(workers[0]), 0);
        }
    }
}

// A mail's runs count within the totals of all the program's query processes, as any run there
// does: hand-written SQL whose value passes a small total of memory, or whose sort passes one of
// temporary files, and a query made from a definition whose opening alone passes a total of
// 64 KiB, stop with the total's words, and the answer is not cut (the total is no measure of the
// answer). Nothing else runs, so the words say the total is too small for this query and name
// the setting to raise. The worker of a failed opening ends by itself, and nothing it leaves
// behind stays a child of this process uncollected: once the session logged off, no query
// process of this one is left, running or ended. (Killed while it ended, a worker of a sanitized
// build left its leak checker's tracer behind as such a child, about one run in six: the made
// query runs eight times.)
TEST_F(MailRunTest, AMailsRunCountsWithinTheTotalsOfAllRunningQueries) {
    const int64_t file = static_cast<int64_t>(
        std::filesystem::file_size(store::testing::DatabaseFile(sample::kDatabase)));
    // A run's share of temporary files follows its file's size: four times it, at the least.
    const int64_t storageTotal = std::max<int64_t>(2 << 20, 4 * file);
    ASSERT_LT(storageTotal, 4 << 20) << "the sort below would not pass the total";
    const auto tooSmall = [](const wchar_t *setting) {
        return L" for all running queries together. No other query held any of it, so the limit "
               L"is too small for this one query: narrow the query down, or ask the administrator "
               L"to raise the setting \"" +
               std::wstring(setting) + L"\".";
    };
    const std::wstring stopped = L"The query was stopped because it needed more than its limit of ";
    const struct {
        const char *what;
        std::string limits;
        std::wstring sql; // empty: a query made from the definition
        std::wstring words;
        int runs;
    } cases[] = {
        {"a value past the total of memory", "memorytotal=2M",
         L"SELECT length(printf('%.*c', 4000000, 'x')) AS headline",
         stopped + L"2097152 bytes of memory" + tooSmall(L"memorytotal"), 1},
        {"a sort past the total of temporary files", "storagetotal=" + std::to_string(storageTotal),
         L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 8000) SELECT "
         L"x AS headline, hex(randomblob(500)) AS v FROM n ORDER BY v",
         stopped + std::to_wstring(storageTotal) + L" bytes of temporary storage" +
             tooSmall(L"storagetotal"),
         1},
        {"a query made from the definition past the total of memory", "memorytotal=64K", L"",
         stopped + L"65536 bytes of memory" + tooSmall(L"memorytotal"), 8},
    };
    for (const auto &c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
            store::testing::ScopedQueryLimits limits("work=0,mail=600," + c.limits);
            AdResultSetPtr results = BuildResultSet(
                session_, c.sql.empty() ? DefectQuery({L"id", L"headline"}) : Declared(c.sql));
            const MailAnswer answer = AnswerAsMail(results);
            EXPECT_EQ(answer.failure, c.words) << "after " << answer.rows.size() << " rows";
            EXPECT_FALSE(answer.cut);
            EXPECT_FALSE(answer.limited);
        }
    }
    AdSessionMgr::UserLogoff(session_);
    session_ = nullptr;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!QueryWorkers().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store::testing::QueryWorkerStates(), "")
        << "running (S, R) or waiting to be collected (Z)";
}

// What the sqlite3 shell lists for each of `statements` (each one SELECT without its closing
// semicolon), asked of one shell.
std::vector<std::string> ShellListings(const std::vector<std::string> &statements) {
    const std::string marker = "#lumarc-next#";
    std::string input;
    for (const std::string &statement : statements)
        input += statement + ";\nSELECT '" + marker + "';\n";
    const std::string out =
        store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase), input);
    std::vector<std::string> listings;
    size_t start = 0;
    for (size_t end = out.find(marker + "\n"); end != std::string::npos;
         end = out.find(marker + "\n", start)) {
        listings.push_back(out.substr(start, end - start));
        start = end + marker.size() + 1;
    }
    EXPECT_EQ(listings.size(), statements.size()) << "the shell stopped early";
    listings.resize(statements.size());
    return listings;
}

// Rows as the shell lists them: "a|b" a line.
std::string Listed(const Rows &rows) {
    std::string listed;
    for (const auto &row : rows) {
        for (size_t column = 0; column < row.size(); ++column)
            listed += (column ? "|" : "") + Narrow(row[column]);
        listed += "\n";
    }
    return listed;
}

// A history cell of n's rows, each entry of a thousand bytes, and what the shell makes of the
// same entries.
std::string HistoryLinesOfN() {
    return std::string("SELECT count(*) AS x, length(") + lumarc::store::kHistoryLinesFunction +
           "(x, printf('%01000d', x), '', '', '', '')) AS v FROM n";
}
std::string HistoryLinesOfNByShell() {
    return "SELECT count(*) AS x, length(group_concat(x || char(9) || printf('%01000d', x) || "
           "char(9) || '' || char(9) || '' || char(9) || '' || char(9) || '', char(10))) AS v "
           "FROM n";
}

size_t ListedRows(const std::string &listed) {
    return static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n'));
}

// A bound stops a run, naming itself, or ends a mail's answer that is full; it never changes a
// value or which rows a statement gives. SQLite's functions (printf, format, substr, replace,
// group_concat, hex and zeroblob) and the history aggregate make values at the edge of every bound
// the system sets (an answer of 64000 bytes, 8 MiB of memory, the bound of a row, and no length
// limit below the shell's), by mail and on the grid's road, sorted and not, each judged against the
// sqlite3 shell: the rows read are the shell's first ones, all of them, or as many as the answer
// holds (and then the answer says it was cut), or those before the row where a bound stopped the
// run. Before, a mail's run lowered SQLite's length limit to the answer's size and its sorts' first
// pass to 544 bytes a row, past which printf and format answer NULL without a failure (a filter on
// them lost every row), and a value SQLite could not make text within the memory cap was handed out
// as NULL before the run failed.
TEST_F(MailRunTest, ABoundStopsARunOrEndsAFullAnswerAndNeverChangesAValue) {
    store::testing::ScopedQueryLimits limits("work=0,mail=600,seconds=600,answer=64000,memory=8M");
    const std::string memory = "limit of 8388608 bytes of memory";
    const std::string row = "limit of 67108864 bytes in one row";
    static const std::string kAsUnsorted = "as unsorted";
    // The big value at x = 2 of three rows, a number in the others.
    const auto atTwo = [](const std::string &big) {
        return "SELECT x, CASE WHEN x = 2 THEN " + big + " ELSE x END AS v FROM n";
    };
    struct Case {
        const char *what;
        int rows;          // of n
        std::string query; // after n, without an ORDER BY
        std::string mail;  // "": the shell's rows that fit the answer; else the words of the stop
        std::string grid;  // "": all the shell's rows; else the words of the stop
        // What the shell lists in the value's place where it cannot list the value itself (a
        // blob it shows only to its first NUL): as wide, and only ever past the rows compared.
        std::string shellQuery = "";
        // Where sorted rows end otherwise: a sort holds each value whole.
        std::string sortedMail = kAsUnsorted;
        std::string sortedGrid = kAsUnsorted;
    };
    const Case cases[] = {
        {"printf past 544 bytes", 3, "SELECT x, printf('%600s', x) AS v FROM n", "", ""},
        {"printf zero-padded, more rows than fit", 200, "SELECT x, printf('%0600d', x) AS v FROM n",
         "", ""},
        {"format", 3, "SELECT x, format('%-700s.', x) AS v FROM n", "", ""},
        {"a filter on printf", 300,
         "SELECT x, h AS v FROM (SELECT x, printf('%0400d', x) AS h FROM n) "
         "WHERE length(printf('%s%s%s', h, h, h)) > 0",
         "", ""},
        {"rows filling the answer to its last byte", 3, atTwo("printf('%.*c', 63899, 'a')"), "",
         ""},
        {"rows one byte past the answer", 3, atTwo("printf('%.*c', 63900, 'a')"), "", ""},
        {"a value longer than the answer", 3, atTwo("printf('%.*c', 200000, 'a')"), "", ""},
        {"substr of a value longer than the answer", 3,
         atTwo("substr(printf('%.*c', 3000000, 'a'), 1, 10)"), "", ""},
        {"a value within the memory caps", 3, atTwo("printf('%.*c', 1000000, 'a')"), "", ""},
        {"a value past the memory caps", 3, atTwo("printf('%.*c', 10000000, 'a')"), memory, memory,
         atTwo("printf('%.*c', 70000, 'a')")},
        {"a zeroblob made text past the memory cap", 3, atTwo("zeroblob(20000000)"), "", memory,
         atTwo("printf('%.*c', 70000, 'a')"), memory, memory},
        {"a zeroblob past the bound of a row", 3, atTwo("zeroblob(70000000)"), "", row,
         atTwo("printf('%.*c', 70000, 'a')"), memory, memory},
        {"hex of a zeroblob", 3, atTwo("hex(zeroblob(40000))"), "", ""},
        {"replace growing a value", 3, atTwo("replace(printf('%.*c', 40000, 'a'), 'a', 'bb')"), "",
         ""},
        {"group_concat within the caps", 2000,
         "SELECT count(*) AS x, length(group_concat(printf('%01000d', x))) AS v FROM n", "", ""},
        {"group_concat past the caps", 9000,
         "SELECT count(*) AS x, length(group_concat(printf('%01000d', x))) AS v FROM n", memory,
         memory},
        // The history aggregate grows its text in SQLite's memory, where the caps count it: past
        // them on its way to a text that would fit once made.
        {"the history aggregate within the caps", 2000, HistoryLinesOfN(), "", "",
         HistoryLinesOfNByShell()},
        {"the history aggregate past the caps", 5000, HistoryLinesOfN(), memory, memory,
         HistoryLinesOfNByShell()},
    };
    const auto statement = [](const Case &c, bool sorted, bool forShell) {
        return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
               std::to_string(c.rows) + ") " +
               (forShell && !c.shellQuery.empty() ? c.shellQuery : c.query) +
               (sorted ? " ORDER BY x DESC" : "");
    };
    std::vector<std::string> asked;
    for (const Case &c : cases)
        for (const bool sorted : {false, true})
            asked.push_back(statement(c, sorted, true));
    const std::vector<std::string> listings = ShellListings(asked);
    size_t at = 0;
    for (const Case &c : cases) {
        for (const bool sorted : {false, true}) {
            const std::string &listed = listings[at++];
            const std::string sql = statement(c, sorted, false);
            for (const bool byMail : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (sorted ? ", sorted" : ", unsorted") +
                             (byMail ? ", by mail" : ", on the grid's road"));
                AdResultSetPtr results =
                    BuildResultSet(session_, Declared(std::wstring(sql.begin(), sql.end())));
                const MailAnswer answer = AnswerOnRoad(results, byMail);
                const std::string read = Listed(answer.rows);
                EXPECT_TRUE(read == listed.substr(0, read.size()))
                    << "the rows read are not the shell's first " << answer.rows.size();
                const std::string &unsortedStop = byMail ? c.mail : c.grid;
                const std::string &sortedStop = byMail ? c.sortedMail : c.sortedGrid;
                const std::string &stop =
                    sorted && sortedStop != kAsUnsorted ? sortedStop : unsortedStop;
                if (!stop.empty()) {
                    EXPECT_NE(Narrow(answer.failure).find(stop), std::string::npos)
                        << Narrow(answer.failure);
                    EXPECT_FALSE(answer.cut);
                    continue;
                }
                ASSERT_EQ(answer.failure, L"");
                const size_t all = ListedRows(listed);
                const size_t fit = byMail ? ListedRowsThatFit(listed, 2, 64000) : all;
                EXPECT_EQ(answer.rows.size(), fit);
                EXPECT_EQ(answer.cut, fit < all);
                EXPECT_EQ(answer.limited, fit < all);
            }
        }
    }
}

std::string Numbers(int rows) {
    return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
           std::to_string(rows) + ") ";
}

// An answer of 256 KiB: the shapes below are scaled to it.
constexpr int64_t kQuarterMiB = 256 * 1024;

void MailRunTest::ExpectTheShellsRowsThatFit(const std::vector<ShellCase> &cases) {
    store::testing::ScopedQueryLimits limits("mail=600,answer=256K");
    std::vector<std::string> asked;
    for (const ShellCase &c : cases)
        asked.push_back(c.shellSql.empty() ? c.sql : c.shellSql);
    const std::vector<std::string> listings = ShellListings(asked);
    for (size_t i = 0; i < cases.size(); ++i) {
        const ShellCase &c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string &listed = listings[i];
        const size_t fit = ListedRowsThatFit(listed, c.columns, kQuarterMiB);
        ASSERT_GT(fit, 0u);
        ASSERT_LT(fit, ListedRows(listed)) << "no more rows than fit";
        AdResultSetPtr results =
            BuildResultSet(session_, Declared(std::wstring(c.sql.begin(), c.sql.end())));
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        const MailAnswer mailed = AnswerAsMail(results);
        EXPECT_EQ(mailed.failure, L"");
        EXPECT_TRUE(mailed.limited);
        EXPECT_TRUE(mailed.cut);
        EXPECT_EQ(mailed.rows.size(), fit);
        const std::string read = Listed(mailed.rows);
        EXPECT_TRUE(read == listed.substr(0, read.size()))
            << "the rows read differ from the shell's first " << mailed.rows.size();
    }
}

// A mail's sorted query answers exactly the rows the sqlite3 shell gives first, as many as fit
// the answer, whatever its rows' widths and keys: rows of one byte (many equal keys, in the
// shell's order of them), of 200 characters, of 200 columns and of half the answer; narrow rows
// sorted before wide ones and after them; a sort key wider than what is shown. Before, the rows
// sorted were read in passes sized from the rows read first, so narrow rows first, or a key wider
// than the row, answered a few rows and "full".
TEST_F(MailRunTest, AMailsSortedQueryOfAnyWidthAnswersTheShellsRowsThatFit) {
    std::string wide = "SELECT printf('%0200d', x % 97) AS c1";
    for (int column = 2; column <= 200; ++column)
        wide +=
            ", printf('%0200d', x * " + std::to_string(column) + ") AS c" + std::to_string(column);
    ExpectTheShellsRowsThatFit({
        {"rows of one byte",
         Numbers(20000) + "SELECT char(65 + (x * 7919) % 26) AS c FROM n ORDER BY c", 1},
        {"rows of 200 characters",
         Numbers(2000) + "SELECT printf('%0200d', (x * 7919) % 100003) AS c FROM n ORDER BY c DESC",
         1},
        {"rows of 200 columns", Numbers(50) + wide + " FROM n ORDER BY c1", 200},
        {"rows of half the answer",
         Numbers(12) + "SELECT printf('%06d', (x * 37) % 41) || substr(hex(zeroblob(" +
             std::to_string(kQuarterMiB / 4) + ")), 7) AS c FROM n ORDER BY c",
         1},
        {"two narrow rows, then wide ones",
         Numbers(2000) + "SELECT x, CASE WHEN x <= 2 THEN 'v' ELSE hex(zeroblob(1500)) END "
                         "AS v FROM n ORDER BY x",
         2},
        {"wide rows, then two narrow ones",
         Numbers(2000) + "SELECT x, CASE WHEN x <= 2 THEN 'v' ELSE hex(zeroblob(1500)) END "
                         "AS v FROM n ORDER BY x DESC",
         2},
        // Only the rows that fit are compared: the shell lists no more than those and some.
        {"1,800 narrow rows, then rows of 3000 characters",
         Numbers(9000) + "SELECT x, CASE WHEN x <= 1800 THEN 'n' ELSE printf('%03000d', x) "
                         "END AS v FROM n ORDER BY x",
         2,
         Numbers(9000) + "SELECT x, CASE WHEN x <= 1800 THEN 'n' ELSE printf('%03000d', x) "
                         "END AS v FROM n ORDER BY x LIMIT 2500"},
        {"a key wider than what is shown",
         Numbers(15000) + "SELECT x FROM n ORDER BY printf('%02000d', (x * 7919) % 15013)", 1},
    });
}

// A mail's query answers exactly the rows the sqlite3 shell gives first, as many as fit the
// answer, whatever form its statement takes: a MATERIALIZED result, a window, GROUP BY,
// DISTINCT, a compound, the statement's own LIMIT and OFFSET, parameters of the names the system
// once gave its own, comments, one left open at the end, and no sort at all. Before, such forms
// were read through a LIMIT of the system's own with its parameters, which the statement's own
// parameters of those names reached, and which a comment left open dropped; their sorts were held
// to four answers of temporary files, which a MATERIALIZED result or a DISTINCT passed.
TEST_F(MailRunTest, AMailsQueryOfAnyFormAnswersTheShellsRowsThatFit) {
    const std::string sorted200 =
        Numbers(2000) + "SELECT printf('%0200d', (x * 7919) % 100003) AS c FROM n ORDER BY c";
    ExpectTheShellsRowsThatFit({
        {"a MATERIALIZED result",
         Numbers(15000) + ", m AS MATERIALIZED (SELECT x, printf('%0300d', x) AS h FROM n) "
                          "SELECT x FROM m ORDER BY h DESC",
         1},
        {"a window", Numbers(8000) + "SELECT x, sum(x) OVER (ORDER BY x DESC) AS s FROM n", 2},
        {"GROUP BY", Numbers(15000) + "SELECT x % 7500 AS g, count(*) AS c FROM n GROUP BY g", 2},
        {"DISTINCT",
         Numbers(15000) + "SELECT DISTINCT printf('%0200d', x % 14000) AS d FROM n ORDER BY d DESC",
         1},
        {"a compound", Numbers(8000) + "SELECT x FROM n UNION ALL SELECT -x FROM n ORDER BY 1", 1},
        {"its own LIMIT and OFFSET",
         Numbers(3000) + "SELECT printf('%0100d', x) AS p FROM n ORDER BY p DESC LIMIT 2500 "
                         "OFFSET 7",
         1},
        {"parameters named as the system's own once were",
         Numbers(15000) + "SELECT x FROM n ORDER BY x DESC LIMIT coalesce(:lumarc_rows, "
                          "14000) OFFSET coalesce(:lumarc_skip, 3)",
         1},
        {"comments", "-- first\n" + sorted200 + " /* the key */ DESC -- last", 1,
         sorted200 + " DESC"},
        {"a comment left open at the end", sorted200 + " DESC /* left open", 1,
         sorted200 + " DESC"},
        {"no sort", Numbers(6000) + "SELECT x, printf('%020d', x) AS p FROM n", 2},
    });
}

// Each request runs its statement once: a statement that is not deterministic answers each of its
// rows once, as many as fit and none twice; and what a writer commits while the request reads is
// not seen, however far the reading is. Before, a sorted mail ran its statement once per pass,
// and `ORDER BY random()` answered thousands of rows twice.
TEST_F(MailRunTest, AMailsRequestRunsItsStatementOnce) {
    store::testing::ScopedQueryLimits limits("mail=600,answer=1M");
    const int64_t answer = 1024 * 1024;
    {
        // Every row 6 digits: the answer holds answer / 22 of them.
        AdResultSetPtr results = BuildResultSet(
            session_, Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                               L"WHERE x < 60000) SELECT printf('%06d', x) AS id FROM n "
                               L"ORDER BY random()"));
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        const MailAnswer mailed = AnswerAsMail(results);
        ASSERT_EQ(mailed.failure, L"");
        EXPECT_TRUE(mailed.cut);
        ASSERT_EQ(mailed.rows.size(), static_cast<size_t>(answer / (6 + store::kCellBytes)));
        std::vector<std::wstring> ids;
        for (const auto &row : mailed.rows)
            ids.push_back(row.at(0));
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id came twice";
        EXPECT_GE(ids.front(), L"000001");
        EXPECT_LE(ids.back(), L"060000");
    }
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        const std::string file = store::testing::DatabaseFile(sample::kDatabase).string();
        const std::string before = store::testing::Sqlite3(file, "SELECT count(*) FROM Defect;");
        const std::wstring sql =
            std::wstring(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                         L"x < 30000) SELECT d.headline AS h FROM n, Defect d") +
            (sorted ? L" ORDER BY random()" : L"");
        AdResultSetPtr results = BuildResultSet(session_, Declared(sql));
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        store::MailQueryScope mail;
        Rows rows;
        ASSERT_EQ(FailureOf([&] { results->Execute(); }), L"");
        int status = 0;
        results->MoveNext(status);
        ASSERT_EQ(status, AD_ROW_OK);
        // A writer commits while the request reads.
        const std::string changedTo = sorted ? "changed again" : "changed";
        const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
            {"sqlite3", "-bail", file,
             "PRAGMA busy_timeout = 30000; UPDATE Defect SET headline = '" + changedTo + "';"});
        ASSERT_EQ(written.status, 0) << written.err;
        ASSERT_EQ(FailureOf([&] { rows = ReadAll(results); }), L"");
        EXPECT_TRUE(mail.ResultCut());
        ASSERT_GT(rows.size(), 1000u);
        size_t changed = 0;
        for (const auto &row : rows)
            changed += Narrow(row.at(0)) == changedTo;
        EXPECT_EQ(changed, 0u) << "of " << rows.size() << " rows read after the commit";
        ASSERT_EQ(store::testing::Sqlite3(file, "SELECT count(*) FROM Defect WHERE headline = '" +
                                                    changedTo + "';"),
                  before);
    }
}

// The row limit's probe is asked of the query's process under the mail's time, as the rows are:
// a probe that takes past the time stops the run at the time limit, and reading on says the same
// once the rows read before it are handed out (the process was ended for the time, it did not end
// by itself).
TEST_F(MailRunTest, AProbePastTheMailsTimeStopsTheRunAtTheTimeLimitAndReadingOnSaysSo) {
    store::testing::ScopedQueryLimits roomy("work=0,mail=600,answer=3000000");
    AdResultSetPtr results;
    ASSERT_NO_FATAL_FAILURE(WithItsProcess(results));
    // The first buffer's rows come at once; the probe for the row past the limit meets a row
    // that takes minutes.
    results->GetQueryDef()->SetDeclaredSQL(
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
        L"SELECT x FROM n WHERE x < 300 OR instr(replace(hex(zeroblob(1000000)), '0', 'a'), "
        L"replace(hex(zeroblob(500000)), '0', 'a') || 'b') > 0");
    results->SetRowLimit(400);
    store::testing::ScopedQueryLimits second("work=0,mail=1,answer=3000000");
    store::MailQueryScope mail;
    const std::wstring failure = FailureOf([&] { results->Execute(); });
    EXPECT_NE(failure.find(L"limit of 1 seconds"), std::wstring::npos) << Narrow(failure);
    const std::wstring readingOn = FailureOf([&] { ReadAll(results); });
    EXPECT_NE(readingOn.find(L"limit of 1 seconds"), std::wstring::npos) << Narrow(readingOn);
    EXPECT_TRUE(QueryWorkers().empty());
}

// A copy of the query process's end of its channel, as a program that another thread started
// while the process was being started holds one; closed with the object.
class HeldChannel {
public:
    explicit HeldChannel(pid_t worker) {
        // The process's command line names its end: "lmqueryworker <number>".
        std::ifstream cmdline("/proc/" + std::to_string(worker) + "/cmdline");
        std::string program, number;
        std::getline(cmdline, program, '\0');
        std::getline(cmdline, number, '\0');
        const int process = static_cast<int>(syscall(SYS_pidfd_open, worker, 0));
        if (process < 0 || number.empty())
            return;
        fd_ = static_cast<int>(syscall(SYS_pidfd_getfd, process, std::atoi(number.c_str()), 0));
        close(process);
    }
    ~HeldChannel() {
        if (fd_ >= 0)
            close(fd_);
    }
    HeldChannel(const HeldChannel &) = delete;
    HeldChannel &operator=(const HeldChannel &) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A query process that ends while its run is part-way fails that run with the query's failure,
// the rows read before it staying readable; the next run starts another process. So also when
// another program holds the process's end of the channel, which then stays open after it.
TEST_F(MailRunTest, AMailsRunWhoseProcessEndsFailsAndTheNextRunHasOneAgain) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "its channel held by another program" : "its channel its own");
        store::MailQueryScope mail;
        AdResultSetPtr results = BuildResultSet(
            session_, Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                               L"WHERE x < 2000) SELECT x FROM n"));
        ASSERT_EQ(FailureOf([&] { results->Execute(); }), L"");
        const std::vector<pid_t> workers = QueryWorkers();
        ASSERT_EQ(workers.size(), 1u);
        std::optional<HeldChannel> channel;
        if (held) {
            channel.emplace(workers[0]);
            ASSERT_TRUE(channel->Held()) << std::strerror(errno);
        }
        ASSERT_EQ(kill(workers[0], SIGKILL), 0);
        const std::wstring failure = FailureOf([&] { ReadAll(results); });
        EXPECT_NE(failure.find(L"The query failed"), std::wstring::npos) << Narrow(failure);
        EXPECT_NE(failure.find(L"its process ended"), std::wstring::npos) << Narrow(failure);

        Rows again;
        ASSERT_EQ(FailureOf([&] {
                      results->Execute();
                      again = ReadAll(results);
                  }),
                  L"");
        EXPECT_EQ(again.size(), 2000u);
        EXPECT_EQ(QueryWorkers().size(), 1u);
    }
}

// A query process that ended between two runs (killed, or out of memory)
// costs the next run nothing: that run starts another process and reads its rows.
TEST_F(MailRunTest, AProcessThatEndedBetweenRunsIsReplacedWithoutFailingTheNextRun) {
    store::MailQueryScope mail;
    AdResultSetPtr results = BuildResultSet(
        session_, Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                           L"WHERE x < 300) SELECT x FROM n"));
    Rows first;
    ASSERT_EQ(FailureOf([&] {
                  results->Execute();
                  first = ReadAll(results);
              }),
              L"");
    ASSERT_EQ(first.size(), 300u);
    const std::vector<pid_t> workers = QueryWorkers();
    ASSERT_EQ(workers.size(), 1u);
    ASSERT_EQ(kill(workers[0], SIGKILL), 0);
    ASSERT_TRUE(EndsWithin(workers[0], std::chrono::seconds(30)));

    Rows again;
    EXPECT_EQ(FailureOf([&] {
                  results->Execute();
                  again = ReadAll(results);
              }),
              L"");
    EXPECT_EQ(again, first);
    const std::vector<pid_t> now = QueryWorkers();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], workers[0]);
}

} // namespace
} // namespace lumarc::query::testing
