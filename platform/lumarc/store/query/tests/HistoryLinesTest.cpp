// The history aggregate of the reading connections against the sqlite3 shell's group_concat of the
// entries joined with `||` in an ordered subquery, the statement a history cell was made of: the
// same bytes, the same NULL, the same failure, whatever order SQLite hands the entries over in.
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

// Entries of groups g in an order of their own (a table without an index is read as it was
// written): keys of every type SQLite orders (whole numbers past 2^53 beside reals, one apart from
// a real that a double holds and the whole number does not, text and blobs by their bytes), parts holding a NUL, blobs, numbers and characters beyond ASCII, entries with a
// NULL part, which leave no line.
constexpr char kEntries[] = R"(
CREATE TABLE h(g INTEGER, k, a, b, c, d, e);
INSERT INTO h VALUES
 (1, 3, '2024-01-03 10:00:00', 'bob', 'Open', 'Submitted', 'Opened'),
 (1, 1, '2024-01-01 09:00:00', 'alice', 'Submit', '', 'Submitted'),
 (1, 10, '2024-01-10 00:00:00', 'carol', 'Close', 'Opened', 'Closed'),
 (1, 2, '2024-01-02 09:30:00', 'ünïcödé', 'Note', 'x', 'y'),
 (2, 'b', CAST(X'6100620063' AS TEXT), X'00FF10', 12.5, -7, ''),
 (2, 2.5, 'half', '', '', '', ''),
 (2, X'0001', 'blob key', '', '', '', ''),
 (2, -3, 'below zero', '', '', '', ''),
 (2, 9223372036854775807, 'largest', '', '', '', ''),
 (2, 'a', 'text key', '', '', '', ''),
 (2, 9223372036854775806, 'one below', '', '', '', ''),
 (2, 9.3e18, 'real above', '', '', '', ''),
 (2, X'00', 'short blob key', '', '', '', ''),
 (2, 2, 'two', NULL, '', '', ''),
 (2, 'ab', 'longer text key', '', '', '', ''),
 (2, 9.2e18, 'real below', '', '', '', ''),
 (2, 9007199254740993, 'past 2^53', '', '', '', ''),
 (2, 9007199254740992.0, 'real a whole number below', '', '', '', ''),
 (2, -9007199254740992.0, 'real a whole number above', '', '', '', ''),
 (2, -9007199254740993, 'below -2^53', '', '', '', ''),
 (3, 1, NULL, '', '', '', ''),
 (3, 2, '', '', '', NULL, ''),
 (4, 7, '', '', '', '', ''),
 (5, 1, 'first', '', '', '', ''),
 (5, 2, 'second', '', '', '', ''),
 (5, 3, 'third', '', '', '', '');
)";
constexpr int kGroups = 6; // group 6 has no entry

std::string JoinedInOrder(int group) {
    return "(SELECT group_concat(line, char(10)) FROM (SELECT k || char(9) || a || char(9) || b || "
           "char(9) || c || char(9) || d || char(9) || e AS line FROM h WHERE g = " +
           std::to_string(group) + " ORDER BY k))";
}

std::string ByAggregate(int group) {
    return std::string("(SELECT ") + kHistoryLinesFunction +
           "(k, a, b, c, d, e) FROM h WHERE g = " + std::to_string(group) + ")";
}

// The hex of a cell, "null" for NULL, so that NULs and NULL show.
std::string Shown(const std::string &cell) { return "coalesce(hex(" + cell + "), 'null')"; }

class HistoryLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::filesystem::path(lumarc::testing::MakeScratchDir("history_lines")) / "h.db";
        const lumarc::testing::ProcessResult made =
            lumarc::testing::RunProcess({"sqlite3", file_.string()}, kEntries);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The one cell of `sql` on a reading connection.
    static std::string Cell(Connection &connection, const std::string &sql) {
        Statement statement = connection.Prepare(sql);
        EXPECT_TRUE(statement.Step());
        return statement.Utf8(0);
    }

    std::filesystem::path file_;
};

TEST_F(HistoryLinesTest, GivesTheShellsOrderedGroupConcatOfTheJoinedEntries) {
    std::string asked;
    for (int group = 1; group <= kGroups; ++group)
        asked += "SELECT " + Shown(JoinedInOrder(group)) + ";\n";
    const std::string listed = testing::Sqlite3(file_, asked);
    ASSERT_FALSE(listed.empty());
    for (const bool handWritten : {false, true}) {
        std::unique_ptr<Connection> connection = OpenReadingConnection(file_, handWritten);
        std::string read;
        for (int group = 1; group <= kGroups; ++group)
            read += Cell(*connection, "SELECT " + Shown(ByAggregate(group))) + "\n";
        EXPECT_EQ(read, listed) << (handWritten ? "hand-written" : "made");
        // Correlated with each group, as a made statement reads it.
        Statement each =
            connection->Prepare("SELECT " +
                                Shown(std::string("(SELECT ") + kHistoryLinesFunction +
                                      "(x.k, x.a, x.b, x.c, x.d, x.e) FROM h x WHERE x.g = n.g)") +
                                " FROM (SELECT DISTINCT g FROM h UNION SELECT 6) n ORDER BY n.g");
        std::string correlated;
        while (each.Step())
            correlated += each.Utf8(0) + "\n";
        EXPECT_EQ(correlated, listed);
    }
}

// Past SQLite's length limit the aggregate fails as group_concat does, and within it gives the
// whole text; the shell is given the same limit.
TEST_F(HistoryLinesTest, FailsPastTheLengthLimitAsGroupConcatDoes) {
    const std::string whole = testing::Sqlite3(file_, "SELECT length(" + JoinedInOrder(1) + ");");
    ASSERT_FALSE(whole.empty());
    const int length = std::stoi(whole);
    for (const int limit : {length + 2, length + 1, length}) {
        SCOPED_TRACE(limit);
        const lumarc::testing::ProcessResult shell =
            lumarc::testing::RunProcess({"sqlite3", "-batch", "-readonly", file_.string()},
                                        ".limit length " + std::to_string(limit) +
                                            "\nSELECT length(" + JoinedInOrder(1) + ");\n");
        std::unique_ptr<Connection> connection = OpenReadingConnection(file_, false);
        sqlite3_limit(connection->Handle(), SQLITE_LIMIT_LENGTH, limit);
        std::string read;
        try {
            read = Cell(*connection, "SELECT length(" + ByAggregate(1) + ")") + "\n";
        } catch (const StoreError &failure) {
            EXPECT_NE(failure.Detail().find("string or blob too big"), std::string::npos)
                << failure.Detail();
            EXPECT_NE(shell.err.find("string or blob too big"), std::string::npos)
                << "the shell gave " << shell.out;
            continue;
        }
        EXPECT_EQ(read, std::to_string(length) + "\n");
        // The shell lists the limit it set, then the length.
        EXPECT_TRUE(shell.out.size() >= read.size() &&
                    shell.out.compare(shell.out.size() - read.size(), read.size(), read) == 0)
            << "the shell: " << shell.out << shell.err;
    }
}

} // namespace
} // namespace lumarc::store
