// The code-page commands: the dump of cp1252 judged by python3's codecs, and test_codepage on the
// sample database.
#include "GlyphTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
