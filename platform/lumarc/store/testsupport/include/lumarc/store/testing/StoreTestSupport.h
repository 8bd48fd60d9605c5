// Test support for the store and everything above it: the sample installation in the test
// process's own $LUMARC_HOME, and the sqlite3 shell as an outside reader of the files.
#pragma once

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "testing/private_home.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::store::testing {

// Switches password hashing to libsodium's minimum limits for this process (hashes stay real).
void UseFastPasswordHashes();

// The sample installation in the connection set `set` ("" = the default set), built on first use
// in the running test and reused for the rest of it.
const sample::SampleInstallation &SampleStore(const std::wstring &set = L"");

// Runs `sql` with the sqlite3 shell on the file (read-only, list mode, "|" between columns) and
// gives its output; a shell failure fails the calling test.
std::string Sqlite3(const std::filesystem::path &file, const std::string &sql);

// A database file `rows.db` in a new scratch folder `name`, made by the sqlite3 shell: one table
// t(id, k) of `rows` rows, each k 2000 characters (1000 random bytes as hex), for runs that need
// rows of a known width and nothing else of the store.
std::filesystem::path DatabaseOfRows(const std::string &name, int rows);

// A run of `sql` (no values) read to its end: the rows it handed out, its first column's last
// value, or the failure that stopped it.
struct RunOutcome {
    int rows = 0;
    std::wstring last;
    std::optional<QueryFailure> failure;
};
RunOutcome ReadRunToEnd(QueryRunner &runner, const std::string &sql);

// `threads` threads that each start a query process on `database`, run "SELECT 1" on it and end
// it, over and over, for the life of the object (or until Stop()): the process table, the
// descriptors and the runner's locks change at every moment. The constructor returns once as many
// runs as threads have ended, so the churn is under way.
class QueryProcessChurn {
public:
    QueryProcessChurn(const std::filesystem::path &database, int threads);
    ~QueryProcessChurn();
    QueryProcessChurn(const QueryProcessChurn &) = delete;
    QueryProcessChurn &operator=(const QueryProcessChurn &) = delete;
    // Ends the churn and gives how many runs ended in all.
    int Stop();

private:
    std::atomic<bool> running_{true};
    std::atomic<int> runs_{0};
    std::vector<std::thread> threads_;
};

// Sets the query limits ($LUMARC_QUERY_LIMITS, e.g. "work=2000") for the life of the object and
// restores what was there before, so a test reaches a limit without waiting for the default.
class ScopedQueryLimits {
public:
    explicit ScopedQueryLimits(const std::string &limits);

private:
    lumarc::testing::ScopedEnvironmentVariable variable_;
};

} // namespace lumarc::store::testing
