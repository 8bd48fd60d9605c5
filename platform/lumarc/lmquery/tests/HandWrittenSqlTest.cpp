// Hand-written SQL as SQL nobody vouches for: a definition's declared SQL is any user's, and a
// session's query process runs the declared queries of every user its mails name, one run after
// another. So SQLite's own defences are on (no address of the process told, no tokenizer
// installed, no library loaded, the limits of a statement's shape in force), nothing one run sets
// reaches the next run of the same process, a failure says in words, once, what SQLite refused,
// and a row of any size costs its caller no more than itself.
#include "QueryFixture.h"

#include "testing/heap_peak.h"
#include "testing/test_support.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::query::testing {
namespace {

class HandWrittenSqlTest : public QueryTest {
protected:
    // The rows of the declared query, or the failure's text (rows then empty). The runs of one
    // test share the session's query process.
    // With a row limit, the first buffer is one row, so that the limit's probe runs.
    std::wstring RunDeclared(const std::wstring &sql, Rows &rows, long limit = 0) {
        rows.clear();
        return FailureOf([&] {
            AdResultSetPtr results = BuildResultSet(session_, Declared(sql));
            if (limit > 0) {
                results->SetQueryLimit(AD_LIMIT_SOFT, limit);
                results->SetBufferSize(1);
            }
            results->Execute();
            rows = ReadAll(results);
        });
    }
};

constexpr wchar_t kFailed[] = L"The query failed: ";

// `count` times `part`.
std::wstring Repeated(const std::wstring &part, int count) {
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// fts3_tokenizer('name') would tell where a tokenizer lies in the process; with a second argument
// it would install one, for every later run of the process, whoever's query it is; SQLite's switch
// against both does not hold for a bound argument, and the row limit's probe binds the limit to
// ?1, so a run with a limit of 12345678 would install one from the bytes "12345678".
// load_extension() would load any library on the system into the process. Hand-written SQL calls
// neither, written out or bound: SQLite refuses it by name when the statement is prepared, before
// a row is read or a probe asked.
TEST_F(HandWrittenSqlTest, NoFunctionReachesIntoTheQueryProcess) {
    const struct {
        std::wstring sql;
        long limit;
        std::wstring function;
    } cases[] = {
        {L"SELECT hex(fts3_tokenizer('simple')) AS address", 0, L"fts3_tokenizer"},
        {L"SELECT fts3_tokenizer('borrowed', fts3_tokenizer('simple')) AS x", 0, L"fts3_tokenizer"},
        {L"SELECT id FROM Defect WHERE ?1 IS NULL OR fts3_tokenizer(?1, ?1) IS NOT NULL", 12345678,
         L"fts3_tokenizer"},
        {L"SELECT id FROM Defect WHERE ?1 IS NULL OR hex(fts3_tokenizer('simple', ?1)) <> ''",
         12345678, L"fts3_tokenizer"},
        {L"SELECT load_extension('libm.so.6') AS x", 0, L"load_extension"},
        {L"SELECT id FROM Defect WHERE ?1 IS NULL OR load_extension(?1) IS NULL", 12345678,
         L"load_extension"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.sql));
        Rows rows;
        EXPECT_EQ(RunDeclared(c.sql, rows, c.limit),
                  kFailed +
                      (L"not authorized to use function: " + c.function + L" [" + c.sql + L"]"));
        EXPECT_TRUE(rows.empty());
    }
}

// Each limit of a statement's shape: just inside it the query runs, one step past it SQLite
// refuses it by name when it is prepared or run, and the failure is lmquery's in SQLite's words,
// with the limit the statement met where SQLite's words do not say it.
TEST_F(HandWrittenSqlTest, EachLimitOfAStatementsShapeHoldsAndIsNamed) {
    std::wstring columns2000 = L"SELECT 1 AS c1";
    for (int column = 2; column <= 2000; ++column)
        columns2000 += L", 1 AS c" + std::to_wstring(column);
    const struct {
        const char *what;
        std::wstring within;
        std::wstring past;
        std::wstring words;
    } cases[] = {
        {"expression depth", L"SELECT 1" + Repeated(L"+1", 249) + L" AS n",
         L"SELECT 1" + Repeated(L"+1", 250) + L" AS n",
         L"Expression tree is too large (maximum depth 250)"},
        {"compound terms", L"SELECT 1 AS n" + Repeated(L" UNION ALL SELECT 1", 99),
         L"SELECT 1 AS n" + Repeated(L" UNION ALL SELECT 1", 100),
         L"too many terms in compound SELECT (the limit is 100 terms)"},
        {"columns", columns2000, columns2000 + L", 1 AS c2001",
         L"too many columns in result set (the limit is 2000 columns)"},
        {"LIKE pattern", L"SELECT 'a' LIKE printf('%.*c', 1000, 'a') AS n",
         L"SELECT 'a' LIKE printf('%.*c', 1001, 'a') AS n",
         L"LIKE or GLOB pattern too complex (the limit is 1000 bytes)"},
        {"GLOB pattern", L"SELECT 'a' GLOB printf('%.*c', 1000, 'a') AS n",
         L"SELECT 'a' GLOB printf('%.*c', 1001, 'a') AS n",
         L"LIKE or GLOB pattern too complex (the limit is 1000 bytes)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        EXPECT_EQ(RunDeclared(c.within, rows), L"");
        EXPECT_EQ(rows.size(), c.what == std::string("compound terms") ? 100u : 1u);
        const std::wstring failure = RunDeclared(c.past, rows);
        EXPECT_EQ(failure.rfind(kFailed + c.words, 0), 0u) << Narrow(failure);
        EXPECT_TRUE(rows.empty());
    }
}

// A failure is told once, in SQLite's words, with the statement where it is short: not the
// store's message number, nor the words twice.
TEST_F(HandWrittenSqlTest, AFailureIsToldOnceInSqlitesWords) {
    const struct {
        std::wstring sql;
        std::wstring failure;
    } cases[] = {
        {L"SELEC headline FROM Defect",
         L"near \"SELEC\": syntax error [SELEC headline FROM Defect]"},
        {L"SELECT headline FROM Defects", L"no such table: Defects [SELECT headline FROM Defects]"},
        {L"SELECT abs(-9223372036854775807 - 1) AS n", L"integer overflow"},
    };
    for (const auto &c : cases) {
        Rows rows;
        EXPECT_EQ(RunDeclared(c.sql, rows), kFailed + c.failure);
    }
}

// What a run of the process could leave set, each followed by a run of the same process (the
// session keeps its query process between result sets) that finds it as it was: the value length
// a mail's run lowered, the memory cap a mail's run met, the work budget a run used up, the
// statement and snapshot of a run left half-read. (The tokenizer is the test above's; the
// authorizer allows no PRAGMA, no temporary table or view and no ATTACH, so no run sets those.)
TEST_F(HandWrittenSqlTest, NothingARunSetsReachesTheNextRunOfItsProcess) {
    Rows rows;
    {
        store::testing::ScopedQueryLimits limits("answer=1000");
        store::MailQueryScope mail;
        ASSERT_EQ(RunDeclared(L"SELECT hex(zeroblob(2000)) AS large", rows), L"");
        EXPECT_TRUE(rows.empty()) << "the value past the mail's answer was read";
    }
    ASSERT_EQ(RunDeclared(L"SELECT hex(zeroblob(2000)) AS large", rows), L"");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].size(), 4000u);

