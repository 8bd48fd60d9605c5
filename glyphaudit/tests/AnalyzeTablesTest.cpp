// analyze_tables on the sample database: clean data, bad text in fields, list members,
// multi-line fields and metadata rows, rows mastered at another site, both report formats, the
// logon and rights refusals and the exclusive creation of the report file.
#include "GlyphTestSupport.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <utility>

using namespace glyphaudit_test;
using lumarc::testing::ReadFile;
using lumarc::testing::RunProcess;
using lumarc::testing::WriteFile;

namespace {

// Runs the analyze_tables command against a sample database and compares the exit status, the
// printed summary and the report file with expected text. SetUp calls UseSampleStore before each
// test; a test then plants characters that code page 1252 lacks through Sql, so the data must be
// changed before the command is run. AnalyzeWords builds the word list, which a test may patch by
// index, and RunInProcess or RunChild gives back an Outcome with status and output. XML reports
// are checked and queried with xmllint. StoreBadText and kBadTextReport belong together: the
// offsets, rows and counts expected follow from the planted strings.
class AnalyzeTablesTest : public ::testing::Test {
protected:
    void SetUp() override { UseSampleStore(); }

    // Bad text in a field of a record mastered here (SAMPL00000010), a field of a record mastered
    // at EAST (SAMPL00000013), a multi-line field, a choice-list member and a state's name.
    static void StoreBadText() {
        // Positions count characters from 0, not UTF-8 bytes: "Crash " fills 0 to 5, so the first
        // bad character is at 6, a blank at 7 and the second at 8, although the first takes two
        // bytes.
        Sql("UPDATE Defect SET headline = ?1 WHERE id = 'SAMPL00000010'",
            {"Crash \xce\xa9 \xe6\xbc\xa2"});
        // Two columns of one row get the same character. That separates occurrences from rows in
        // the summary: U+2713 is expected with a total of 2 but only 1 row.
        Sql("UPDATE Defect SET headline = ?1, severity = ?2 WHERE id = 'SAMPL00000013'",
            {"Layout \xe2\x9c\x93", "\xe2\x9c\x93"});
        // The line feed counts as a character: "line one" is 0 to 7, the line feed 8 and "line " 9
        // to 13, which puts the bad character at 14. The row belongs to the same record as the
        // first update, so that record has bad text in two tables.
        Sql("UPDATE multiline_text SET text = ?1 WHERE entity_fielddef_id = 1086 AND "
            "entity_dbid = 16777226",
            {"line one\nline \xce\xa9"});
        Sql("UPDATE list_member SET member = ?1 WHERE listdef_id = 1018 AND seq = 1",
            {"1-Critical \xe2\x98\x85"});
        Sql("UPDATE statedef SET name = ?1 WHERE id = 1081", {"Opened \xe2\x98\x86"});
    }
};

// A run that finds nothing prints one line and leaves no report behind. The same report path can
// therefore serve the later runs in the loop, although an existing report file is refused.
TEST_F(AnalyzeTablesTest, CleanDataPrintsOnlyTheAllValidLineAndMakesNoFile) {
    std::string report = ReportPath("clean.txt");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-all"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\nAll scanned data is valid for code page 1252.\n");
    EXPECT_NE(::access(report.c_str(), F_OK), 0);
    // Trailing letters are ignored and 0 is the system's ANSI code page.
    for (const char *word : {"1252abc", "0", " +1252"}) {
        // SCOPED_TRACE puts the code page word into any failure message, since the checks are the
        // same for each pass.
        SCOPED_TRACE(word);
        Outcome other = RunInProcess(AnalyzeWords(word, report, {"Defect"}));
        EXPECT_EQ(other.status, 0);
        EXPECT_EQ(other.out, "\nAll scanned data is valid for code page 1252.\n");
    }
}

