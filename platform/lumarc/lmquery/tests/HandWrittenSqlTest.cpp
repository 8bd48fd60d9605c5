// Hand-written SQL as SQL nobody vouches for: a definition's declared SQL is any user's, and a
// session's query process runs the declared queries of every user its mails name, one run after
// another. So SQLite's own defences are on (no address of the process told, no tokenizer
// installed, the limits of a statement's shape in force), nothing one run sets reaches the next
// run of the same process, and a failure says in words, once, what SQLite refused.
#include "QueryFixture.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"

#include <functional>
#include <string>
#include <vector>

namespace lumarc::query::testing {
namespace {

class HandWrittenSqlTest : public QueryTest {
protected:
    // The rows of the declared query, or the failure's text (rows then empty). The runs of one
    // test share the session's query process.
    std::wstring RunDeclared(const std::wstring &sql, Rows &rows) {
        rows.clear();
        return FailureOf([&] {
            AdResultSetPtr results = BuildResultSet(session_, Declared(sql));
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
// it would install one, for every later run of the process, whoever's query it is. Neither
// happens: the address reads as nothing, the installing fails in SQLite's words, and the name it
// would have installed is unknown to the next run of the same process.
TEST_F(HandWrittenSqlTest, TheTokenizerFunctionTellsNoAddressAndInstallsNothing) {
    Rows rows;
    ASSERT_EQ(RunDeclared(L"SELECT hex(fts3_tokenizer('simple')) AS address", rows), L"");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], L"") << "an address of the query process was told";

    EXPECT_EQ(
        RunDeclared(L"SELECT fts3_tokenizer('borrowed', fts3_tokenizer('simple')) AS x", rows),
        std::wstring(kFailed) + L"fts3tokenize disabled");
    EXPECT_EQ(RunDeclared(L"SELECT fts3_tokenizer('borrowed') IS NULL AS unknown", rows),
              std::wstring(kFailed) + L"unknown tokenizer: borrowed");
}

// Each limit of a statement's shape: just inside it the query runs, one step past it SQLite
// refuses it by name when it is prepared or run, and the failure is lmquery's in SQLite's words.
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
         L"too many terms in compound SELECT"},
        {"columns", columns2000, columns2000 + L", 1 AS c2001", L"too many columns in result set"},
        {"LIKE pattern", L"SELECT 'a' LIKE printf('%.*c', 1000, 'a') AS n",
         L"SELECT 'a' LIKE printf('%.*c', 1001, 'a') AS n", L"LIKE or GLOB pattern too complex"},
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

} // namespace
} // namespace lumarc::query::testing
