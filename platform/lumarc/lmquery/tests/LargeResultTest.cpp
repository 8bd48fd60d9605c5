// Result sets over 100,000 records loaded in bulk: what the loader wrote, what moving the cursor
// anywhere costs (counted in rows read, never a second pass from row 1) and what the rows read
// back hold (checked with the sqlite3 shell), limits known when a run is executed, history cells,
// numbers over every row, and the query budget over a run that keeps rows on disk.
#include "QueryFixture.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/RowLimits.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "testing/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace lumarc::query::testing {
namespace {

using store::testing::BulkHistory;
using store::testing::BulkLoad;
using store::testing::BulkRecord;

constexpr long kRecords = 100'000;

std::wstring Number(const wchar_t *format, long value) {
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

// What the i-th loaded record holds: each value can be told from the index alone, so a row read
// anywhere in the result can be checked.
std::wstring Headline(long i) { return Number(L"Loaded %06ld", i); }
std::wstring Priority(long i) { return i % 10 == 0 ? L"" : std::to_wstring(i % 97); }
std::wstring DueDate(long i) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04ld-%02ld-%02ld 00:00:00", 2020 + i % 5, 1 + i % 12, 1 + i % 28);
    return text;
}
const wchar_t *StateOf(long i) {
    static const wchar_t *const states[] = {L"Submitted", L"Opened", L"Resolved", L"Closed"};
    return states[i % 4];
}
bool HasHistory(long i) { return i % 1000 == 7; }
std::vector<BulkHistory> HistoryOf(long i) {
    std::wstring day = Number(L"2024-01-%02ld", 1 + i % 28);
    return {{day + L" 09:00:00", L"Submit", L"", L"Submitted", L"alice"},
            {day + L" 17:30:05", L"Open", L"Submitted", L"Opened", L"bob"}};
}

void Fill(long i, BulkRecord &record) {
    record.values = {{L"headline", Headline(i)},
                     {L"severity", L"3-Average"},
                     {L"due_date", DueDate(i).substr(0, 10)}};
    if (!Priority(i).empty())
        record.values.emplace_back(L"priority", Priority(i));
    if (i % 100 == 0)
        record.values.emplace_back(L"description", L"First line of " + Headline(i) + L"\nsecond");
    if (HasHistory(i))
        record.history = HistoryOf(i);
    else
        record.state = StateOf(i);
}

// The text of a column of the current row.
std::wstring Cell(AdResultSetPtr &results, long column) {
    CString text;
    EXPECT_TRUE(results->GetColumnText(column, text, 0));
    return text.GetString();
}

// The sample installation with the loaded records is built once for the suite, in the suite's
// own home, and a copy of that home is kept as it was. Each test starts from the kept copy put
// back at the same place (the store registers its files by path), so what one test writes no
// other sees, and no test pays for the load.
class LargeResultTest : public QueryTest {
protected:
    struct Loaded {
        std::filesystem::path home;
        std::filesystem::path kept;
        sample::SampleInstallation installation;
        std::vector<long> dbids;
    };

    static void SetUpTestSuite() {
        auto loaded = std::make_unique<Loaded>();
        loaded->home = lumarc::testing::TestHome();
        loaded->kept = loaded->home.parent_path() / "loaded-home";
        loaded->installation = store::testing::SampleStore();
        loaded->dbids = BulkLoad(L"Defect", kRecords, Fill);
        std::filesystem::copy(loaded->home, loaded->kept, std::filesystem::copy_options::recursive);
        loaded_ = std::move(loaded);
    }
    static void TearDownTestSuite() { loaded_.reset(); }

    void SetUp() override {
        ASSERT_NE(loaded_, nullptr) << "the suite's records were not loaded";
        std::filesystem::remove_all(loaded_->home);
        std::filesystem::copy(loaded_->kept, loaded_->home,
                              std::filesystem::copy_options::recursive);
        setenv("LUMARC_HOME", loaded_->home.c_str(), 1); // the test main puts its own back after
        StartOn(loaded_->installation);
        dbids_ = loaded_->dbids;
        ASSERT_EQ(dbids_.size(), static_cast<size_t>(kRecords));
    }

