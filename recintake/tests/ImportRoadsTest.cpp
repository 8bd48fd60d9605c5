// The history, attachment and duplicate roads on existing records, and the error texts of
// history lines, attachments and duplicate links.
#include "ImportFixture.h"

namespace recintake::testing {
namespace {

std::string HistoryLines(int count, int firstId) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "%d\t2019-%02d-%02d %02d:%02d:%02d\tuser%d\tStep\tA\tB\tline %d\n",
                      firstId + i, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i / 60) % 60, i % 7, i);
        out += line;
    }
    return out;
}

// Starts each test with the default configuration, under which a data packet creates records. A
// test then switches roads by importing another configuration packet, which governs the data
// packets after it.
class HistoryRoad : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    }
    // Returns the shell's text, a number with a trailing newline. std::stoi stops at the newline,
    // and two such results can also be compared as strings.
    std::string Count(const std::string &headline) const {
        return Sql("SELECT count(*) FROM history WHERE entity_dbid = " + DefectDbId(headline) +
                   ";");
    }
};

TEST_F(HistoryRoad, TwelveHundredLinesReachTheRecordInBatches) {
    ASSERT_EQ(Import(DataPacket({{{"headline", "hist-big"}}})), "");
    // Taken as a baseline so that the later check measures only what the history packet adds.
    std::string before = Count("hist-big");
    Config history;
    history.importData = "HISTORY";
    ASSERT_EQ(Import(ConfigPacket(history)), "");
    ASSERT_EQ(Import(DataPacket({{{"headline", "hist-big"}, {"history", HistoryLines(1200, 1)}},
                                 {{"headline", "hist-big"}}})), // no history: passed over
              "");
    EXPECT_EQ(std::stoi(Count("hist-big")), std::stoi(before) + 1200);
    EXPECT_EQ(Sql("SELECT count(DISTINCT comments) FROM history WHERE entity_dbid = " +
                  DefectDbId("hist-big") + " AND comments LIKE 'line %';"),
              "1200\n");

    // The record road collects them the same way, past one batch.
    Config records;
    // Leaves the history road again; there, a headline with no stored record is an error, and
    // hist-new does not exist yet.
    ASSERT_EQ(Import(ConfigPacket(records)), "");
    ASSERT_EQ(Import(DataPacket({{{"headline", "hist-new"}, {"history", HistoryLines(600, 1)}}})),
              "");
    EXPECT_EQ(Sql("SELECT count(*) FROM history WHERE entity_dbid = " + DefectDbId("hist-new") +
                  " AND user_name LIKE 'user%';"),
              "600\n");
}

TEST_F(HistoryRoad, ARejectedLineCommitsNoneOfItsElement) {
    ASSERT_EQ(Import(DataPacket({{{"headline", "hist-bad"}}})), "");
    std::string before = Count("hist-bad");
    Config history;
    // Lower case here and upper case in the test above: both spellings select the history road.
    history.importData = "history";
    ASSERT_EQ(Import(ConfigPacket(history)), "");
    std::string lines = HistoryLines(2, 40) + "42\tnot a time\tu\ta\to\tn\tc\n" +
                        "43\t2019-01-01 00:00:00\tu\ta\t\tn\tc\n" +
                        "44\t2019-01-01 00:00:00\tu\ta\to\tn\t" + std::string(60, 'x') + "\n";
    std::string answer = Import(DataPacket({{{"headline", "hist-bad"}, {"history", lines}}}));
    EXPECT_EQ(answer,
              "Unable to import history! History_ID=42 \nDetails=The action_timestamp field has "
              "invalid date time format; \nvalue = not a time.  \nLine_Number=3 \nRecord "
              "field=headline \nvalue=hist-bad. \n"
              "Unable to import history! History_ID=43 \nDetails=History field old_state has "
              "empty value; \nLine_Number=4 \nRecord field=headline \nvalue=hist-bad. \n"
              "Unable to import history! History_ID=44 \nDetails=History field comments is too "
              "long; \nLine_Number=5 \n");
    // Ids 40 and 41 were valid, yet they are not stored either.
    EXPECT_EQ(Count("hist-bad"), before);
    // The corrected packet stores its lines once.
    ASSERT_EQ(Import(DataPacket({{{"headline", "hist-bad"}, {"history", HistoryLines(2, 40)}}})),
              "");
    // The same two ids are accepted now; had the rejected packet left them behind, the difference
    // would be 4 instead of 2.
    EXPECT_EQ(std::stoi(Count("hist-bad")), std::stoi(before) + 2);
    // The history road does not create a record for an unknown headline but answers with an error.
    EXPECT_EQ(Import(DataPacket({{{"headline", "hist-nobody"}, {"history", HistoryLines(1, 1)}}})),
              "Record does not exist for RecordType 'Defect'! \nRecord field=headline, "
              "value=hist-nobody . ");
}

