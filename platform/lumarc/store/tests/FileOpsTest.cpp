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
#include "lumarc/text.h"
#include "testing/test_support.h"
#include "testing/without_hard_links.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;
using testing::FileExistsAdvice;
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

// On a file system with neither a rename that refuses to replace nor hard links, each way the
// store makes a new file fails in words that say the file system cannot place a file without
// replacing one, leaving nothing; a copy over a file already there (a plain rename) goes on.
TEST(StoreFiles, WithoutHardLinksANewStoreFailsInWordsThatSayWhy) {
    UseFastPasswordHashes();
    SampleStore();
    const fs::path folder = lumarc::testing::MakeScratchDir("store-without-links");
    const fs::path existing = folder / "existing.db";
    Repository::Create(existing, RepositoryOptions());
    const fs::path source = testing::DatabaseFile(sample::kDatabase);
    const struct {
        const char *name;
        std::function<void()> make;
        const char *failure; // "" when it succeeds
    } cases[] = {
        {"create repository", [&] { Repository::Create(folder / "new.db", RepositoryOptions()); },
         "cannot place a new file without replacing one"},
        {"copy to a new name", [&] { CopyDatabaseAtomically(source, folder / "copy.db"); },
         "cannot place a new file without replacing one"},
        {"move database",
         [&] {
             install::MoveDatabase(L"", sample::kDatabase, kVendorSqliteFile, L"",
                                   folder / "moved.db", L"");
         },
         "cannot place a new file without replacing one"},
        {"copy over a file", [&] { CopyDatabaseAtomically(source, existing); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int channel[2];
        ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            std::string met = "no filter";
            if (lumarc::testing::ActWithoutHardLinks()) {
                try {
                    c.make();
                    met = "done";
                } catch (const StoreError &error) {
                    met = std::to_string(error.Message()) + " " + error.what();
                }
            }
            (void)!::write(channel[1], met.data(), met.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        std::string met;
        char buffer[1024];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            met.append(buffer, static_cast<size_t>(got));
        ::close(channel[0]);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        if (met == "no filter")
            GTEST_SKIP() << "this system refuses seccomp filters";
        if (*c.failure) {
            EXPECT_EQ(met.rfind(std::to_string(msg::kDatabaseFailure) + " ", 0), 0u) << met;
            EXPECT_NE(met.find(c.failure), std::string::npos) << met;
        } else {
            EXPECT_EQ(met, "done");
        }
    }
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"existing.db"});
    EXPECT_EQ(testing::DatabaseFile(sample::kDatabase), source);
    EXPECT_EQ(Sqlite3(existing, "PRAGMA integrity_check; SELECT count(*) > 0 FROM \"Defect\";"),
              "ok\n1\n");
}

// A process that has the database at `path` open - a reader, so its -wal and -shm stand beside
// it - until the object is destroyed.
class OpenElsewhere {
public:
    explicit OpenElsewhere(const fs::path &path) {
        int ready[2];
        int done[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            sqlite3 *db = nullptr;
            const bool open =
                sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                    SQLITE_OK;
            (void)!::write(ready[1], open ? "o" : "n", 1);
            char byte = 0;
            (void)!::read(done[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        char answer = 0;
        m_open = ::read(ready[0], &answer, 1) == 1 && answer == 'o';
        ::close(ready[0]);
        m_done = done[1];
    }
    ~OpenElsewhere() {
        if (m_done >= 0)
            ::close(m_done);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    OpenElsewhere(const OpenElsewhere &) = delete;
    OpenElsewhere &operator=(const OpenElsewhere &) = delete;

    bool Open() const { return m_open; }

private:
    pid_t m_child = -1;
    int m_done = -1;
    bool m_open = false;
};

// A move killed anywhere leaves a store whole and registered - the original until the copy is
// registered, the copy after - and nothing behind that the next move does not clear or name:
// killed while its copy is placed, its hidden temporary goes with the next move into that folder,
// whatever its name; killed once its copy is placed and before it is registered, a retry to the
// same name is refused in words that call the file no database of the set, one a move ended
// half-way leaves; killed while a moved database's original is removed - another program holding
// it open, so its -wal and -shm stand - no side file is left without its database, and a move
// back to that name names the database left there the same way. The shell reads each store
// registered.
TEST(StoreFiles, AMoveKilledAnywhereLeavesAStoreWholeAndRegisteredAndNothingUnnamedBehind) {
    UseFastPasswordHashes();
    SampleStore();
    const auto databaseRows = [] {
        return Sqlite3(testing::DatabaseFile(sample::kDatabase),
                       "PRAGMA integrity_check; SELECT count(*) FROM \"Defect\";");
    };
    const auto repositoryRows = [] {
        return Sqlite3(testing::RepositoryFile(),
                       "PRAGMA integrity_check; SELECT count(*) FROM databases;");
    };
    const std::string databaseBefore = databaseRows();
    const std::string repositoryBefore = repositoryRows();
    const std::function<void(const fs::path &)> moveDatabase = [](const fs::path &target) {
        install::MoveDatabase(L"", sample::kDatabase, kVendorSqliteFile, L"", target, L"");
    };
    const std::function<void(const fs::path &)> moveRepository = [](const fs::path &target) {
        install::MoveRepository(L"", kVendorSqliteFile, L"", target, L"");
    };
    const std::function<fs::path()> database = [] {
        return testing::DatabaseFile(sample::kDatabase);
    };
    const std::function<fs::path()> repository = [] { return testing::RepositoryFile(); };
    const std::string noDatabase = "It is no database of this connection set";
    const struct {
        const char *name;
        const char *killedAt;
        bool heldOpen; // another program has the original open
        const std::function<void(const fs::path &)> &move;
        const std::function<fs::path()> &registered;
    } cases[] = {
        {"database, while its copy is placed", "PlaceFile", false, moveDatabase, database},
        {"database, before its copy is registered", "MoveFile", false, moveDatabase, database},
        {"database, while the original is removed", "RemoveFile", true, moveDatabase, database},
        {"repository, while its copy is placed", "PlaceFile", false, moveRepository, repository},
        {"repository, before its copy is registered", "MoveFile", false, moveRepository,
         repository},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder =
            lumarc::testing::MakeScratchDir("killed-move-" + std::to_string(++n));
        const fs::path target = folder / "moved.db";
        const fs::path original = c.registered();
        std::optional<OpenElsewhere> holder;
        if (c.heldOpen) {
            holder.emplace(original);
            ASSERT_TRUE(holder->Open());
            ASSERT_TRUE(fs::exists(original.string() + "-wal"));
        }
        ASSERT_EQ(RunAndGetKilled(
                      [&] {
                          FailOnCall(c.killedAt, 1, FaultAction::Kill);
                          c.move(target);
                      },
                      0),
                  SIGKILL);
        holder.reset();
        const bool registeredCopy = std::string(c.killedAt) == "RemoveFile";
        EXPECT_EQ(c.registered(), registeredCopy ? target : original);
        EXPECT_EQ(databaseRows(), databaseBefore);
        EXPECT_EQ(repositoryRows(), repositoryBefore);

        if (std::string(c.killedAt) == "PlaceFile") {
            EXPECT_FALSE(fs::exists(target));
            EXPECT_FALSE(HiddenIn(folder).empty()) << "the killed move's temporary";
        }
        if (std::string(c.killedAt) == "MoveFile") {
            const std::string advice = FileExistsAdvice([&] { c.move(target); });
            EXPECT_NE(advice.find(noDatabase), std::string::npos) << advice;
            EXPECT_EQ(c.registered(), original);
        }
        if (registeredCopy) {
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(fs::exists(original.string() + suffix))
                    << suffix << " outlived its database";
            EXPECT_TRUE(fs::exists(original)) << "killed before it went";
            const std::string advice = FileExistsAdvice([&] { c.move(original); });
            EXPECT_NE(advice.find(noDatabase), std::string::npos) << advice;
            continue;
        }
        // The next move into the folder, to another name, clears what the killed one left.
        c.move(folder / "again.db");
        EXPECT_EQ(c.registered(), folder / "again.db");
        EXPECT_TRUE(HiddenIn(folder).empty());
        // A moved repository's original stays where it was, unregistered.
        EXPECT_EQ(fs::exists(original), &c.move == &moveRepository);
        EXPECT_EQ(databaseRows(), databaseBefore);
        EXPECT_EQ(repositoryRows(), repositoryBefore);
    }
}

} // namespace
} // namespace lumarc::store