    std::string Shell(const std::string &sql) {
        return store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase), sql);
    }

    // The loaded records only, in dbid order (the sample's own four come first otherwise).
    AdQueryDefPtr LoadedQuery(std::initializer_list<const wchar_t *> fields) {
        AdQueryDefPtr query = DefectQuery(fields);
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Loaded ");
        return query;
    }

    // The row the result set stands on after MoveTo, with the rows the move read.
    struct Moved {
        int status = 0;
        long read = 0;
    };
    static Moved Move(AdResultSetPtr &results, long row) {
        Moved moved;
        long before = results->GetRowsRead();
        results->MoveTo(row, moved.status);
        moved.read = results->GetRowsRead() - before;
        return moved;
    }

    // "dbid|text of column 1|text of column 2..." of the current row, as the shell lists rows.
    static std::string Listed(AdResultSetPtr &results) {
        std::string line = std::to_string(results->GetRowDbId());
        for (long column = 1; column <= results->GetColumnCount(); ++column)
            line += "|" + Narrow(Cell(results, column));
        return line + "\n";
    }

    // Headlines of 206 characters in place of the loaded ones, each one of 5003 values, so that
    // many sort alike. The sqlite3 shell writes them: the sanitized process's own SQLite takes
    // seconds over the allocations of the update.
    void GiveLongHeadlines() {
        const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
            {"sqlite3", "-bail", store::testing::DatabaseFile(sample::kDatabase).string()},
            "UPDATE Defect SET headline = printf('Headline %05d %-191s', (dbid * 7919) % 5003, "
            "'of a defect') WHERE headline LIKE 'Loaded %';");
        ASSERT_EQ(written.status, 0) << written.err;
    }

    std::vector<long> dbids_;
    static inline std::unique_ptr<Loaded> loaded_;
};

TEST_F(LargeResultTest, TheLoaderWritesWhatItWasGiven) {
    // Consecutive ids from the local site's counter, which has moved past them.
    for (size_t i = 1; i < dbids_.size(); ++i)
        ASSERT_EQ(dbids_[i], dbids_[i - 1] + 1);
    EXPECT_EQ(Shell("SELECT next_object - 1 FROM dbid_counters WHERE site_number = "
                    "(SELECT site_number FROM replicas WHERE is_local = 1);"),
              std::to_string(dbids_.back() & 0xFFFFFF) + "\n");
    EXPECT_EQ(Shell("SELECT count(*) FROM Defect WHERE headline LIKE 'Loaded %';"), "100000\n");

    for (long i : {0L, 7L, 1007L, 54321L, kRecords - 1}) {
        long dbid = dbids_[static_cast<size_t>(i)];
        std::string expected =
            std::to_string(dbid) + "|" + Narrow(Number(L"SAMPL%08ld", dbid & 0xFFFFFF)) + "|";
        std::wstring rest = Headline(i) + L"|" + Priority(i) + L"|" + DueDate(i) + L"|" +
                            (HasHistory(i) ? L"Opened" : StateOf(i)) + L"|SAMPL\n";
        EXPECT_EQ(Shell("SELECT d.dbid, d.id, d.headline, d.priority, d.due_date, "
                        "(SELECT name FROM statedef WHERE id = d.state LIMIT 1), "
                        "(SELECT name FROM replicas WHERE dbid = d.vlmr_mastership) "
                        "FROM Defect d WHERE d.dbid = " +
                        std::to_string(dbid) + ";"),
                  expected + Narrow(rest))
            << i;
        EXPECT_EQ(Shell("SELECT text FROM multiline_text WHERE entity_dbid = " +
                        std::to_string(dbid) + ";"),
                  i % 100 == 0 ? Narrow(L"First line of " + Headline(i) + L"\nsecond\n") : "")
            << i;
    }
    // History lines in time order, each expiring when the next begins.
    EXPECT_EQ(Shell("SELECT history_id, action_timestamp, expired_timestamp, user_name, "
                    "action_name, old_state, new_state FROM history WHERE entity_dbid = " +
                    std::to_string(dbids_[1007]) + " ORDER BY history_id;"),
              "1|2024-01-28 09:00:00|2024-01-28 17:30:05|alice|Submit||Submitted\n"
              "2|2024-01-28 17:30:05||bob|Open|Submitted|Opened\n");
    EXPECT_EQ(Shell("SELECT count(*) FROM history h JOIN Defect d ON d.dbid = h.entity_dbid "
                    "WHERE d.headline LIKE 'Loaded %';"),
              "200\n");

    // A record the loader cannot write leaves nothing behind, not even used ids.
    struct Refused {
        const char *name;
        BulkRecord record;
    };
    const Refused refused[] = {
        {"unknown field", {{{L"nonesuch", L"x"}}, L"", {}}},
        {"not a number", {{{L"priority", L"high"}}, L"", {}}},
        {"not a date", {{{L"due_date", L"2024-02-30"}}, L"", {}}},
        {"a list field", {{{L"related", L"1"}}, L"", {}}},
        {"a system field", {{{L"id", L"X"}}, L"", {}}},
        {"unknown state", {{}, L"Lost", {}}},
        {"bad history date", {{}, L"", {{L"yesterday", L"Submit", L"", L"Submitted"}}}},
    };
    std::string before = Shell("SELECT count(*), (SELECT next_object FROM dbid_counters WHERE "
                               "site_number = 1) FROM Defect;");
    for (const Refused &r : refused) {
        // The bad record comes after good ones, so a partial write would show.
        EXPECT_THROW(BulkLoad(L"Defect", 3,
                              [&](long i, BulkRecord &record) {
                                  if (i == 2)
                                      record = r.record;
                                  else
                                      Fill(i, record);
                              }),
                     std::invalid_argument)
            << r.name;
    }
    EXPECT_THROW(BulkLoad(L"NoSuchType", 1, Fill), std::invalid_argument);
    EXPECT_EQ(Shell("SELECT count(*), (SELECT next_object FROM dbid_counters WHERE "
                    "site_number = 1) FROM Defect;"),
              before);
}

