// Set-up operations on the store's files (the InstallX family) and the master user.
#include "lmmetadata.h"

#include <windows.h>

#include "lumarc/metadata/StoreCall.h"
#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FileOps.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;
using lumarc::metadata::testing::Contains;
using lumarc::metadata::testing::FailureOf;
using lumarc::metadata::testing::LogOn;
using lumarc::metadata::testing::LogOnDesigner;
using lumarc::store::testing::DatabaseFile;
using lumarc::store::testing::RepositoryFile;
using lumarc::store::testing::Sqlite3;

// The set-up calls and their results use wide strings, so paths pass through here both as
// arguments and as expected values. The narrow path is read as UTF-8.
CString Wide(const fs::path &path) {
    return CString(lumarc::text::FromUtf8(path.string()).c_str());
}

// Gives each test the sample store and a scratch folder for files it creates or moves. none_ fills
// the two array arguments these tests do not use, and error_ receives the message of the latest
// set-up call, so it has to be checked before the next call.
class Setup : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        scratch_ = lumarc::testing::MakeScratchDir("setup");
    }
    fs::path scratch_;
    CStringArray none_;
    CString error_;
};

// The set-up calls report through their return value, 0 for success and 1 for failure, with the
// reason in error_. The flags run parallel to the databases: flags[0] belongs to databases[0],
// here "SAMPL", and 0 means that it needs no upgrade.
TEST_F(Setup, TheInstalledRepositoryDescribesItselfAndNeedsNoUpgrade) {
    CString dbSet, server, db, unused, roUser, roPassword, admin, adminPassword, rwUser, rwPassword,
        options;
    AdDbVendor_t vendor = 0;
    CStringArray hostnames, protocols, databases;
    AdUpgradeStatus_t status = 0;
    CWordArray flags;
    EXPECT_EQ(AdMasterdataMgr::InstallXDescribeLastInstalledSchemaRepo(
                  L"", &dbSet, &vendor, &server, &db, &unused, &roUser, &roPassword, &admin,
                  &adminPassword, &rwUser, &rwPassword, &options, &hostnames, &protocols, &status,
                  &databases, &flags, &error_),
              0);
    EXPECT_EQ(vendor, AD_VENDOR_SQLITE);
    EXPECT_EQ(db, Wide(RepositoryFile()));
    EXPECT_EQ(status, 1);
    ASSERT_EQ(databases.GetSize(), 1);
    EXPECT_EQ(databases[0], CString(L"SAMPL"));
    EXPECT_EQ(flags[0], 0);

    EXPECT_EQ(AdMasterdataMgr::InstallXIsSystemUpgradeRequired(2, L"", db, L"", L"", L"", status,
                                                               databases, flags, error_),
              0);
    // The arrays filled by the first call are passed in again. The size must still be 1; a call
    // that appended its results would leave two flags.
    EXPECT_EQ(flags.GetSize(), 1);
    EXPECT_EQ(flags[0], 0);
    // A user database is a valid SQLite file too, but it is refused here, so being able to open
    // the file is not enough to pass as a repository.
    EXPECT_EQ(AdMasterdataMgr::InstallXIsSystemUpgradeRequired(2, L"", Wide(DatabaseFile(L"SAMPL")),
                                                               L"", L"", L"", status, databases,
                                                               flags, error_),
              1);
    EXPECT_TRUE(Contains(error_, L"is not a schema repository"));
    // An unsupported vendor also ends in a return value of 1 with a message that gives the number,
    // not in an exception.
    EXPECT_EQ(AdMasterdataMgr::InstallXIsSystemUpgradeRequired(1, L"srv", L"x", L"", L"", L"",
                                                               status, databases, flags, error_),
              1);
    EXPECT_TRUE(Contains(error_, L"vendor 1 is not supported"));
}

// The same repository file is registered under a second set name, and a log-on through "office"
// then reaches the same users and databases without copying anything.
TEST_F(Setup, ARegisteredRepositoryServesAnotherConnectionSet) {
    EXPECT_EQ(AdMasterdataMgr::InstallXClientRegisterSchemaRepo(
                  L"office", L"SQLITE", L"", Wide(RepositoryFile()), L"reader", L"", L"", error_),
              0)
        << std::wstring(error_.GetString()).size();
    AdSessionPtr session = LogOn(sample::kAlice, L"SAMPL", L"office");
    EXPECT_EQ(session->GetSessionDbSetName(), CString(L"office"));
    // Repeats the registration under the same name but with a user database as the file. It has to
    // be refused, because a set pointing there would have no schema repository behind it.
    EXPECT_EQ(AdMasterdataMgr::InstallXClientRegisterSchemaRepo(
                  L"office", L"SQLITE", L"", Wide(DatabaseFile(L"SAMPL")), L"", L"", L"", error_),
              1);
    EXPECT_TRUE(Contains(error_, L"is not a schema repository"));
}

