// The database access class as an administration script uses it: log on to the sample user
// database as the system, run SQL, read single values, reserve ids; and every failure path with
// the error convention (source, interface, text, 1023-character cut, or no information at all).
#include "dispatch_client.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using lumarc::store::testing::DatabaseFile;
using lumarc::store::testing::Sqlite3;
using vaultauto_test::Call;
using vaultauto_test::CallResult;
using vaultauto_test::CreateByProgId;
using vaultauto_test::ExpectInterface;
using vaultauto_test::ExpectMethods;
using vaultauto_test::ExpectSilentFailure;
using vaultauto_test::LeaveStaleErrorInfo;

// Drives the database access object through IDispatch against the sample installation. The fixture
// supplies an unconnected object; Initialize opens the session that Execute, FetchLong and
// AllocateDbid work on, and CloseConnection ends it. Results are checked by value and by VARIANT
// type, and the sqlite3 shell confirms what reached the database file. Two kinds of failure are
// kept apart: those reported with a source and a text, and work calls without a session, which
// must carry no error information.
const wchar_t kAccessProgId[] = L"VaultAuto.LMDBAccess.1";
const wchar_t kDatabase[] = L"SAMPL";

class DbAccess : public vaultauto_test::ScriptHost {
protected:
    void SetUp() override { SetUpWithObject(L"VaultAuto.LMDBAccess", access_); }
    void TearDown() override { TearDownWithObject(access_); }

    CallResult Initialize(IDispatch *object, const wchar_t *database = kDatabase) {
        return Call(object, L"Initialize", {CComVariant(database), CComVariant(L"")});
    }
    CallResult Execute(IDispatch *object, const std::wstring &sql) {
        return Call(object, L"Execute", {CComVariant(sql.c_str())});
    }

    // Hides the shared helper of the same name and fixes the expected source. The objects are
    // created under the version-independent ProgID, yet their errors must name the versioned one.
    static void ExpectReported(const CallResult &result) {
        vaultauto_test::ExpectReported(result, kAccessProgId);
    }

    CComPtr<IDispatch> access_;
};

TEST_F(DbAccess, TypeInformationGivesTheFixedDispatchIdsAndHelpStrings) {
    CComPtr<ITypeInfo> type;
    ExpectInterface(access_, L"ILMDBAccess", type);
    // A fatal assertion inside ExpectInterface ends only that helper, so a null type has to be
    // stopped here before it is used.
    ASSERT_TRUE(type);
    ExpectMethods(access_, type,
                  {{L"Initialize", 1},
                   {L"Execute", 2},
                   {L"CloseConnection", 3},
                   {L"FetchLong", 4},
                   {L"AllocateDbid", 5}});
}

TEST_F(DbAccess, RunsStatementsAndQueriesOnTheDatabaseTheScriptNamed) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    ASSERT_EQ(Execute(access_, L"CREATE TABLE script_notes (id INTEGER, note TEXT)").hr, S_OK);
    CallResult inserted = Execute(
        access_, L"INSERT INTO script_notes VALUES (1, 'first'), (2, 'second'), (3, 'third')");
    ASSERT_EQ(inserted.hr, S_OK);
    // Execute gives the number of affected rows as VT_INT, while FetchLong below gives VT_I4; a
    // script sees the type as well as the value.
    EXPECT_EQ(inserted.value.vt, VT_INT);
    EXPECT_EQ(inserted.value.intVal, 3);
    CallResult updated = Execute(access_, L"UPDATE script_notes SET note = 'x' WHERE id > 1");
    // Only ids 2 and 3 satisfy id > 1, so two of the three rows change.
    EXPECT_EQ(updated.value.intVal, 2);

    CallResult total =
        Call(access_, L"FetchLong", {CComVariant(L"SELECT SUM(id) FROM script_notes")});
    ASSERT_EQ(total.hr, S_OK);
    EXPECT_EQ(total.value.vt, VT_I4);
    EXPECT_EQ(total.value.lVal, 6);

    ASSERT_EQ(Call(access_, L"CloseConnection").hr, S_OK);
    // The sqlite3 shell reads what the statements left in the sample database's own file.
    EXPECT_EQ(Sqlite3(DatabaseFile(kDatabase), "SELECT id, note FROM script_notes ORDER BY id;"),
              "1|first\n2|x\n3|x\n");
}

