// The connection: opening, statements and their row counts, single values, the two settings and
// the exception that carries SQLite's text.
#include "TestDatabase.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace lmdbaccess_test;
using lumarc::testing::RunProcess;

namespace {

// Asks the sqlite3 command-line program, in a process of its own, so the answer comes from the
// file and not from what a PdDatabase reports about itself. A non-zero exit is recorded as a
// failure with the program's error text, yet the output is still returned, including its final
// newline.
std::string Sqlite3Shell(const std::string &path, const std::string &sql) {
    auto result = RunProcess({"sqlite3", path, sql});
    EXPECT_EQ(0, result.status) << result.err;
    return result.out;
}

} // namespace

TEST(PdDatabase, OpensOnlyExistingFilesUnlessAskedToCreate) {
    std::string dir = lumarc::testing::MakeScratchDir("open");
    CString missing(Wide(dir + "/missing.sqlite").c_str());
    std::wstring text = CatchPd([&] { PdDatabase db(missing, false); });
    // The message is SQLite's text with the path added. The check after it makes sure that a
    // refused open leaves no new file behind.
    EXPECT_EQ(L"unable to open database file: " + std::wstring(missing), text);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.sqlite"));

    {
        // The inner block closes this connection before the shell and the second PdDatabase open
        // the file.
        PdDatabase db(missing, true);
        EXPECT_EQ(missing, db.GetPath());
        db.ExecuteSQL(L"CREATE TABLE t(x)");
    }
    // The file is a WAL database that another program reads.
    EXPECT_EQ("wal\n", Sqlite3Shell(dir + "/missing.sqlite", "PRAGMA journal_mode"));
    // Without the create flag the open now succeeds, because the file exists.
    PdDatabase again(missing, false);
    long tables = -1;
    again.FetchLong(L"SELECT count(*) FROM sqlite_master WHERE name = 't'", &tables);
    EXPECT_EQ(1, tables);
}

TEST(PdDatabase, RefusesAFileThatIsNoDatabase) {
    std::string path = lumarc::testing::MakeScratchDir("notdb") + "/text.sqlite";
    // The content matters: SQLite takes an empty file for a new database, whereas these 4096 bytes
    // lack its header. SQLite itself opens files lazily, so the error is seen here only if the
    // constructor really reads the file.
    lumarc::testing::WriteFile(path, std::string(4096, 'x'));
    EXPECT_EQ(L"file is not a database",
              CatchPd([&] { PdDatabase db(CString(Wide(path).c_str())); }));
}

TEST(PdDatabase, CountsTheRowsThatStatementsChangeDirectly) {
    auto db = CreateDatabase("rows");
    struct Case {
        const wchar_t *sql;
        long rows;
    } cases[] = {
        {L"CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT); CREATE TABLE log(n)", 0},
        {L"INSERT INTO t(v) VALUES ('a'), ('b'), ('c')", 3},
        {L"UPDATE t SET v = 'z' WHERE k >= 2", 2},
        {L"SELECT * FROM t", 0},
        // A statement that changes nothing after one that did: only the changes of this text.
        {L"UPDATE t SET v = 'y' WHERE k > 100", 0},
        {L"INSERT INTO t(v) VALUES ('d'); UPDATE t SET v = 'q' WHERE k = 1; SELECT 1", 2},
        {L"CREATE TRIGGER t_log AFTER DELETE ON t BEGIN INSERT INTO log VALUES (1); "
         L"INSERT INTO log VALUES (2); END",
         0},
        // Rows that the trigger writes are not the statement's own.
        {L"DELETE FROM t WHERE k <= 2", 2},
        {L"WITH gone(k) AS (SELECT 3) DELETE FROM t WHERE k IN gone", 1},
        {L"WITH n(x) AS (SELECT 1) SELECT x FROM n", 0},
        {L"  -- leading comment\n /* and another */ REPLACE INTO t(k, v) VALUES (4, 'r')", 1},
        {L"", 0},
        {L"  ;  ", 0},
    };
    // The cases share one table and must run in this order. Keys 1 to 3 come from the first INSERT
    // and key 4 from the later one; the two deletes then remove 1 and 2, then 3, so the REPLACE
    // meets only row 4.
    for (const Case &c : cases)
        EXPECT_EQ(c.rows, db->ExecuteSQL(c.sql)) << std::wstring(c.sql);
    long logged = 0;
    db->FetchLong(L"SELECT count(*) FROM log", &logged);
    // Three deleted rows with two log entries each make 6. The REPLACE removes the old row 4 too,
    // but SQLite fires delete triggers for that only with recursive_triggers on, so it logs
    // nothing.
    EXPECT_EQ(6, logged);
}

