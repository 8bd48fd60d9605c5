// The store's files built and copied through the one writer, judged by the sqlite3 shell: a build
// or a copy killed half-way leaves the name as it was - no file, or the old one whole - and the
// next build of the name leaves nothing beside it, SQLite's side files of the killed one included.
#include "lumarc/store/FileOps.h"
#include "StoreFolderListing.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include "lumarc/ReplacingFile.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::SampleStore;
using testing::Sqlite3;
using testing::UseFastPasswordHashes;

// What the writer leaves beside a name is hidden: its temporaries and their side files.
std::set<std::string> HiddenIn(const fs::path &folder) {
    std::set<std::string> names;
    for (const std::string &name : FilesIn(folder))
        if (name[0] == '.')
            names.insert(name);
    return names;
}

// Runs `work` in a child that is killed with SIGKILL half-way, with no unwinding or clean-up of
// its own: at a fault point `work` arms, or the moment a file it writes passes `sizeLimit`
// bytes (0: no limit). The signal that ended it, or -1 when it ended by itself.
int RunAndGetKilled(const std::function<void()> &work, rlim_t sizeLimit) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (sizeLimit != 0) {
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            const rlimit limit{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Killed as it commits the new file's tables, while another build of the name held the first
// temporary: its own temporary and SQLite's files beside it stay until the next build of the
// name, which takes the first and removes them all, and leaves a whole file.
TEST(StoreFiles, ABuildKilledHalfWayLeavesNothingUnderItsNameAndTheNextBuildClearsIt) {
    const fs::path folder = lumarc::testing::MakeScratchDir("store-build-killed");
    const fs::path target = folder / "MASTR.db";
    auto other = std::make_unique<files::ReplacingFile>(target.string());
    ASSERT_EQ(other->Open(), 0);
    ASSERT_EQ(RunAndGetKilled(
                  [&] {
                      FailOnCall("CommitWrite", 1, FaultAction::Kill);
                      Repository::Create(target, RepositoryOptions());
                  },
                  0),
              SIGKILL);
    EXPECT_FALSE(fs::exists(target));
    const std::string second = fs::path(files::TemporaryPaths(target.string())[1]).filename();
    EXPECT_EQ(HiddenIn(folder).count(second), 1u);
    EXPECT_EQ(HiddenIn(folder).count(second + "-wal"), 1u);
    other.reset();

    Repository::Create(target, RepositoryOptions());
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"MASTR.db"});
    EXPECT_EQ(Sqlite3(target, "PRAGMA integrity_check; SELECT value FROM repo_info WHERE key = "
                              "'format'; PRAGMA journal_mode;"),
              "ok\n1\nwal\n");
}

// Killed while the copy's pages pass a size limit, over a file already there: the old file stays
// whole under the name; the next copy replaces it and leaves nothing else.
TEST(StoreFiles, ACopyKilledHalfWayLeavesTheOldFileWholeAndTheNextCopyClearsIt) {
    UseFastPasswordHashes();
    SampleStore();
    const fs::path source = testing::DatabaseFile(sample::kDatabase);
    const fs::path folder = lumarc::testing::MakeScratchDir("store-copy-killed");
    const fs::path target = folder / "copy.db";
    Repository::Create(target, RepositoryOptions());
    const std::string sourceRows = Sqlite3(source, "SELECT count(*) FROM sqlite_schema;");
    ASSERT_GT(fs::file_size(source), 64u * 1024);

    ASSERT_EQ(RunAndGetKilled([&] { CopyDatabaseAtomically(source, target); }, 32 * 1024), SIGKILL);
    EXPECT_EQ(Sqlite3(target, "PRAGMA integrity_check; SELECT value FROM repo_info WHERE key = "
                              "'format';"),
              "ok\n1\n")
        << "the old file, whole";
    EXPECT_FALSE(HiddenIn(folder).empty()) << "the killed copy's temporary";

    // (The shell's read-only look at the old file left its own -wal and -shm beside it.)
    CopyDatabaseAtomically(source, target);
    EXPECT_TRUE(HiddenIn(folder).empty());
    EXPECT_EQ(Sqlite3(target, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(Sqlite3(target, "SELECT count(*) FROM sqlite_schema;"), sourceRows);
}

// A build that fails leaves nothing: no file under the name, no temporary, no side file.
TEST(StoreFiles, ABuildThatFailsLeavesNothing) {
    const fs::path folder = lumarc::testing::MakeScratchDir("store-build-failed");
    const fs::path target = folder / "user.db";
    FailOnCall("CommitWrite", 1);
    EXPECT_THROW(Repository::Create(target, RepositoryOptions()), StoreError);
    ClearInjectedFaults();
    EXPECT_TRUE(FilesIn(folder).empty());
}

// A new connection set's repository, account included, is built at the writer's temporary: a
// set-up killed half-way leaves no set and only the writer's hidden files, which the next set-up
// clears; a person's own files beside the repository's name, the name plus ".new" among them,
// are never touched.
TEST(StoreFiles, ASetUpKilledHalfWayLeavesNoSetAndThePersonsFilesBesideItAlone) {
    UseFastPasswordHashes();
    const fs::path repository = LocateRepository(L"killedset").path;
    const fs::path folder = repository.parent_path();
    fs::create_directories(folder);
    const std::string persons[] = {repository.filename().string() + ".new",
                                   repository.filename().string() + "-wal.txt"};
    for (const std::string &name : persons)
        std::ofstream(folder / name) << "mine";
    const auto unchanged = [&] {
        for (const std::string &name : persons) {
            std::ifstream in(folder / name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine") << name;
        }
    };

    ASSERT_EQ(RunAndGetKilled(
                  [] {
                      FailOnCall("CommitWrite", 1, FaultAction::Kill);
                      CreateConnectionSet(L"killedset", L"admin", L"secret", RepositoryOptions());
                  },
                  0),
              SIGKILL);
    EXPECT_FALSE(fs::exists(repository));
    EXPECT_FALSE(HiddenIn(folder).empty()) << "the killed build's temporary";
    unchanged();

    CreateConnectionSet(L"killedset", L"admin", L"secret", RepositoryOptions());
    std::set<std::string> expected(std::begin(persons), std::end(persons));
    expected.insert(repository.filename().string());
    EXPECT_EQ(FilesIn(folder), expected);
    unchanged();
    EXPECT_EQ(Sqlite3(repository, "PRAGMA integrity_check; SELECT login_name, is_superuser FROM "
                                  "users; PRAGMA journal_mode;"),
              "ok\nadmin|1\nwal\n");
    EXPECT_THROW(CreateConnectionSet(L"killedset", L"admin", L"secret", RepositoryOptions()),
                 StoreError);
}

} // namespace
} // namespace lumarc::store