class AttachmentRoad : public ImportTest {};

// Each attachment takes four lines: id, path, length and description. The length given for "old
// report" is 10, its size in bytes. The replacement lies in another directory and differs in case,
// so the match rests on the file name alone, ignoring case.
TEST_F(AttachmentRoad, AttachmentsReplaceThoseOfTheSameFileName) {
    std::string dir = lumarc::testing::MakeScratchDir("attach");
    std::filesystem::create_directories(dir + "/old");
    std::filesystem::create_directories(dir + "/new");
    lumarc::testing::WriteFile(dir + "/old/report.txt", "old report");
    lumarc::testing::WriteFile(dir + "/old/keep.txt", "kept");
    lumarc::testing::WriteFile(dir + "/new/REPORT.TXT", "new report");
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    ASSERT_EQ(Import(DataPacket({{{"headline", "att-1"},
                                  {"attachments", "1\n" + dir + "/old/report.txt\n10\nold\n2\n" +
                                                      dir + "/old/keep.txt\n4\nkeep"}}})),
              "");
    Config attachments;
    attachments.importData = "attachments";
    ASSERT_EQ(Import(ConfigPacket(attachments)), "");
    // The field name is capitalised here and is still recognised; the second element has no
    // attachments and causes no error.
    ASSERT_EQ(Import(DataPacket({{{"headline", "att-1"},
                                  {"Attachments", "3\n" + dir + "/new/REPORT.TXT\n10\nnew"}},
                                 {{"headline", "att-1"}}})),
              "");
    // REPORT.TXT sorts first because upper-case letters precede lower-case ones in SQLite's
    // default byte order. The cast turns the stored content into readable text.
    EXPECT_EQ(Sql("SELECT filename || '=' || CAST(content AS TEXT) FROM attachments WHERE "
                  "entity_dbid = " +
                  DefectDbId("att-1") + " ORDER BY filename;"),
              "REPORT.TXT=new report\nkeep.txt=kept\n");

    // Entry 77 names a file that does not exist and entry 78 is valid; the answer mentions only
    // 77, though both are dropped.
    std::string answer =
        Import(DataPacket({{{"headline", "att-1"},
                            {"attachments", "77\n" + dir + "/missing.bin\n1\nx\n78\n" + dir +
                                                "/old/keep.txt\n4\ny"}}}));
    EXPECT_EQ(answer, "Unable to import attachment! Attachment_ID=77. \n");
    EXPECT_EQ(
        Sql("SELECT count(*) FROM attachments WHERE entity_dbid = " + DefectDbId("att-1") + ";"),
        "2\n"); // reverted: the second attachment did not replace keep.txt either
}

class DuplicateRoad : public ImportTest {};

