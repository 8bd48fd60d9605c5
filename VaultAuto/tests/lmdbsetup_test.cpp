// The database set-up class as an installer script drives it through IDispatch: connecting a
// client, moving, relocating and unlocking the sample repository and user database in temporary
// folders (the sqlite3 shell reads the files afterwards), the package operations, the location
// checks with their message boxes, and every failure with the error convention.
#include "dispatch_client.h"

#include "lumarc/com/server_library.h"
#include "lumarc/packages/PackageRecorder.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "lumarc/ui_driver.h"
#include "testing/test_support.h"

#include <wincrt.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;
using lumarc::store::testing::DatabaseFile;
using lumarc::store::testing::RepositoryFile;
using lumarc::store::testing::Sqlite3;
using vaultauto_test::Call;
using vaultauto_test::CallResult;
using vaultauto_test::CreateByProgId;
using vaultauto_test::ExpectMember;

// Runs the database set-up object through IDispatch on a sample installation in temporary folders.
// Wrappers on the fixture fill the long positional argument lists, and a test then reads the
// effect back from outside the object: which file the store has on record, what the sqlite3 shell
// finds in it, which message boxes came up, or which argument vector the package tool received.
// Answers to message boxes are queued before the call that raises them. Derived fixtures leave out
// the sample store or add the package calls.
const wchar_t kProgId[] = L"VaultAuto.LMDBSetup.1";
// ILMDBSetup's fixed interface id, as clients compiled against the type library know it.
const IID kSetupInterface = {
    0xF23F9C82, 0x4102, 0x4BF0, {0xBB, 0x14, 0x5B, 0xEB, 0x6A, 0xE2, 0xCF, 0x3D}};

std::wstring Wide(const fs::path &path) { return lumarc::text::FromUtf8(path.string()); }

// Wraps a text as a BSTR variant, which holds its own copy and so does not depend on the string
// passed in.
CComVariant Text(const std::wstring &text) { return CComVariant(text.c_str()); }

// A copy of a live store file taken the way SQLite wants it copied (the write-ahead log
// included).
void BackUp(const fs::path &from, const fs::path &to) {
    // The quotes keep a target path with blanks together as one argument of the shell command.
    Sqlite3(from, ".backup '" + to.string() + "'");
}

// Holds one set-up object, a scratch folder and a recording message box driver for each test. The
// wrappers pass arguments by position, so a change in a method's parameter order has to be
// followed here too.
class SetupScript : public vaultauto_test::ScriptHost {
protected:
    void SetUp() override {
        // SetUp runs on the finished object, so the virtual call reaches a derived fixture's
        // WantsSample.
        SetUpWithObject(L"VaultAuto.LMDBSetup", setup_, WantsSample());
        // A fatal failure in the base set-up returns only from that function; without this check
        // the rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        scratch_ = lumarc::testing::MakeScratchDir("vsetup");
        // The recorder lives outside the fixture, so calls from earlier tests have to be dropped
        // before LastVector can be relied on.
        lumarc::packages::ClearRecordedPackageCalls();
    }
    void TearDown() override { TearDownWithObject(setup_); }
    virtual bool WantsSample() const { return true; }

    CallResult SetActiveDBSet(const std::wstring &set) {
        return Call(setup_, L"SetActiveDBSet", {Text(set)});
    }
    // The defaults log on as the sample administrator, so that a test spells out only what it
    // varies. The two account pairs carry different values: if the object mixed up their places,
    // the logon would be refused.
    CallResult ConnectToMaster(const std::wstring &vendor, const std::wstring &path,
                               const std::wstring &login = sample::kAdmin.login,
                               const std::wstring &password = sample::kAdmin.password) {
        return Call(setup_, L"ConnectToMaster",
                    {Text(vendor), Text(L""), Text(path), Text(L"dbms"), Text(L"dbms-pw"),
                     Text(login), Text(password), Text(L"")});
    }
    // The administrator's account comes before the target's vendor and path here, whereas
    // ConnectToMaster takes vendor and path first.
    CallResult MoveMasterDb(const std::wstring &vendor, const std::wstring &path,
                            const std::wstring &adminPassword = sample::kAdmin.password) {
        return Call(setup_, L"MoveMasterDb",
                    {Text(sample::kAdmin.login), Text(adminPassword), Text(vendor), Text(L""),
                     Text(path), Text(L""), Text(L""), Text(L""), Text(L""), Text(L""), Text(L""),
                     Text(L""), Text(L"tcp,pipes"), Text(L"alpha,beta")});
    }
    CallResult RelocateMasterDB(const std::wstring &vendor, const std::wstring &path) {
        return Call(setup_, L"RelocateMasterDB",
                    {Text(vendor), Text(L""), Text(path), Text(L""), Text(L""), Text(L""),
                     Text(L""), Text(L"reader"), Text(L""), Text(L""), Text(L""), Text(L"")});
    }
    // MoveUserDB and RelocateUserDB take the same thirteen arguments, so one wrapper serves both
    // and `method` picks the call.
    CallResult UserDb(const wchar_t *method, const std::wstring &vendor, const std::wstring &path,
                      const std::wstring &adminPassword = sample::kAdmin.password) {
        return Call(setup_, method,
                    {Text(sample::kAdmin.login), Text(adminPassword), Text(L"SAMPL"), Text(vendor),
                     Text(L""), Text(path), Text(L""), Text(L""), Text(L""), Text(L""), Text(L""),
                     Text(L""), Text(L"")});
    }
    // Serves UnlockMasterDB and UnlockUserDB, which share a six-argument list.
    CallResult Unlock(const wchar_t *method, const std::wstring &vendor, const std::wstring &path) {
        return Call(setup_, method,
                    {Text(vendor), Text(L""), Text(path), Text(L""), Text(L""), Text(L"")});
    }