TEST_F(LargeResultTest, RowsReadCountEveryRowSteppedOutOfTheQuery) {
    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline"}));
    EXPECT_EQ(results->GetRowsRead(), 0);
    results->Execute();
    long first = results->GetRowsRead();
    // The first buffer, and at most the one row that tells whether there are more.
    EXPECT_GE(first, results->GetBufferSize());
    EXPECT_LE(first, results->GetBufferSize() + 1);

    int status = 0;
    results->MoveTo(kRecords, status);
    ASSERT_EQ(status, AD_ROW_OK);
    CString text;
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(std::wstring(text), Headline(kRecords - 1));
    EXPECT_GE(results->GetRowsRead(), kRecords);
    EXPECT_LE(results->GetRowsRead(), kRecords + 1);

    // A second run counts on from the first.
    long before = results->GetRowsRead();
    results->Execute();
    EXPECT_GE(results->GetRowsRead() - before, results->GetBufferSize());
    EXPECT_LE(results->GetRowsRead() - before, results->GetBufferSize() + 1);
}

TEST_F(LargeResultTest, MovingAnywhereReadsAboutTheRowsMovedOverAndShowsTheRowsOfTheRun) {
    int filesBefore = OpenTemporaryFiles();
    AdResultSetPtr results =
        BuildResultSet(session_, LoadedQuery({L"headline", L"priority", L"due_date"}));
    results->Execute();
    const long block = results->GetBufferSize();
    ASSERT_LT(results->GetMaxRowsInMemory(), kRecords / 10);

    // To the last row: every row once, and one more look that finds the end.
    Moved last = Move(results, kRecords);
    ASSERT_EQ(last.status, AD_ROW_OK);
    EXPECT_LE(last.read, kRecords);
    EXPECT_GE(last.read, kRecords - block - 1);
    EXPECT_EQ(results->GetRowCount(), kRecords);
    EXPECT_EQ(Cell(results, 1), Headline(kRecords - 1));
    EXPECT_EQ(Move(results, kRecords + 1).status, AD_ROW_NONE);

    // Back to the first row, to the middle, then anywhere: a block at most each.
    std::string listed;
    std::vector<long> sample;
    auto visit = [&](long row) {
        Moved moved = Move(results, row);
        ASSERT_EQ(moved.status, AD_ROW_OK) << row;
        EXPECT_LE(moved.read, block) << row;
        EXPECT_EQ(Cell(results, 1), Headline(row - 1)) << row;
        EXPECT_EQ(results->GetRowNumber(), row);
        listed += Listed(results);
        sample.push_back(results->GetRowDbId());
    };
    visit(1);
    visit(kRecords / 2);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> anywhere(1, kRecords);
    for (int i = 0; i < 300; ++i)
        visit(anywhere(random));
    // Scrolling back row by row reads the spill a block at a time.
    long before = results->GetRowsRead();
    int status = 0;
    for (long row = 80'000; row > 78'000; --row)
        results->MoveTo(row, status);
    EXPECT_LE(results->GetRowsRead() - before, 2'000 + 2 * block);
    EXPECT_LT(results->GetRowsRead(), 2 * kRecords); // never a second pass from row 1
    EXPECT_GT(OpenTemporaryFiles(), filesBefore);    // the rows read are kept on disk

    // What the rows showed is what the file holds: the shell lists every row visited, in the
    // order of the visits, in one run.
    std::string rowsVisited;
    for (long dbid : sample)
        rowsVisited += "SELECT dbid, headline, priority, due_date FROM Defect WHERE dbid = " +
                       std::to_string(dbid) + ";\n";
    EXPECT_EQ(listed, Shell(rowsVisited));

    // The kept rows go with the run.
    results->Execute();
    EXPECT_EQ(OpenTemporaryFiles(), filesBefore);
    EXPECT_EQ(results->GetRowCount(), -1);
    EXPECT_EQ(Move(results, 1).read, 0);
    results = nullptr;
    EXPECT_EQ(OpenTemporaryFiles(), filesBefore);
}

// An export's reading: a run read once front to back with the forward-only option steps each row
// once and keeps none it has passed on disk (no temporary file is opened); its rows are the
// file's, and a row the cursor has left is not found again.
TEST_F(LargeResultTest, AForwardOnlyRunStepsEachRowOnceAndKeepsNoneOnDisk) {
    const int filesBefore = OpenTemporaryFiles();
    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline", L"priority"}));
    results->SetOption(AD_RESULT_FORWARD_ONLY);
    results->Execute();
    std::wstring shown;
    long rows = 0;
    int status = 0;
    for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status)) {
        if (rows % 9973 == 0)
            shown += Cell(results, 1) + L"|" + Cell(results, 2) + L"\n";
        ++rows;
    }
    EXPECT_EQ(rows, kRecords);
    EXPECT_EQ(results->GetRowCount(), kRecords);
    EXPECT_EQ(results->GetRowsRead(), kRecords);
    EXPECT_EQ(OpenTemporaryFiles(), filesBefore);
    std::string expected;
    for (long i = 0; i < kRecords; i += 9973)
        expected += Shell("SELECT headline, priority FROM Defect WHERE headline = 'Loaded " +
                          Narrow(Number(L"%06ld", i)) + "';");
    EXPECT_EQ(Narrow(shown), expected);
    results->MoveTo(1, status);
    EXPECT_EQ(status, AD_ROW_NONE);
    results->MoveTo(kRecords / 2, status);
    EXPECT_EQ(status, AD_ROW_NONE);
}