TEST_F(DuplicateRoad, DuplicateLinksToRecordsImportedEarlier) {
    Config config;
    // Names the packet field whose value is the headline of the parent record.
    config.duplicateId = "dup_of";
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    // The parent comes first so that it exists when the child's link looks it up. An empty dup_of
    // imports the record without an error.
    ASSERT_EQ(Import(DataPacket({{{"headline", "dup-parent"}},
                                 {{"headline", "dup-child"}, {"dup_of", "dup-parent"}},
                                 {{"headline", "dup-none"}, {"dup_of", ""}}})),
              "");
    EXPECT_EQ(Sql("SELECT count(*) FROM parent_child_links WHERE link_type_enum = 2 AND "
                  "parent_dbid = " +
                  DefectDbId("dup-parent") + " AND child_dbid = " + DefectDbId("dup-child") + ";"),
              "1\n");
    // Linking also moves the child to the Duplicate state; the record holds a state id, hence the
    // join to get its name.
    EXPECT_EQ(Sql("SELECT s.name FROM Defect d JOIN statedef s ON s.id = d.state WHERE "
                  "d.headline = 'dup-child';"),
              "Duplicate\n");

    EXPECT_EQ(Import(DataPacket({{{"headline", "dup-orphan"}, {"dup_of", "dup-nobody"}}})),
              "Record does not exist for RecordType 'Defect'! \nRecord field=headline, "
              "value=dup-nobody . ");
    // The record is committed before its link is attempted, so a failed lookup of the parent does
    // not undo it.
    EXPECT_EQ(DefectColumn("dup-orphan", "count(*)"), "1\n"); // stays imported

    // By the time the link is made the record can already be found under its own headline, so the
    // answer is not "does not exist" but a refusal of the link, giving the parent's dbid.
    std::string self = Import(DataPacket({{{"headline", "dup-self"}, {"dup_of", "dup-self"}}}));
    EXPECT_EQ(self, "Unable to import duplicate information! \nParent field=dbid \nvalue=" +
                        DefectDbId("dup-self") + " \nRecord field=headline \nvalue=dup-self . ");
}

// A commit the platform refuses on each road on existing records: the framed text, nothing of
// the element stored, and the same element sent again lands once.
class CommitFailure : public ImportTest {};

TEST_F(CommitFailure, EachRoadLeavesNothingBehindAndCanBeResent) {
    std::string file = lumarc::testing::MakeScratchDir("files") + "/log.txt";
    lumarc::testing::WriteFile(file, "log");
    struct Road {
        std::string importData, duplicateId;
        Fields fields;
        std::string countSql; // what the element adds, for the record "cf-target"
        int commitCall;       // the duplicate road commits the updated record first
    };
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    ASSERT_EQ(Import(DataPacket({{{"headline", "cf-target"}}, {{"headline", "cf-parent"}}})), "");
    std::string target = DefectDbId("cf-target");
    // All roads share one target record, but each counts rows in a different table, so every count
    // starts at 0 whatever the earlier roads stored.
    const Road roads[] = {
        {"history",
         "",
         {{"headline", "cf-target"}, {"history", HistoryLines(3, 500)}},
         "SELECT count(*) FROM history WHERE entity_dbid = " + target +
             " AND comments LIKE 'line %';",
         1},
        {"attachments",
         "",
         {{"headline", "cf-target"}, {"attachments", "5\n" + file + "\n3\nlog"}},
         "SELECT count(*) FROM attachments WHERE entity_dbid = " + target + ";",
         1},
        {"record",
         "dup_of",
         {{"headline", "cf-target"}, {"dup_of", "cf-parent"}},
         "SELECT count(*) FROM parent_child_links WHERE child_dbid = " + target + ";",
         2},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.importData + road.duplicateId);
        Config config;
        config.importData = road.importData;
        config.duplicateId = road.duplicateId;
        // cf-target already exists, so the duplicate road has to run as an update of it.
        if (!road.duplicateId.empty())
            config.flags = {{"updaterecord", "TRUE"}};
        ASSERT_EQ(Import(ConfigPacket(config)), "");
        // Armed after the configuration import, just before the data packet it is meant for. With
        // call 2, the updated record's commit succeeds and the link's commit fails.
        lumarc::store::FailOnCall("Commit", road.commitCall);
        std::string answer = Import(DataPacket({road.fields}));
        // rfind from position 0 tests only the start of the answer, leaving the details after it
        // open.
        EXPECT_EQ(answer.rfind("Record commit failed! \nDetails=", 0), 0u) << answer;
        EXPECT_EQ(Sql(road.countSql), "0\n");
        // Succeeds without disarming anything: the armed failure strikes once.
        EXPECT_EQ(Import(DataPacket({road.fields})), "");
        EXPECT_NE(Sql(road.countSql), "0\n");
    }
    // The loop checks only that something was stored. Here the exact number is fixed: 3 lines
    // after two sends, where 6 would mean the refused send had left its own.
    EXPECT_EQ(Sql("SELECT count(*) FROM history WHERE entity_dbid = " + target +
                  " AND comments LIKE 'line %';"),
              "3\n");
}

} // namespace
} // namespace recintake::testing