    // A failure reported by the convention, with exactly this text.
    static void ExpectFailure(const CallResult &result, const std::wstring &text) {
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(result.scode, E_FAIL);
        EXPECT_EQ(result.source, kProgId);
        EXPECT_EQ(result.description, text);
    }
    // A failure reported by the convention whose text holds `part`.
    static void ExpectFailureMentioning(const CallResult &result, const std::wstring &part) {
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(result.scode, E_FAIL);
        EXPECT_EQ(result.source, kProgId);
        EXPECT_NE(result.description.find(part), std::wstring::npos) << result.description;
    }

    // Reads the lock from the file itself, not through the store. The shell ends its answer with a
    // newline, so tests compare with "1\n" and "0\n". A repository keeps the value in repo_info, a
    // user database in db_info.
    static std::string RepositoryLock(const fs::path &file) {
        return Sqlite3(file, "SELECT value FROM repo_info WHERE key = 'locked';");
    }
    static std::string DatabaseLock(const fs::path &file) {
        return Sqlite3(file, "SELECT value FROM db_info WHERE key = 'locked';");
    }

    CComPtr<IDispatch> setup_;
    fs::path scratch_;
    // Must stay declared before installed_, which holds its address: members are destroyed in
    // reverse order, so the driver outlives the object that refers to it.
    lumarc::mfc::RecordingUiDriver driver_;
    lumarc::mfc::ScopedUiDriver installed_{&driver_};
};

TEST_F(SetupScript, TypeInformationGivesTheFixedDispatchIdsAndHelpStrings) {
    CComPtr<ITypeInfo> type;
    ASSERT_EQ(setup_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type), S_OK);
    // The help texts are written out because one breaks the pattern that ExpectMethods assumes:
    // RelocateMasterDB is documented as "method UpdateMasterLocation".
    const struct {
        const wchar_t *member;
        DISPID id;
        const wchar_t *help;
    } members[] = {
        {L"SetActiveDBSet", 1, L"method SetActiveDBSet"},
        {L"ConnectToMaster", 2, L"method ConnectToMaster"},
        {L"MoveMasterDb", 3, L"method MoveMasterDb"},
        {L"RelocateMasterDB", 4, L"method UpdateMasterLocation"},
        {L"RelocateUserDB", 5, L"method RelocateUserDB"},
        {L"MoveUserDB", 6, L"method MoveUserDB"},
        {L"UnlockMasterDB", 7, L"method UnlockMasterDB"},
        {L"UnlockUserDB", 8, L"method UnlockUserDB"},
        {L"RegisterPackage", 9, L"method RegisterPackage"},
        {L"InstallPackage", 10, L"method InstallPackage"},
        {L"ApplyPackage", 11, L"method ApplyPackage"},
        {L"GetDefaultConnectOptions", 12, L"method GetDefaultConnectOptions"},
    };
    for (const auto &member : members)
        ExpectMember(setup_, type, member.member, member.id, member.help);
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(setup_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&errors)),
              S_OK);
    // A client asks this before it reads the thread's error information. The answer must be yes
    // for the class's own interface, and the S_FALSE for IDispatch shows that it is not yes to
    // everything.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(kSetupInterface), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(SetupScript, ActiveSetIsTheProcessEnvironmentAndAnEmptyNameRemovesIt) {
    ASSERT_EQ(SetActiveDBSet(L"office").hr, S_OK);
    ASSERT_NE(_wgetenv(L"MK_TEST_DBSET_NAME"), nullptr);
    EXPECT_EQ(std::wstring(_wgetenv(L"MK_TEST_DBSET_NAME")), L"office");
    ASSERT_EQ(SetActiveDBSet(L"").hr, S_OK);
    // Null means that the variable is gone from the environment, not that it holds an empty text.
    EXPECT_EQ(_wgetenv(L"MK_TEST_DBSET_NAME"), nullptr);
}