TEST_F(Setup, MovingTheRepositoryCopiesItAndRegistersTheCopy) {
    fs::path target = scratch_ / "moved-MASTR.db";
    // With a wrong password the call must fail and leave no file at the target, so a refused
    // attempt cannot stand in the way of the next one, which uses the same path.
    EXPECT_EQ(AdMasterdataMgr::InstallXConvertSchemaRepo(
                  L"", L"admin", L"wrong", L"SQLITE", L"", Wide(target), L"", L"", L"", L"", L"",
                  L"", L"", none_, none_, nullptr, nullptr, error_),
              1);
    EXPECT_TRUE(Contains(error_, L"was refused"));
    EXPECT_FALSE(fs::exists(target));

    EXPECT_EQ(AdMasterdataMgr::InstallXConvertSchemaRepo(
                  L"", sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(), L"SQLITE",
                  L"", Wide(target), L"", L"", L"", L"", L"", L"", L"", none_, none_, nullptr,
                  nullptr, error_),
              0);
    // RepositoryFile reports the registered place, so it now gives the target. The users are
    // counted in that file directly, and bob's log-on shows that sessions also work with the moved
    // repository.
    EXPECT_EQ(RepositoryFile(), target);
    EXPECT_EQ(Sqlite3(target, "SELECT count(*) FROM users;"), "5\n");
    EXPECT_TRUE(LogOn(sample::kBob) != NULL);
    // The target is now the repository's own place. The same request is therefore refused, with a
    // message that says so.
    EXPECT_EQ(AdMasterdataMgr::InstallXConvertSchemaRepo(
                  L"", sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(), L"SQLITE",
                  L"", Wide(target), L"", L"", L"", L"", L"", L"", L"", none_, none_, nullptr,
                  nullptr, error_),
              1);
    EXPECT_TRUE(Contains(error_, L"where the database already is"));
}

