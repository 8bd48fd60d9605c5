// The code-page commands: the dump of cp1252 judged by python3's codecs, and test_codepage on the
// sample database.
#include "GlyphTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace glyphaudit_test;

namespace {

// Windows 1252 as python3 knows it; the five bytes Windows leaves undefined round-trip as the C1
// controls of the same value.
const char *kDumpOracle = R"py(
lines = {}
for b in range(256):
    try:
        ch = bytes([b]).decode('cp1252')
    except UnicodeDecodeError:
        ch = chr(b)
    lines[ord(ch)] = 'U+%04x,%02x,' % (ord(ch), b)
print('\n'.join(lines[k] for k in sorted(lines)))
)py";

// A database that gives the Euro sign back as '?', as a lossy database would: while the object
// lives, every connection opened gets a trigger on the code-page check's scratch table.
class LossyDatabase {
public:
    LossyDatabase() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
    ~LossyDatabase() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
    LossyDatabase(const LossyDatabase &) = delete;
    LossyDatabase &operator=(const LossyDatabase &) = delete;

private:
    static int Install(sqlite3 *db, char **, const sqlite3_api_routines *) {
        return sqlite3_exec(db,
                            "CREATE TEMP TABLE IF NOT EXISTS pd_codepage_probe("
                            "code_point INTEGER PRIMARY KEY, ch TEXT);"
                            "CREATE TEMP TRIGGER IF NOT EXISTS lossy AFTER INSERT ON "
                            "pd_codepage_probe WHEN new.code_point = 8364 BEGIN "
                            "UPDATE pd_codepage_probe SET ch = '?' WHERE code_point = 8364; END",
                            nullptr, nullptr, nullptr);
    }
};

TEST(CodePageTest, DumpOf1252MatchesPythonsCodec) {
    Outcome run = RunInProcess({"dump_code_page", "1252"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Python(kDumpOracle, {}));
    EXPECT_TRUE(Contains(run.out, "\nU+0041,41,\n"));
    EXPECT_TRUE(Contains(run.out, "\nU+20ac,80,\n"));
}

TEST(CodePageTest, TestCodepageOnTheSampleDatabase) {
    UseSampleStore();
    Outcome plain =
        RunInProcess({"test_codepage", "glyph", "sampl", "admin", "admin-secret", "1252"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "The 'SAMPL' database can successfully represent all characters in "
                         "codepage\n1252 (windows-1252).\n");
    Outcome verbose = RunInProcess(
        {"test_codepage", "glyph", "SAMPL", "admin", "admin-secret", "1252", "-verbose"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, plain.out);
}

TEST(CodePageTest, TestCodepageNamesWhatTheDatabaseCannotStore) {
    UseSampleStore();
    LossyDatabase lossy;
    const std::string refused = "The 'SAMPL' database cannot represent all characters in "
                                "codepage\n1252 (windows-1252).\n";
    Outcome plain =
        RunInProcess({"test_codepage", "glyph", "sampl", "admin", "admin-secret", "1252"});
    EXPECT_EQ(plain.out, refused);
    Outcome verbose = RunInProcess(
        {"test_codepage", "glyph", "SAMPL", "admin", "admin-secret", "1252", "-verbose"});
    EXPECT_EQ(verbose.status, plain.status);
    EXPECT_EQ(verbose.out, refused +
                               "The following characters could not be stored on the database:\n"
                               "U+20ac '\xE2\x82\xAC' (code page 1252 bytes 80) came back as "
                               "'?' (U+003f).\n");
}

} // namespace