TEST(PdDatabase, CarriesSqliteErrorText) {
    auto db = CreateDatabase("errors");
    db->ExecuteSQL(L"CREATE TABLE t(k TEXT UNIQUE NOT NULL)");
    db->ExecuteSQL(L"INSERT INTO t VALUES ('a')");
    struct Case {
        const wchar_t *sql;
        const wchar_t *text;
    } cases[] = {
        {L"SELEC 1", L"near \"SELEC\": syntax error"},
        {L"INSERT INTO nowhere VALUES (1)", L"no such table: nowhere"},
        {L"INSERT INTO t VALUES ('a')", L"UNIQUE constraint failed: t.k"},
        {L"INSERT INTO t VALUES (NULL)", L"NOT NULL constraint failed: t.k"},
    };
    // None of these texts changes the table, so 'a' is still its only row when the duplicate is
    // tried.
    for (const Case &c : cases)
        EXPECT_EQ(c.text, CatchPd([&] { db->ExecuteSQL(c.sql); })) << std::wstring(c.sql);
    // The connection stays usable after a failure.
    EXPECT_EQ(1, db->ExecuteSQL(L"INSERT INTO t VALUES ('b')"));

    try {
        db->ExecuteSQL(L"INSERT INTO t VALUES ('a')");
        FAIL() << "no exception";
    } catch (CException *e) {
        // Caught as the framework's base, as callers catch it.
        auto *pd = dynamic_cast<PdException *>(e);
        ASSERT_NE(nullptr, pd);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(PdException)));
        // This is the extended code: the plain SQLITE_CONSTRAINT is 19, and 19 + 8 * 256 = 2067.
        EXPECT_EQ(2067, pd->GetResultCode()); // SQLITE_CONSTRAINT_UNIQUE
        wchar_t buffer[12];
        // Starts at a value other than 0, so that the check below proves it was written.
        UINT help = 99;
        EXPECT_TRUE(e->GetErrorMessage(buffer, 12, &help));
        // Twelve places hold 11 characters and the terminator, so the longer message is cut after
        // "cons".
        EXPECT_EQ(std::wstring(L"UNIQUE cons"), buffer);
        EXPECT_EQ(0u, help);
        // The exception is thrown as a pointer, and whoever catches it has to delete it.
        e->Delete();
    }
}

TEST(PdException, HasNoTextWhenTheMessageIsEmpty) {
    PdException *e = new PdException(CString());
    // The old content shows that the buffer is emptied even when the call returns FALSE.
    wchar_t buffer[8] = L"junk";
    EXPECT_FALSE(e->GetErrorMessage(buffer, 8));
    EXPECT_EQ(std::wstring(), buffer);
    e->Delete();
}

TEST(PdDatabase, FetchesOneValue) {
    auto db = CreateDatabase("fetch");
    // The column has no declared type, so each value keeps its own: an integer, NULL, a text and a
    // real number in rows 1 to 4. Read as a long, '17 apples' gives its leading digits, 17, and
    // 2.9 is cut to 2.
    db->ExecuteSQL(L"CREATE TABLE t(v); INSERT INTO t VALUES (42), (NULL), ('17 apples'), (2.9)");
    struct Case {
        const wchar_t *sql;
        int found;
        long value;
    } cases[] = {
        {L"SELECT count(*) FROM t", 1, 4},           {L"SELECT v FROM t WHERE rowid = 1", 1, 42},
        {L"SELECT v FROM t WHERE rowid = 2", 0, 0},  {L"SELECT v FROM t WHERE rowid = 99", 0, 0},
        {L"SELECT v FROM t WHERE rowid = 3", 1, 17}, {L"SELECT v FROM t WHERE rowid = 4", 1, 2},
        {L"SELECT 5000000000", 1, 5000000000L},      {L"SELECT -7;", 1, -7},
    };
    for (const Case &c : cases) {
        // Set to -1 for each case: a NULL and a missing row both return 0 and must also store 0,
        // not leave the variable alone.
        long value = -1;
        EXPECT_EQ(c.found, db->FetchLong(c.sql, &value)) << std::wstring(c.sql);
        EXPECT_EQ(c.value, value) << std::wstring(c.sql);
    }
    long value = -1;
    EXPECT_EQ(L"FetchLong runs one query; the text holds more than one statement",
              CatchPd([&] { db->FetchLong(L"SELECT 1; SELECT 2", &value); }));
    EXPECT_EQ(L"FetchLong needs a query; the text holds no statement",
              CatchPd([&] { db->FetchLong(L" -- nothing", &value); }));
    EXPECT_EQ(L"no such column: nope", CatchPd([&] { db->FetchLong(L"SELECT nope", &value); }));
    // A call that throws leaves the caller's variable as it was.
    EXPECT_EQ(-1, value);
}

