// Result sets on the sample database: the SQL of filters, sorts and aggregates against
// hand-checked rows, the cursor and its row count, limits, declared SQL kept read-only, and
// export files read back by python3's csv module.
#include "testing/first_difference.h"
#include "testing/heap_peak.h"
#include "QueryFixture.h"

#include "testing/file_size_limit.h"
#include "testing/test_support.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/text.h"


#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::query::testing {
namespace {

class ResultSetTest : public QueryTest {
protected:
    // The sample's defects in dbid order: crash (Resolved, 1-Critical, bob, Acme Corp, due
    // 2024-03-01), typo (Opened, 4-Minor), again (Duplicate, 3-Average), east (Submitted,
    // 2-Major, mastered at EAST); only crash has a platform.
    std::wstring Crash() const { return installation_->crashDefect; }
    std::wstring Typo() const { return installation_->typoDefect; }
    std::wstring Again() const { return installation_->duplicateDefect; }
    std::wstring East() const { return installation_->eastDefect; }

    // The display ids the query finds, in result order.
    std::vector<std::wstring> Ids(AdQueryDefPtr query) {
        std::vector<std::wstring> ids;
        for (const auto &row : Run(query))
            ids.push_back(row.at(0));
        return ids;
    }
};

TEST_F(ResultSetTest, FiltersFindTheHandCheckedRecords) {
    struct Case {
        const char *name;
        const wchar_t *path;
        AdCompOp_t op;
        std::vector<const wchar_t *> values;
        std::vector<int> expected; // 0 crash, 1 typo, 2 again, 3 east
    };
    const Case cases[] = {
        {"reference path", L"owner.login", AD_COMP_OP_EQ, {L"bob"}, {0}},
        {"two levels", L"customer.name", AD_COMP_OP_EQ, {L"Acme Corp"}, {0}},
        {"reference itself", L"customer", AD_COMP_OP_EQ, {L"Acme Corp"}, {0}},
        {"in list", L"severity", AD_COMP_OP_IN, {L"1-Critical", L"2-Major"}, {0, 3}},
        {"not in keeps empty", L"platform", AD_COMP_OP_NOT_IN, {L"Linux"}, {1, 2, 3}},
        {"contains, any case", L"headline", AD_COMP_OP_LIKE, {L"crash"}, {0, 2}},
        {"like is literal", L"headline", AD_COMP_OP_LIKE, {L"%"}, {}},
        {"is null", L"platform", AD_COMP_OP_IS_NULL, {}, {1, 2, 3}},
        {"is not null", L"platform", AD_COMP_OP_IS_NOT_NULL, {}, {0}},
        {"state by name", L"State", AD_COMP_OP_EQ, {L"Opened"}, {1}},
        {"mastership by site", L"vlmr_mastership", AD_COMP_OP_EQ, {L"EAST"}, {3}},
        {"date after", L"due_date", AD_COMP_OP_GT, {L"2024-01-01"}, {0}},
        {"date between", L"due_date", AD_COMP_OP_BETWEEN, {L"2024-02-01", L"2024-02-28"}, {}},
        {"between takes its bounds",
         L"due_date",
         AD_COMP_OP_BETWEEN,
         {L"2024-03-01", L"2024-03-31"},
         {0}},
        {"not between keeps empty",
         L"due_date",
         AD_COMP_OP_NOT_BETWEEN,
         {L"2024-03-01", L"2024-03-31"},
         {1, 2, 3}},
        {"not equal", L"severity", AD_COMP_OP_NEQ, {L"4-Minor"}, {0, 2, 3}},
        {"not equal keeps empty", L"platform", AD_COMP_OP_NEQ, {L"Linux"}, {1, 2, 3}},
        {"less than", L"severity", AD_COMP_OP_LT, {L"3-Average"}, {0, 3}},
        {"less than leaves the bound", L"due_date", AD_COMP_OP_LT, {L"2024-03-01"}, {}},
        {"at most", L"severity", AD_COMP_OP_LTE, {L"3-Average"}, {0, 2, 3}},
        {"at most takes the bound", L"due_date", AD_COMP_OP_LTE, {L"2024-03-01"}, {0}},
        {"at least", L"severity", AD_COMP_OP_GTE, {L"3-Average"}, {1, 2}},
        {"does not contain keeps empty", L"headline", AD_COMP_OP_NOT_LIKE, {L"crash"}, {1, 3}},
        {"reference list member", L"related", AD_COMP_OP_EQ, {nullptr}, {1}},
        {"injection stays a value", L"headline", AD_COMP_OP_EQ, {L"x' OR '1'='1"}, {}},
    };
    std::vector<std::wstring> all = {Crash(), Typo(), Again(), East()};
    for (const Case &c : cases) {
        AdQueryDefPtr query = DefectQuery({L"id"});
        AdFieldFilter *filter = query->BuildFilter(nullptr, c.path, c.op, nullptr);
        for (const wchar_t *value : c.values)
            filter->AddValue(value ? value : Crash().c_str());
        std::vector<std::wstring> expected;
        for (int index : c.expected)
            expected.push_back(all[static_cast<size_t>(index)]);
        EXPECT_EQ(Ids(query), expected) << c.name;
    }
}

TEST_F(ResultSetTest, EveryFieldKindReadsAsItsText) {
    struct Case {
        const wchar_t *path;
        std::wstring crash; // the crash defect's cell
        int type;
    };
    const Case cases[] = {
        {L"headline", L"Crash when saving a file", AD_COLUMN_TEXT},
        {L"description", L"The editor stops when a file is saved\nto a network folder.",
         AD_COLUMN_LONG_TEXT},
        {L"State", L"Resolved", AD_COLUMN_OTHER_TEXT},
        {L"owner", L"bob", AD_COLUMN_OTHER_TEXT},
        {L"customer.phone", L"+1 555 0100", AD_COLUMN_TEXT},
        {L"due_date", L"2024-03-01 00:00:00", AD_COLUMN_DATE_TIME},
        {L"responses", L"Workaround", AD_COLUMN_OTHER_TEXT},
        {L"attachments", L"crash.log", AD_COLUMN_OTHER_TEXT},
        {L"vlmr_mastership", L"SAMPL", AD_COLUMN_OTHER_TEXT},
        {L"priority", L"", AD_COLUMN_INTEGER},
    };
    AdQueryDefPtr query = DefectQuery({});
    for (const Case &c : cases)
        query->BuildField(c.path);
    query->BuildField(L"history");
    query->BuildFilter(nullptr, L"id", AD_COMP_OP_EQ, Crash().c_str());
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    Rows rows = ReadAll(results);
    ASSERT_EQ(rows.size(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rows[0][i], cases[i].crash) << Narrow(cases[i].path);
        EXPECT_EQ(results->GetColumnType(static_cast<long>(i + 1)), cases[i].type)
            << Narrow(cases[i].path);
    }
    // History: text, one line per action, TAB-separated parts, the first being the entry's number.
    EXPECT_EQ(results->GetColumnType(static_cast<long>(std::size(cases) + 1)), AD_COLUMN_TEXT);
    std::wstring history = rows[0].back();
    EXPECT_EQ(std::count(history.begin(), history.end(), L'\n'), 3);
    EXPECT_EQ(history.substr(0, 2), L"1\t");
    EXPECT_NE(history.find(L"\talice\tResolve\tOpened\tResolved"), std::wstring::npos)
        << Narrow(history);

    // Untranslated, a reference is the referred record's dbid.
    query->SetTranslateReferenceFields(0);
    results->Execute();
    long owner = 0;
    int status = 0;
    results->MoveFirst(status);
    ASSERT_TRUE(results->GetColumnLong(4, &owner));
    EXPECT_EQ(std::to_string(owner) + "\n",
              store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase),
                                      "SELECT dbid FROM users WHERE login = 'bob';"));

    // The typo defect's reference list names the crash defect.
    AdQueryDefPtr related = DefectQuery({L"related"});
    related->BuildFilter(nullptr, L"id", AD_COMP_OP_EQ, Typo().c_str());
    EXPECT_EQ(Run(related), (Rows{{Crash()}}));
}