TEST_F(SetupScript, DefaultConnectOptionsAreAlwaysAStringVariant) {
    // Mixes a vendor the store serves, one it does not support, an unknown one and no name at all.
    // None may lead to a failure or to an empty variant; the text of the options is left
    // unchecked.
    for (const wchar_t *vendor : {L"SQLITE", L"ENTERPRISE", L"NO_SUCH_VENDOR", L""}) {
        SCOPED_TRACE(vendor);
        CallResult result = Call(setup_, L"GetDefaultConnectOptions", {Text(vendor)});
        ASSERT_EQ(result.hr, S_OK);
        EXPECT_EQ(result.value.vt, VT_BSTR);
    }
}

TEST_F(SetupScript, ConnectToMasterRegistersTheRepositoryForTheActiveSet) {
    const fs::path master = RepositoryFile(L"default");
    ASSERT_EQ(SetActiveDBSet(L"office").hr, S_OK);
    CallResult result = ConnectToMaster(L"SQLITE", Wide(master));
    ASSERT_EQ(result.hr, S_OK) << result.description;
    // Set "office" now leads to the very file that set "default" uses: connecting registers the
    // repository in place and makes no copy.
    EXPECT_EQ(RepositoryFile(L"office"), master);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    // The code-page step set the platform's page on the repository and its database.
    std::string page = std::to_string(GetACP()) + "\n";
    EXPECT_EQ(Sqlite3(master, "SELECT value FROM repo_info WHERE key = "
                              "'data_code_page';"),
              page);
}

TEST_F(SetupScript, ConnectToMasterChecksTheLoginAgainstTheRepository) {
    const fs::path master = RepositoryFile(L"default");
    ASSERT_EQ(SetActiveDBSet(L"office").hr, S_OK);
    CallResult wrong =
        ConnectToMaster(L"SQLITE", Wide(master), sample::kAdmin.login, L"not-the-password");
    ExpectFailureMentioning(wrong, sample::kAdmin.login);
    CallResult unknown = ConnectToMaster(L"SQLITE", Wide(master), L"nobody", L"x");
    EXPECT_EQ(unknown.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(unknown.source, kProgId);
    EXPECT_FALSE(unknown.description.empty());
    // Neither refused logon may leave the repository registered for the active set.
    EXPECT_NE(RepositoryFile(L"office"), master);
}

TEST_F(SetupScript, ConnectToMasterRefusesWhatIsNotARepository) {
    // A missing file: the box says so, then the method fails with "Invalid database".
    CallResult missing = ConnectToMaster(L"SQLITE_SHARED", Wide(scratch_ / "none.db"));
    ExpectFailure(missing, L"Invalid database");
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].text,
              L"The specified schema repository is invalid or does not exists. Please try again.");
    // The low four bits of the type hold the button set; masking them out keeps icon and
    // default-button flags from disturbing the comparison.
    EXPECT_EQ(driver_.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_OK));

    // A user database in place of a repository: the upgrade query fails (message 101 first).
    CallResult user = ConnectToMaster(L"SQLITE", Wide(DatabaseFile(L"SAMPL")));
    ExpectFailureMentioning(user, L"Error in determining system upgrade information.\n Possibly "
                                  L"invalid database. \n");
    // The description joins a fixed introduction with the store's own reason, so the two parts are
    // looked for separately.
    EXPECT_NE(user.description.find(L"is not a schema repository"), std::wstring::npos);
}

TEST_F(SetupScript, ACodePageFailureIsPrefixedWithoutABlank) {
    ASSERT_EQ(SetActiveDBSet(L"office").hr, S_OK);
    // The registration is the first set-up step of the store, the code page the second.
    lumarc::store::FailOnCall("Setup", 2);
    CallResult result = ConnectToMaster(L"SQLITE", Wide(RepositoryFile(L"default")));
    ExpectFailureMentioning(result, L"CodePage:");
    // With a start position of 0, rfind can match only at the very front, which makes this a
    // prefix test.
    EXPECT_EQ(result.description.rfind(L"CodePage:", 0), 0u);
    // The prefix is nine characters long, so index 9 is the first character of the text that
    // follows it. "CodePage: text" would fail here, "CodePage:text" passes.
    EXPECT_NE(result.description.substr(9, 1), L" ");
}