    // A mail's run whose one row would take more memory than the process may give SQLite is cut
    // there, and SQLite gets no more memory in that run; the next mail's run gets it again.
    {
        store::testing::ScopedQueryLimits limits("answer=64000");
        std::wstring wide = L"SELECT randomblob(60000) AS b1";
        for (int column = 2; column <= 400; ++column)
            wide += L", randomblob(60000) AS b" + std::to_wstring(column);
        {
            store::MailQueryScope mail;
            ASSERT_EQ(RunDeclared(wide, rows), L"");
            EXPECT_TRUE(rows.empty()) << "a row past the memory cap was read";
        }
        store::MailQueryScope next;
        ASSERT_EQ(RunDeclared(L"SELECT headline FROM Defect", rows), L"");
        EXPECT_EQ(rows.size(), 4u);
    }

    {
        store::testing::ScopedQueryLimits limits("work=50");
        EXPECT_NE(RunDeclared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                              L"WHERE x < 200000) SELECT count(*) AS n FROM n",
                              rows)
                      .find(L"50 units of work"),
                  std::wstring::npos);
    }
    ASSERT_EQ(RunDeclared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                          L"WHERE x < 200000) SELECT count(*) AS n FROM n",
                          rows),
              L"");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], L"200000");

    // A run left half-read: the process keeps its statement for the same SQL, but not the
    // snapshot it read, so a commit since is read by the next run.
    const std::wstring many = L"SELECT d.headline AS headline FROM Defect d, (WITH RECURSIVE "
                              L"n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
                              L"SELECT x FROM n) WHERE d.id = '" +
                              installation_->typoDefect + L"'";
    {
        AdResultSetPtr results = BuildResultSet(session_, Declared(many));
        results->SetBufferSize(1);
        results->Execute();
        int status = 0;
        results->MoveFirst(status);
        ASSERT_EQ(status, AD_ROW_OK);
    }
    store::Connection writer(metadata::EngineOf(session_.get()).Data().Path(),
                             store::Connection::Mode::ReadWrite);
    auto headline = [&](const std::wstring &value) {
        store::Statement update =
            writer.Prepare("UPDATE \"Defect\" SET \"headline\" = ?1 WHERE \"id\" = ?2");
        update.Bind(1, value).Bind(2, installation_->typoDefect);
        update.Run();
    };
    ASSERT_EQ(
        RunDeclared(L"SELECT headline FROM Defect WHERE id = '" + installation_->typoDefect + L"'",
                    rows),
        L"");
    ASSERT_EQ(rows.size(), 1u);
    const std::wstring before = rows[0][0];
    headline(L"Changed between runs");
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] { headline(before); }};
    ASSERT_EQ(RunDeclared(many, rows), L"");
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows[999][0], L"Changed between runs");
}

