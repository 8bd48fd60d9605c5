// The options sheet tests' fixture (OptionsFixture.h).
#include "OptionsFixture.h"

#include "DeskClientFrame.h"
#include "LMPreferencesPage.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/UserMirror.h"

#include <AdBucket.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/property_sheet.h>
#include <testing/test_support.h>

#include <utility>

namespace options_test {

namespace sample = lumarc::store::sample;
using lumarc::mfc::DialogRequest;

// The faults go first, so one a test armed but never triggered cannot strike while the base class
// tears the client down.
void OptionsTest::TearDown() {
    lumarc::store::ClearInjectedFaults();
    DeskClientTest::TearDown();
}

// A failed ASSERT in the base SetUp returns only from that function, so the fatal state is tested
// here before logging on; otherwise the logon would run on a half-built client.
void AliceOptionsTest::SetUp() {
    OptionsTest::SetUp();
    if (!HasFatalFailure()) {
        ASSERT_TRUE(LogOn());
    }
}

// The action is queued before the menu pick, because the pick shows the modal sheet and `act` runs
// inside it. `act` therefore has to close the sheet itself, and the result and mask are read only
// after that.
INT_PTR OptionsTest::Options(const std::function<void(HWND sheet)> &act, int *mask) {
    m_driver.dialogActions.push_back([act](const DialogRequest &request) {
        // ASSERT leaves just this lambda, so `act` is not run on a dialog that is not a property
        // sheet.
        ASSERT_TRUE(request.propertySheet);
        act(request.dialog);
    });
    // Without this reset, a sheet that never appeared would hand back the answer of an earlier
    // showing.
    Frame().m_lastToolResult = -1;
    EXPECT_TRUE(PickFromMenuBar(kOptionsCommand));
    if (mask != nullptr)
        *mask = Frame().m_lastOptionsMask;
    return Frame().m_lastToolResult;
}

void OptionsTest::OnDialog(const std::function<void(HWND dialog)> &act) {
    m_driver.dialogActions.push_back([act](const DialogRequest &request) { act(request.dialog); });
}

namespace {
// Only newlines at the end go; those between rows stay, so two rows come back as "a\nb".
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
} // namespace

std::string OptionsTest::StoredWizardSetting() {
    // A DWORD is stored low byte first, so 1 reads "01000000" and 0 reads "00000000".
    const char *query = "SELECT hex(v.data) FROM value v JOIN key k ON k.id = v.key_id "
                        "WHERE k.name = 'Workspace' AND v.name = 'UserQueryWizard';";
    auto result = lumarc::testing::RunProcess(
        {"sqlite3", "-readonly", lumarc::testing::TestHome() + "/registry.db", query});
    EXPECT_EQ(result.status, 0) << result.err;
    return Trimmed(result.out);
}

std::string OptionsTest::StoredViewPreferences() {
    // The shell joins columns with "|". Ordering by owner puts the public item (owner 0) ahead of
    // a user's own, and dbid keeps several items of one owner in a fixed order.
    return Trimmed(Stored("SELECT owner_dbid, name, text FROM buckets WHERE type = 64 AND "
                          "subtype = 4 ORDER BY owner_dbid, dbid;"));
}

AdSessionPtr OptionsTest::Administrator() {
    return lumarc::metadata::testing::LogOn(sample::kAdmin);
}

void OptionsTest::MakePublicViewPreference(const wchar_t *text) {
    ASSERT_TRUE(BuildBucketString(
        Administrator(), 0, LMPreferencesPage::kViewPreferenceName, AD_BUCKET_TYPE_PREFERENCE,
        LMPreferencesPage::kViewPreferenceSubtype, AdBucketPtr(), nullptr, text));
}

// Bob's login picks bob's account and every other value picks alice's. Callers run this before the
// client logs on, so that the client meets the moved record.
void OptionsTest::MasterUserAtOtherSite(const std::wstring &login) {
    const sample::Account *account = login == sample::kBob.login ? &sample::kBob : &sample::kAlice;
    lumarc::store::LogonRequest request;
    request.login = account->login;
    request.password = account->password;
    request.database = sample::kDatabase;
    // The user's logon makes their record in the user database; its mastership is then moved.
    std::unique_ptr<lumarc::store::Session> engine = lumarc::store::Session::Open(request);
    std::optional<lumarc::store::MirroredUser> mirrored =
        lumarc::store::FindMirroredUser(*engine, login);
    ASSERT_TRUE(mirrored.has_value());
    const lumarc::store::RecordTypeDef &users = *engine->Model().FindType(L"users");
    std::unique_ptr<lumarc::store::Record> record =
        lumarc::store::Record::Load(*engine, users, mirrored->dbid);
    ASSERT_NE(record, nullptr);
    record->BeginImport();
    ASSERT_FALSE(record->SetText(*users.FindField(L"vlmr_mastership"), sample::kSecondSite));
    ASSERT_TRUE(record->Commit().empty());
    // The user is looked up afresh, so the check sees what the commit stored rather than the
    // record edited above.
    ASSERT_NE(lumarc::store::FindMirroredUser(*engine, login)->mastershipReplicaId,
              engine->LocalReplica().dbid);
}

} // namespace options_test