TEST_F(SetupScript, MoveMasterDbCopiesTheRepositoryAndRegistersTheCopy) {
    fs::path target = scratch_ / "moved" / "MASTR.db";
    // Only the folder is created: a missing folder would be refused, and an existing file would
    // bring up the overwrite question.
    fs::create_directories(target.parent_path());
    CallResult result = MoveMasterDb(L"SQLITE", Wide(target));
    ASSERT_EQ(result.hr, S_OK) << result.description;
    // The store's record has to have switched to the copy; a copied file alone would not be
    // enough.
    EXPECT_EQ(RepositoryFile(), target);
    // An account and the list of databases are both looked up, to show that the repository's
    // contents came along and not just an empty schema.
    EXPECT_EQ(Sqlite3(target, "SELECT login_name FROM users WHERE login_name = 'admin';"),
              "admin\n");
    EXPECT_EQ(Sqlite3(target, "SELECT name FROM databases;"), "SAMPL\n");
}

TEST_F(SetupScript, MoveMasterDbChecksTheTargetPathWithoutChangingDirectory) {
    fs::create_directories(scratch_ / "taken");
    // The current directory belongs to the whole process, so a path check that changed it would
    // disturb unrelated code. It is noted here and compared after every case.
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The three cases are a name without a folder, the path of an existing folder, and a file in a
    // folder that does not exist. The texts are compared whole, so the double blanks and the slash
    // after the missing folder count.
    const struct {
        std::wstring path;
        std::wstring text;
    } cases[] = {
        {L"MASTR2.db", L"Please specify the full path of your filename."},
        {Wide(scratch_ / "taken"), L"A directory with the name  \"" + Wide(scratch_ / "taken") +
                                       L"\" already exists. Please specify different name"},
        {Wide(scratch_ / "missing" / "MASTR.db"),
         L"The specified directory  \"" + Wide(scratch_ / "missing") + L"/\" does not exist"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.path);
        ExpectFailure(MoveMasterDb(L"SQLITE", entry.path), entry.text);
        char after[4096] = {};
        ASSERT_NE(getcwd(after, sizeof after), nullptr);
        EXPECT_STREQ(after, before);
    }
    // These refusals reach the script through the error description alone, without a box.
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SetupScript, MoveMasterDbOntoTheSameFileByAnotherNameIsRefused) {
    fs::path repository = RepositoryFile();
    // The same file reached through ".." and through a link to its folder.
    fs::path dotted = repository.parent_path() / ".." / repository.parent_path().filename() /
                      repository.filename();
    fs::create_directory_symlink(repository.parent_path(), scratch_ / "link");
    // Neither spelling equals the recorded path as text, so comparing strings would let both
    // through; the method has to notice that they lead to the same file.
    for (const fs::path &other : {dotted, scratch_ / "link" / repository.filename()}) {
        SCOPED_TRACE(other.string());
        // The file exists, so the overwrite question comes first; Yes lets the check go on.
        driver_.messageBoxAnswers.push_back(IDYES);
        ExpectFailure(MoveMasterDb(L"SQLITE", Wide(other)),
                      L"The source and target schema repositories are the same database. "
                      L"Please change the target.");
    }
    // The refused moves must not have touched the registration, although the overwrite question
    // was answered with Yes.
    EXPECT_EQ(RepositoryFile(), repository);
}

TEST_F(SetupScript, MoveMasterDbOntoAnExistingFileAsksFirst) {
    fs::path existing = scratch_ / "existing.db";
    BackUp(RepositoryFile(), existing);
    // A No ends the call with the same general text that a missing repository file gives, so the
    // script cannot tell the two apart by the description.
    driver_.messageBoxAnswers.push_back(IDNO);
    ExpectFailure(MoveMasterDb(L"SQLITE_SHARED", Wide(existing)), L"Invalid database");
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].text, L"Database file \"" + Wide(existing) +
                                                L"\" specified already exists. Do you want to "
                                                L"overwrite it?\n");
    EXPECT_EQ(driver_.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    // The second of the Yes and No buttons is the default, so confirming the box without choosing
    // does not agree to overwriting.
    EXPECT_EQ(driver_.messageBoxes[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));

    // Yes: the store itself never overwrites a database.
    driver_.messageBoxAnswers.push_back(IDYES);
    ExpectFailureMentioning(MoveMasterDb(L"SQLITE_SHARED", Wide(existing)), L"already exists");
}