// Runs the same move twice, first with a fault and then without. After the failure the target is
// absent and the old file is both present and still registered; after the success the reverse
// holds. At no point may the registration name a file that is not there.
TEST_F(Setup, MovingAUserDatabaseIsAllOrNothing) {
    fs::path before = DatabaseFile(L"SAMPL");
    fs::path target = scratch_ / "SAMPL-moved.db";
    // Fails the first MoveFile call only, so the second attempt with the same arguments goes
    // through.
    lumarc::store::FailOnCall("MoveFile", 1);
    EXPECT_EQ(AdMasterdataMgr::InstallXConvertDb(sample::kAdmin.login.c_str(),
                                                 sample::kAdmin.password.c_str(), L"SAMPL", L"",
                                                 L"SQLITE", L"", Wide(target), L"", L"", L"", L"",
                                                 L"", none_, none_, nullptr, nullptr, error_),
              1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(DatabaseFile(L"SAMPL"), before);
    EXPECT_TRUE(fs::exists(before));

    EXPECT_EQ(AdMasterdataMgr::InstallXConvertDb(sample::kAdmin.login.c_str(),
                                                 sample::kAdmin.password.c_str(), L"SAMPL", L"",
                                                 L"SQLITE", L"", Wide(target), L"", L"", L"", L"",
                                                 L"", none_, none_, nullptr, nullptr, error_),
              0);
    // The old file is gone after a successful move, so the database does not remain in two places
    // where the copies could drift apart.
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(DatabaseFile(L"SAMPL"), target);
    EXPECT_EQ(Sqlite3(target, "SELECT count(*) FROM Defect;"), "4\n");
    EXPECT_TRUE(LogOn(sample::kAlice) != NULL);
}

// A refused move says why and what the person may do, in the store's own words as the set-up
// calls give them: a folder other users may make files in is named, and a file at the target
// that no database of the set is - what a move ended before registering its copy leaves - is
// named as such. Where there is nothing to add, the message ends with its first sentence.
TEST_F(Setup, ARefusedMoveSaysWhyAndWhatToDo) {
    const fs::path before = DatabaseFile(L"SAMPL");
    const fs::path shared = scratch_ / "shared";
    fs::create_directory(shared);
    // Everyone may write here, and the sticky bit is set, as is usual for a shared temporary
    // folder. That bit keeps users from removing each other's files but still lets anyone create
    // new ones, so the folder must be refused even so.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // Only the target differs between the attempts. The lambda returns the call's 0 or 1 and
    // leaves the text in error_, which the next attempt overwrites.
    const auto move = [&](const fs::path &target) {
        return AdMasterdataMgr::InstallXConvertDb(
            sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(), L"SAMPL", L"", L"SQLITE",
            L"", Wide(target), L"", L"", L"", L"", L"", none_, none_, nullptr, nullptr, error_);
    };
    EXPECT_EQ(move(shared / "SAMPL.db"), 1);
    EXPECT_TRUE(
        Contains(error_, (L"No database is placed in \"" + lumarc::text::FromUtf8(shared.string()) +
                          L"\": other users may make or rename files there")
                             .c_str()))
        << error_.GetString();
    EXPECT_TRUE(Contains(error_, L"Choose a folder that only you")) << error_.GetString();
    // The refused move must leave nothing behind in the folder, not even a partial or temporary
    // file.
    EXPECT_TRUE(fs::is_empty(shared));

    // Makes a complete copy of the database without registering it, so the file is sound but no
    // database of the set lives there.
    const fs::path left = scratch_ / "left.db";
    lumarc::store::CopyDatabaseAtomically(before, left);
    EXPECT_EQ(move(left), 1);
    EXPECT_TRUE(Contains(error_, L"already exists. It is no database of this connection set"))
        << error_.GetString();
    // A leftover "%_" would mean that a placeholder of the message text had not been replaced by
    // its value.
    EXPECT_FALSE(Contains(error_, L"%_")) << error_.GetString();
    EXPECT_EQ(DatabaseFile(L"SAMPL"), before);

    // Creating a repository over the same file must throw. If it returns normally, ADD_FAILURE
    // marks the test as failed, since otherwise a missing exception would go unnoticed.
    try {
        lumarc::store::Repository::Create(left, lumarc::store::RepositoryOptions());
        ADD_FAILURE() << "a file over an existing one";
    } catch (const lumarc::store::StoreError &error) {
        // Compares the whole message instead of searching in it, so any advice added after the
        // first sentence would make the check fail.
        EXPECT_EQ(
            lumarc::metadata::StoreMessage(error.Message(), error.Params()).GetFullMsg(),
            CString((L"The file \"" + lumarc::text::FromUtf8(left.string()) + L"\" already exists.")
                        .c_str()));
    }
}

// Relocating does not move any data: the test copies the file itself, and the call only changes
// where the set looks for "SAMPL". The second call names the repository file, which is no user
// database. It is refused, and the earlier location stays in force.
TEST_F(Setup, RelocatingRecordsWhereADatabaseCopyNowLives) {
    fs::path copy = scratch_ / "copy.db";
    fs::copy_file(DatabaseFile(L"SAMPL"), copy);
    EXPECT_EQ(AdMasterdataMgr::InstallXRelocateDb(
                  L"", sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(), L"SAMPL",
                  L"SQLITE", L"", Wide(copy), L"", L"", L"", L"", L"", none_, none_, error_, 0),
              0);
    EXPECT_EQ(DatabaseFile(L"SAMPL"), copy);
    EXPECT_EQ(AdMasterdataMgr::InstallXRelocateDb(L"", sample::kAdmin.login.c_str(),
                                                  sample::kAdmin.password.c_str(), L"SAMPL",
                                                  L"SQLITE", L"", Wide(RepositoryFile()), L"", L"",
                                                  L"", L"", L"", none_, none_, error_, 0),
              1);
    EXPECT_EQ(DatabaseFile(L"SAMPL"), copy);
}

// A lock keeps users from logging on to a database until it is lifted. The unlock call finds the
// database by its file, not by its name in the set.
TEST_F(Setup, UnlockingReopensADatabaseToUsers) {
    {
        // The repository object lives only in this block, so the test's own access to the file has
        // ended before the log-on below.
        lumarc::store::Repository repository(RepositoryFile());
        lumarc::store::SetDatabaseLocked(repository, L"SAMPL", true);
    }
    EXPECT_TRUE(Contains(FailureOf([] { LogOn(sample::kAlice); }).c_str(), L"is locked"));
    EXPECT_EQ(AdMasterdataMgr::InstallXUnlockUserDb(L"SQLITE", L"", Wide(DatabaseFile(L"SAMPL")),
                                                    L"", L"", L"", error_),
              0);
    EXPECT_TRUE(LogOn(sample::kAlice) != NULL);
    // Nothing in this test has locked the repository, and the call still succeeds, so unlocking
    // can be repeated without harm. A path with no file behind it does fail, as the last check
    // shows.
    EXPECT_EQ(AdMasterdataMgr::InstallXUnlockSchemaRepo(L"SQLITE", L"", Wide(RepositoryFile()), L"",
                                                        L"", L"", error_),
              0);
    EXPECT_EQ(AdMasterdataMgr::InstallXUnlockUserDb(L"SQLITE", L"", L"/no/such.db", L"", L"", L"",
                                                    error_),
              1);
}

// The expected code page is taken from GetACP at run time and not written as a number, so the test
// holds whatever code page the platform is set to.
TEST_F(Setup, DataCodePageFollowsThePlatform) {
    EXPECT_EQ(AdMasterdataMgr::InstallXSetDataCodePageToPlatformCP(L"", 1, error_), 0);
    EXPECT_EQ(error_, CString());
    EXPECT_EQ(LogOn(sample::kAlice)->GetDataCodePage(), GetACP());
    // The string starts out non-empty so that the check can tell a call that clears it from one
    // that leaves it untouched.
    CString options = L"x";
    EXPECT_EQ(AdMasterdataMgr::InstallXGetDefaultConnectOptions(2, options), 0);
    EXPECT_EQ(options, CString());
}

// Each vendor number from 1 to 5 has to survive the way to its name and back, so no two of them
// may share a name. An unrecognized name gives AD_VENDOR_UNKNOWN, and the number 0 gives an empty
// string; neither is a failure.
TEST(VendorNames, RoundTripWithoutCase) {
    for (AdDbVendor_t vendor = 1; vendor <= 5; ++vendor)
        EXPECT_EQ(AdStringToDbVendor(AdDbVendorToString(vendor)), vendor);
    EXPECT_EQ(AdStringToDbVendor(L"sqlite"), AD_VENDOR_SQLITE);
    EXPECT_EQ(AdStringToDbVendor(L"none such"), AD_VENDOR_UNKNOWN);
    EXPECT_EQ(AdDbVendorToString(0), CString());
}

// Sets up the store but opens no session, because the test itself logs on as different users and
// with different passwords.
class MasterUser : public ::testing::Test {
protected:
    void SetUp() override { lumarc::store::testing::SampleStore(); }
};

// A user may read and change their own record but not another's. The change passes through three
// stages: it is made in the session, committed to the repository, and then carried into each user
// database by a separate call.
TEST_F(MasterUser, UsersChangeTheirOwnRecordAndCarryItIntoTheirDatabases) {
    AdSessionPtr schema = LogOnDesigner(sample::kBob);
    EXPECT_TRUE(Contains(FailureOf([&] { GetMasterUser(schema, L"alice"); }).c_str(),
                         L"\"bob\" has no right"));
    AdMasterUser *bob = GetMasterUser(schema, L"bob");
    bob->SetPhone(L"+1 555 0199");
    // The setter takes the malformed address without complaint; only ValidateMasterUserInfo
    // reports it. Callers therefore have to validate before they commit.
    bob->SetEmail(L"not-an-address");
    CStringArray problems;
    ValidateMasterUserInfo(schema, problems);
    ASSERT_EQ(problems.GetSize(), 1);
    EXPECT_TRUE(Contains(problems[0], L"not an e-mail address"));
    bob->SetEmail(L"robert@example.com");
    bob->SetPassword(L"new-secret");
    // The array still holds the earlier message when it is passed in again. A size of 0 afterwards
    // shows that the call empties it first.
    ValidateMasterUserInfo(schema, problems);
    EXPECT_EQ(problems.GetSize(), 0);
    // The commit has to come before UpgradeMasterUserInfo, which is what brings the record into
    // the user database.
    CommitMasterUserInfo(schema);

    AdDatabaseDescSetPtr reachable = GetAccessibleDatabases(L"MASTR", L"bob", L"");
    // Asserted, not just expected, because the next line takes the first item of the set.
    ASSERT_EQ(reachable->GetLength(), 1);
    UpgradeMasterUserInfo(schema, GetDatabase(schema, reachable->GetItem(0)->GetName()));
    // The two changed fields arrive, while the full name, which the test never sets, keeps its
    // value. The sqlite3 output separates the columns with "|".
    EXPECT_EQ(Sqlite3(DatabaseFile(L"SAMPL"), "SELECT email, phone_number, full_name FROM users "
                                              "WHERE id = 'bob';"),
              "robert@example.com|+1 555 0199|Bob Baker\n");
    // The new password takes effect as well: the old one is refused at log-on, and a session
    // opened with the new one shows the new address.
    EXPECT_TRUE(Contains(FailureOf([] { LogOn(sample::kBob); }).c_str(), L"was refused"));
    AdSessionPtr again = LogOn({L"bob", L"new-secret"});
    EXPECT_EQ(again->GetSessionUserEmail(), CString(L"robert@example.com"));
    // A user who can reach no database gets an empty set, not null or a failure.
    EXPECT_EQ(GetAccessibleDatabases(L"MASTR", L"dave", L"")->GetLength(), 0);
}

} // namespace