// A row of megabytes costs its caller its message, read from the channel into a place of its own
// size, and its cells' UTF-8, copied once from the message and handed to the result set without
// another copy: no buffer of the channel, copy of the message or wide text of a cell between
// (each is a row or four more, beside half a row of slack; the rest the caller holds is about a
// hundred kilobytes). A row past the bound of every row stops the run with the limit named, and
// none of it comes over.
TEST_F(HandWrittenSqlTest, ARowCostsItsCallerItsMessageAndItsTextOnly) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    const int64_t within = 16 << 20;
    const struct {
        const char *what;
        int64_t bytes; // the row's one text
        // The text as an expression of its size n: made of a column, so that SQLite makes it in
        // the row and not once as a constant that the row then copies.
        const wchar_t *value;
        int64_t peak; // the bound of the caller's peak while the run is executed
        std::wstring failure;
    } cases[] = {
        // ASCII '0's, n of them.
        {"16 MiB", within, L"substr(hex(zeroblob(n / 2 + 1)), 1, n)", within + within + within / 2,
         L""},
        // A blob's text is its bytes: measured by SQLite without being made.
        {"a byte past the bound", store::kLargestRow + 1, L"zeroblob(n)", 1 << 20,
         L"The query was stopped because it needed more than its limit of " +
             std::to_wstring(store::kLargestRow) +
             L" bytes in one row. No setting raises this limit: narrow the query down so that "
             L"each row holds less (fewer or shorter columns)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AdResultSetPtr results = BuildResultSet(
            session_, Declared(L"WITH size(n) AS (VALUES (" + std::to_wstring(c.bytes) +
                               L")) SELECT " + c.value + L" AS large FROM size"));
        std::wstring failure;
        int64_t peak = 0;
        {
            lumarc::testing::HeapPeak measure;
            failure = FailureOf([&] { results->Execute(); });
            peak = static_cast<int64_t>(measure.Peak());
        }
        EXPECT_LT(peak, c.peak) << "the caller's peak was " << peak / double(c.bytes)
                                << " times the row's UTF-8 size";
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
        if (!c.failure.empty()) {
            EXPECT_EQ(MessageOf([&] { results->Execute(); }), kQueryStopped);
            continue;
        }
        int status = 0;
        results->MoveFirst(status);
        ASSERT_EQ(status, AD_ROW_OK);
        CString text;
        ASSERT_TRUE(results->GetColumnText(1, text, 0));
        EXPECT_EQ(text.GetLength(), c.bytes);
        EXPECT_EQ(std::wcsspn(text.GetString(), L"0"), static_cast<size_t>(text.GetLength()))
            << "the first character that is not '0'";
    }
}