TEST_F(SetupScript, MoveMasterDbNeedsTheProductAdministrator) {
    fs::path target = scratch_ / "MASTR.db";
    ExpectFailureMentioning(MoveMasterDb(L"SQLITE", Wide(target), L"wrong"), L"refused");
    // A refused administrator must leave nothing behind at the target path.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(SetupScript, MoveMasterDbFailureInTheStoreLeavesNoCopy) {
    fs::path target = scratch_ / "MASTR.db";
    // Makes the store's file step fail inside the move, so that the checks below see what the
    // method leaves when it breaks off.
    lumarc::store::FailOnCall("MoveFile", 1);
    CallResult result = MoveMasterDb(L"SQLITE", Wide(target));
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.source, kProgId);
    EXPECT_FALSE(result.description.empty());
    EXPECT_FALSE(fs::exists(target));
    // If the registration already named the target, the installation would be looking for its
    // repository in a file that does not exist.
    EXPECT_NE(RepositoryFile(), target);
}

TEST_F(SetupScript, RelocateMasterDBRegistersACopyWithoutAsking) {
    fs::path copy = scratch_ / "copy-MASTR.db";
    // Relocating only records where a repository already lies, so the file has to be there
    // beforehand. That is also why its existence must not raise the overwrite question that a move
    // asks.
    BackUp(RepositoryFile(), copy);
    CallResult result = RelocateMasterDB(L"SQLITE", Wide(copy));
    ASSERT_EQ(result.hr, S_OK) << result.description;
    EXPECT_EQ(RepositoryFile(), copy);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SetupScript, AMissingUserDatabaseFileMeansTheRepositoryNeedsAnUpgrade) {
    fs::path repository = RepositoryFile();
    fs::path database = DatabaseFile(L"SAMPL");
    // The lock is set while the file is still in its place, so that the unlock at the end has
    // something to clear. The temporary repository object is destroyed at the end of this
    // statement, before the file is renamed.
    lumarc::store::SetDatabaseLocked(*std::make_unique<lumarc::store::Repository>(repository),
                                     L"SAMPL", true);
    // The repository keeps the old path on record, which leaves it with an entry whose file is
    // missing.
    fs::rename(database, scratch_ / "away.db");
    std::wstring upgrade =
        L"The schema repository \"" + Wide(repository) + L"\" specified requires an upgrade.";
    // Relocating and unlocking the repository both run the upgrade check, so they must give the
    // same text.
    ExpectFailure(RelocateMasterDB(L"SQLITE", Wide(repository)), upgrade);
    ExpectFailure(Unlock(L"UnlockMasterDB", L"SQLITE", Wide(repository)), upgrade);
    // Unlocking a user database never asks about upgrades.
    CallResult user = Unlock(L"UnlockUserDB", L"SQLITE", Wide(scratch_ / "away.db"));
    EXPECT_EQ(user.hr, S_OK) << user.description;
    // The unlock works on the path it is given; the repository does not know the database under
    // this name.
    EXPECT_EQ(DatabaseLock(scratch_ / "away.db"), "0\n");
}

TEST_F(SetupScript, UnlockClearsTheLocksInTheFiles) {
    {
        // The inner block closes the repository before the shell and the set-up object open the
        // same files.
        lumarc::store::Repository repository(RepositoryFile());
        repository.SetLocked(true);
        lumarc::store::SetDatabaseLocked(repository, L"SAMPL", true);
    }
    // Without these two checks, the "0" expected later would also pass on files that were never
    // locked.
    ASSERT_EQ(RepositoryLock(RepositoryFile()), "1\n");
    ASSERT_EQ(DatabaseLock(DatabaseFile(L"SAMPL")), "1\n");
    CallResult master = Unlock(L"UnlockMasterDB", L"SQLITE", Wide(RepositoryFile()));
    ASSERT_EQ(master.hr, S_OK) << master.description;
    EXPECT_EQ(RepositoryLock(RepositoryFile()), "0\n");
    // Uses the other file vendor, so that unlocking is covered for both SQLITE and SQLITE_SHARED.
    CallResult user = Unlock(L"UnlockUserDB", L"SQLITE_SHARED", Wide(DatabaseFile(L"SAMPL")));
    ASSERT_EQ(user.hr, S_OK) << user.description;
    EXPECT_EQ(DatabaseLock(DatabaseFile(L"SAMPL")), "0\n");
}

