// The text of a row's cells as a run hands them to its caller, on both roads (the caller's
// process and the query process): SQLite's text as UTF-8, never made wide on the way, and always
// well-formed, since the caller makes wide text of a cell by counting its characters' first
// bytes. What SQLite gives is judged by python3's sqlite3 module reading the same SQL.
#include "lumarc/store/QueryRun.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/first_difference.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {
namespace {

// Each statement's rows as python3 reads them: a line a row, each cell the hex of its bytes made
// well-formed the way Python decodes UTF-8 (one U+FFFD for each maximal ill-formed part), or
// "null"; a blank line after each statement.
constexpr char kPythonReader[] = R"(
import sqlite3, sys
db = sqlite3.connect(':memory:')
db.text_factory = bytes
for sql in sys.stdin.buffer.read().decode('utf-8').split('\0'):
    for row in db.execute(sql):
        print(' '.join('null' if v is None else
                       v.decode('utf-8', 'replace').encode('utf-8').hex() for v in row))
    print()
)";

std::string Hex(const std::string &bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

using lumarc::testing::FirstDifference;

class RowTextTest : public ::testing::Test {
protected:
    void SetUp() override { testing::SampleStore(); }
    std::filesystem::path Database() const { return testing::DatabaseFile(sample::kDatabase); }

    // The rows of `sql` as the runner hands them out, in the python reader's form.
    static std::string Read(QueryRunner &runner, const std::string &sql) {
        std::string read;
        std::unique_ptr<QueryRun> run = runner.Start(sql, {});
        std::vector<RowCell> row;
        while (run->Next(row)) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i)
                    read += ' ';
                EXPECT_TRUE(!row[i].null || row[i].text.empty());
                read += row[i].null ? "null" : Hex(row[i].text);
            }
            read += '\n';
        }
        return read + '\n';
    }
};

// Text that is not UTF-8 (a blob read as text: a stray byte, a sequence cut short or at the end,
// an overlong form, an encoded surrogate, a code point past U+10FFFF, a bad byte past the first
// eight plain ones), a U+FFFD of the text's own, a NUL inside a text, characters of four bytes,
// an empty text beside a null; and rows of characters of four bytes, each a little more than the
// channel reads at once and shifted by a byte from the last, so that the channel's reads end
// inside a character at every place in it.
TEST_F(RowTextTest, ACellIsSqlitesTextMadeWellFormedOnBothRoads) {
    const std::vector<std::string> statements = {
        "SELECT CAST(x'41FF42' AS TEXT), CAST(x'F09F98' AS TEXT) || 'z', CAST(x'E282' AS TEXT), "
        "CAST(x'C0AF' AS TEXT), CAST(x'EDA080' AS TEXT), CAST(x'F4908080' AS TEXT), "
        "CAST(x'6161616161616161618041' AS TEXT), CAST(x'EFBFBD' AS TEXT), "
        "'a' || char(0) || 'b', char(0), '\xF0\x9F\x98\x80"
        "a\xF0\x9D\x84\x9E', '', NULL",
        "WITH RECURSIVE k(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM k WHERE x < 7) "
        "SELECT printf('%.*c', x, 'a') || replace(printf('%.*c', 17000 + x, '.'), '.', "
        "'\xF0\x9F\x98\x80') || CAST(x'FF' AS TEXT) || '\xC3\xA9' FROM k",
    };
    std::string input;
    for (const std::string &sql : statements)
        input += sql + '\0';
    input.pop_back();
    const lumarc::testing::ProcessResult python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", kPythonReader}, input);
    ASSERT_EQ(python.status, 0) << python.err;

    for (const bool handWritten : {false, true}) {
        SCOPED_TRACE(handWritten ? "in the query process" : "in the caller's process");
        QueryRunner runner(Database(), handWritten);
        std::string read;
        for (const std::string &sql : statements)
            ASSERT_NO_THROW(read += Read(runner, sql));
        EXPECT_EQ(FirstDifference(read, python.out), "");
    }
}

} // namespace
} // namespace lumarc::store
