// A store file the system builds, copies or moves is never placed beside a -journal, -wal or -shm
// it did not write: SQLite would roll that journal back into the new file or apply that log to
// it at the first open. No store is placed where another user may make such a file (a folder
// open to others is refused, naming it, before anything is built); files left by a writer killed
// without closing, planted by another user while the folder was shared, or appearing between
// the last look and the rename are refused by name, with what they are and what to do, and left
// as they are, and the original of a move stays where it is, registered. The sqlite3 shell judges
// what each database file holds.
#include "StoreFolderListing.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FileOps.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;
using testing::DatabaseFile;
using testing::FileExistsAdvice;
using testing::FilesIn;
using testing::Param;
using testing::RepositoryFile;
using testing::SampleStore;
using testing::Sqlite3;

using lumarc::testing::kNobody;
const char *const kSideSuffixes[] = {"-wal", "-shm", "-journal"};

std::string Bytes(const fs::path &file) { return lumarc::testing::ReadFile(file.string()); }

// Runs `sql` on the database at `path` in a child that then ends at once, closing nothing, as a
// writer killed half-way would: what it committed to a WAL stays in the -wal (with the -shm
// beside it); in rollback mode an open transaction leaves its hot -journal.
void LeaveKilledWriter(const fs::path &path, const std::string &sql) {
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer's SQL failed";
}

const std::string kRows = "INSERT INTO stale(k) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT "
                          "x + 1 FROM n WHERE x < 5000) SELECT 'stale ' || x FROM n;";

// 5,000 committed rows of table `stale` that are only in the -wal: checkpoints are off.
void LeaveStaleWal(const fs::path &path) {
    LeaveKilledWriter(path, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE "
                            "stale(id INTEGER PRIMARY KEY, k TEXT); " +
                                kRows);
}

// A transaction that changed every row of `stale`, its pages spilled to the file, whose hot
// -journal holds what they were.
void LeaveHotJournal(const fs::path &path) {
    LeaveKilledWriter(path, "PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; CREATE TABLE "
                            "stale(id INTEGER PRIMARY KEY, k TEXT); " +
                                kRows + "BEGIN; UPDATE stale SET k = k || ' changed';");
}

// What a killed writer left at `name` in a new folder `folderName` once the main file was removed
// (as a person removing "the database" would), keeping only the side file `suffix`.
fs::path LeaveOnly(const std::string &folderName, const std::string &name,
                   const std::string &suffix) {
    const fs::path folder = lumarc::testing::MakeScratchDir(folderName);
    const fs::path path = folder / name;
    if (suffix == "-journal")
        LeaveHotJournal(path);
    else
        LeaveStaleWal(path);
    fs::remove(path);
    for (const char *other : kSideSuffixes)
        if (other != suffix)
            fs::remove(path.string() + other);
    EXPECT_GT(fs::file_size(path.string() + suffix), 0u) << path << suffix;
    return path;
}

// The message and the file or folder a refusal named: "<message>|<path>", or "done" when `work`
// did not throw.
std::string SideFileRefusal(const std::function<void()> &work) {
    try {
        work();
        return "done";
    } catch (const StoreError &error) {
        const std::string path = Param(error, L"path");
        return std::to_string(error.Message()) + "|" +
               (path.empty() ? Param(error, L"folder") : path);
    }
}

std::string FileExists(const std::string &path) {
    return std::to_string(msg::kFileExists) + "|" + path;
}

std::string FolderOpenToOthers(const fs::path &folder) {
    return std::to_string(msg::kFolderOpenToOthers) + "|" + folder.string();
}

// Runs `work` in a child acting as the user nobody (lumarc::testing::AsUser).
int AsNobody(const std::function<int()> &work) { return lumarc::testing::AsUser(kNobody, work); }

// Writes `bytes` as a new file `name` in `folder`, as nobody: the folder is reached through a
// descriptor opened before the user changes, as nobody may not pass the test's own folders.
int PlantAsNobody(const fs::path &folder, const std::string &name, const std::string &bytes) {
    const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return errno;
    const int answer = AsNobody([&] {
        const int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno;
        const bool written =
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written ? 0 : EIO;
    });
    ::close(at);
    return answer;
}