TEST_F(ResultSetTest, BooleanNodesPromptsAndWrongValueCounts) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdFilterNode *either = query->BuildFilter(nullptr, AD_BOOL_OP_OR, 0);
    query->BuildFilter(either, L"State", AD_COMP_OP_EQ, L"Opened");
    AdFilterNode *both = query->BuildFilter(either, AD_BOOL_OP_AND, 0);
    query->BuildFilter(both, L"headline", AD_COMP_OP_LIKE, L"crash");
    query->BuildFilter(both, L"State", AD_COMP_OP_EQ, L"Duplicate");
    EXPECT_EQ(Ids(query), (std::vector<std::wstring>{Typo(), Again()}));

    AdQueryDefPtr prompted = DefectQuery({L"id"});
    AdFieldFilter *severity = prompted->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, nullptr);
    severity->SetPrompt(L"Severity?");
    AdResultSetPtr results = BuildResultSet(session_, prompted);
    EXPECT_TRUE(results->HasPromptedFilters());
    results->Execute();
    EXPECT_EQ(ReadAll(results).size(), 4u); // unanswered: no condition
    severity->AddValue(L"4-Minor");
    EXPECT_EQ(Ids(prompted), (std::vector<std::wstring>{Typo()}));

    AdQueryDefPtr wrong = DefectQuery({L"id"});
    wrong->BuildFilter(nullptr, L"due_date", AD_COMP_OP_BETWEEN, L"2024-01-01");
    EXPECT_EQ(MessageOf([&] { BuildResultSet(session_, wrong)->Execute(); }), kWrongValueCount);
}