TEST(PdDatabase, AutoCommitChoosesStatementOrWholeTextAsTheUnit) {
    auto db = CreateDatabase("autocommit");
    db->ExecuteSQL(L"CREATE TABLE t(k TEXT UNIQUE)");
    // The third INSERT breaks the UNIQUE rule after two that succeed, so the row count tells the
    // units apart: 2 if each statement stands alone, 0 if the text is one unit.
    const wchar_t *failingText = L"INSERT INTO t VALUES ('x'); INSERT INTO t VALUES ('dup'); "
                                 L"INSERT INTO t VALUES ('dup')";
    long count = -1;

    EXPECT_EQ(1, db->GetAutoCommit());
    EXPECT_FALSE(CatchPd([&] { db->ExecuteSQL(failingText); }).empty());
    db->FetchLong(L"SELECT count(*) FROM t", &count);
    EXPECT_EQ(2, count) << "statements before the failing one stay";

    // Empties the table, or 'x' would already fail as a duplicate in the next run.
    db->ExecuteSQL(L"DELETE FROM t");
    db->SetAutoCommit(0);
    EXPECT_EQ(0, db->GetAutoCommit());
    EXPECT_FALSE(CatchPd([&] { db->ExecuteSQL(failingText); }).empty());
    db->FetchLong(L"SELECT count(*) FROM t", &count);
    EXPECT_EQ(0, count) << "the whole text is undone";

    // A text that succeeds is committed at once: another connection sees it.
    EXPECT_EQ(2, db->ExecuteSQL(L"INSERT INTO t VALUES ('a'); INSERT INTO t VALUES ('b')"));
    // A second connection sees only committed rows, so it can tell a commit from a transaction
    // that is still open.
    PdDatabase other(db->GetPath());
    other.FetchLong(L"SELECT count(*) FROM t", &count);
    EXPECT_EQ(2, count);

    // The caller's own transaction statements take over from the text unit.
    EXPECT_EQ(1, db->ExecuteSQL(L"BEGIN; INSERT INTO t VALUES ('c'); COMMIT"));
    // This transaction spans three calls. Had the INSERT been committed at the end of its own
    // text, the ROLLBACK would come too late and the count would be 4 instead of 3 for 'a', 'b'
    // and 'c'.
    db->ExecuteSQL(L"BEGIN");
    db->ExecuteSQL(L"INSERT INTO t VALUES ('d')");
    db->ExecuteSQL(L"ROLLBACK");
    other.FetchLong(L"SELECT count(*) FROM t", &count);
    EXPECT_EQ(3, count);

    db->SetAutoCommit(1);
    EXPECT_EQ(1, db->GetAutoCommit());
}

TEST(PdDatabase, ReadUncommittedIsTheConnectionsSwitch) {
    auto db = CreateDatabase("uncommitted");
    EXPECT_EQ(0, db->GetReadUncommitted());
    db->SetReadUncommitted(1);
    EXPECT_EQ(1, db->GetReadUncommitted());
    long value = -1;
    // Asks SQLite itself, so that a setter which only remembered the value would fail here.
    db->FetchLong(L"PRAGMA read_uncommitted", &value);
    EXPECT_EQ(1, value);
    db->SetReadUncommitted(0);
    EXPECT_EQ(0, db->GetReadUncommitted());
}

TEST(PdDatabase, DataSurvivesTheConnectionAndIsTextForOtherPrograms) {
    std::string path;
    {
        auto db = CreateDatabase("persist", &path);
        // Both settings are away from their defaults while the data is written, and the block ends
        // without an explicit commit; the row must be in the file all the same.
        db->SetAutoCommit(0);
        db->SetReadUncommitted(1);
        db->ExecuteSQL(L"CREATE TABLE t(v TEXT)");
        Insert(*db, "INSERT INTO t VALUES (?1)", {Text("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC")});
    }
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n", Sqlite3Shell(path, "SELECT v FROM t"));
}

TEST(PdDatabase, WaitsForAnotherWriterInsteadOfFailing) {
    auto db = CreateDatabase("busy");
    db->ExecuteSQL(L"CREATE TABLE t(v)");
    PdDatabase other(db->GetPath());
    // BEGIN IMMEDIATE takes the write lock at once, on this thread and before the other one
    // starts, so the INSERT below is sure to find the database locked unless the 200 ms have
    // already passed.
    other.ExecuteSQL(L"BEGIN IMMEDIATE");
    other.ExecuteSQL(L"INSERT INTO t VALUES (1)");
    // The writer finishes while this connection waits on its busy timeout.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.ExecuteSQL(L"COMMIT");
    });
    EXPECT_EQ(1, db->ExecuteSQL(L"INSERT INTO t VALUES (2)"));
    // The thread uses locals by reference, and destroying a thread that was not joined ends the
    // program.
    writer.join();
    long count = 0;
    db->FetchLong(L"SELECT count(*) FROM t", &count);
    EXPECT_EQ(2, count);
}
