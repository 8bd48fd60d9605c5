// glyphaudit's command line: every refusal with its messages and exit status, in-process and as
// a child process, before any logon.
#include "GlyphTestSupport.h"

#include "testing/exported_symbols.h"
#include "testing/test_support.h"

#include <lumarc/MessageForwarderNames.h>

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace glyphaudit_test;

namespace {

// Feeds word lists to the program and checks how it refuses them, what it prints and which exit
// status it returns. kCases holds the refusals as data: for each one the test builds the expected
// output from the message and, where usage is set, the start and end of the usage text. The full
// usage text is compared in one separate test, so a change to it may need both places altered. The
// exit statuses are checked again through a child process, and the last test compares the
// program's exported symbols with the forwarder list. No test here prepares the sample store, so
// the cases must end before a database is needed.
const std::string kUsageStart = "\nUsage:\n\n\tglyphaudit analyze_tables\n";
const std::string kUsageEnd =
    "Otherwise use a supported code page number (932, 936, or 1252)\n\n\n";
// Has to stay above kCases, whose entries copy it while the file's globals are being constructed
// from top to bottom; placed below, it would be read before it exists.
const std::string kNotEnough = "Not enough arguments.\n";

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Case {
    const char *what;
    std::vector<std::string> words;
    int status;
    std::string before; // what precedes the usage ("" when nothing does)
    // When false, the whole output must equal the message in before, with no usage text after it.
    bool usage;
};

// Gives the six words up to the code page and appends rest. With {"out.txt"} analyze_tables gets
// seven words, which still lack a table selection and so are refused.
std::vector<std::string> Codepage(const std::string &command, const std::string &page,
                                  std::vector<std::string> rest = {}) {
    std::vector<std::string> words{command, "glyph", "SAMPL", "admin", "pw", page};
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

// The last two entries reach the same number by different ways: -1 wraps to 4294967295, which is 2
// to the power of 32 minus 1, and 99999999999 is too large for 32 bits and is held at that same
// maximum. Entries with an empty message and usage set expect the usage text alone, as for an
// unknown command word.
const std::vector<Case> kCases = {
    {"no words", {}, 1, "", true},
    {"command word in capitals", {"ANALYZE_TABLES", "a", "b"}, 1, "", true},
    {"unknown command word", {"analyse"}, 1, "", true},
    {"dump without a code page", {"dump_code_page"}, 1, "", true},
    {"test_codepage with nine words", Codepage("test_codepage", "1252", {"-verbose", "x"}), 1,
     kNotEnough, true},
    {"test_codepage with five words",
     {"test_codepage", "glyph", "SAMPL", "admin", "pw"},
     1,
     kNotEnough,
     true},
    {"-Verbose is not -verbose", Codepage("test_codepage", "1252", {"-Verbose"}), 1, "", true},
    {"code page of letters", Codepage("test_codepage", "abc"), 1,
     "Bad codepage format: 'abc'\nCodepage argument must be an integer.\n", true},
    {"ASCII in capitals is no keyword", Codepage("test_codepage", "ASCII"), 1,
     "Bad codepage format: 'ASCII'\nCodepage argument must be an integer.\n", true},
    {"ascii with test_codepage", Codepage("test_codepage", "ascii"), 1,
     "The ASCII code page is not permitted with the \"test_codepage\" command.\n", true},
    {"20127 with test_codepage", Codepage("test_codepage", "20127"), 1,
     "The ASCII code page is not permitted with the \"test_codepage\" command.\n", true},
    {"analyze_tables with eight words", Codepage("analyze_tables", "1252", {"out.txt"}), 1,
     kNotEnough, true},
    {"-master right after the file", Codepage("analyze_tables", "1252", {"out.txt", "-master"}), 1,
     kNotEnough, true},
    {"-xml as the last word", Codepage("analyze_tables", "1252", {"out.txt", "-xml"}), 1,
     kNotEnough, true},
    {"-master and a site and nothing more",
     Codepage("analyze_tables", "1252", {"out.txt", "-master", "EAST"}), 1, kNotEnough, true},
    {"-master, site and -xml without a selection",
     Codepage("analyze_tables", "1252", {"out.txt", "-master", "EAST", "-xml"}), 1, kNotEnough,
     true},
    {"code page not installed", Codepage("test_codepage", "12345"), 1,
     "The codepage 12345 is not installed on this system.", false},
    {"negative code page wraps as a 32-bit value", Codepage("test_codepage", "-1"), 1,
     "The codepage 4294967295 is not installed on this system.", false},
    {"code page beyond 32 bits clamps", Codepage("test_codepage", "99999999999"), 1,
     "The codepage 4294967295 is not installed on this system.", false},
};

TEST(CommandLineTest, RefusalsPrintTheirMessagesAndTheUsageOnce) {
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        Outcome run = RunInProcess(c.words);
        EXPECT_EQ(run.status, c.status);
        if (c.usage) {
            // The tail is taken from the output itself, so this compares only the message and the
            // start of the usage text. Output shorter than both makes substr throw, which fails
            // the test as well.
            EXPECT_EQ(run.out, c.before + kUsageStart +
                                   run.out.substr(c.before.size() + kUsageStart.size()));
            EXPECT_EQ(run.out.substr(run.out.size() - kUsageEnd.size()), kUsageEnd);
            // Guards against a refusal that prints the usage and then passes through a second
            // place that prints it again.
            EXPECT_EQ(CountOf(run.out, "Usage:"), 1);
        } else {
            EXPECT_EQ(run.out, c.before);
        }
    }
}

TEST(CommandLineTest, UsageTextIsTheWholeTable) {
    Outcome run = RunInProcess({});
    EXPECT_EQ(run.out, "\nUsage:\n\n"
                       "\tglyphaudit analyze_tables\n"
                       "\t\t<dbset_name> <db_name> <login> <password> <codepage>\n"
                       "\t\t<output_file_name> [-master <mastering_site>] [-xml]\n"
                       "\t\t{ -all | (<table> ...)}\n\n"
                       "\tglyphaudit test_codepage\n"
                       "\t\t<dbset_name> <db_name> <login> <password> <codepage> [-verbose]\n\n"
                       "Use \"0\" if you want to specify system default codepage.\n"
                       "Use \"ascii\" or \"20127\" if you want to specify ASCII\n"
                       "codepage (not supported for test_codepage).\n"
                       "Otherwise use a supported code page number (932, 936, or 1252)\n\n\n");
}

TEST(CommandLineTest, XmlTokenizerSelfTestPasses) {
    Outcome run = RunInProcess({"test_xml_tokenizer"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "\n*** XML Tokenizer Self-Test Passed ***\n\n");
}

TEST(CommandLineTest, ChildProcessExitStatuses) {
    struct ChildCase {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{}, 1},
        {{"nonsense"}, 1},
        {{"dump_code_page"}, 1},
        {{"test_xml_tokenizer"}, 0},
        {Codepage("test_codepage", "abc"), 1},
        {Codepage("analyze_tables", "1252", {"o.txt", "-xml"}), 1},
    };
    for (const auto &c : cases) {
        // The first case has no words, and element 0 of an empty vector must not be read, so that
        // case gets a label of its own.
        SCOPED_TRACE(c.words.empty() ? std::string("no words") : c.words[0]);
        EXPECT_EQ(RunChild(c.words).status, c.status);
    }
}

TEST(CommandLineTest, ProgramExportsTheMessageForwardersAndNothingElse) {
    // Comparing sets ignores order and fails in both directions: for a forwarder that is not
    // exported and for any further symbol that is.
    EXPECT_EQ(lumarc::testing::ExportedSymbols(GLYPHAUDIT_PROGRAM),
              std::set<std::string>(std::begin(lumarc::msg::kMessageForwarderNames),
                                    std::end(lumarc::msg::kMessageForwarderNames)));
}

} // namespace