TEST_F(ResultSetTest, SortsAggregatesAndTheColumnsTheyMake) {
    AdQueryDefPtr sorted = DefectQuery({L"headline", L"id"});
    sorted->GetField(1)->SetSortType(AD_SORT_ASC);
    Rows rows = Run(sorted);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], L"Crash on save (again)");
    EXPECT_EQ(rows[1][0], L"Crash when saving a file");
    EXPECT_EQ(rows[3][0], L"Typo in the About box");
    sorted->GetField(1)->SetSortType(AD_SORT_DESC);
    EXPECT_EQ(Run(sorted)[0][0], L"Typo in the About box");

    AdQueryDefPtr counted = DefectQuery({L"vlmr_mastership", L"id", L"due_date"});
    counted->GetField(1)->SetIsGroupBy(1);
    counted->GetField(1)->SetSortType(AD_SORT_ASC);
    counted->GetField(2)->SetAggregate(AD_AGGREGATE_COUNT);
    counted->GetField(2)->SetLabel(L"Records");
    counted->GetField(3)->SetAggregate(AD_AGGREGATE_MAX);
    AdResultSetPtr results = BuildResultSet(session_, counted);
    results->Execute();
    EXPECT_EQ(results->GetColumnCount(), 3);
    EXPECT_EQ(results->GetColumnLabel(2), CString(L"Records"));
    EXPECT_EQ(results->GetColumnType(2), AD_COLUMN_INTEGER);
    EXPECT_EQ(results->GetColumnType(3), AD_COLUMN_DATE_TIME);
    EXPECT_EQ(ReadAll(results),
              (Rows{{L"EAST", L"1", L""}, {L"SAMPL", L"3", L"2024-03-01 00:00:00"}}));
    int status = 0;
    results->MoveFirst(status);
    long count = 0;
    EXPECT_TRUE(results->GetColumnLong(2, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(results->GetRowDbId(), 0); // grouped rows belong to no record

    AdQueryDefPtr yearly = DefectQuery({L"due_date", L"id"});
    yearly->GetField(1)->SetIsGroupBy(1);
    yearly->GetField(1)->SetFunction(AD_FUNCTION_YEAR);
    yearly->GetField(1)->SetSortType(AD_SORT_ASC);
    yearly->GetField(2)->SetAggregate(AD_AGGREGATE_COUNT);
    EXPECT_EQ(Run(yearly), (Rows{{L"", L"3"}, {L"2024", L"1"}}));
}

TEST_F(ResultSetTest, ColumnsAreMadeAtExecutionAndHiddenFieldsAreNotColumns) {
    AdQueryDefPtr query = DefectQuery({L"id", L"headline"});
    AdResultSetPtr results = BuildResultSet(session_, query);
    // Changed after the result set was built: the run sees the change.
    query->BuildField(L"owner.login");
    query->GetField(2)->SetIsShown(0);
    query->SetDbIdFirst(1);
    EXPECT_TRUE(query->IsSqlDirty());
    results->Execute();
    EXPECT_FALSE(query->IsSqlDirty());
    ASSERT_EQ(results->GetColumnCount(), 3);
    EXPECT_EQ(results->GetColumnLabel(1), CString(L"dbid"));
    EXPECT_EQ(results->GetColumnLabel(3), CString(L"owner.login"));
    EXPECT_EQ(results->GetColumnType(1), AD_COLUMN_INTEGER);
    Rows rows = ReadAll(results);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], Crash());
    EXPECT_EQ(rows[0][2], L"bob");
    EXPECT_EQ(rows[1][2], L"");
    int status = 0;
    results->MoveFirst(status);
    EXPECT_EQ(std::to_wstring(results->GetRowDbId()), rows[0][0]);
    EXPECT_EQ(MessageOf([&] { results->GetColumnLabel(4); }), kNoSuchColumn);
    query->GetField(1)->SetSortType(AD_SORT_DESC);
    EXPECT_TRUE(query->IsSqlDirty());
    EXPECT_EQ(MessageOf([&] { results->GetColumnType(0); }), kNoSuchColumn);
}