// Runs `work` in a child that stops at the fault point `stopAt` ("PlaceFile": its last look at the
// side files done, the rename not yet); `meanwhile` runs while it is stopped, then it goes on,
// with "PlaceFile" armed to fail when it stops elsewhere, so that what it met shows whether the
// file would have been placed. What the child met (as SideFileRefusal gives it), or "not
// stopped" when it never reached the point.
std::string RefusalWithMeanwhile(const std::string &stopAt, const std::function<void()> &work,
                                 const std::function<void()> &meanwhile) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (stopAt != "PlaceFile")
            FailOnCall("PlaceFile", 1);
        FailOnCall(stopAt, 1, FaultAction::Stop);
        const std::string met = SideFileRefusal(work);
        (void)!::write(channel[1], met.data(), met.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
        meanwhile();
        ::kill(child, SIGCONT);
    }
    std::string met;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        met.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    if (stopped)
        ::waitpid(child, &status, 0);
    return stopped ? met : "not stopped";
}

// The ways the store makes a file at a name the caller gives, each against `target`.
struct Maker {
    const char *name;
    std::function<void(const fs::path &)> make;
};

std::vector<Maker> Makers() {
    return {
        {"copy",
         [](const fs::path &target) {
             CopyDatabaseAtomically(DatabaseFile(sample::kDatabase), target);
         }},
        {"create database",
         [](const fs::path &target) {
             Repository repository(RepositoryFile());
             NewDatabase request;
             request.name = L"SIDE";
             request.schema = sample::kSchema;
             request.path = target;
             CreateDatabase(repository, L"", request);
         }},
        {"create repository",
         [](const fs::path &target) { Repository::Create(target, RepositoryOptions()); }},
        {"move database",
         [](const fs::path &target) {
             install::MoveDatabase(L"", sample::kDatabase, kVendorSqliteFile, L"", target, L"");
         }},
        {"move repository",
         [](const fs::path &target) {
             install::MoveRepository(L"", kVendorSqliteFile, L"", target, L"");
         }},
    };
}

// What the shell reads of the sample's database and repository: whole, and their rows.
std::string SampleAsRead() {
    return Sqlite3(DatabaseFile(sample::kDatabase),
                   "PRAGMA integrity_check; SELECT count(*), group_concat(headline, '/') FROM "
                   "\"Defect\";") +
           Sqlite3(RepositoryFile(), "PRAGMA integrity_check; SELECT name, path FROM databases;");
}

// A side file a killed writer of the person's own left - a -wal of 5,000 committed rows, its
// -shm, a hot -journal - at the name of a database whose main file the person removed: each way
// the store makes a file refuses that name, naming the side file, before anything is built or
// placed; it leaves the side file as it was, and a move keeps its original where it is
// registered.
TEST(StoreSideFiles, EachWayAFileIsMadeRefusesAStaleSideFileAtItsName) {
    SampleStore();
    const fs::path database = DatabaseFile(sample::kDatabase);
    const fs::path repository = RepositoryFile();
    const std::string before = SampleAsRead();
    int n = 0;
    for (const char *suffix : kSideSuffixes) {
        for (const Maker &maker : Makers()) {
            SCOPED_TRACE(std::string(maker.name) + " beside " + suffix);
            const fs::path target = LeaveOnly("stale-" + std::to_string(++n), "stale.db", suffix);
            const std::string side = target.string() + suffix;
            const std::string bytes = Bytes(side);

            // Were the file about to be placed, or a new database's tables being written, an
            // armed point would fail it first.
            FailOnCall("BeginWrite", 1);
            FailOnCall("PlaceFile", 1);
            EXPECT_EQ(SideFileRefusal([&] { maker.make(target); }), FileExists(side));
            // Words that say what the file is and what may be done.
            const std::string advice = FileExistsAdvice([&] { maker.make(target); });
            EXPECT_NE(advice.find("side file SQLite keeps beside the database \"" +
                                  target.string() + "\", which is not there"),
                      std::string::npos)
                << advice;
            EXPECT_NE(advice.find("Remove the side file if no program has"), std::string::npos)
                << advice;
            ClearInjectedFaults();
            EXPECT_EQ(FilesIn(target.parent_path()),
                      std::set<std::string>{target.filename().string() + suffix});
            EXPECT_EQ(Bytes(side), bytes);
            EXPECT_TRUE(fs::exists(database));
            EXPECT_TRUE(fs::exists(repository));
            EXPECT_EQ(DatabaseFile(sample::kDatabase), database);
            EXPECT_EQ(RepositoryFile(), repository);
        }
    }
    EXPECT_EQ(SampleAsRead(), before);
}