// The whole text report for the data of StoreBadText.
// NamedTablesOnlyAndTheChildProcessClosesItsReport cuts its own expected text out of this array by
// the "Table ..." headings, so the order of the table blocks matters to that test as well.
const char kBadTextReport[] =
    "\nThe following row/columns have invalid data for code page 1252:\n\n"
    "Table DEFECT\n"
    "    Row DBID=\"16777226\"\n"
    "        Mastered at SAMPL\n"
    "        State \"Resolved\"\n"
    "        RecordID SAMPL00000010\n"
    "        Column HEADLINE (Field:Defect.headline)\n"
    "            Char. @ 6 = '\xce\xa9' (U+03a9)\n"
    "            Char. @ 8 = '\xe6\xbc\xa2' (U+6f22)\n"
    "    Row DBID=\"16777229\"\n"
    "        Mastered at EAST\n"
    "        State \"Submitted\"\n"
    "        RecordID SAMPL00000013\n"
    "        Column HEADLINE (Field:Defect.headline)\n"
    "            Char. @ 7 = '\xe2\x9c\x93' (U+2713)\n"
    "        Column SEVERITY (Field:Defect.severity)\n"
    "            Char. @ 0 = '\xe2\x9c\x93' (U+2713)\n"
    "Table LIST_MEMBER\n"
    "    Row SEQ=\"1\"\n"
    "        Column MEMBER (ListMember:Severities.1-Critical \xe2\x98\x85)\n"
    "            Char. @ 11 = '\xe2\x98\x85' (U+2605)\n"
    "Table MULTILINE_TEXT\n"
    "    Row ENTITY_DBID=\"16777226\" ENTITY_FIELDDEF_ID=\"1086\"\n"
    "        Mastered at SAMPL\n"
    "        State \"Resolved\"\n"
    "        RecordID SAMPL00000010\n"
    "        Column TEXT (Field:Defect.description)\n"
    "            Char. @ 14 = '\xce\xa9' (U+03a9)\n"
    "Table STATEDEF\n"
    "    Row ID=\"1081\" SCHEMA_ID=\"1\" SCHEMA_REV=\"1\"\n"
    "        Column NAME (StateDef:Defect.Opened \xe2\x98\x86)\n"
    "            Char. @ 7 = '\xe2\x98\x86' (U+2606)\n";

TEST_F(AnalyzeTablesTest, BadTextGivesSummariesAndTheIndentedTextReport) {
    StoreBadText();
    std::string report = ReportPath("bad.txt");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-all"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(report), kBadTextReport);
    // The sections count different things. U+03a9 has 2 rows because it sits in a DEFECT row and
    // in a MULTILINE_TEXT row, yet both rows belong to one record, so the state section counts a
    // single Defect record in "Resolved". Symbols that code page 1252 cannot show are expected as
    // '?' in the symbol table, while object names keep their UTF-8 text.
    EXPECT_EQ(run.out,
              "\nNumber of rows with invalid characters per table:\n"
              "Table \"DEFECT\" (record type: \"Defect\") has 2 rows with invalid characters.\n"
              "Table \"LIST_MEMBER\" has 1 rows with invalid characters.\n"
              "Table \"MULTILINE_TEXT\" has 1 rows with invalid characters.\n"
              "Table \"STATEDEF\" has 1 rows with invalid characters.\n"
              "\nNumber of total occurrences and number of rows per invalid symbol:\n"
              "Unicode\tSymbol\tTotal\tRows\n"
              "U+03a9\t?\t2\t2\n"
              "U+2605\t?\t1\t1\n"
              "U+2606\t?\t1\t1\n"
              "U+2713\t?\t2\t1\n"
              "U+6f22\t?\t1\t1\n"
              "\nNumber of times a column has invalid characters (Column (field) : Count):\n"
              "DEFECT.HEADLINE (Defect.headline) : 2\n"
              "DEFECT.SEVERITY (Defect.severity) : 1\n"
              "LIST_MEMBER.MEMBER : 1\n"
              "MULTILINE_TEXT.TEXT : 1\n"
              "STATEDEF.NAME : 1\n"
              "\nNumber of times a Lumarc object has invalid characters:\n"
              "Defect.description (Field) : 1\n"
              "Defect.headline (Field) : 2\n"
              "Defect.Opened \xe2\x98\x86 (StateDef) : 1\n"
              "Defect.severity (Field) : 1\n"
              "Severities.1-Critical \xe2\x98\x85 (ListMember) : 1\n"
              "\nNumber of records with invalid characters per state:\n"
              "1 Defect records in state \"Resolved\" have invalid field values.\n"
              "1 Defect records in state \"Submitted\" have invalid field values.\n"
              "\nAnalysis report written to file " +
                  report + ".\n\n");
}