TEST_F(ResultSetTest, TheCursorReadsAsItGoesAndKnowsTheCountAtTheEnd) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetBufferSize(1);
    results->SetMaxRowsInMemory(1);
    results->Execute();
    int fetch = 0;
    results->GetFetchStatus(fetch);
    EXPECT_EQ(fetch, AD_FETCH_ROWS);
    EXPECT_EQ(results->GetRowCount(), -1);
    int status = 0;
    results->MoveTo(3, status);
    EXPECT_EQ(status, AD_ROW_OK);
    EXPECT_EQ(results->GetRowNumber(), 3);
    EXPECT_EQ(results->GetRowCount(), -1);
    CString text;
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(std::wstring(text), Again());
    results->MoveNext(status);
    EXPECT_EQ(status, AD_ROW_OK);
    results->MoveNext(status);
    EXPECT_EQ(status, AD_ROW_NONE);
    EXPECT_EQ(results->GetRowCount(), 4);
    // Behind the kept rows: read again from the start.
    results->MoveTo(1, status);
    EXPECT_EQ(status, AD_ROW_OK);
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(std::wstring(text), Crash());
    EXPECT_EQ(results->GetRowCount(), 4);

    // A deleted record's row reads as deleted.
    results->MarkDeleted(results->GetRowDbId());
    results->MoveTo(1, status);
    EXPECT_EQ(status, AD_ROW_DELETED);
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(text, CString(L"#Deleted"));
    CString changed(L"edited");
    results->MoveTo(2, status);
    results->SetColumnText(1, &changed);
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(text, changed);

    // A result within the buffer knows its count at once; an empty one says so.
    AdResultSetPtr small = BuildResultSet(session_, query);
    small->Execute();
    EXPECT_EQ(small->GetRowCount(), 4);
    query->BuildFilter(nullptr, L"headline", AD_COMP_OP_EQ, L"nothing like this");
    AdResultSetPtr none = BuildResultSet(session_, query);
    none->Execute();
    none->GetFetchStatus(fetch);
    EXPECT_EQ(fetch, AD_FETCH_NO_ROWS);
    EXPECT_EQ(none->GetRowCount(), 0);
    none->MoveFirst(status);
    EXPECT_EQ(status, AD_ROW_NONE);
}

// A result set run again keeps its connection and statement: each run must still take the
// definition's new values, read what was committed since the last run (even when that run was
// left half-read) and follow a definition that changed.
TEST_F(ResultSetTest, RunningAgainTakesNewValuesNewCommitsAndAChangedDefinition) {
    AdQueryDefPtr query = DefectQuery({L"id", L"headline"});
    auto *filter = query->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, Crash().c_str());
    filter->AddValue(Typo().c_str());
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetBufferSize(1);
    results->Execute();
    int status = 0;
    results->MoveFirst(status);
    ASSERT_EQ(status, AD_ROW_OK);
    CString text;
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(std::wstring(text), Crash());
    EXPECT_EQ(results->GetRowCount(), -1); // the typo's row is not read yet

    // Another connection commits while the run above is left half-read.
    store::Connection writer(metadata::EngineOf(session_.get()).Data().Path(),
                             store::Connection::Mode::ReadWrite);
    auto headline = [&](const std::wstring &id, const std::wstring &value) {
        store::Statement update =
            writer.Prepare("UPDATE \"Defect\" SET \"headline\" = ?1 WHERE \"id\" = ?2");
        update.Bind(1, value).Bind(2, id);
        update.Run();
    };
    Rows before = Run(DefectQuery({L"headline"}));
    const std::wstring typoHeadline = before.at(1).at(0);
    headline(Typo(), L"Changed between runs");
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] { headline(Typo(), typoHeadline); }};

    filter->ClearValues();
    filter->AddValue(Typo().c_str());
    results->Execute();
    EXPECT_EQ(ReadAll(results), (Rows{{Typo(), L"Changed between runs"}}));

    query->BuildField(defects_->GetFieldPath(L"severity", 0), 0);
    filter->ClearValues();
    filter->AddValue(Crash().c_str());
    results->Execute();
    EXPECT_EQ(ReadAll(results), (Rows{{Crash(), before.at(0).at(0), L"1-Critical"}}));
}