// Another user (nobody) plants a log whose frames fit the sample's database - every headline
// "PLANTED by uid 65534" - at moved.db-wal in a shared sticky folder. The administrator's move
// of the database to moved.db is refused naming the folder, which others may make files in;
// once the folder is the administrator's alone, the move is refused naming the log, as another
// user's. The original stays, registered and whole with its own rows, and the planted file stays
// as nobody left it.
TEST(StoreSideFiles, AMoveBesideALogAnotherUserPlantedIsRefusedAndTheOriginalStays) {
    SampleStore();
    const fs::path database = DatabaseFile(sample::kDatabase);
    const std::string before = SampleAsRead();
    ASSERT_EQ(before.find("PLANTED"), std::string::npos);

    const fs::path craft = fs::path(lumarc::testing::MakeScratchDir("planted-craft")) / "craft.db";
    CopyDatabaseAtomically(database, craft);
    LeaveKilledWriter(craft, "PRAGMA wal_autocheckpoint=0; UPDATE \"Defect\" SET headline = "
                             "'PLANTED by uid 65534';");
    const std::string planted = Bytes(craft.string() + "-wal");
    ASSERT_GT(planted.size(), 32u);

    const fs::path shared = lumarc::testing::MakeScratchDir("planted-shared");
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const int plant = PlantAsNobody(shared, "moved.db-wal", planted);
    if (plant == -1)
        GTEST_SKIP() << "this process cannot act as another user";
    ASSERT_EQ(plant, 0);
    const fs::path target = shared / "moved.db";
    const auto move = [&] {
        install::MoveDatabase(L"", sample::kDatabase, kVendorSqliteFile, L"", target, L"");
    };

    FailOnCall("PlaceFile", 1);
    EXPECT_EQ(SideFileRefusal(move), FolderOpenToOthers(shared));
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(SideFileRefusal(move), FileExists(target.string() + "-wal"));
    const std::string advice = FileExistsAdvice(move);
    EXPECT_NE(advice.find("the file of another user, uid 65534"), std::string::npos) << advice;
    ClearInjectedFaults();
    EXPECT_EQ(FilesIn(shared), std::set<std::string>{"moved.db-wal"});
    EXPECT_EQ(Bytes(target.string() + "-wal"), planted);
    struct stat status {};
    ASSERT_EQ(::lstat((target.string() + "-wal").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_TRUE(fs::exists(database));
    EXPECT_EQ(DatabaseFile(sample::kDatabase), database);
    EXPECT_EQ(SampleAsRead(), before);
}

// Sets the folder's bits (the permissions' own `perms`, the sticky bit included).
void SetMode(const fs::path &folder, mode_t mode) {
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

// No store file is placed where another user may make a file beside it - a folder others may
// write to, sticky or not, a folder of another user's, one whose access list lets another user
// write - nor below a folder others may rename it in: each way the store makes a file is refused
// before anything is built, naming that folder, so a user polling for the name has none to plant
// a -wal beside. Below a sticky shared folder (/tmp), a folder of the person's own is taken.
TEST(StoreSideFiles, NoStoreIsPlacedWhereAnotherUserMayMakeFilesBesideIt) {
    SampleStore();
    const std::string before = SampleAsRead();
    const struct {
        const char *name;
        mode_t parentMode;
        uid_t parentOwner;
        mode_t folderMode;
        uid_t folderOwner;
        const char *folderAcl; // given with setfacl, "" for none
        bool refusesParent;    // the parent is named, not the folder
    } cases[] = {
        {"shared sticky", 0755, 0, 01777, 0, "", false},
        {"shared", 0755, 0, 0777, 0, "", false},
        {"group-writable", 0755, 0, 0775, 0, "", false},
        {"another user's", 0755, 0, 0755, kNobody, "", false},
        {"another user in its access list", 0755, 0, 0755, 0, "u:65534:rwx", false},
        {"below a shared folder", 0777, 0, 0755, 0, "", true},
        {"below a sticky folder of another user's", 01777, kNobody, 0755, 0, "", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path parent = lumarc::testing::MakeScratchDir("open-" + std::to_string(++n));
        const fs::path folder = parent / "stores";
        fs::create_directory(folder);
        SetMode(folder, c.folderMode);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chown(parent.c_str(), c.parentOwner, 0), 0);
        SetMode(parent, c.parentMode);
        if (*c.folderAcl) {
            const lumarc::testing::ProcessResult set =
                lumarc::testing::RunProcess({"setfacl", "-m", c.folderAcl, folder.string()});
            if (set.status != 0)
                GTEST_SKIP() << "the test folder's file system keeps no access lists: " << set.err;
        }
        const fs::path named = c.refusesParent ? parent : folder;
        for (const Maker &maker : Makers()) {
            SCOPED_TRACE(maker.name);
            FailOnCall("BeginWrite", 1);
            EXPECT_EQ(SideFileRefusal([&] { maker.make(folder / "placed.db"); }),
                      FolderOpenToOthers(named));
            ClearInjectedFaults();
            EXPECT_EQ(FilesIn(folder), std::set<std::string>{});
        }
    }
    EXPECT_EQ(SampleAsRead(), before);

    const fs::path sticky = lumarc::testing::MakeScratchDir("open-below-sticky");
    SetMode(sticky, 01777);
    const fs::path own = sticky / "stores";
    fs::create_directory(own);
    SetMode(own, 0755);
    CopyDatabaseAtomically(DatabaseFile(sample::kDatabase), own / "placed.db");
    EXPECT_EQ(Sqlite3(own / "placed.db", "PRAGMA integrity_check;"), "ok\n");

    // The folders a store makes for itself are its owner's to write, whatever the umask, so a
    // person whose umask is 002 can still make a set.
    const mode_t umaskBefore = ::umask(002);
    const fs::path made = own / "made" / "deeper";
    const std::string refused = SideFileRefusal(
        [&] { CopyDatabaseAtomically(DatabaseFile(sample::kDatabase), made / "placed.db"); });
    ::umask(umaskBefore);
    EXPECT_EQ(refused, "done");
    for (const fs::path &folder : {made.parent_path(), made}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0755u) << folder;
    }
}

// A copy over a database of the person's own that a killed writer left with 5,000 committed rows
// in its -wal replaces it: SQLite writes the old log back into the old file, whose side files
// go, and the shell reads the new file as the copy alone. The same copy over a database beside a
// log another user planted while the folder was shared is refused, and the old file and the log
// stay as they were.
TEST(StoreSideFiles, ACopyOverADatabaseNeverTakesInTheLogOfTheFileItReplaces) {
    const fs::path source = testing::DatabaseOfRows("replace-source", 3);
    const fs::path folder = lumarc::testing::MakeScratchDir("replace-planted-while-shared");
    const fs::path own = folder / "own.db";
    LeaveStaleWal(own);
    ASSERT_GT(fs::file_size(own.string() + "-wal"), 0u);
    const fs::path others = folder / "others.db";
    CopyDatabaseAtomically(source, others);
    const std::string planted =
        Bytes(LeaveOnly("replace-planted", "stale.db", "-wal").string() + "-wal");
    SetMode(folder, 01777);
    const int plant = PlantAsNobody(folder, "others.db-wal", planted);
    if (plant == -1)
        GTEST_SKIP() << "this process cannot act as another user";
    ASSERT_EQ(plant, 0);
    // The log stays from when the folder was shared; the folder is the person's alone now.
    SetMode(folder, 0755);
    const std::string old = Bytes(others);

    CopyDatabaseAtomically(source, own);
    EXPECT_EQ(SideFileRefusal([&] { CopyDatabaseAtomically(source, others); }),
              FileExists(others.string() + "-wal"));
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"own.db", "others.db", "others.db-wal"}));
    EXPECT_EQ(Bytes(others), old);
    EXPECT_EQ(Bytes(others.string() + "-wal"), planted);
    EXPECT_EQ(Sqlite3(own, "PRAGMA integrity_check; SELECT group_concat(name) FROM sqlite_schema; "
                           "SELECT count(*) FROM t;"),
              "ok\nt\n3\n");
}

