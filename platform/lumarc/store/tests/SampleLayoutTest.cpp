// The files of the sample installation as an outside reader (the sqlite3 shell) sees them: the
// physical layout that tools reading the files map back to schema objects.
#include "lumarc/store/Schema.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace lumarc::store {
namespace {

using testing::DatabaseFile;
using testing::RepositoryFile;
using testing::SampleStore;
using testing::Sqlite3;

// Splits the shell's output at newlines. The last line's newline adds no empty entry, so "a\nb\n"
// gives two strings, and empty output gives an empty vector; a blank line in the middle is kept as
// an empty string.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Cuts each wide character down to one char, which keeps the text intact only for ASCII, so pass
// it nothing but plain record ids.
std::string Narrow(const std::wstring &wide) { return std::string(wide.begin(), wide.end()); }

class SampleLayout : public ::testing::Test {
protected:
    // Runs before each test. The fixture keeps only the address of what SampleStore returns, so
    // that object has to outlive the test.
    void SetUp() override {
        sample_ = &SampleStore();
        database_ = DatabaseFile(sample::kDatabase);
    }

    const sample::SampleInstallation *sample_ = nullptr;
    std::filesystem::path database_;
};

TEST_F(SampleLayout, RecordTablesHoldStateAndMastershipAsDbidsOfTheirDefinitions) {
    // Both joins are inner: a defect whose state or mastership matches no definition drops out of
    // the rows, and the comparison fails. ORDER BY d.dbid fixes the order that the expected list
    // relies on.
    std::string rows =
        Sqlite3(database_, "SELECT d.id, s.name, r.name FROM Defect d "
                           "JOIN statedef s ON s.id = d.state "
                           "JOIN replicas r ON r.dbid = d.vlmr_mastership ORDER BY d.dbid;");
    EXPECT_EQ(Lines(rows),
              (std::vector<std::string>{Narrow(sample_->crashDefect) + "|Resolved|SAMPL",
                                        Narrow(sample_->typoDefect) + "|Opened|SAMPL",
                                        Narrow(sample_->duplicateDefect) + "|Duplicate|SAMPL",
                                        Narrow(sample_->eastDefect) + "|Submitted|EAST"}));
}

TEST_F(SampleLayout, EveryRecordTableColumnIsAFieldOfItsTypeExceptTheRowVersion) {
    // Tools map a column back to its field through fielddef.db_name; only the store's own
    // bookkeeping column may be missing there.
    std::string unmapped = Sqlite3(
        database_, "SELECT e.name || '.' || c.name FROM entitydef e, pragma_table_info(e.name) c "
                   "WHERE e.is_family = 0 AND NOT EXISTS (SELECT 1 FROM fielddef f WHERE "
                   "f.entitydef_id = e.id "
                   "AND f.schema_id = e.schema_id AND f.schema_rev = e.schema_rev AND "
                   "lower(f.db_name) = lower(c.name)) ORDER BY 1;");
    // The dot in the searched text ties the match to the start of the column name, after the
    // type's name.
    for (const std::string &column : Lines(unmapped))
        EXPECT_NE(column.find(".row_version"), std::string::npos) << column;
    // Without this check, a query that returned no rows would skip the loop and the test would
    // pass having compared nothing.
    EXPECT_FALSE(unmapped.empty());
}

TEST_F(SampleLayout, MetadataTablesAreKeyedBySchemaRevisionAndId) {
    for (const char *table : {"entitydef", "fielddef", "statedef", "actiondef", "formdef",
                              "hookdef", "scriptdef", "listdef"}) {
        std::string key = Sqlite3(database_, std::string("SELECT group_concat(name) FROM (SELECT "
                                                         "name FROM pragma_table_info('") +
                                                 table + "') WHERE pk > 0 ORDER BY pk);");
        EXPECT_EQ(key, "schema_id,schema_rev,id\n") << table;
    }
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM entitydef WHERE name = 'Defect';"), "1\n");
    EXPECT_EQ(Sqlite3(RepositoryFile(), "SELECT count(*) FROM entitydef WHERE name = 'Defect';"),
              "1\n");
}

TEST_F(SampleLayout, HistoryRecordsEveryActionWithItsStates) {
    std::string history = Sqlite3(
        database_, "SELECT h.action_name, h.old_state, h.new_state, h.user_name FROM history h "
                   "JOIN Defect d ON d.dbid = h.entity_dbid WHERE d.id = '" +
                       Narrow(sample_->crashDefect) + "' ORDER BY h.history_id;");
    // The shell separates columns with a bar, so "Submit||Submitted" shows an empty old state: the
    // record had none before it was submitted. An action that changes no state, such as
    // addresponse, still has its row, with the same state twice.
    EXPECT_EQ(Lines(history),
              (std::vector<std::string>{"Submit||Submitted|alice", "Open|Submitted|Opened|alice",
                                        "addresponse|Opened|Opened|alice",
                                        "Resolve|Opened|Resolved|alice"}));
}

TEST_F(SampleLayout, SideTablesHoldTextsListsAttachmentsAndDuplicateLinks) {
    // A scalar subquery that is pasted after "=" in the queries below, so its parentheses are
    // needed.
    std::string crash =
        "(SELECT dbid FROM Defect WHERE id = '" + Narrow(sample_->crashDefect) + "')";
    EXPECT_EQ(Sqlite3(database_, "SELECT text FROM multiline_text m JOIN fielddef f ON "
                                 "f.id = m.entity_fielddef_id WHERE f.name = 'description' AND "
                                 "m.entity_dbid = " +
                                     crash + ";"),
              "The editor stops when a file is saved\nto a network folder.\n");
    // The size counts bytes: 36 characters and the file's own newline make 37. The second newline
    // in the expected text is the one the shell puts after a row.
    EXPECT_EQ(Sqlite3(database_, "SELECT filename, filesize, CAST(content AS TEXT) FROM "
                                 "attachments WHERE entity_dbid = " +
                                     crash + ";"),
              "crash.log|37|segmentation fault at save_file+0x42\n\n");
    EXPECT_EQ(Sqlite3(database_, "SELECT t.subject FROM ref_list r JOIN Text t ON "
                                 "t.dbid = r.target_dbid WHERE r.entity_dbid = " +
                                     crash + ";"),
              "Workaround\n");
    // The crash defect is the parent and its duplicate the child; swapping the two columns would
    // find no row here.
    EXPECT_EQ(Sqlite3(database_, "SELECT c.id FROM parent_child_links l JOIN Defect c ON "
                                 "c.dbid = l.child_dbid WHERE l.link_type_enum = 2 AND "
                                 "l.parent_dbid = " +
                                     crash + ";"),
              Narrow(sample_->duplicateDefect) + "\n");
    // The inner query sorts by seq before group_concat joins the members, so the list's stored
    // order is checked too.
    EXPECT_EQ(Sqlite3(database_, "SELECT group_concat(member, ',') FROM (SELECT m.member FROM "
                                 "list_member m JOIN listdef l ON l.id = m.listdef_id WHERE "
                                 "l.name = 'Severities' ORDER BY m.seq);"),
              "1-Critical,2-Major,3-Average,4-Minor\n");
}

TEST_F(SampleLayout, RepositoryKeepsOnlyPasswordHashes) {
    // "$argon2id" is nine characters long, so substr keeps just the algorithm's tag and leaves out
    // the rest of the hash.
    std::string hashes =
        Sqlite3(RepositoryFile(), "SELECT login_name, substr(password_hash, 1, 9) FROM users "
                                  "ORDER BY login_key;");
    EXPECT_EQ(Lines(hashes),
              (std::vector<std::string>{"admin|$argon2id", "alice|$argon2id", "bob|$argon2id",
                                        "carol|$argon2id", "dave|$argon2id"}));
    // instr gives 0 when the text does not occur, so this counts the rows that contain it at any
    // position.
    std::string clear = Sqlite3(RepositoryFile(), "SELECT count(*) FROM users WHERE "
                                                  "instr(password_hash, 'secret') > 0;");
    EXPECT_EQ(clear, "0\n");
}

TEST_F(SampleLayout, UsersLoggedOnToTheDatabaseAreMirroredAsRecords) {
    // The repository lists five users, but carol and dave have no row here.
    std::string users = Sqlite3(database_, "SELECT login, full_name FROM users ORDER BY id;");
    EXPECT_EQ(Lines(users),
              (std::vector<std::string>{"admin|admin", "alice|Alice Archer", "bob|Bob Baker"}));
    // The user's groups are reached through ref_list, from the user's dbid to the group's, and
    // r.seq gives them in their stored order.
    std::string groups = Sqlite3(database_, "SELECT g.name FROM users u JOIN ref_list r ON "
                                            "r.entity_dbid = u.dbid JOIN groups g ON "
                                            "g.dbid = r.target_dbid WHERE u.id = 'bob' "
                                            "ORDER BY r.seq;");
    EXPECT_EQ(Lines(groups), (std::vector<std::string>{"Engineering", "QA"}));
}

} // namespace
} // namespace lumarc::store