TEST_F(ResultSetTest, LimitsCutAndReLimitingRunsAgain) {
    AdResultSetPtr results = BuildResultSet(session_, DefectQuery({L"id"}));
    results->SetRowLimit(2);
    results->Execute();
    EXPECT_EQ(ReadAll(results).size(), 2u);
    EXPECT_TRUE(results->ResultIsLimited());
    EXPECT_EQ(results->GetRowCount(), 2);

    results->SetRowLimit(0);
    results->SetQueryLimit(AD_LIMIT_HARD, 3);
    results->SetQueryLimit(AD_LIMIT_SOFT, 10); // not above the hard limit
    EXPECT_EQ(results->GetQueryLimit(AD_LIMIT_SOFT), 3);
    results->Execute();
    EXPECT_EQ(ReadAll(results).size(), 3u);
    EXPECT_TRUE(results->ResultIsLimited());

    results->SetQueryLimit(AD_LIMIT_HARD, 0);
    results->SetQueryLimit(AD_LIMIT_SOFT, 4);
    results->Execute();
    EXPECT_EQ(ReadAll(results).size(), 4u);
    EXPECT_FALSE(results->ResultIsLimited()); // exactly at the limit is not cut
}

TEST_F(ResultSetTest, DeclaredSqlRunsAndCannotWrite) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    query->SetDeclaredSQL(L"SELECT headline AS \"Title\" FROM Defect ORDER BY dbid DESC");
    EXPECT_EQ(query->GetSQL(), query->GetDeclaredSQL());
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    EXPECT_EQ(results->GetColumnCount(), 1);
    EXPECT_EQ(results->GetColumnLabel(1), CString(L"Title"));
    Rows rows = ReadAll(results);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], L"Layout broken on small screens");

    for (const wchar_t *sql : {L"DELETE FROM Defect", L"UPDATE Defect SET headline = 'x'",
                               L"ATTACH DATABASE 'other.db' AS other",
                               L"PRAGMA writable_schema = 1", L"DROP TABLE Defect"}) {
        query->SetDeclaredSQL(sql);
        EXPECT_EQ(MessageOf([&] { BuildResultSet(session_, query)->Execute(); }), kQueryFailed)
            << Narrow(sql);
    }
    // A set whose run failed fails again when moved on, rather than reading without a cursor.
    int status = 0;
    EXPECT_EQ(MessageOf([&] { results->Execute(); }), kQueryFailed);
    EXPECT_EQ(MessageOf([&] { results->MoveNext(status); }), kQueryFailed);
    EXPECT_EQ(store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase),
                                      "SELECT count(*) FROM Defect WHERE headline <> 'x';"),
              "4\n");
}

// A stored query may carry a text of megabytes (a long comment here). Running it costs the caller
// a few times that text, not a copy of the definition's wide text and more: the SQL is made UTF-8
// once, from the text the definition holds, and goes to the query process without being grown or
// copied on the way, so a run without a limit costs the text once. The limit's look past the
// first buffer sends the statement once more, made of the text the run keeps: the two are the
// bound of a limited run.
TEST_F(ResultSetTest, ALargeDeclaredQueryIsCopiedOnlyAFewTimesOnItsWayToTheQueryProcess) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    const std::wstring sql = L"SELECT headline FROM Defect /* " + std::wstring(4 << 20, L'x') +
                             L" */ ORDER BY dbid;\n  SELECT 'not run'";
    const int64_t utf8Bytes = static_cast<int64_t>(sql.size()); // ASCII only
    AdQueryDefPtr query = DefectQuery({L"id"});
    query->SetDeclaredSQL(sql.c_str());
    const std::string headlines =
        store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase),
                                "SELECT headline FROM Defect ORDER BY dbid;");
    struct Case {
        const char *what;
        long limit;
        double times; // the bound of the caller's peak, in the text's UTF-8 size
    };
    const Case cases[] = {
        {"the run alone", 0, 1.5},
        {"the run and the limit's probe", 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdResultSetPtr results = BuildResultSet(session_, query);
        results->SetQueryLimit(AD_LIMIT_SOFT, c.limit);
        results->SetBufferSize(1);
        int64_t peak = 0;
        {
            lumarc::testing::HeapPeak measure;
            results->Execute();
            peak = static_cast<int64_t>(measure.Peak());
        }
        EXPECT_LT(peak, c.times * utf8Bytes) << "the caller's peak was " << peak / double(utf8Bytes)
                                             << " times the text's UTF-8 size";

        // The same statement ran, its limit told by the first statement alone.
        EXPECT_EQ(results->ResultIsLimited(), c.limit > 0);
        EXPECT_EQ(results->GetColumnLabel(1), CString(L"headline"));
        std::string read;
        for (const auto &row : ReadAll(results))
            read += Narrow(row.at(0)) + "\n";
        std::string expected = headlines;
        if (c.limit > 0) {
            size_t end = 0;
            for (long line = 0; line < c.limit; ++line)
                end = expected.find('\n', end) + 1;
            expected.resize(end);
        }
        EXPECT_EQ(read, expected);
    }
}

