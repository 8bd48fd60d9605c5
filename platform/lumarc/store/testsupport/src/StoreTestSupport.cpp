// The sample store for tests and the sqlite3 shell runner.
#include "lumarc/store/testing/StoreTestSupport.h"

#include "lumarc/store/Locations.h"
#include "lumarc/store/Passwords.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace lumarc::store::testing {

// Gives tests a sample installation, SQL through the sqlite3 shell, a database of bulky rows and
// helpers that run queries. SampleStore builds an installation once per connection set and test
// home, lowering the password hash strength first. The shell helpers record a failed run as a test
// expectation and still return. QueryProcessChurn repeats ReadRunToEnd on several threads until
// Stop joins them.
void UseFastPasswordHashes() { SetPasswordHashStrength(PasswordHashStrength::Minimum); }

// The reference stays good while other sets are added, since a std::map does not move its entries,
// but ends at the first call made under another test home.
const sample::SampleInstallation &SampleStore(const std::wstring &set) {
    // Each test has a home of its own (the shared test main); what was built in another is gone.
    static std::map<std::wstring, sample::SampleInstallation> built;
    static std::string builtIn;
    if (builtIn != lumarc::testing::TestHome()) {
        built.clear();
        builtIn = lumarc::testing::TestHome();
    }
    std::wstring name = ActiveConnectionSet(set);
    auto found = built.find(name);
    if (found != built.end())
        return found->second;
    UseFastPasswordHashes();
    sample::SampleOptions options;
    options.connectionSet = name;
    return built.emplace(name, sample::BuildSampleInstallation(options)).first->second;
}

// The shell opens the file read-only and stops at the first error. Columns come back separated by
// "|", and after a failure whatever was printed is still returned.
std::string Sqlite3(const std::filesystem::path &file, const std::string &sql) {
    lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(
        {"sqlite3", "-batch", "-bail", "-readonly", "-list", "-separator", "|", file.string()},
        sql);
    EXPECT_EQ(result.status, 0) << "sqlite3 failed on " << file << ": " << result.err;
    return result.out;
}

// Each row holds 1000 random bytes as 2000 hex digits, so 1000 rows make about 2 MB. The recursion
// starts from 1 unconditionally, so a count of zero or less still gives one row.
std::filesystem::path DatabaseOfRows(const std::string &name, int rows) {
    const std::filesystem::path file =
        std::filesystem::path(lumarc::testing::MakeScratchDir(name)) / "rows.db";
    const lumarc::testing::ProcessResult made = lumarc::testing::RunProcess(
        {"sqlite3", file.string()}, "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT);"
                                    "INSERT INTO t(k) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                                    "SELECT x + 1 FROM n WHERE x < " +
                                        std::to_string(rows) +
                                        ") SELECT hex(randomblob(1000)) FROM n;");
    EXPECT_EQ(made.status, 0) << made.err;
    return file;
}

// Keeps the row count and the first column of the last row even when the query fails midway; the
// failure is then stored beside them.
RunOutcome ReadRunToEnd(QueryRunner &runner, const std::string &sql) {
    RunOutcome outcome;
    try {
        std::unique_ptr<QueryRun> run = runner.Start(sql, {});
        std::vector<RowCell> row;
        while (run->Next(row)) {
            ++outcome.rows;
            outcome.last = text::FromUtf8(row.at(0).text);
        }
    } catch (const QueryFailure &failure) {
        outcome.failure = failure;
    }
    return outcome;
}

QueryProcessChurn::QueryProcessChurn(const std::filesystem::path &database, int threads) {
    // Each thread captures its own copy of the path, because the threads outlive the constructor's
    // argument.
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, database] {
            while (running_) {
                QueryRunner runner(database, true);
                ReadRunToEnd(runner, "SELECT 1");
                ++runs_;
            }
        });
    // Waits until the runs together number at least `threads`; one thread may have done several of
    // them.
    while (runs_ < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QueryProcessChurn::~QueryProcessChurn() { Stop(); }

// Threads finish the run they are in, which still counts. A second call, such as the destructor's,
// finds nothing left to join and returns the same total.
int QueryProcessChurn::Stop() {
    running_ = false;
    for (std::thread &thread : threads_)
        if (thread.joinable())
            thread.join();
    return runs_;
}

ScopedQueryLimits::ScopedQueryLimits(const std::string &limits)
    : variable_("LUMARC_QUERY_LIMITS", limits) {}

} // namespace lumarc::store::testing