// Rows of megabytes read to the end and back, as the grid's Ctrl+End, scrolling back and
// Ctrl+Home move over them: the rows a result set keeps in memory are bounded by their bytes as
// well as by their number (rows past either are kept on disk and read back from there), so the
// caller holds at most that bound and a few rows, however narrow and wide rows come, and a run
// read once front to back still hands out every row when a single row is more than the bound.
// Everything is counted in rows: the bound is 2.4 of them, and what else the caller holds (the
// spill's page cache of 2 MB, the narrow rows kept) about half of one.
TEST_F(HandWrittenSqlTest, RowsReadToTheEndAndBackCostTheCallerTheirByteBoundAndAFewRows) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    EXPECT_EQ(BuildResultSet(session_, Declared(L"SELECT 1 AS x"))->GetMaxBytesInMemory(),
              int64_t{256} << 20);
    constexpr int64_t kRowBytes = 4 << 20;
    constexpr long kWideRows = 6;
    const std::string zeros(kRowBytes - 8, '0');
    const struct {
        const char *what;
        long narrow; // rows of a few bytes before the wide ones
        int64_t bound;
        bool forwardOnly;
    } cases[] = {
        {"narrow rows past the row bound, then wide rows", 2500, kRowBytes * 12 / 5, false},
        {"wide rows, each more than the bound", 0, 1, false},
        {"wide rows read once front to back, each more than the bound", 0, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const long rows = c.narrow + kWideRows;
        // Row x: its number, then "narrow x", or '0's ending in x as eight digits.
        AdResultSetPtr results = BuildResultSet(
            session_,
            Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                     std::to_wstring(rows) + L") SELECT x, CASE WHEN x <= " +
                     std::to_wstring(c.narrow) + L" THEN 'narrow ' || x ELSE substr(hex(zeroblob(" +
                     std::to_wstring(kRowBytes / 2) + L")), 1, " + std::to_wstring(kRowBytes - 8) +
                     L") || printf('%08d', x) END AS v FROM n"));
        results->SetMaxBytesInMemory(c.bound);
        if (c.forwardOnly)
            results->SetOption(AD_RESULT_FORWARD_ONLY);
        // What the row the cursor is on should hold, told as a failure.
        auto check = [&](long row) -> std::string {
            long number = 0;
            std::string_view text;
            if (!results->GetColumnLong(1, &number) || !results->GetColumnUtf8(2, text))
                return "row " + std::to_string(row) + " cannot be read";
            if (number != row)
                return "row " + std::to_string(row) + " holds row " + std::to_string(number);
            if (row <= c.narrow)
                return text == "narrow " + std::to_string(row)
                           ? ""
                           : "narrow row " + std::to_string(row) + " differs";
            char digits[24];
            std::snprintf(digits, sizeof digits, "%08ld", row);
            if (static_cast<int64_t>(text.size()) != kRowBytes ||
                text.substr(text.size() - 8) != digits || text.substr(0, text.size() - 8) != zeros)
                return "wide row " + std::to_string(row) + " differs";
            return "";
        };
        std::vector<std::string> faults;
        int64_t peak = 0;
        {
            lumarc::testing::HeapPeak measure;
            int status = 0;
            results->Execute();
            long read = 0;
            for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status)) {
                ++read;
                if (std::string fault = check(read); !fault.empty())
                    faults.push_back(fault);
            }
            if (read != rows)
                faults.push_back(std::to_string(read) + " rows read of " + std::to_string(rows));
            if (!c.forwardOnly) {
                // Back a row at a time over the wide rows, a jump to the first and one to the last.
                for (long row = rows; row > c.narrow; --row) {
                    results->MoveTo(row, status);
                    if (status != AD_ROW_OK)
                        faults.push_back("row " + std::to_string(row) + " not found going back");
                    else if (std::string fault = check(row); !fault.empty())
                        faults.push_back(fault);
                }
                for (long row : {1L, rows}) {
                    results->MoveTo(row, status);
                    if (status != AD_ROW_OK)
                        faults.push_back("row " + std::to_string(row) + " not found again");
                    else if (std::string fault = check(row); !fault.empty())
                        faults.push_back(fault);
                }
            }
            peak = static_cast<int64_t>(measure.Peak());
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_EQ(results->GetRowCount(), rows);
        // Moving back read the rows kept on disk (a row each, a block for each jump), never the
        // result again from its first row.
        if (!c.forwardOnly) {
            EXPECT_LE(results->GetRowsRead(), rows + 2 * kWideRows + 2 * results->GetBufferSize());
        }
        EXPECT_LT(peak, c.bound + 7 * kRowBytes)
            << "the caller's peak was " << peak / double(kRowBytes) << " rows";
    }
}