// A stored query of megabytes that SQLite refuses costs the caller no more than one that runs: its
// failure is told in a few hundred bytes, SQLite's words and the SQL around where it failed, made
// so where SQLite refused it; neither the text nor SQLite's words of a name it does not know (here
// a name of megabytes) travel with it.
TEST_F(ResultSetTest, ALargeDeclaredQueryThatFailsCostsTheCallerAsLittleAsOneThatRuns) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    const std::wstring comment = L"/* " + std::wstring(4 << 20, L'x') + L" */";
    const struct {
        const char *what;
        std::wstring sql;
        std::wstring starts;
    } cases[] = {
        {"an unknown column after a long comment",
         L"SELECT headline FROM Defect " + comment + L" WHERE no_such_column = 1",
         L"The query failed: no such column: no_such_column [..."},
        {"an unknown column of a long name",
         L"SELECT [" + std::wstring(4 << 20, L'y') + L"] FROM Defect",
         L"The query failed: no such column: yyyy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t utf8Bytes = static_cast<int64_t>(c.sql.size()); // ASCII only
        AdQueryDefPtr query = DefectQuery({L"id"});
        query->SetDeclaredSQL(c.sql.c_str());
        AdResultSetPtr results = BuildResultSet(session_, query);
        std::wstring failure;
        int64_t peak = 0;
        {
            lumarc::testing::HeapPeak measure;
            failure = FailureOf([&] { results->Execute(); });
            peak = static_cast<int64_t>(measure.Peak());
        }
        EXPECT_LT(peak, 3 * utf8Bytes)
            << "the caller's peak was " << peak / double(utf8Bytes) << " times the text's size";
        EXPECT_EQ(failure.rfind(c.starts, 0), 0u) << Narrow(failure.substr(0, 200));
        EXPECT_LT(failure.size(), 2048u);
        EXPECT_EQ(failure.find(L"store message"), std::wstring::npos);
    }
}

// One recursive query never gives a row; the other gives rows without end, so only reading them
// all goes on for ever. Both stop at the work limit with the message that names it.
TEST_F(ResultSetTest, AQueryThatNeverEndsStopsAtItsWorkLimit) {
    store::testing::ScopedQueryLimits limits("work=2000");
    const wchar_t *endless[] = {
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n",
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n",
    };
    AdQueryDefPtr query = DefectQuery({L"id"});
    for (const wchar_t *sql : endless) {
        SCOPED_TRACE(Narrow(sql));
        query->SetDeclaredSQL(sql);
        AdResultSetPtr results = BuildResultSet(session_, query);
        std::wstring failure = FailureOf([&] {
            results->Execute();
            ReadAll(results);
        });
        EXPECT_NE(failure.find(L"stopped"), std::wstring::npos) << Narrow(failure);
        EXPECT_NE(failure.find(L"2000 units of work"), std::wstring::npos) << Narrow(failure);
    }
    // The same limit leaves an ordinary query alone.
    EXPECT_EQ(Run(DefectQuery({L"id", L"headline"})).size(), 4u);
}

