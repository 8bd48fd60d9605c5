// Starting and ending the query process, seen from a program that runs hand-written SQL: the
// process's program is found beside the store's library, and when it is not there the failure
// names the program looked for and says why, in the system's words; a program that ends while its
// query process still runs ends cleanly.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// The store's library is loaded from a folder of the test's own that holds a link to it and no
// query program (the loader takes a folder named in LD_LIBRARY_PATH before the run path): the
// program's place follows the library's.
TEST(QueryProcessStartTest, AMissingQueryProgramIsNamedWithTheSystemsReason) {
    const fs::path probe = LMSTORE_QUERY_PROBE;
    const fs::path library = LMSTORE_LIBRARY;
    ASSERT_TRUE(fs::exists(library.parent_path() / "lmqueryworker"));
    const fs::path elsewhere = lumarc::testing::MakeScratchDir("library-elsewhere");
    fs::create_symlink(library, elsewhere / library.filename());
    const fs::path database = elsewhere / "empty.db";
    std::ofstream(database).close();

    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {"the library in its own folder", {}, "1\n"},
        {"the library in a folder without the program",
         {"LD_LIBRARY_PATH=" + elsewhere.string()},
         "failed: its process could not be started: " + (elsewhere / "lmqueryworker").string() +
             ": No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const lumarc::testing::ProcessResult result =
            lumarc::testing::RunProcess({probe.string(), database.string(), "SELECT 1"}, "", c.env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// The store watches its query processes' ends from a thread of its own, which may wake while the
// program exits: the probe kills its query process after the program's static objects are gone
// and waits, so the thread wakes then. What it uses must still be there (the AddressSanitizer
// would report a use after free, and the program would not end cleanly).
TEST(QueryProcessEndTest, AProgramThatEndsWhileItsQueryProcessRunsEndsCleanly) {
    const fs::path folder = lumarc::testing::MakeScratchDir("ends-with-worker");
    const fs::path database = folder / "empty.db";
    std::ofstream(database).close();
    const lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(
        {LMSTORE_QUERY_PROBE, database.string(), "SELECT 1", "end-with-worker"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1\n");
    EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
}

} // namespace
} // namespace lumarc::store