// A run stopped by a bound says what the person can do about it: a bound of its own is a setting
// an administrator can raise; a total is shared by every running query, which may hold it when
// the run is tried again or not (another result set holds a run part-way here), unless nothing
// else held any of it, when the total is too small for this query and its setting is named; the
// bound of a row is no setting (above, with the row past it).
TEST_F(HandWrittenSqlTest, AStoppedRunSaysWhatCanBeDoneAboutItsBound) {
    const std::wstring stopped = L"The query was stopped because it needed more than its limit of ";
    const std::wstring value = L"SELECT length(printf('%.*c', 4000000, 'x')) AS n";
    const struct {
        const char *what;
        const char *limits;
        std::wstring sql;
        bool anotherRunHoldsSome;
        std::wstring words;
    } cases[] = {
        {"its own bound", "work=1000",
         L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000) "
         L"SELECT x FROM n",
         false,
         stopped + L"1000 units of work. Narrow the query down, or ask the administrator to raise "
                   L"the limit."},
        {"a total shared with another run", "memorytotal=2M", value, true,
         stopped + L"2097152 bytes of memory for all running queries together. The limit is "
                   L"shared by all the queries running at the time, so the same query may pass "
                   L"when it is tried again while fewer run."},
        {"a total met alone", "memorytotal=2M", value, false,
         stopped + L"2097152 bytes of memory for all running queries together. No other query "
                   L"held any of it, so the limit is too small for this one query: narrow the "
                   L"query down, or ask the administrator to raise the setting \"memorytotal\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store::testing::ScopedQueryLimits limits(c.limits);
        AdResultSetPtr holding;
        if (c.anotherRunHoldsSome) {
            holding = BuildResultSet(
                session_, Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                   L"n WHERE x < 100000) SELECT x FROM n"));
            ASSERT_EQ(FailureOf([&] { holding->Execute(); }), L"");
        }
        AdResultSetPtr results = BuildResultSet(session_, Declared(c.sql));
        EXPECT_EQ(FailureOf([&] {
                      results->Execute();
                      ReadAll(results);
                  }),
                  c.words);
    }
}