TEST_F(ResultSetTest, AQueryThatNeverEndsStopsAtItsTimeLimitWhenWorkIsUnbounded) {
    store::testing::ScopedQueryLimits limits("work=0,seconds=1");
    AdQueryDefPtr query = DefectQuery({L"id"});
    query->SetDeclaredSQL(
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    std::wstring failure = FailureOf([&] {
        AdResultSetPtr results = BuildResultSet(session_, query);
        results->Execute();
        ReadAll(results);
    });
    EXPECT_NE(failure.find(L"limit of 1 seconds"), std::wstring::npos) << Narrow(failure);
}

TEST_F(ResultSetTest, StateOfTheSetIsLostWhenTheSessionEnds) {
    AdQueryDefPtr query = DefectQuery({L"id"});
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    EXPECT_EQ(results->GetState(), AD_RESULT_STATE_OPEN);
    AdSessionPtr session = session_;
    AdSessionMgr::UserLogoff(session);
    EXPECT_EQ(results->GetState(), AD_RESULT_STATE_LOST);
    EXPECT_NE(FailureOf([&] { results->Execute(); }), L"");
    // Built after the logoff (no database to read its limits from): the run is what fails.
    AdResultSetPtr late = BuildResultSet(session, query);
    EXPECT_EQ(late->GetState(), AD_RESULT_STATE_LOST);
    EXPECT_NE(FailureOf([&] { late->Execute(); }), L"");
}

TEST_F(ResultSetTest, FamilyQueriesReadEveryMemberAndNameTheRowsType) {
    AdEntityDef *family = GetEntityDefFamily(session_, L"WorkItems");
    AdQueryDefPtr query = BuildQueryDef(session_, family, 0);
    query->BuildField(L"id");
    query->BuildField(L"headline")->SetSortType(AD_SORT_ASC);
    query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"crash");
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    int status = 0;
    results->MoveFirst(status);
    ASSERT_EQ(status, AD_ROW_OK);
    CString type;
    results->GetRowEntityDefName(type);
    EXPECT_EQ(type, CString(L"Defect"));
    EXPECT_GT(results->GetRowDbId(), 0);
    EXPECT_EQ(ReadAll(results).size(), 1u); // the cursor was on row 1 already
    EXPECT_EQ(Ids(query), (std::vector<std::wstring>{Again(), Crash()}));
}

// Reads an exported file with python3's csv module; each cell comes back on its own line with
// its line breaks written as "\n", rows separated by "--".
std::string ReadBackWithPython(const std::string &path, const std::string &encoding,
                               const std::string &delimiter) {
    const std::string script = R"(
import csv, io, sys
data = open(sys.argv[1], 'rb').read()
text = data.decode(sys.argv[2])
for row in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[3]):
    for cell in row:
        print(cell.replace('\r', '\\r').replace('\n', '\\n'))
    print('--')
)";
    lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), "-c", script, path, encoding, delimiter});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST_F(ResultSetTest, ExportFilesReadBackByPythonCsv) {
    AdQueryDefPtr query = DefectQuery({L"id", L"headline", L"description", L"owner.login"});
    query->GetField(2)->SetLabel(L"Title \"short\"");
    query->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, Crash().c_str())->AddValue(Typo().c_str());
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetRowLimit(1);
    results->Execute();
    // Hidden after building: the export leaves it out, and ignores the row limit.
    query->GetField(4)->SetIsShown(0);

    std::string folder = lumarc::testing::MakeScratchDir("export");
    std::string utf16 = folder + "/rows16.csv";
    results->ExportToFile(std::wstring(utf16.begin(), utf16.end()).c_str(), L";",
                          L"INCLUDE_HEADER=1;QUOTE_FIELDS=1;CHARSET=UTF-16");
    std::string bytes = lumarc::testing::ReadFile(utf16);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string crash = Narrow(Crash()), typo = Narrow(Typo());
    EXPECT_EQ(
        ReadBackWithPython(utf16, "utf-16", ";"),
        "id\nTitle \"short\"\ndescription\n--\n" + crash +
            "\nCrash when saving a file\nThe editor stops when a file is saved\\nto a network "
            "folder.\n--\n" +
            typo + "\nTypo in the About box\n\n--\n");

    std::string utf8 = folder + "/rows8.csv";
    results->ExportToFile(std::wstring(utf8.begin(), utf8.end()).c_str(), L",", L"");
    EXPECT_EQ(ReadBackWithPython(utf8, "utf-8", ","),
              crash +
                  "\nCrash when saving a file\nThe editor stops when a file is saved\n--\nto a "
                  "network folder.\n--\n" +
                  typo + "\nTypo in the About box\n\n--\n");

    std::wstring nowhere = std::wstring(folder.begin(), folder.end()) + L"/missing/rows.csv";
    EXPECT_NE(FailureOf([&] { results->ExportToFile(nowhere.c_str(), L",", L""); }), L"");
}

using lumarc::testing::FirstDifference;

