// Test support for glyphaudit (see GlyphTestSupport.h).
#include "GlyphTestSupport.h"

#include "RepairUtil.h"

#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <lmstreams.h>
#include <lumarc/text.h>
#include <sqlite3.h>

#include <sstream>

namespace glyphaudit_test {

// Lets tests run the program and change its databases without going through it. Both ways of
// running it return the same Outcome: one swaps the console streams around a direct RUMain call,
// the other starts a real process. Sql opens the database files with SQLite itself, and those
// files belong to the installation that UseSampleStore builds, so that call comes first. Problems
// in these helpers are reported as gtest failures in the calling test.
const char kSet[] = "GLYPH";
const char kDatabase[] = "SAMPL";

namespace {

std::wstring Wide(const std::string &s) { return lumarc::text::FromUtf8(s); }

} // namespace

void UseSampleStore() {
    lumarc::store::testing::UseFastPasswordHashes();
    lumarc::store::testing::SampleStore(Wide(kSet));
}

Outcome RunInProcess(const std::vector<std::string> &words, const std::string &input) {
    std::vector<std::wstring> wide{L"glyphaudit"};
    for (const auto &word : words)
        wide.push_back(Wide(word));
    // Pointers are taken only once `wide` is complete, since growing it could move the strings and
    // leave earlier pointers dangling.
    std::vector<wchar_t *> argv;
    for (auto &word : wide)
        argv.push_back(word.data());
    // The closing null is not counted: two words give a count of 3 and four pointers.
    argv.push_back(nullptr);

    std::wostringstream out;
    std::wistringstream in(Wide(input));
    std::wostream *savedOut = set_lmcout(&out);
    std::wistream *savedIn = set_lmcin(&in);
    Outcome outcome;
    outcome.status = RUMain(static_cast<int>(wide.size()), argv.data());
    // Both streams are locals, so the earlier ones must be back in place before this function
    // returns.
    set_lmcout(savedOut);
    set_lmcin(savedIn);
    outcome.out = lumarc::text::ToUtf8(out.str());
    return outcome;
}

Outcome RunChild(const std::vector<std::string> &words, const std::string &input,
                 const std::vector<std::string> &env) {
    std::vector<std::string> argv{GLYPHAUDIT_PROGRAM};
    argv.insert(argv.end(), words.begin(), words.end());
    auto result = lumarc::testing::RunProcess(argv, input, env);
    // A non-fatal check: output on standard error fails the test, yet the caller still gets the
    // status and output.
    EXPECT_EQ(result.err, "") << "the program wrote to standard error";
    Outcome outcome;
    outcome.status = result.status;
    outcome.out = result.out;
    return outcome;
}

std::vector<std::string> AnalyzeWords(const std::string &codePage, const std::string &output,
                                      const std::vector<std::string> &rest,
                                      const std::string &database) {
    std::vector<std::string> words{"analyze_tables", "glyph",  database, "admin",
                                   "admin-secret",   codePage, output};
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

void Sql(const std::string &sql, const std::vector<std::string> &texts,
         const std::string &database) {
    // The schema repository is not among the databases it lists.
    std::string file =
        (database == "MASTR" ? lumarc::store::testing::RepositoryFile(Wide(kSet))
                             : lumarc::store::testing::DatabaseFile(Wide(database), Wide(kSet)))
            .string();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db) << " in " << sql;
    if (rc == SQLITE_OK) {
        // SQLite numbers parameters from 1, so texts[0] goes to ?1.
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        // Expecting SQLITE_DONE from the first step means a statement that returns a row, such as
        // a SELECT, fails here.
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db) << " in " << sql;
        // The prefix test is case-sensitive. An UPDATE whose WHERE matches no row succeeds in
        // SQLite, so the change count catches it; CREATE TABLE is exempt.
        if (sql.rfind("UPDATE", 0) == 0 || sql.rfind("INSERT", 0) == 0) {
            EXPECT_GT(sqlite3_changes(db), 0) << "nothing changed: " << sql;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

std::string ReportPath(const std::string &name) {
    return lumarc::testing::MakeScratchDir("report-" + name) + "/" + name;
}

std::string Python(const std::string &script, const std::vector<std::string> &args,
                   const std::string &input) {
    // After "-c", the script finds `args` from sys.argv[1] on.
    std::vector<std::string> argv{lumarc::testing::Python(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = lumarc::testing::RunProcess(argv, input);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

} // namespace glyphaudit_test
