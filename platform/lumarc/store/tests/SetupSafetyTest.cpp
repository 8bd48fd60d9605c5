// Set-up against hostile input: database names that would leave the set's folder or that no
// file name can hold, and a sample set-up killed half-way.
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;
using testing::DatabaseFile;
using testing::RepositoryFile;
using testing::SampleStore;
using testing::Sqlite3;

// Every file below the test's temporary root (the parent of $LUMARC_HOME), so that a file
// written beside the home folder shows up too.
std::set<fs::path> FilesAround() {
    std::set<fs::path> files;
    fs::path root = StoreHome().parent_path();
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root))
        files.insert(entry.path());
    return files;
}

TEST(DatabaseNames, ANameNoFileCanSafelyHoldIsRefusedBeforeAnythingIsWritten) {
    SampleStore(L"names");
    std::unique_ptr<Repository> repository = std::make_unique<Repository>(RepositoryFile(L"names"));
    const std::wstring hostile[] = {
        L"../escaped",
        L"..",
        L"sub/dir",
        L"sub\\dir",
        L"a..b",
        L"/tmp/absolute",
        L"tab\there",
        L"line\nbreak",
        L"colon:ads",
        L"star*",
        L"pipe|name",
        L"quote\"",
        L"\x7f"
        L"del",
        L"\x85next",
        std::wstring(200, L'x'),
    };
    std::set<fs::path> before = FilesAround();
    std::string listed = Sqlite3(RepositoryFile(L"names"), "SELECT name FROM databases;");
    for (const std::wstring &name : hostile) {
        SCOPED_TRACE(text::ToUtf8(name));
        NewDatabase request;
        request.name = name;
        request.schema = sample::kSchema;
        try {
            CreateDatabase(*repository, L"names", request);
            ADD_FAILURE() << "created";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.Message(), msg::kUnsafeDatabaseName);
        }
    }
    EXPECT_EQ(FilesAround(), before);
    EXPECT_EQ(Sqlite3(RepositoryFile(L"names"), "SELECT name FROM databases;"), listed);

    // The rule leaves ordinary names alone, non-ASCII ones included.
    NewDatabase plain;
    plain.name = L"Q\u00c4-2 test";
    plain.schema = sample::kSchema;
    DatabaseEntry made = CreateDatabase(*repository, L"names", plain);
    EXPECT_EQ(made.path.parent_path(), RepositoryFile(L"names").parent_path());
    EXPECT_TRUE(fs::exists(made.path));
}

TEST(DatabaseNames, SetUpOperationsNamingADatabaseRefuseTheSameNames) {
    SampleStore(L"moves");
    fs::path target = StoreHome().parent_path() / "moved.db";
    for (const std::wstring &name : {std::wstring(L"../MASTR"), std::wstring(L"SAMPL/..")}) {
        SCOPED_TRACE(text::ToUtf8(name));
        for (bool move : {true, false}) {
            try {
                if (move)
                    install::MoveDatabase(L"moves", name, kVendorSqliteFile, L"", target, L"");
                else
                    install::RelocateDatabase(L"moves", name, kVendorSqliteFile, L"", target, L"");
                ADD_FAILURE() << "done";
            } catch (const StoreError &error) {
                EXPECT_EQ(error.Message(), msg::kUnsafeDatabaseName);
            }
        }
    }
    EXPECT_FALSE(fs::exists(target));
}

// The child builds the installation and is killed with SIGKILL at the fault point; no unwinding
// or clean-up of its own runs, as with a set-up killed from outside.
int BuildAndGetKilled(const std::wstring &set, const char *operation, int nthCall) {
    pid_t child = ::fork();
    if (child == 0) {
        FailOnCall(operation, nthCall, FaultAction::Kill);
        sample::SampleOptions options;
        options.connectionSet = set;
        try {
            sample::BuildSampleInstallation(options);
        } catch (...) {
        }
        ::_exit(0); // not killed: the parent sees a normal exit and fails
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

std::vector<std::string> HiddenFolders() {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(StoreHome())) {
        std::string name = entry.path().filename().string();
        if (name.rfind('.', 0) == 0)
            names.push_back(name);
    }
    return names;
}

TEST(SampleInstallation, AKilledSetUpLeavesNoSetAndTheNextRunBuildsItWhole) {
    testing::UseFastPasswordHashes();
    // Killed while the repository is made, then while the records are committed.
    const std::pair<const char *, int> points[] = {{"CreateDatabase", 1}, {"Commit", 4}};
    for (const auto &[operation, nth] : points) {
        SCOPED_TRACE(operation);
        ASSERT_EQ(BuildAndGetKilled(L"killed", operation, nth), SIGKILL);
        EXPECT_FALSE(fs::exists(ConnectionSetDirectory(L"killed")));
        EXPECT_EQ(HiddenFolders().size(), 1u); // the child's staging folder, left behind
        // Neither the set nor the half-built staging set is offered to anyone.
        for (const std::wstring &set : ConnectionSets()) {
            EXPECT_NE(set, L"killed");
            EXPECT_NE(set[0], L'.') << text::ToUtf8(set);
        }
    }

    sample::SampleOptions options;
    options.connectionSet = L"killed";
    sample::BuildSampleInstallation(options);
    EXPECT_TRUE(HiddenFolders().empty()); // the dead set-ups' folders are gone
    fs::path database = DatabaseFile(sample::kDatabase, L"killed");
    EXPECT_EQ(database.parent_path(), ConnectionSetDirectory(L"killed"));
    EXPECT_EQ(Sqlite3(database, "SELECT count(*) > 0 FROM Defect;"), "1\n");
    EXPECT_EQ(Sqlite3(RepositoryFile(L"killed"),
                      "SELECT count(*) FROM databases WHERE path LIKE '%staging%';"),
              "0\n");
}

} // namespace
} // namespace lumarc::store