TEST_F(SetupScript, UnlockFailuresAreReported) {
    ExpectFailure(Unlock(L"UnlockUserDB", L"SQLITE", Wide(scratch_ / "none.db")),
                  L"Invalid database");
    // Armed after the missing-file case, so the fault is meant for the unlock that follows, whose
    // file does exist.
    lumarc::store::FailOnCall("Setup", 1);
    CallResult injected = Unlock(L"UnlockUserDB", L"SQLITE", Wide(DatabaseFile(L"SAMPL")));
    EXPECT_EQ(injected.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(injected.source, kProgId);
    EXPECT_FALSE(injected.description.empty());
}

TEST_F(SetupScript, MoveUserDBMovesTheFileAndTheRecordsComeAlong) {
    fs::path before = DatabaseFile(L"SAMPL");
    // Counted before the move, so the comparison needs no fixed number of sample records.
    std::string defects = Sqlite3(before, "SELECT count(*) FROM Defect;");
    fs::path target = scratch_ / "SAMPL-moved.db";
    CallResult result = UserDb(L"MoveUserDB", L"SQLITE", Wide(target));
    ASSERT_EQ(result.hr, S_OK) << result.description;
    EXPECT_EQ(DatabaseFile(L"SAMPL"), target);
    // The old file must be gone: this is a move, and a second copy would leave two databases under
    // one name.
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(Sqlite3(target, "SELECT count(*) FROM Defect;"), defects);
    // The repository holds the path in absolute form, so the query compares with that form. One
    // matching row shows that the entry names the new file.
    EXPECT_EQ(Sqlite3(RepositoryFile(), "SELECT count(*) FROM databases WHERE path = '" +
                                            fs::absolute(target).string() + "';"),
              "1\n");
}

TEST_F(SetupScript, MoveUserDBIsAllOrNothing) {
    fs::path before = DatabaseFile(L"SAMPL");
    fs::path target = scratch_ / "SAMPL-moved.db";
    // Breaks the file step of the move. Afterwards neither half may have happened alone: there is
    // no file at the target and the recorded place is unchanged.
    lumarc::store::FailOnCall("MoveFile", 1);
    CallResult result = UserDb(L"MoveUserDB", L"SQLITE", Wide(target));
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.source, kProgId);
    EXPECT_FALSE(result.description.empty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(DatabaseFile(L"SAMPL"), before);
    ExpectFailureMentioning(UserDb(L"MoveUserDB", L"SQLITE", Wide(target), L"wrong"), L"refused");
}

TEST_F(SetupScript, ADatabaseNameThatNoFileNameCanHoldIsRefusedAndNothingMoves) {
    fs::path before = DatabaseFile(L"SAMPL");
    fs::path target = scratch_ / "moved.db";
    // Covers parent folders, slashes of both kinds and a line break. As part of a file name the
    // first three could lead out of the database's folder.
    for (const wchar_t *name : {L"../MASTR", L"SAMPL/..", L"..\\SAMPL", L"SAMPL\n"}) {
        // Calls the method directly because the UserDb wrapper fixes the database name. Account,
        // vendor and target are valid, so the name alone is the reason for the refusal.
        CallResult result =
            Call(setup_, L"MoveUserDB",
                 {Text(sample::kAdmin.login), Text(sample::kAdmin.password), Text(name),
                  Text(L"SQLITE"), Text(L""), Text(Wide(target)), Text(L""), Text(L""), Text(L""),
                  Text(L""), Text(L""), Text(L""), Text(L"")});
        ExpectFailureMentioning(result, L"cannot name a database");
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(DatabaseFile(L"SAMPL"), before);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SetupScript, RelocateUserDBRecordsWhereACopyLives) {
    fs::path copy = scratch_ / "SAMPL-copy.db";
    BackUp(DatabaseFile(L"SAMPL"), copy);
    CallResult result = UserDb(L"RelocateUserDB", L"SQLITE", Wide(copy));
    ASSERT_EQ(result.hr, S_OK) << result.description;
    EXPECT_EQ(DatabaseFile(L"SAMPL"), copy);
    // The repository is an existing SQLite file, so this refusal shows that the file's contents
    // are examined and not merely its presence.
    ExpectFailureMentioning(UserDb(L"RelocateUserDB", L"SQLITE", Wide(RepositoryFile())),
                            L"is not a user database");
}

// Goes through all seven methods that take a vendor and a location. Three vendors are known names
// that this store does not support; the last one is not known at all and gets a text of its own.
TEST_F(SetupScript, OtherVendorsFailWithAClearText) {
    const std::wstring unsupported = L"is not supported by this store";
    ExpectFailureMentioning(UserDb(L"MoveUserDB", L"ENTERPRISE", L"server-db"), unsupported);
    ExpectFailureMentioning(UserDb(L"RelocateUserDB", L"NETWORK_SERVER", L"server-db"),
                            unsupported);
    ExpectFailureMentioning(Unlock(L"UnlockMasterDB", L"ENTERPRISE_CLUSTER", L"server-db"),
                            unsupported);
    ExpectFailureMentioning(Unlock(L"UnlockUserDB", L"ENTERPRISE", L"server-db"), unsupported);
    ExpectFailureMentioning(ConnectToMaster(L"ENTERPRISE", L"server-db"), unsupported);
    ExpectFailureMentioning(RelocateMasterDB(L"NETWORK_SERVER", L"server-db"), unsupported);
    ExpectFailureMentioning(MoveMasterDb(L"ENTERPRISE", L"server-db"), unsupported);
    ExpectFailure(MoveMasterDb(L"ORACLE", L"server-db"),
                  L"The database vendor \"ORACLE\" is unknown; this store serves SQLITE and "
                  L"SQLITE_SHARED file databases.");
    // A server database's name is not a file path, so the box about a missing file must not come
    // up for it.
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SetupScript, APlatformTextLongerThan1023CharactersIsCut) {
    // The upgrade query names the missing file in its text, after message 101.
    std::wstring path = Wide(scratch_) + L"/" + std::wstring(1500, L'x') + L".db";
    CallResult result = RelocateMasterDB(L"SQLITE", path);
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.source, kProgId);
    // The path alone is longer than 1500 characters, so the text is sure to pass the limit. The
    // size shows the cut at 1023, and the next check shows that the front is what remains.
    EXPECT_EQ(result.description.size(), 1023u);
    EXPECT_EQ(result.description.rfind(L"Error in determining system upgrade information.", 0), 0u);
}

// Registration and loading, before any object of the class exists in the process.
class SetupRegistration : public vaultauto_test::ScriptHost {};

TEST_F(SetupRegistration, ScriptFourWritesTheClassUnderBothProgIds) {
    using vaultauto_test::ReadRegistryText;
    // The test follows the entries in both directions: from the versioned ProgID to the class id,
    // and from the class id back to both ProgIDs. CurVer leads from the version-independent name
    // to the versioned one.
    const std::wstring clsid = L"{AF04A418-7659-4493-AAB4-B89F7D04CB0E}";
    const std::wstring classKey = L"CLSID\\" + clsid;
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBSetup.1"), L"LMDBSetup Class");
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBSetup.1\\CLSID"), clsid);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.LMDBSetup\\CurVer"), kProgId);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\ProgID"), kProgId);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\VersionIndependentProgID"),
              L"VaultAuto.LMDBSetup");
    // ThreadingModel is a named value; the other texts in this test are default values of their
    // keys.
    EXPECT_EQ(
        ReadRegistryText(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel"),
        L"Apartment");
    // The same interface id as kSetupInterface, here in its text form.
    EXPECT_TRUE(vaultauto_test::RegistryKeyExists(
        HKEY_CLASSES_ROOT, L"Interface\\{F23F9C82-4102-4BF0-BB14-5BEB6AE2CF3D}"));
}