TEST_F(AnalyzeTablesTest, NamedTablesOnlyAndTheChildProcessClosesItsReport) {
    StoreBadText();
    std::string report = ReportPath("child.txt");
    // The tables are named in different letter case, and both must be found. Reading the report
    // after the child has ended shows that its whole text reached the file.
    Outcome run = RunChild(AnalyzeWords("1252", report, {"list_member", "STATEDEF"}));
    EXPECT_EQ(run.status, 0);
    std::string text = ReadFile(report);
    // The expected text is the heading plus two slices of kBadTextReport. Subtracting the two
    // strstr pointers gives the length of the LIST_MEMBER block, and STATEDEF is the last block,
    // so it runs to the end of the array.
    EXPECT_EQ(text, "\nThe following row/columns have invalid data for code page 1252:\n\n" +
                        std::string(std::strstr(kBadTextReport, "Table LIST_MEMBER"))
                            .substr(0, std::strstr(kBadTextReport, "Table MULTILINE_TEXT") -
                                           std::strstr(kBadTextReport, "Table LIST_MEMBER")) +
                        std::string(std::strstr(kBadTextReport, "Table STATEDEF")));
    EXPECT_TRUE(Contains(run.out, "Table \"LIST_MEMBER\" has 1 rows"));
    // Only the upper-case table name must be missing. The summary may still say "Defect.Opened",
    // because the bad state name belongs to that record type.
    EXPECT_FALSE(Contains(run.out, "DEFECT"));
}

TEST_F(AnalyzeTablesTest, XmlReportFollowsTheGrammar) {
    StoreBadText();
    std::string report = ReportPath("bad.xml");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-xml", "-all"}));
    EXPECT_EQ(run.status, 0);
    // The grammar check comes first, because the XPath queries below take the element and
    // attribute names for granted.
    auto valid = RunProcess({"xmllint", "--noout", "--relaxng", GLYPHAUDIT_GRAMMAR, report});
    EXPECT_EQ(valid.status, 0) << valid.err << ReadFile(report);
    auto xpath = [&](const std::string &expression) {
        auto result = RunProcess({"xmllint", "--xpath", expression, report});
        EXPECT_EQ(result.status, 0) << result.err;
        // One trailing line feed is taken off xmllint's output so that the expected values can be
        // written plainly. The test for empty output is needed because back() on an empty string
        // is undefined.
        if (!result.out.empty() && result.out.back() == '\n')
            result.out.pop_back();
        return result.out;
    };
    EXPECT_EQ(xpath("string(/Database/@name)"), "SAMPL");
    EXPECT_EQ(xpath("string(/Database/@dbset)"), "GLYPH");
    EXPECT_EQ(xpath("string(/Database/@codepage)"), "1252");
    // Two DEFECT rows and one each of LIST_MEMBER, MULTILINE_TEXT and STATEDEF make five.
    EXPECT_EQ(xpath("count(//Row)"), "5");
    // The key name is part of the condition because the MULTILINE_TEXT row holds the same value
    // under ENTITY_DBID.
    EXPECT_EQ(xpath("string(//Row[Keylist/Key[@name='DBID' and @value='16777226']]/@state)"),
              "Resolved");
    EXPECT_EQ(
        xpath("string(//Row[Keylist/Key[@value='16777229']]/Column[@name='SEVERITY']/@lmpath)"),
        "Defect.severity");
    EXPECT_EQ(xpath("string(//char[@unicode='U+6f22']/@pos)"), "8");
    EXPECT_EQ(xpath("string(//char[@unicode='U+6f22']/@symbol)"), "\xe6\xbc\xa2");
    // The list member's row keeps its sequence key only; list and member are shown elsewhere.
    EXPECT_EQ(xpath("count(//Table[@name='LIST_MEMBER']//Key)"), "1");
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix.
    EXPECT_EQ(ReadFile(report).rfind("<?xml", 0), 0u) << "no text report lines";
}