// Text of every shape from hand-written SQL, read as wide text and as UTF-8 and exported in
// both character sets: characters of four bytes (one wide character each, two UTF-16 units), a
// quote, bytes that are not UTF-8 (each ill-formed part one U+FFFD, on every way out), and a
// value of characters of four bytes larger than the export's pieces, cut between characters.
TEST_F(ResultSetTest, TextOfEveryShapeReadsAndExportsAsItsCharacters) {
    const std::string grin = "\xF0\x9F\x98\x80", clef = "\xF0\x9D\x84\x9E",
                      replaced = "\xEF\xBF\xBD";
    // 'a' and then this many grins: the export's pieces are 64 KiB.
    constexpr int kGrins = 40000;
    AdResultSetPtr results = BuildResultSet(
        session_,
        Declared(L"SELECT '\U0001F600\"q\U0001D11E' AS four, CAST(x'41FF42E282' AS TEXT) AS bad, "
                 L"'a' || replace(printf('%.*c', " +
                 std::to_wstring(kGrins) + L", '.'), '.', '\U0001F600') AS long"));
    results->Execute();
    int status = 0;
    results->MoveFirst(status);
    ASSERT_EQ(status, AD_ROW_OK);
    std::string longText = "a";
    for (int i = 0; i < kGrins; ++i)
        longText += grin;
    const std::vector<std::string> utf8 = {grin + "\"q" + clef, "A" + replaced + "B" + replaced,
                                           longText};
    for (size_t i = 0; i < utf8.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const long column = static_cast<long>(i + 1);
        std::string_view text;
        ASSERT_TRUE(results->GetColumnUtf8(column, text));
        EXPECT_EQ(FirstDifference(text, utf8[i]), "");
        CString wide;
        ASSERT_TRUE(results->GetColumnText(column, wide, 0));
        EXPECT_EQ(static_cast<size_t>(wide.GetLength()), lumarc::text::FromUtf8(utf8[i]).size());
        EXPECT_EQ(FirstDifference(lumarc::text::ToUtf8(std::wstring_view(
                                      wide.GetString(), static_cast<size_t>(wide.GetLength()))),
                                  utf8[i]),
                  "");
    }

    const std::string folder = lumarc::testing::MakeScratchDir("shapes");
    const std::string expected =
        "four\nbad\nlong\n--\n" + utf8[0] + "\n" + utf8[1] + "\n" + utf8[2] + "\n--\n";
    for (const char *charset : {"UTF-8", "UTF-16"}) {
        SCOPED_TRACE(charset);
        const std::string file = folder + "/rows-" + charset + ".csv";
        const std::string options =
            std::string("INCLUDE_HEADER=1;QUOTE_FIELDS=1;CHARSET=") + charset;
        results->ExportToFile(std::wstring(file.begin(), file.end()).c_str(), L",",
                              std::wstring(options.begin(), options.end()).c_str());
        EXPECT_EQ(
            FirstDifference(
                ReadBackWithPython(file, std::string(charset) == "UTF-8" ? "utf-8" : "utf-16", ","),
                expected),
            "");
    }
}

// A file that cannot be written is named with the system's reason: a folder that is not there, a
// disk that takes no more bytes. Nothing is left behind, not even the temporary.
TEST_F(ResultSetTest, AFileThatCannotBeWrittenIsNamedWithTheReason) {
    AdResultSetPtr results = BuildResultSet(session_, DefectQuery({L"id", L"headline"}));
    results->Execute();
    AdQueryDefPtr definition = DefectQuery({L"id", L"headline"});
    const std::string folder = lumarc::testing::MakeScratchDir("unwritten");
    const struct {
        const char *what;
        std::string path;
        int error;
        std::function<void(const std::wstring &)> write;
    } cases[] = {
        {"rows into a missing folder", folder + "/missing/rows.csv", ENOENT,
         [&](const std::wstring &path) { results->ExportToFile(path.c_str(), L",", L""); }},
        {"rows onto a full disk", folder + "/rows.csv", EFBIG,
         [&](const std::wstring &path) { results->ExportToFile(path.c_str(), L",", L""); }},
        {"a definition onto a full disk", folder + "/query.qry", EFBIG,
         [&](const std::wstring &path) { definition->Export(path.c_str(), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring failure;
        {
            std::optional<lumarc::testing::FileSizeLimit> full;
            if (c.error == EFBIG)
                full.emplace(10);
            failure = FailureOf([&] { c.write(lumarc::text::FromUtf8(c.path)); });
        }
        EXPECT_EQ(Narrow(failure),
                  "The file \"" + c.path + "\" cannot be written: " + std::strerror(c.error) + ".");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace
} // namespace lumarc::query::testing