TEST_F(SetupRegistration, RefusesToLoadWithoutTheAnchorClass) {
    // VaultAuto itself stays registered, so the ProgID still resolves and the creation fails only
    // when the library is loaded. The next fixture's set-up registers the anchor again.
    ASSERT_EQ(lumarc::com::UnregisterServerLibrary(vaultauto_test::AnchorPath()), S_OK);
    HRESULT created = S_OK;
    EXPECT_FALSE(CreateByProgId(L"VaultAuto.LMDBSetup", &created));
    // This is the loader's code for a library whose initialisation refused, which tells it apart
    // from a missing class or file.
    EXPECT_EQ(created, HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
}

// Same object and wrappers, but with no sample store, so that no repository is on record.
class SetupWithoutStore : public SetupScript {
protected:
    bool WantsSample() const override { return false; }
};

TEST_F(SetupWithoutStore, MoveMasterDbWithoutAnyRepository) {
    // The source is missing while the target path is usable, so the text has to speak of the
    // repository and not of the target.
    ExpectFailure(MoveMasterDb(L"SQLITE", Wide(scratch_ / "MASTR.db")),
                  L"There is no existing schema repository.");
}

// Packages: the vectors the tool receives and the messages of its refusals.
class PackageScript : public SetupScript {
protected:
    CallResult Register(const std::wstring &name, const std::wstring &rev,
                        const std::wstring &folder) {
        return Call(setup_, L"RegisterPackage", {Text(name), Text(rev), Text(folder)});
    }
    // `checkIn` is a flag in a script's manner: True arrives as -1 and False as 0. The cast
    // selects the integer form of the variant.
    CallResult Install(const std::wstring &password, long checkIn,
                       const std::wstring &name = L"Audit") {
        return Call(setup_, L"InstallPackage",
                    {Text(L""), Text(sample::kAdmin.login), Text(password), Text(name), Text(L"3"),
                     CComVariant(static_cast<int>(checkIn))});
    }
    CallResult Apply(const std::wstring &schema, long checkIn) {
        return Call(setup_, L"ApplyPackage",
                    {Text(L""), Text(sample::kAdmin.login), Text(sample::kAdmin.password),
                     Text(schema), Text(L"Audit"), Text(L"3"),
                     CComVariant(static_cast<int>(checkIn))});
    }
    // With nothing recorded this gives an empty vector, so a comparison fails in an orderly way
    // instead of calling back() on an empty list.
    std::vector<std::wstring> LastVector() {
        std::vector<lumarc::packages::PackageCall> calls = lumarc::packages::RecordedPackageCalls();
        return calls.empty() ? std::vector<std::wstring>{} : calls.back().arguments;
    }
};

TEST_F(PackageScript, RegisterInstallAndApplyPassTheirVectors) {
    ASSERT_EQ(Register(L"Audit", L"3", Wide(scratch_)).hr, S_OK);
    EXPECT_EQ(LastVector(), (std::vector<std::wstring>{L"Audit", L"3", Wide(scratch_)}));
    EXPECT_EQ(lumarc::packages::RegisteredFolder(L"Audit", L"3"), Wide(scratch_));

    // The order of the calls matters: a package has to be registered before it can be installed,
    // and installed before it can be applied.
    CallResult installed = Install(sample::kAdmin.password, -1);
    ASSERT_EQ(installed.hr, S_OK) << installed.description;
    EXPECT_EQ(LastVector(),
              (std::vector<std::wstring>{L"-dbset", L"", L"admin", sample::kAdmin.password,
                                         L"Audit", L"3", L"-checkin"}));
    ASSERT_EQ(Install(sample::kAdmin.password, 0).hr, S_OK);
    // Turning the flag off swaps the last element for "-nocheckin"; the option is not simply left
    // out.
    EXPECT_EQ(LastVector().back(), L"-nocheckin");

    CallResult applied = Apply(L"Sample", 0);
    ASSERT_EQ(applied.hr, S_OK) << applied.description;
    EXPECT_EQ(LastVector(),
              (std::vector<std::wstring>{L"-dbset", L"", L"admin", sample::kAdmin.password,
                                         L"Sample", L"Audit", L"3", L"-nocheckin"}));
    EXPECT_EQ(lumarc::packages::AppliedSchemas(L"Audit", L"3", L"default"),
              std::vector<std::wstring>{L"Sample"});
}

TEST_F(PackageScript, RefusalsNameThePackageAndRevisionOrTheSchema) {
    // Name and revision are joined with nothing between them, so "P" and "2" appear as "P2".
    ExpectFailure(Register(L"P", L"2", Wide(scratch_ / "missing")),
                  L"Error registering package \"P2\".");
    // The refusals climb through the stages: here the package is not registered, next it is
    // registered but not installed, and last it is installed but the schema does not exist.
    ExpectFailure(Install(sample::kAdmin.password, 1), L"Error installing package \"Audit3\".");
    ASSERT_EQ(Register(L"Audit", L"3", Wide(scratch_)).hr, S_OK);
    ExpectFailure(Apply(L"Sample", 1), L"Error applying package to schema \"Sample\".");
    ASSERT_EQ(Install(sample::kAdmin.password, 1).hr, S_OK);
    ExpectFailure(Apply(L"Nothing", 1), L"Error applying package to schema \"Nothing\".");
}

TEST_F(PackageScript, ARefusedLogonReportsThePlatformText) {
    ASSERT_EQ(Register(L"Audit", L"3", Wide(scratch_)).hr, S_OK);
    CallResult result = Install(L"wrong", 1);
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(result.source, kProgId);
    EXPECT_FALSE(result.description.empty());
    // The general installation text would hide the reason for the refused logon, so it must not
    // appear.
    EXPECT_EQ(result.description.find(L"Error installing package"), std::wstring::npos);
}

TEST_F(PackageScript, EmptyTextsKeepTheirPlaceInTheVector) {
    EXPECT_EQ(Register(L"", L"", L"").hr, DISP_E_EXCEPTION);
    // The registration fails, but the recorder still shows what the tool was handed: three
    // elements, none dropped for being empty.
    EXPECT_EQ(LastVector(), (std::vector<std::wstring>{L"", L"", L""}));
    // The outcome of this call is ignored, since only its argument vector is of interest.
    Call(setup_, L"ApplyPackage",
         {Text(L""), Text(L""), Text(L""), Text(L""), Text(L""), Text(L""), CComVariant(0)});
    // The eight elements are "-dbset", the set, login, password, schema, package, revision and the
    // check-in flag. Dropping an empty one would move every later argument into the wrong place.
    EXPECT_EQ(LastVector().size(), 8u);
    EXPECT_EQ(LastVector().back(), L"-nocheckin");
}

} // namespace