TEST_F(AnalyzeTablesTest, MasterSiteKeepsOnlyItsRows) {
    StoreBadText();
    std::string report = ReportPath("east.txt");
    // "-master" and its site come before the table selection; after "-xml" they would be read as
    // table names, as OptionsOutOfOrderAreTableNames shows.
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-master", "EAST", "-all"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Testing records that can be repaired at EAST.\n", 0), 0u) << run.out;
    std::string text = ReadFile(report);
    EXPECT_TRUE(Contains(text, "Row DBID=\"16777229\"")) << text;
    // The number would appear both as the DBID of the DEFECT row and as the ENTITY_DBID of the
    // multi-line row, so one search covers both tables.
    EXPECT_FALSE(Contains(text, "16777226")) << "rows mastered at SAMPL stay out: " << text;
    EXPECT_FALSE(Contains(text, "MULTILINE_TEXT")) << text;
    EXPECT_TRUE(Contains(text, "Table LIST_MEMBER")) << "rows of no site are kept";
    // U+03a9 was planted only in rows of the SAMPL record, so the site filter has to reach the
    // symbol counts on the console as well as the report.
    EXPECT_TRUE(Contains(run.out, "U+03a9") == false) << run.out;
}

TEST_F(AnalyzeTablesTest, MasterSiteWhoseRowsAreCleanAndUnknownSite) {
    // The only bad text lies in a record mastered at SAMPL, which leaves nothing to report for
    // EAST.
    Sql("UPDATE Defect SET headline = ?1 WHERE id = 'SAMPL00000010'", {"\xce\xa9"});
    std::string report = ReportPath("none.txt");
    Outcome east = RunInProcess(AnalyzeWords("1252", report, {"-master", "EAST", "Defect"}));
    EXPECT_EQ(east.status, 0);
    EXPECT_EQ(east.out, "Testing records that can be repaired at EAST.\n"
                        "\nAll scanned data is valid for code page 1252.\n");
    // The first run left no file, so the path is still free here. The exact output also shows that
    // the "Testing records" line is not printed for an unknown site, and the last check covers
    // both runs.
    Outcome unknown = RunChild(AnalyzeWords("1252", report, {"-master", "WEST", "-all"}));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "The site, \"WEST\" does not exist.\n");
    EXPECT_NE(::access(report.c_str(), F_OK), 0);
}

TEST_F(AnalyzeTablesTest, PlatformColumnsAreDroppedPerTableAndColumn) {
    // "headline" is a field of Defect but a column the platform keeps in Customer; "legacy" is
    // no field anywhere. Only Defect's headline is reported, and the run does not stop.
    Sql("ALTER TABLE Defect ADD COLUMN legacy TEXT");
    Sql("ALTER TABLE Customer ADD COLUMN headline TEXT");
    // Both columns of one row get the character, yet the expected count is 1, for HEADLINE alone.
    Sql("UPDATE Defect SET legacy = ?1, headline = ?1 WHERE id = 'SAMPL00000011'", {"\xce\xa9"});
    Sql("UPDATE Customer SET headline = ?1", {"\xce\xa9"});
    // Both table orders are run because HEADLINE is dropped for one table and kept for the other:
    // a decision remembered by column name alone would give a different result depending on which
    // table came first.
    for (const char *order : {"Customer", "Defect"}) {
        SCOPED_TRACE(order);
        std::string report = ReportPath(std::string("cols-") + order);
        std::vector<std::string> tables = {order,
                                           order == std::string("Defect") ? "Customer" : "Defect"};
        Outcome run = RunInProcess(AnalyzeWords("1252", report, tables));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(Contains(run.out, "DEFECT.HEADLINE (Defect.headline) : 1\n")) << run.out;
        // Table and column names are printed in upper case, so these searches look for that form.
        // The record type name "Defect" and the "Customer" in the report's path do not match them.
        EXPECT_FALSE(Contains(run.out, "LEGACY")) << run.out;
        EXPECT_FALSE(Contains(run.out, "CUSTOMER")) << run.out;
        EXPECT_TRUE(Contains(ReadFile(report), "Column HEADLINE (Field:Defect.headline)"));
    }
}

