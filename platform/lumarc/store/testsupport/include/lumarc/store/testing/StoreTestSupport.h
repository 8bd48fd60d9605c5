// Test support for the store and everything above it: the sample installation in the test
// process's own $LUMARC_HOME, and the sqlite3 shell as an outside reader of the files.
#pragma once

#include "lumarc/store/QueryRun.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "testing/private_home.h"

#include <filesystem>
#include <optional>
#include <string>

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

// Sets the query limits ($LUMARC_QUERY_LIMITS, e.g. "work=2000") for the life of the object and
// restores what was there before, so a test reaches a limit without waiting for the default.
class ScopedQueryLimits {
public:
    explicit ScopedQueryLimits(const std::string &limits);

private:
    lumarc::testing::ScopedEnvironmentVariable variable_;
};

} // namespace lumarc::store::testing