TEST_F(DbAccess, WithoutAConnectionTheWorkMethodsFailWithoutErrorInformation) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    // This reported failure comes first on purpose: its text must not show up in the silent
    // failures checked below.
    ExpectReported(Execute(access_, L"THIS IS NOT SQL"));
    ASSERT_EQ(Call(access_, L"CloseConnection").hr, S_OK);
    ASSERT_EQ(Call(access_, L"CloseConnection").hr, S_OK) << "closing twice is harmless";

    CComPtr<IDispatch> fresh = CreateByProgId(L"VaultAuto.LMDBAccess");
    // Covers both ways of being unconnected: an object closed after use and one that never logged
    // on.
    for (IDispatch *object : {static_cast<IDispatch *>(access_), static_cast<IDispatch *>(fresh)}) {
        for (const wchar_t *member : {L"Execute", L"FetchLong", L"AllocateDbid"}) {
            // Planted again for each call, because reading the thread's error information also
            // removes it.
            LeaveStaleErrorInfo();
            std::vector<CComVariant> arguments{CComVariant(L"SELECT 1")};
            // AllocateDbid takes a number; SQL text could already fail in the argument conversion
            // and never reach the connection check.
            if (std::wstring(member) == L"AllocateDbid")
                arguments = {CComVariant(1)};
            CallResult result = Call(object, member, arguments);
            SCOPED_TRACE(member);
            ExpectSilentFailure(result);
        }
        EXPECT_EQ(Call(object, L"CloseConnection").hr, S_OK);
    }
}

TEST_F(DbAccess, ARejectedStatementReportsTheDatabaseTextAndTheObjectStaysUsable) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    CallResult rejected = Execute(access_, L"SELECT * FROM no_such_table");
    ExpectReported(rejected);
    EXPECT_EQ(rejected.description, L"no such table: no_such_table");
    // The session survives the rejected statement, so this works without another Initialize.
    EXPECT_EQ(Execute(access_, L"CREATE TABLE after_failure (x)").hr, S_OK);
    ExpectReported(Call(access_, L"FetchLong", {CComVariant(L"SELECT FROM")}));
    EXPECT_EQ(Call(access_, L"FetchLong", {CComVariant(L"SELECT 41 + 1")}).value.lVal, 42);
}

TEST_F(DbAccess, ALongDatabaseTextIsCutTo1023Characters) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    const std::wstring table(1500, L'q');
    CallResult rejected = Execute(access_, L"SELECT * FROM " + table);
    ExpectReported(rejected);
    const std::wstring full = L"no such table: " + table;
    // The prefix has 15 characters, so the full text has 1515. The cut keeps the front: the prefix
    // and the first 1008 letters of the table name.
    EXPECT_EQ(rejected.description, full.substr(0, 1023));
}

TEST_F(DbAccess, InitializeKeepsTheOpenSessionAndRefusesAnotherDatabase) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    ASSERT_EQ(Execute(access_, L"CREATE TABLE first_db_mark (x)").hr, S_OK);
    EXPECT_EQ(Initialize(access_).hr, S_OK) << "the same names again change nothing";

    // The refusal must leave the first session open. The table created above exists only in the
    // first database, so finding it afterwards shows which database the object is on.
    CallResult other = Initialize(access_, L"OTHER");
    ExpectReported(other);
    EXPECT_EQ(other.description,
              L"The object is already connected to database \"SAMPL\" of connection set \"\"; "
              L"call CloseConnection before connecting to \"OTHER\" of \"\".");
    // Still connected to the first database.
    EXPECT_EQ(Call(access_, L"FetchLong",
                   {CComVariant(L"SELECT COUNT(*) FROM sqlite_master WHERE name='first_db_mark'")})
                  .value.lVal,
              1);

    // After CloseConnection another logon is a fresh one.
    ASSERT_EQ(Call(access_, L"CloseConnection").hr, S_OK);
    // With the old session closed, this failed logon leaves nothing to fall back on: Execute fails
    // silently until an Initialize succeeds.
    ExpectReported(Initialize(access_, L"NOSUCHDB"));
    ExpectSilentFailure(Execute(access_, L"SELECT 1"));
    EXPECT_EQ(Initialize(access_).hr, S_OK);
    EXPECT_EQ(Execute(access_, L"SELECT 1").hr, S_OK);
}