TEST_F(AnalyzeTablesTest, RowsWithoutVisibleKeysStayApart) {
    // The only key of this table is the mastership column, which the reports hide.
    Sql("CREATE TABLE tagged (vlmr_mastership INTEGER PRIMARY KEY, note TEXT)");
    // Two rows with different hidden keys, 1 and 2. If rows were told apart by the visible keys
    // alone, both would fall together and the counts below would be 1.
    Sql("INSERT INTO tagged VALUES (1, ?1)", {"a \xce\xa9"});
    Sql("INSERT INTO tagged VALUES (2, ?1)", {"b \xce\xa9"});
    std::string report = ReportPath("tagged.xml");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-xml", "tagged"}));
    EXPECT_EQ(run.status, 0) << run.out;
    auto count = RunProcess({"xmllint", "--xpath", "count(//Row)", report});
    EXPECT_EQ(count.out, "2\n") << ReadFile(report);
    // A row that has no key to show must still satisfy the grammar.
    auto valid = RunProcess({"xmllint", "--noout", "--relaxng", GLYPHAUDIT_GRAMMAR, report});
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_TRUE(Contains(run.out, "Table \"TAGGED\" has 2 rows")) << run.out;
}

TEST_F(AnalyzeTablesTest, LogonAndRightsRefusals) {
    std::string report = ReportPath("refused.txt");
    auto words = AnalyzeWords("1252", report, {"-all"});
    // The words follow the usage text: command, dbset, database, login, password. Index 3 is
    // therefore the login and index 4 the password.
    words[4] = "wrong";
    Outcome wrong = RunInProcess(words);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out.rfind("Logon failure for the 'SAMPL' database in the 'GLYPH' dbset:\n", 0),
              0u)
        << wrong.out;
    // The expected first line is 61 characters long, so a size above 70 means that at least ten
    // more characters follow it.
    EXPECT_GT(wrong.out.size(), 70u) << "the platform's reason follows";
    EXPECT_FALSE(Contains(wrong.out, "wrong"));

    words = AnalyzeWords("1252", report, {"-all"});
    words[3] = "alice";
    words[4] = "alice-secret";
    // This logon succeeds, so the refusal comes from the check for superuser privileges and not
    // from the password.
    Outcome alice = RunChild(words);
    EXPECT_EQ(alice.status, 1);
    EXPECT_EQ(alice.out, "User 'alice' does not have superuser privileges in the 'SAMPL' "
                         "database.\n");
}

TEST_F(AnalyzeTablesTest, ExistingReportFileOrLinkIsRefusedAfterTheLogon) {
    std::string report = ReportPath("exists.txt");
    WriteFile(report, "keep");
    // The sample data is still clean here, so the refusal does not depend on whether there is
    // anything to report.
    Outcome exists = RunChild(AnalyzeWords("1252", report, {"-all"}));
    EXPECT_EQ(exists.status, 1);
    EXPECT_EQ(exists.out, "Unable to create report file " + report +
                              ".  The file may already exist, or else\nyou lack sufficient "
                              "permission to create it.");
    EXPECT_EQ(ReadFile(report), "keep");

    auto words = AnalyzeWords("1252", report, {"-all"});
    words[4] = "wrong";
    // The file from above still exists, so this run has two reasons to fail, and only the logon
    // failure may be shown.
    EXPECT_TRUE(Contains(RunInProcess(words).out, "Logon failure")) << "the logon comes first";

    StoreBadText();
    std::string link = ReportPath("link.txt");
    std::string target = link + ".target";
    // The link points to a file that does not exist. An ordinary existence check follows the link
    // and finds nothing, so only a creation that refuses the link itself passes this test. The bad
    // text planted before makes sure that there would be something to write.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    Outcome linked = RunInProcess(AnalyzeWords("1252", link, {"-all"}));
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(Contains(linked.out, "Unable to create report file")) << linked.out;
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "nothing is written through the link";
}