// As the grid sorts on the client: every row of a sorted query is read in order with MoveTo, its
// numbers through GetColumnLong and GetColumnDouble; then rows are shown in the new order, one
// jump each.
TEST_F(LargeResultTest, ASortedResultReadWholeThenJumpedThrough) {
    AdQueryDefPtr query = LoadedQuery({L"headline", L"priority", L"due_date"});
    query->GetField(3)->SetSortType(AD_SORT_DESC);
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    EXPECT_EQ(results->GetColumnType(2), AD_COLUMN_INTEGER);
    long nulls = 0;
    double sum = 0;
    int status = 0;
    long row = 1;
    for (results->MoveTo(row, status); status == AD_ROW_OK; results->MoveTo(++row, status)) {
        long whole = 0;
        double real = 0;
        BOOL isWhole = results->GetColumnLong(2, &whole);
        BOOL isReal = results->GetColumnDouble(2, &real);
        ASSERT_EQ(isWhole, isReal) << row;
        if (!isWhole) {
            ++nulls;
            continue;
        }
        ASSERT_EQ(real, static_cast<double>(whole)) << row;
        sum += whole;
    }
    EXPECT_EQ(row, kRecords + 1);
    EXPECT_EQ(results->GetRowCount(), kRecords);
    EXPECT_LE(results->GetRowsRead(), kRecords + 1);
    std::ostringstream totals;
    totals << static_cast<long long>(sum) << "|" << nulls << "\n";
    EXPECT_EQ(totals.str(), Shell("SELECT CAST(total(priority) AS INTEGER), count(*) - "
                                  "count(priority) FROM Defect WHERE headline LIKE 'Loaded %';"));

    std::mt19937 random(7);
    std::uniform_int_distribution<long> anywhere(1, kRecords);
    std::string shown, places;
    for (int i = 0; i < 40; ++i) {
        long at = anywhere(random);
        Moved moved = Move(results, at);
        ASSERT_EQ(moved.status, AD_ROW_OK);
        EXPECT_LE(moved.read, results->GetBufferSize());
        shown += Narrow(Cell(results, 1)) + "|" + Narrow(Cell(results, 3)) + "\n";
        places += (i ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(at) + ")";
    }
    // The rows at those places of the shell's own order, in the order they were shown: the shell
    // sorts the records once for all of them.
    EXPECT_EQ(shown, Shell("WITH sorted AS (SELECT headline, due_date, row_number() OVER (ORDER "
                           "BY due_date DESC, dbid) AS place FROM Defect WHERE headline LIKE "
                           "'Loaded %'), shown(turn, place) AS (VALUES " +
                           places +
                           ") SELECT s.headline, s.due_date FROM shown JOIN sorted s USING "
                           "(place) ORDER BY shown.turn;"));
}

// A query a mail asks for, sorted by a field over every loaded record, answers as an unsorted one
// does: its first rows in order, as many as the answer holds, and the result cut.
TEST_F(LargeResultTest, AMailsQuerySortedOverEveryRecordAnswersItsFirstRows) {
    store::testing::ScopedQueryLimits limits("mail=120,answer=64000");
    AdQueryDefPtr query = DefectQuery({L"headline"});
    query->GetField(1)->SetSortType(AD_SORT_DESC);
    AdResultSetPtr results = BuildResultSet(session_, query);
    const MailAnswer mailed = AnswerAsMail(results);
    ASSERT_EQ(mailed.failure, L"");
    EXPECT_TRUE(mailed.limited);
    EXPECT_TRUE(mailed.cut);
    const Rows &rows = mailed.rows;
    ASSERT_GT(rows.size(), 100u);
    std::string read;
    for (const auto &row : rows)
        read += Narrow(row.at(0)) + "\n";
    EXPECT_EQ(read, Shell("SELECT headline FROM Defect ORDER BY headline DESC, dbid LIMIT " +
                          std::to_string(rows.size()) + ";"));
}

// A query made from a definition, as the public "Defects By Headline" is (id, a headline of 206
// characters, severity, sorted by the headline), run by a mail over every record: it answers the
// rows the sqlite3 shell sorts (equal headlines in record order), as many as fit the answer (4
// MiB, the default), cut.
TEST_F(LargeResultTest, AMailsSortedQueryOfLongHeadlinesAnswersTheRowsThatFit) {
    ASSERT_NO_FATAL_FAILURE(GiveLongHeadlines());
    ASSERT_EQ(Shell("SELECT min(length(headline)), count(*) FROM Defect WHERE headline LIKE "
                    "'Headline %';"),
              "206|100000\n");
    store::testing::ScopedQueryLimits limits("mail=600");
    const int64_t answer = store::QueryLimits().answerBytes;
    AdQueryDefPtr query = DefectQuery({L"id", L"headline", L"severity"});
    query->GetField(2)->SetSortType(AD_SORT_ASC);
    const std::string listed =
        Shell("SELECT id, headline, severity FROM Defect ORDER BY headline, dbid LIMIT 20000;");
    const size_t fit = ListedRowsThatFit(listed, 3, answer);
    ASSERT_GT(fit, 10000u);
    ASSERT_LT(fit, 20000u);
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetOption(AD_RESULT_FORWARD_ONLY);
    const MailAnswer mailed = AnswerAsMail(results);
    ASSERT_EQ(mailed.failure, L"");
    EXPECT_TRUE(mailed.limited);
    EXPECT_TRUE(mailed.cut);
    const Rows &rows = mailed.rows;
    // The made query reads the record's own columns besides the three shown (its dbid among
    // them), which the answer counts too: a row costs it a few dozen bytes more than the shell's.
    ASSERT_LE(rows.size(), fit);
    ASSERT_GT(rows.size(), fit * 4 / 5);
    std::string read;
    for (const auto &row : rows)
        read += Narrow(row.at(0)) + "|" + Narrow(row.at(1)) + "|" + Narrow(row.at(2)) + "\n";
    EXPECT_TRUE(read == listed.substr(0, read.size()))
        << "the rows read differ from the shell's first " << rows.size();
}

// Hand-written sorted mails over every record answer the sqlite3 shell's first rows that fit the
// answer (4 MiB, the default), all of them and not cut where all fit: ids sorted by a headline of
// 206 characters, wider than what is shown, the same through a MATERIALIZED result, and the
// sample's short records sorted before the loaded ones. Before, the sort was read in passes sized
// from the rows read first, and these answered 23,131 ids and "larger than the limit", no row, and
// 2 rows. Each sorts every record under the sanitizers, which a busy machine may take longer than
// the mail's own time for: the mails have a time no loaded machine needs.
TEST_F(LargeResultTest, AMailsHandWrittenSortedQueryOverEveryRecordAnswersTheShellsRows) {
    ASSERT_NO_FATAL_FAILURE(GiveLongHeadlines());
    store::testing::ScopedQueryLimits limits("mail=600");
    const int64_t answer = store::QueryLimits().answerBytes;
    struct Case {
        const char *what;
        std::string sql;
        int columns;
    };
    const Case cases[] = {
        {"ids sorted by their headlines",
         "SELECT d.id AS headline FROM Defect d ORDER BY d.headline", 1},
        {"the same through a MATERIALIZED result",
         "WITH m AS MATERIALIZED (SELECT id, headline FROM Defect) SELECT m.id AS headline FROM "
         "m ORDER BY m.headline",
         1},
        {"short records sorted first",
         "SELECT id, headline FROM Defect ORDER BY length(headline), headline DESC", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string listed = Shell(c.sql + ";");
        const size_t all = static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n'));
        const size_t fit = ListedRowsThatFit(listed, c.columns, answer);
        ASSERT_GT(fit, 1000u);
        AdResultSetPtr results =
            BuildResultSet(session_, Declared(std::wstring(c.sql.begin(), c.sql.end())));
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        const MailAnswer mailed = AnswerAsMail(results);
        ASSERT_EQ(mailed.failure, L"");
        EXPECT_EQ(mailed.cut, fit < all);
        ASSERT_EQ(mailed.rows.size(), fit);
        std::string read;
        for (const auto &row : mailed.rows) {
            for (size_t column = 0; column < row.size(); ++column)
                read += (column ? "|" : "") + Narrow(row[column]);
            read += "\n";
        }
        EXPECT_TRUE(read == listed.substr(0, read.size()))
            << "the rows read differ from the shell's first " << fit;
    }
}

TEST_F(LargeResultTest, ChangedAndDeletedRowsStaySoAfterTheWindowMovedOn) {
    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline", L"priority"}));
    results->SetBufferSize(50);
    results->SetMaxRowsInMemory(100);
    results->Execute();
    CString edited(L"edited in the grid");
    int status = 0;
    // One row changed while first read, one after it came back from the disk.
    results->MoveTo(10, status);
    results->SetColumnText(1, &edited);
    results->MoveTo(60'000, status);
    results->MoveTo(3'000, status);
    results->SetColumnText(2, &edited);
    results->MoveTo(20, status);
    long deleted = results->GetRowDbId();
    results->MarkDeleted(deleted);

    for (long far : {kRecords, 1L, 40'000L, 2L}) {
        SCOPED_TRACE(far);
        results->MoveTo(far, status);
        ASSERT_NE(status, AD_ROW_NONE);
        results->MoveTo(10, status);
        EXPECT_EQ(status, AD_ROW_OK);
        EXPECT_EQ(Cell(results, 1), std::wstring(edited));
        EXPECT_EQ(Cell(results, 2), Priority(9));
        results->MoveTo(3'000, status);
        EXPECT_EQ(Cell(results, 1), Headline(2'999));
        EXPECT_EQ(Cell(results, 2), std::wstring(edited));
        results->MoveTo(20, status);
        EXPECT_EQ(status, AD_ROW_DELETED);
        EXPECT_EQ(results->GetRowDbId(), deleted);
        EXPECT_EQ(Cell(results, 1), L"#Deleted");
        results->MoveTo(21, status);
        EXPECT_EQ(status, AD_ROW_OK);
        EXPECT_EQ(Cell(results, 1), Headline(20));
    }
    // Only the result set's copy changed.
    EXPECT_EQ(Shell("SELECT count(*) FROM Defect WHERE headline = 'edited in the grid' OR "
                    "priority = 'edited in the grid';"),
              "0\n");
}

// Whether a run is cut is known when Execute returns, for limits far above the first buffer, and
// reading stops at the limit. One result set is run again after each change of its limits.
TEST_F(LargeResultTest, LimitsAreKnownWhenTheRunIsExecuted) {
    struct Case {
        const char *name;
        long rowLimit, soft, hard;
        bool limited;
        long rows;     // what reading gives
        long softSeen; // GetQueryLimit(2)
    };
    const Case cases[] = {
        {"soft above the buffer", 0, 1'000, 0, true, 1'000, 1'000},
        {"hard above the buffer", 0, 0, 5'000, true, 5'000, 0},
        {"soft above the hard", 0, 3'000, 2'000, true, 2'000, 2'000},
        {"soft below the hard", 0, 700, 2'000, true, 700, 700},
        {"row limit", 600, 0, 0, true, 600, 0},
        {"exactly the rows", 0, kRecords, 0, false, kRecords, kRecords},
        {"one row short", 0, kRecords - 1, 0, true, kRecords - 1, kRecords - 1},
        {"above the rows", 0, 2 * kRecords, 0, false, kRecords, 2 * kRecords},
        {"none", 0, 0, 0, false, kRecords, 0},
    };
    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        results->SetRowLimit(c.rowLimit);
        results->SetQueryLimit(AD_LIMIT_SOFT, c.soft);
        results->SetQueryLimit(AD_LIMIT_HARD, c.hard);
        EXPECT_EQ(results->GetQueryLimit(AD_LIMIT_SOFT), c.softSeen);
        EXPECT_EQ(results->GetQueryLimit(AD_LIMIT_HARD), c.hard);
        long before = results->GetRowsRead();
        results->Execute();
        EXPECT_EQ(results->ResultIsLimited(), c.limited ? TRUE : FALSE);
        EXPECT_LE(results->GetRowsRead() - before, results->GetBufferSize() + 1);
        EXPECT_EQ(results->GetRowCount(), -1);
        EXPECT_EQ(Move(results, c.rows).status, AD_ROW_OK);
        EXPECT_EQ(Cell(results, 1), Headline(c.rows - 1));
        EXPECT_EQ(Move(results, c.rows + 1).status, AD_ROW_NONE);
        EXPECT_EQ(results->GetRowCount(), c.rows);
        EXPECT_EQ(results->ResultIsLimited(), c.limited ? TRUE : FALSE);
    }
}

TEST_F(LargeResultTest, LimitsOfGroupedFamilyAndHandWrittenQueriesAreKnownToo) {
    // 420 dates among the loaded records (the index modulo 5, 12 and 28).
    AdQueryDefPtr grouped = LoadedQuery({L"due_date", L"id"});
    grouped->GetField(1)->SetIsGroupBy(1);
    grouped->GetField(2)->SetAggregate(AD_AGGREGATE_COUNT);
    ASSERT_EQ(Shell("SELECT count(DISTINCT due_date) FROM Defect WHERE headline LIKE 'Loaded %';"),
              "420\n");

    AdEntityDef *family = GetEntityDefFamily(session_, L"WorkItems");
    AdQueryDefPtr members = BuildQueryDef(session_, family, 0);
    members->BuildField(L"headline");
    members->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Loaded ");

    AdQueryDefPtr declared = DefectQuery({L"id"});
    // A comment inside, and the semicolon and comment that end the text.
    declared->SetDeclaredSQL(L"SELECT headline FROM Defect -- the titles\n"
                             L"WHERE headline LIKE 'Loaded %' ORDER BY dbid; -- all of them");

    struct Case {
        const char *name;
        AdQueryDefPtr query;
        long soft;
        bool limited;
        long rows;
    };
    const Case cases[] = {
        {"grouped, cut", grouped, 300, true, 300},
        {"grouped, every group", grouped, 420, false, 420},
        {"family, cut", members, 1'000, true, 1'000},
        {"family, whole", members, kRecords, false, kRecords},
        {"hand-written, cut", declared, 1'000, true, 1'000},
        {"hand-written, whole", declared, kRecords + 1, false, kRecords},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdResultSetPtr results = BuildResultSet(session_, c.query);
        results->SetQueryLimit(AD_LIMIT_SOFT, c.soft);
        results->Execute();
        EXPECT_EQ(results->ResultIsLimited(), c.limited ? TRUE : FALSE);
        EXPECT_LE(results->GetRowsRead(), results->GetBufferSize() + 1);
        EXPECT_EQ(Move(results, c.rows).status, AD_ROW_OK);
        EXPECT_EQ(Move(results, c.rows + 1).status, AD_ROW_NONE);
        EXPECT_EQ(results->GetRowCount(), c.rows);
    }
}

// The limits an administrator sets for the database start every result set built on it.
TEST_F(LargeResultTest, ConfiguredLimitsComeFromTheDatabase) {
    auto configure = [](const AdSessionPtr &session, store::RowLimits limits) {
        AdStoreCall(
            [&] { store::SetConfiguredRowLimits(metadata::EngineOf(session.get()), limits); });
    };
    auto limitsOf = [&](AdResultSetPtr results) {
        return std::make_pair(results->GetQueryLimit(AD_LIMIT_SOFT),
                              results->GetQueryLimit(AD_LIMIT_HARD));
    };
    // The sample installation sets none.
    EXPECT_EQ(limitsOf(BuildResultSet(session_, LoadedQuery({L"id"}))), std::make_pair(0L, 0L));

    AdSessionPtr admin = metadata::testing::LogOn(sample::kAdmin);
    configure(admin, {1'000, 5'000});
    EXPECT_EQ(Shell("SELECT key, value FROM db_info WHERE key LIKE 'query_%' ORDER BY key;"),
              "query_hard_limit|5000\nquery_soft_limit|1000\n");
    // Only a superuser sets them, and never below 0.
    EXPECT_EQ(MessageOf([&] { configure(session_, {1, 1}); }), store::msg::kNotPermitted);
    EXPECT_EQ(MessageOf([&] { configure(admin, {-1, 0}); }), store::msg::kNotANumber);

    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline"}));
    EXPECT_EQ(limitsOf(results), std::make_pair(1'000L, 5'000L));
    results->Execute();
    EXPECT_TRUE(results->ResultIsLimited());
    EXPECT_EQ(Move(results, 1'001).status, AD_ROW_NONE);
    EXPECT_EQ(results->GetRowCount(), 1'000);
    // The caller's change wins for its own runs; the hard limit still holds.
    results->SetQueryLimit(AD_LIMIT_SOFT, 0);
    results->Execute();
    EXPECT_TRUE(results->ResultIsLimited());
    EXPECT_EQ(Move(results, 5'001).status, AD_ROW_NONE);
    EXPECT_EQ(results->GetRowCount(), 5'000);

    configure(admin, {0, 0});
    results = BuildResultSet(session_, LoadedQuery({L"headline"}));
    EXPECT_EQ(limitsOf(results), std::make_pair(0L, 0L));
    results->Execute();
    EXPECT_FALSE(results->ResultIsLimited());

    // A value edited into the file by hand that is no row count limits nothing.
    {
        store::Connection writer(store::testing::DatabaseFile(sample::kDatabase),
                                 store::Connection::Mode::ReadWrite);
        writer.Exec("UPDATE db_info SET value = 'many' WHERE key = 'query_soft_limit'");
    }
    EXPECT_EQ(limitsOf(BuildResultSet(session_, LoadedQuery({L"id"}))), std::make_pair(0L, 0L));
}

// A history column is text with one entry per line in the entries' order, the parts of an entry
// separated by tabs: number, timestamp, user, action, old state, new state.
TEST_F(LargeResultTest, HistoryCellsHoldEveryEntryInOrder) {
    BulkLoad(L"Defect", 1, [](long, BulkRecord &record) {
        record.values = {{L"headline", L"History given out of order"}, {L"severity", L"2-Major"}};
        record.history = {{L"2024-03-03 08:00:00", L"Close", L"Resolved", L"Closed", L"bob"},
                          {L"2024-03-01 08:00:00", L"Submit", L"", L"Submitted", L"alice"},
                          {L"2024-03-02 08:00:00", L"Open", L"Submitted", L"Opened", L"bob"}};
    });
    AdQueryDefPtr query = DefectQuery({L"headline", L"history"});
    AdFieldFilter *which =
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_IN, L"History given out of order");
    for (long i : {7L, 8L, 1'007L, 99'007L})
        which->AddValue(Headline(i).c_str());
    which->AddValue(L"Crash when saving a file");
    EXPECT_EQ(query->GetField(2)->GetFieldType(), AD_FIELD_HISTORY);
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    EXPECT_EQ(results->GetColumnType(2), AD_COLUMN_TEXT);

    int rows = 0;
    int status = 0;
    for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status)) {
        ++rows;
        std::string cell = Narrow(Cell(results, 2));
        std::string expected =
            Shell("SELECT history_id, action_timestamp, user_name, action_name, old_state, "
                  "new_state FROM history WHERE entity_dbid = " +
                  std::to_string(results->GetRowDbId()) + " ORDER BY action_timestamp;");
        std::replace(expected.begin(), expected.end(), '|', '\t');
        if (!expected.empty())
            expected.pop_back(); // no line feed after the last entry
        EXPECT_EQ(cell, expected) << Narrow(Cell(results, 1));
        if (Cell(results, 1) == Headline(8)) {
            EXPECT_EQ(cell, ""); // a record without history
        }
        if (Cell(results, 1) == L"History given out of order") {
            EXPECT_EQ(cell, "1\t2024-03-01 08:00:00\talice\tSubmit\t\tSubmitted\n"
                            "2\t2024-03-02 08:00:00\tbob\tOpen\tSubmitted\tOpened\n"
                            "3\t2024-03-03 08:00:00\tbob\tClose\tResolved\tClosed");
        }
    }
    EXPECT_EQ(rows, 6);
}

// Averages come as floating-point columns and counts as whole numbers, each read over every row.
TEST_F(LargeResultTest, AggregatesReadAsNumbersOnEveryRow) {
    AdQueryDefPtr query = LoadedQuery({L"due_date", L"priority", L"id"});
    query->GetField(1)->SetIsGroupBy(1);
    query->GetField(1)->SetFunction(AD_FUNCTION_YEAR);
    query->GetField(1)->SetSortType(AD_SORT_ASC);
    query->GetField(2)->SetAggregate(AD_AGGREGATE_AVERAGE);
    query->GetField(3)->SetAggregate(AD_AGGREGATE_COUNT);
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->Execute();
    EXPECT_EQ(results->GetColumnType(2), AD_COLUMN_FLOAT);
    EXPECT_EQ(results->GetColumnType(3), AD_COLUMN_INTEGER);
    std::istringstream expected(Shell("SELECT strftime('%Y', due_date), avg(priority), count(*) "
                                      "FROM Defect WHERE headline LIKE 'Loaded %' GROUP BY 1 "
                                      "ORDER BY 1;"));
    std::string line;
    long row = 0;
    int status = 0;
    while (std::getline(expected, line)) {
        results->MoveTo(++row, status);
        ASSERT_EQ(status, AD_ROW_OK) << line;
        std::string year = line.substr(0, line.find('|'));
        std::string rest = line.substr(line.find('|') + 1);
        double average = std::strtod(rest.c_str(), nullptr);
        long count = std::strtol(rest.substr(rest.find('|') + 1).c_str(), nullptr, 10);
        EXPECT_EQ(Narrow(Cell(results, 1)), year);
        double read = 0;
        ASSERT_TRUE(results->GetColumnDouble(2, &read)) << line;
        EXPECT_NEAR(read, average, std::fabs(average) * 1e-12) << line;
        long counted = 0;
        ASSERT_TRUE(results->GetColumnLong(3, &counted)) << line;
        EXPECT_EQ(counted, count) << line;
    }
    EXPECT_EQ(row, 5);
    results->MoveTo(row + 1, status);
    EXPECT_EQ(status, AD_ROW_NONE);
}

// The query budget still stops a run whose rows go to disk, Execute's look past the limit
// included; a stopped run never passes for a complete one.
class DiskRowsTest : public QueryTest {};

TEST_F(DiskRowsTest, TheBudgetStopsAnEndlessRunThatKeepsRowsOnDisk) {
    store::testing::ScopedQueryLimits limits("work=3000");
    AdQueryDefPtr query = DefectQuery({L"id"});
    query->SetDeclaredSQL(
        L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n");
    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetMaxRowsInMemory(100);
    results->Execute();
    int status = 0;
    EXPECT_EQ(MessageOf([&] {
                  for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status))
                      ;
              }),
              kQueryStopped);
    long reached = results->GetRowNumber();
    EXPECT_GT(reached, 100);
    EXPECT_LT(reached, 3'000);
    // Rows stepped out of the run stay within the budget's 3000 units; those read back from
    // disk on the way (MoveFirst went back behind the rows in memory) add at most as many.
    EXPECT_LT(results->GetRowsRead(), 2 * 3'000);
    // Moving on gives what was read, then runs the query again, which stops again: the run
    // never looks complete. The rows read stay readable.
    EXPECT_EQ(MessageOf([&] {
                  do
                      results->MoveNext(status);
                  while (status == AD_ROW_OK);
              }),
              kQueryStopped);
    EXPECT_EQ(results->GetRowCount(), -1);
    results->MoveTo(50, status);
    EXPECT_EQ(status, AD_ROW_OK);
    EXPECT_EQ(Cell(results, 1), L"50");

    results->SetQueryLimit(AD_LIMIT_SOFT, 1'000'000);
    EXPECT_EQ(MessageOf([&] { results->Execute(); }), kQueryStopped);
}

} // namespace
} // namespace lumarc::query::testing