TEST_F(DbAccess, AFailedLogonReportsThePlatformTextAndLeavesTheObjectUnconnected) {
    // Armed right before the call, so that the object's own logon is the one that fails.
    lumarc::store::FailOnCall("Logon", 1);
    CallResult failed = Initialize(access_);
    ExpectReported(failed);
    EXPECT_FALSE(failed.description.empty());
    ExpectSilentFailure(Execute(access_, L"SELECT 1"));
    EXPECT_EQ(Initialize(access_).hr, S_OK) << "the fault fired once; the next logon works";
}

// Two objects with sessions of their own reserve in turn from one database, so counters kept per
// object would collide in the first round. Five rounds with two objects and three ids each must
// give 30 different ids.
TEST_F(DbAccess, ReservedIdsNeverRepeatAcrossObjects) {
    CComPtr<IDispatch> second = CreateByProgId(L"VaultAuto.LMDBAccess");
    ASSERT_TRUE(second);
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    ASSERT_EQ(Initialize(second).hr, S_OK);
    std::set<int> handedOut;
    for (int round = 0; round < 5; ++round) {
        for (IDispatch *object :
             {static_cast<IDispatch *>(access_), static_cast<IDispatch *>(second)}) {
            const int count = 3;
            CallResult first = Call(object, L"AllocateDbid", {CComVariant(count)});
            ASSERT_EQ(first.hr, S_OK);
            ASSERT_EQ(first.value.vt, VT_INT);
            // The returned value is the first id of a consecutive block: for a count of 3 and a
            // result n, the caller owns n, n + 1 and n + 2. insert() reports false for an id that
            // was handed out before.
            for (int i = 0; i < count; ++i)
                EXPECT_TRUE(handedOut.insert(first.value.intVal + i).second)
                    << "id " << first.value.intVal + i << " reserved twice";
        }
    }
}

TEST_F(DbAccess, AllocateDbidRefusesACountBelowOneAndReportsAFailedReservation) {
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    // A bad count is refused with E_INVALIDARG instead of E_FAIL, so ExpectSilentFailure does not
    // fit here.
    for (int count : {0, -1}) {
        LeaveStaleErrorInfo();
        CallResult refused = Call(access_, L"AllocateDbid", {CComVariant(count)});
        EXPECT_EQ(refused.hr, DISP_E_EXCEPTION) << count;
        EXPECT_EQ(refused.scode, E_INVALIDARG) << count;
        EXPECT_EQ(refused.description, L"") << count;
    }
    // A failure in the store, unlike a bad count, is reported with source and text, and it must
    // not cost the object its session.
    lumarc::store::FailOnCall("ReserveIds", 1);
    CallResult failed = Call(access_, L"AllocateDbid", {CComVariant(2)});
    ExpectReported(failed);
    EXPECT_FALSE(failed.description.empty());
    EXPECT_EQ(Call(access_, L"AllocateDbid", {CComVariant(2)}).hr, S_OK)
        << "still connected after a failed reservation";
}

TEST_F(DbAccess, TextArgumentsMayBeMissing) {
    // A script passing Nothing where a text is expected gets a failure, never a crash.
    ASSERT_EQ(Initialize(access_).hr, S_OK);
    // Filled in by hand to get a BSTR argument with a null pointer. Destroying the variant is
    // harmless, as SysFreeString accepts null.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    // The null text becomes the formatter's placeholder, which the database rejects.
    ExpectReported(Call(access_, L"Execute", {nullText}));
}

} // namespace