// A filter whose function runs out of memory under the cap: the run stops there with the cap
// named, not as a query that failed, and never as one that ended with fewer rows than the sqlite3
// shell lists (SQLite's printf() may answer an allocation it did not get with NULL, which a filter
// on it lets no row through), whether the filter dropped every row, dropped the last one after
// hundreds were read, or fed a count, by mail as on the grid's road, and again when it is run
// again; a mail's answer is then not full, so it is not cut either.
TEST_F(HandWrittenSqlTest, AFilterThatRanOutOfMemoryStopsTheRunAtTheCap) {
    store::testing::ScopedQueryLimits limits("work=0,mail=600,seconds=600,memory=8M");
    const std::string filter = "length(printf('%.*c', 10000000, 'a')) > 0";
    const struct {
        const char *what;
        std::string sql;
        size_t listed; // the rows the shell lists
    } cases[] = {
        {"every row filtered", "SELECT id FROM Defect WHERE " + filter, 4},
        {"the last row filtered",
         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) SELECT x "
         "FROM n WHERE x < 300 OR " +
             filter,
         300},
        {"a count of the rows filtered", "SELECT count(*) AS n FROM Defect WHERE " + filter, 1},
    };
    const std::wstring stopped = L"The query was stopped because it needed more than its limit of "
                                 L"8388608 bytes of memory. Narrow the query down, or ask the "
                                 L"administrator to raise the limit.";
    for (const auto &c : cases) {
        const std::string listed =
            store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase), c.sql + ";");
        ASSERT_EQ(static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n')), c.listed)
            << c.what;
        if (c.listed == 1) {
            ASSERT_EQ(listed, "4\n") << c.what;
        }
        for (const bool byMail : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byMail ? ", by mail" : ", on the grid's road"));
            AdResultSetPtr results =
                BuildResultSet(session_, Declared(std::wstring(c.sql.begin(), c.sql.end())));
            const MailAnswer answer = AnswerOnRoad(results, byMail);
            EXPECT_EQ(answer.failure, stopped) << "after " << answer.rows.size() << " rows";
            EXPECT_FALSE(answer.cut);
            EXPECT_EQ(MessageOf([&] {
                          results->Execute();
                          ReadAll(results);
                      }),
                      kQueryStopped)
                << "run again";
        }
    }
}

// Rows of a megabyte come over one at a time, not in the batches of many rows that narrow rows
// come in, and an export writes each in pieces as it converts it: an export holds one such row,
// once as its message and once as wide text, not the next hundred rows or copies of its line.
TEST_F(HandWrittenSqlTest, AnExportHoldsOneRowOfMegabytesAtATime) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    constexpr int64_t kRowBytes = 1 << 20;
    constexpr int kRows = 32;
    AdResultSetPtr results = BuildResultSet(
        session_, Declared(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                           L"x < " +
                           std::to_wstring(kRows) + L") SELECT substr(hex(zeroblob(" +
                           std::to_wstring(kRowBytes / 2) + L")), 1, " +
                           std::to_wstring(kRowBytes - 1) + L") || (x % 10) AS large FROM n"));
    const std::string file = lumarc::testing::MakeScratchDir("wide-rows") + "/rows.csv";
    int64_t peak = 0;
    {
        lumarc::testing::HeapPeak measure;
        EXPECT_EQ(FailureOf([&] {
                      results->ExportToFile(std::wstring(file.begin(), file.end()).c_str(), L",",
                                            L"");
                  }),
                  L"");
        peak = static_cast<int64_t>(measure.Peak());
    }
    EXPECT_LT(peak, 8 * kRowBytes)
        << "the export's peak was " << peak / double(kRowBytes) << " times a row's UTF-8 size";
    EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(kRows * (kRowBytes + 2)));
}

} // namespace
} // namespace lumarc::query::testing