TEST_F(AnalyzeTablesTest, PasswordDashIsReadFromStandardInput) {
    StoreBadText();
    std::string report = ReportPath("stdin.txt");
    auto words = AnalyzeWords("1252", report, {"Defect"});
    words[4] = "-";
    // The second argument of RunChild is what the child reads from standard input; the line feed
    // ends the password.
    Outcome run = RunChild(words, "admin-secret\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "Analysis report written to file")) << run.out;
    EXPECT_FALSE(Contains(run.out, "admin-secret"));
    Outcome wrong = RunInProcess(words, "not-it\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_FALSE(Contains(wrong.out, "not-it"));
}

TEST_F(AnalyzeTablesTest, FailedCheckInsideTheAnalysisEndsWith28009) {
    // A link row of a type the platform does not know, holding bad text, stops the mapping.
    Sql("ALTER TABLE parent_child_links ADD COLUMN note TEXT");
    // The bad text is needed as well as the unknown link type, because the type is looked at when
    // a row with bad text is mapped for the report.
    Sql("UPDATE parent_child_links SET link_type_enum = 7, note = ?1", {"\xce\xa9"});
    std::string report = ReportPath("failed.txt");
    Outcome run = RunChild(AnalyzeWords("1252", report, {"parent_child_links"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("Unhandled exception: ", 0), 0u) << run.out;
    // The text of the failed condition is part of the message, so rewording that condition in the
    // platform changes this expectation.
    EXPECT_TRUE(Contains(run.out, "AdIsValidParentChildLinkType(linkType)")) << run.out;
    // With fewer than two characters of output the subtraction wraps around and substr throws,
    // which also fails the test.
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n") << "the messages, then a line end";
    EXPECT_NE(::access(report.c_str(), F_OK), 0) << "the tree is left unwritten";
}

TEST_F(AnalyzeTablesTest, KeySortingSwitchOrdersTheXmlKeys) {
    StoreBadText();
    auto firstKey = [&](const std::vector<std::string> &env) {
        // The number of environment entries goes into the file name, giving "sorted.xml0" for the
        // plain run and "sorted.xml1" for both runs with the switch. The last run therefore needs
        // ReportPath to give a path with no file on it, since an existing report is refused.
        std::string report = ReportPath("sorted.xml" + std::to_string(env.size()));
        // The switch is passed in the child's environment, so it does not remain set in the test
        // process for later runs.
        Outcome run = RunChild(AnalyzeWords("1252", report, {"-xml", "statedef"}), "", env);
        EXPECT_EQ(run.status, 0) << run.out;
        return RunProcess({"xmllint", "--xpath", "string(//Key[1]/@name)", report}).out;
    };
    std::string unsorted = firstKey({});
    // The odd letter case shows that the value is compared without regard to case. The line feed
    // is xmllint's own, as this lambda does not strip it.
    EXPECT_EQ(firstKey({"MK_TEST_SORT_VALIDATE_TABLE_ROWS=YeS"}), "ID\n");
    EXPECT_EQ(firstKey({"MK_TEST_SORT_VALIDATE_TABLE_ROWS=no"}), unsorted);
    EXPECT_NE(unsorted, "ID\n") << "the scan's own key order differs from the sorted one";
}

TEST_F(AnalyzeTablesTest, OptionsOutOfOrderAreTableNames) {
    // "-xml" then "-master": both "-master" and "EAST" are table names, which the scan does not
    // know; its database failure ends the run like a message exception.
    std::string report = ReportPath("order.txt");
    Outcome run = RunChild(AnalyzeWords("1252", report, {"-xml", "-master", "EAST"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("Unhandled exception: ", 0), 0u) << run.out;
    // The message must name the misplaced option, which shows that it was taken for a table.
    EXPECT_TRUE(Contains(run.out, "-master")) << run.out;
}

TEST_F(AnalyzeTablesTest, SchemaRepositoryRowsCarryTheirSchemaRevision) {
    // The last argument directs the update to the MASTR database instead of the user database, and
    // AnalyzeWords takes the same name for the run.
    Sql("UPDATE statedef SET name = ?1 WHERE id = 1081", {"Opened \xe2\x98\x86"}, "MASTR");
    std::string report = ReportPath("mastr-bad.txt");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"statedef"}, "MASTR"));
    EXPECT_EQ(run.status, 0) << run.out;
    std::string text = ReadFile(report);
    EXPECT_TRUE(Contains(text, "        Schema \"Sample\" Rev. 1\n")) << text;
    // Metadata rows are described in user databases only.
    EXPECT_TRUE(Contains(text, "        Column NAME\n")) << text;
    EXPECT_FALSE(Contains(run.out, "Lumarc object")) << run.out;
}

TEST_F(AnalyzeTablesTest, SchemaRepositoryByAnyCase) {
    std::string report = ReportPath("mastr.txt");
    Outcome run = RunInProcess(AnalyzeWords("1252", report, {"-all"}, "mastr"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "\nAll scanned data is valid for code page 1252.\n");
}

// Gives the first member of each of the sample's two choice lists a text of its own, and puts
// the sample's members back when it ends.
class FirstListMembers {
public:
    FirstListMembers(const std::string &severity, const std::string &platform) {
        Set(severity, platform);
    }
    // Runs at the end of each loop pass that holds the object, even when checks in that pass have
    // failed, so the next case starts from the sample's own members.
    ~FirstListMembers() { Set("1-Critical", "Linux"); }

private:
    static void Set(const std::string &severity, const std::string &platform) {
        // The list is found by its name through the subquery, so no list id is written here. The
        // pair holds name and text, while the statement takes the text as ?1 and the name as ?2,
        // hence second before first.
        for (const auto &list :
             {std::make_pair("Severities", severity), std::make_pair("Platforms", platform)})
            Sql("UPDATE list_member SET member = ?1 WHERE seq = 1 AND listdef_id = "
                "(SELECT id FROM listdef WHERE name = ?2)",
                {list.second, list.first});
    }
};

TEST_F(AnalyzeTablesTest, ListMembersWithTheSameVisibleKeyStayTwoRows) {
    // Both members are keyed by sequence 1; only their hidden list ids tell them apart.
    struct Case {
        const char *what;
        const char *severity, *platform;
        // The positions are kept as text because they are pasted into the expected report. "S "
        // puts the character at 2 and "Plat " puts it at 5. In the first case both rows agree in
        // character and position, so nothing but the hidden id and the member's path separates
        // them.
        const char *severityChar, *platformChar;
    } cases[] = {
        {"same position", "S \xe2\x98\x85", "P \xe2\x98\x85", "2", "2"},
        {"different positions", "S \xe2\x98\x85", "Plat \xe2\x98\x85", "2", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FirstListMembers members(c.severity, c.platform);
        const std::string text =
            std::string("\nThe following row/columns have invalid data for code page 1252:\n\n"
                        "Table LIST_MEMBER\n"
                        "    Row SEQ=\"1\"\n"
                        "        Column MEMBER (ListMember:Severities.") +
            c.severity + ")\n            Char. @ " + c.severityChar +
            " = '\xe2\x98\x85' (U+2605)\n"
            "    Row SEQ=\"1\"\n"
            "        Column MEMBER (ListMember:Platforms." +
            c.platform + ")\n            Char. @ " + c.platformChar +
            " = '\xe2\x98\x85' (U+2605)\n";
        // The report as the program run in-process and as its own process writes it.
        for (bool child : {false, true}) {
            SCOPED_TRACE(child ? "child process" : "in-process");
            // The remaining words are taken by value so that the table name can be appended; it
            // has to come after "-xml", which is only an option before the table selection.
            auto run = [&](const std::string &report, std::vector<std::string> rest) {
                rest.push_back("list_member");
                auto words = AnalyzeWords("1252", report, rest);
                return child ? RunChild(words) : RunInProcess(words);
            };
            // The second case asks for the same names as the first, so this relies on ReportPath
            // giving a path without a file each time.
            std::string textReport = ReportPath(std::string("lists-") + (child ? "c" : "i"));
            Outcome plain = run(textReport, {});
            EXPECT_EQ(plain.status, 0) << plain.out;
            EXPECT_EQ(ReadFile(textReport), text);
            EXPECT_TRUE(Contains(plain.out, "Table \"LIST_MEMBER\" has 2 rows")) << plain.out;

            std::string xmlReport = ReportPath(std::string("lists-xml-") + (child ? "c" : "i"));
            Outcome xml = run(xmlReport, {"-xml"});
            EXPECT_EQ(xml.status, 0) << xml.out;
            auto valid =
                RunProcess({"xmllint", "--noout", "--relaxng", GLYPHAUDIT_GRAMMAR, xmlReport});
            EXPECT_EQ(valid.status, 0) << valid.err << ReadFile(xmlReport);
            // One string carries three counts: rows, bad characters in MEMBER under a SEQ key of
            // 1, and keys. "2/2/2" means that both rows are there, each with its character, and
            // that two keys in all leave one per row, so the hidden list id is not written out.
            auto rows =
                RunProcess({"xmllint", "--xpath",
                            "concat(count(//Row), '/', count(//Row[Keylist/Key[@name='SEQ' and "
                            "@value='1']]/Column[@name='MEMBER']/char[@unicode='U+2605']), '/', "
                            "count(//Key))",
                            xmlReport});
            EXPECT_EQ(rows.out, "2/2/2\n") << ReadFile(xmlReport);
        }
    }
}

} // namespace