// A log that appears at the name while the file is being placed - after the last look, before
// the rename - is seen right after the rename: the placed file is taken away again and the
// operation is refused naming the log, which stays as it came. A move keeps its original,
// registered; over a database being replaced the name is left empty (the old file was replaced).
// A person's file that appears at a new name meanwhile is refused the same way, never replaced;
// a log that appears while the file is still being built is refused before it is placed at all.
TEST(StoreSideFiles, AFileThatAppearsAsTheNewFileIsPlacedIsSeenAndKept) {
    SampleStore();
    const fs::path database = DatabaseFile(sample::kDatabase);
    const std::string before = SampleAsRead();
    const std::string stale = Bytes(LeaveOnly("raced-stale", "stale.db", "-wal").string() + "-wal");
    const auto copy = [](const fs::path &target) {
        CopyDatabaseAtomically(DatabaseFile(sample::kDatabase), target);
    };
    const auto move = [](const fs::path &target) {
        install::MoveDatabase(L"", sample::kDatabase, kVendorSqliteFile, L"", target, L"");
    };
    const auto create = [](const fs::path &target) {
        Repository::Create(target, RepositoryOptions());
    };
    const struct {
        const char *name;
        const char *stopAt;  // where the work is held while the file appears
        bool existing;       // a database stands at the name, to be replaced
        const char *appears; // the suffix of what appears: "" for the file's own name
        std::function<void(const fs::path &)> make;
    } cases[] = {
        {"copy to a new name", "PlaceFile", false, "-wal", copy},
        {"move database", "PlaceFile", false, "-wal", move},
        {"create repository", "PlaceFile", false, "-wal", create},
        {"copy over a database", "PlaceFile", true, "-wal", copy},
        {"move database to a name a file comes to", "PlaceFile", false, "", move},
        // Seen by the look right before the rename, so the file is never placed.
        {"create repository, a log coming while it is built", "BeginWrite", false, "-wal", create},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = lumarc::testing::MakeScratchDir("raced-" + std::to_string(++n));
        const fs::path target = folder / "raced.db";
        if (c.existing)
            Repository::Create(target, RepositoryOptions());
        const std::string appeared = target.string() + c.appears;
        const std::string bytes = *c.appears ? stale : std::string("the person's own");

        EXPECT_EQ(RefusalWithMeanwhile(
                      c.stopAt, [&] { c.make(target); },
                      [&] {
                          ASSERT_FALSE(fs::exists(appeared));
                          lumarc::testing::WriteFile(appeared, bytes);
                      }),
                  FileExists(appeared));
        EXPECT_EQ(FilesIn(folder), std::set<std::string>{"raced.db" + std::string(c.appears)});
        EXPECT_EQ(Bytes(appeared), bytes);
        EXPECT_EQ(DatabaseFile(sample::kDatabase), database);
    }
    EXPECT_EQ(SampleAsRead(), before);
}

} // namespace
} // namespace lumarc::store
