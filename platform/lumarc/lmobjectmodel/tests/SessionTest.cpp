// The session as the mail components use it: logon and its refusals, the members reached by
// fixed dispatch id, the string mode, named values holding objects, and the user's own data.
#include "ObjectModelFixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/objectmodel/ObjectModelHost.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/text.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>

#include <algorithm>
#include <cstdlib>

namespace lumarc::objectmodel::testing {
namespace {

using lumarc::text::ToUtf8;
using store::sample::kAlice;
using store::sample::kBob;
using store::sample::kCarol;
using store::sample::kDave;

// Exercises the automation session from logon to logoff, by member name and by dispatch id, and
// its hand-over from a host program. The tests share session_ from the fixture, which starts out
// not logged on, so each test logs on itself where it needs to. Tests that need a second or an
// untouched session create their own by ProgID. State set on a session, such as its string mode
// and named values, is checked for how long it lasts and for whether another session sees it.
bool Holds(const std::vector<std::wstring> &texts, const wchar_t *text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A by-reference argument pointing at the caller's own VARIANT.
CComVariant ReferenceTo(VARIANT &storage) {
    CComVariant reference;
    // Marks the argument as a pointer to a whole VARIANT, so the called member writes its result
    // into the caller's storage. That storage must outlive the call; clearing this VARIANT does
    // not clear it.
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &storage;
    return reference;
}

TEST_F(ObjectModelTest, LogonGivesTheUserAndDatabaseOfTheSession) {
    Outcome logon = LogOn(session_, kAlice);
    ASSERT_EQ(logon.hr, S_OK) << ToUtf8(logon.description);
    // The login, e-mail address and database name are asked of the session after the logon, so
    // they show whom it was logged on as and where.
    EXPECT_EQ(Text(session_, L"GetUserLoginName"), L"alice");
    EXPECT_EQ(Text(session_, L"GetUserEmail"), L"alice@example.com");
    EXPECT_EQ(Text(session_, L"GetSessionDatabaseName"), L"SAMPL");
}

// Every refused logon raises with the platform's text, and the session stays unusable.
TEST_F(ObjectModelTest, RefusedLogonsRaiseWithTheReason) {
    // Each row fails for a different reason: a known login with a wrong password, a login that
    // does not exist, an inactive account, and an account without access to the database.
    const struct {
        const char *what;
        store::sample::Account account;
    } cases[] = {
        {"wrong password", {kAlice.login, L"not-her-password"}},
        {"unknown login", {L"mallory", L"whatever"}},
        {"inactive account", kCarol},
        {"no access to the database", kDave},
    };
    for (const auto &refused : cases) {
        SCOPED_TRACE(refused.what);
        // Every case gets a new session, so a refusal cannot carry over into the next one.
        CComPtr<IDispatch> session = CreateByProgId(L"LUMARC.SESSION");
        ASSERT_TRUE(session);
        Outcome logon = LogOn(session, refused.account);
        EXPECT_EQ(logon.hr, E_FAIL);
        EXPECT_FALSE(logon.description.empty());
        // A member that needs a logon shows that the refused session is still unusable. Its text
        // is fixed, while the text of the refusal itself is only required not to be empty.
        Outcome names = Call(session, L"GetEntityDefNames");
        EXPECT_EQ(names.hr, E_FAIL);
        EXPECT_EQ(names.description, L"The session is not logged on.");
    }
}

TEST_F(ObjectModelTest, MembersAreFoundByTheirFixedDispatchIdsWhateverTheCase) {
    // The names are spelled in mixed, lower and upper case, and each must give its fixed id. The
    // session is not logged on here, so looking up a name needs no logon.
    const struct {
        const wchar_t *name;
        DISPID id;
    } fixed[] = {
        {L"GetEntityDefNames", 5},        {L"getentitydef", 15},          {L"USERLOGON", 21},
        {L"GetDatabaseDescriptions", 28}, {L"GetConnectionSetNames", 32}, {L"Logoff", 44}};
    for (const auto &member : fixed) {
        // Reset for each row, so a lookup that wrote nothing could not pass with the id of the row
        // before.
        DISPID id = DISPID_UNKNOWN;
        // GetIDsOfNames takes pointers to non-const strings, hence the cast on a literal.
        LPOLESTR name = const_cast<LPOLESTR>(member.name);
        EXPECT_EQ(session_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, member.id) << ToUtf8(member.name);
    }
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(session_->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// The set-up wizard's road: connection sets (32), databases (28), logon (21), record types (5,
// 15), closing (44), all by id.
TEST_F(ObjectModelTest, TheWizardsCallsByDispatchIdWork) {
    CComVariant sets, count;
    // Both results come back through the arguments: the call fills sets with the names and count
    // with their number.
    Outcome listed = CallId(session_, 32, {ReferenceTo(sets), ReferenceTo(count)});
    ASSERT_EQ(listed.hr, S_OK) << ToUtf8(listed.description);
    std::vector<std::wstring> setNames = Texts(sets);
    // Stops the test here if no set is listed, because setNames[0] is used in the calls below.
    ASSERT_FALSE(setNames.empty());
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, static_cast<LONG>(setNames.size()));

    // The databases are listed before anyone has logged on, as a caller must be able to offer them
    // for the logon.
    Outcome databases = CallId(
        session_, 28, {CComVariant(L"MASTR"), CComVariant(L""), CComVariant(setNames[0].c_str())});
    ASSERT_EQ(databases.hr, S_OK) << ToUtf8(databases.description);
    std::vector<std::wstring> databaseNames;
    for (const CComPtr<IDispatch> &description : Objects(databases.value))
        databaseNames.push_back(Text(description, L"GetDatabaseName"));
    EXPECT_TRUE(Holds(databaseNames, L"SAMPL"));

    // Built by hand to pass a 16-bit integer; CComVariant(2) would make a VT_I4 instead.
    CComVariant type;
    type.vt = VT_I2;
    type.iVal = 2;
    Outcome logon = CallId(session_, 21,
                           {CComVariant(kBob.login.c_str()), CComVariant(kBob.password.c_str()),
                            CComVariant(L"SAMPL"), type, CComVariant(setNames[0].c_str())});
    ASSERT_EQ(logon.hr, S_OK) << ToUtf8(logon.description);

    Outcome types = CallId(session_, 5);
    ASSERT_EQ(types.hr, S_OK);
    std::vector<std::wstring> typeNames = Texts(types.value);
    for (const wchar_t *expected : {L"Defect", L"Customer", L"Text", L"Email_Rule", L"users"})
        EXPECT_TRUE(Holds(typeNames, expected)) << ToUtf8(expected);

    // The record type is found whatever the case of the name, and its own GetName gives the
    // defined spelling.
    Outcome defect = CallId(session_, 15, {CComVariant(L"DEFECT")});
    ASSERT_EQ(defect.hr, S_OK);
    ASSERT_EQ(defect.value.vt, VT_DISPATCH);
    EXPECT_EQ(Text(defect.value.pdispVal, L"GetName"), L"Defect");

    EXPECT_EQ(CallId(session_, 44).hr, S_OK);
    // After closing, the session refuses like one that never logged on.
    EXPECT_EQ(Call(session_, L"GetEntityDefNames").hr, E_FAIL);
    EXPECT_EQ(CallId(session_, 44).hr, S_OK); // closing twice does no harm
}

TEST_F(ObjectModelTest, StringModeGivesThePreviousModeAndOutlivesTheLogon) {
    EXPECT_EQ(Number(session_, L"GetBasicReturnStringMode"), 0);
    // The setter returns the mode it replaces. Here 0 is replaced by 2 and 0 comes back; after the
    // logon the mode is still 2, and setting 1 gives back 2.
    EXPECT_EQ(Number(session_, L"SetBasicReturnStringMode", {CComVariant(2)}), 0);
    ASSERT_EQ(LogOn(session_, kAlice).hr, S_OK);
    EXPECT_EQ(Number(session_, L"GetBasicReturnStringMode"), 2);
    EXPECT_EQ(Number(session_, L"SetBasicReturnStringMode", {CComVariant(1)}), 2);
    EXPECT_EQ(Number(session_, L"GetBasicReturnStringMode"), 1);
}

TEST_F(ObjectModelTest, NamedValuesGiveBackTheVeryObjectStored) {
    ASSERT_EQ(LogOn(session_, kAlice).hr, S_OK);
    const wchar_t kCache[] = L"_WZEN_EmailObject_RulesCache";
    EXPECT_EQ(Value(session_, L"HasValue", {CComVariant(kCache)}).boolVal, VARIANT_FALSE);

    // The workspace serves only as an object whose identity can be checked; any automation object
    // could be stored this way.
    CComPtr<IDispatch> stored = CreateByProgId(L"LUMARC.WORKSPACE");
    ASSERT_TRUE(stored);
    Outcome put = Assign(session_, L"NameValue", {CComVariant(kCache)},
                         CComVariant(static_cast<IDispatch *>(stored)), true);
    ASSERT_EQ(put.hr, S_OK) << ToUtf8(put.description);
    // A bare pointer without a reference of its own, kept to compare identities after the CComPtr
    // has let go.
    IDispatch *original = stored;
    stored.Release(); // the session's reference alone keeps it now

    // Asking in lower case finds the value stored under the mixed-case name.
    EXPECT_EQ(Value(session_, L"HasValue", {CComVariant(L"_wzen_emailobject_rulescache")}).boolVal,
              VARIANT_TRUE);
    CComVariant back = Value(session_, L"NameValue", {CComVariant(kCache)});
    ASSERT_EQ(back.vt, VT_DISPATCH);
    // The same address must come back, so the session hands out the stored object itself and not a
    // copy or a wrapper around it.
    EXPECT_EQ(back.pdispVal, original);
    EXPECT_EQ(Call(back.pdispVal, L"GetChartMgr").hr, S_OK); // still a live workspace

    // Texts are kept as well; a second session has its own values.
    ASSERT_EQ(Assign(session_, L"NameValue", {CComVariant(L"_WZEN_No_EmailRules_Cache")},
                     CComVariant(L"1"), false)
                  .hr,
              S_OK);
    CComVariant text = Value(session_, L"NameValue", {CComVariant(L"_WZEN_No_EmailRules_Cache")});
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_STREQ(text.bstrVal, L"1");
    CComPtr<IDispatch> other = CreateByProgId(L"LUMARC.SESSION");
    ASSERT_EQ(LogOn(other, kBob).hr, S_OK);
    EXPECT_EQ(Value(other, L"HasValue", {CComVariant(kCache)}).boolVal, VARIANT_FALSE);

    ASSERT_EQ(Call(session_, L"ClearNameValues").hr, S_OK);
    EXPECT_EQ(Value(session_, L"HasValue", {CComVariant(kCache)}).boolVal, VARIANT_FALSE);
    // Reading a name that holds nothing gives an empty VARIANT and does not raise; HasValue tells
    // the two cases apart beforehand.
    EXPECT_EQ(Value(session_, L"NameValue", {CComVariant(kCache)}).vt, VT_EMPTY);
}

TEST_F(ObjectModelTest, OutputDebugStringReachesTheDebuggerOutput) {
    std::string log = lumarc::testing::MakeScratchDir("debug") + "/debug.log";
    // The lambda limits the environment variable to this one call: its guard goes out of scope on
    // return, before the log is read.
    Outcome traced = [&] {
        lumarc::testing::ScopedEnvironmentVariable debugLog("LUMARC_DEBUG_LOG", log);
        return Call(session_, L"OutputDebugString",
                    {CComVariant(L"EMail Rules (alertrules.dll): hi")});
    }();
    ASSERT_EQ(traced.hr, S_OK);
    EXPECT_NE(lumarc::testing::ReadFile(log).find("EMail Rules (alertrules.dll): hi"),
              std::string::npos);
}

TEST_F(ObjectModelTest, UnregisteringRemovesTheClassesUntilRegisteredAgain) {
    CLSID session{}, workspace{};
    ASSERT_EQ(CLSIDFromProgID(L"LUMARC.SESSION", &session), S_OK);
    // The lookup takes the ProgID in lower case and with its version suffix.
    ASSERT_EQ(CLSIDFromProgID(L"lumarc.workspace.1", &workspace), S_OK);
    EXPECT_NE(session, workspace);
    // The fixture's session is let go before its class is unregistered, and a new one is created
    // once the class is back.
    session_.Release();
    ASSERT_EQ(UnregisterObjectModel(), S_OK);
    CLSID gone{};
    EXPECT_NE(CLSIDFromProgID(L"LUMARC.SESSION", &gone), S_OK);
    EXPECT_FALSE(CreateByProgId(L"LUMARC.WORKSPACE"));
    // Registering again is part of the check and also restores the classes that later tests in the
    // same process create by ProgID.
    ASSERT_EQ(RegisterObjectModel(), S_OK);
    session_ = CreateByProgId(L"LUMARC.SESSION");
    ASSERT_TRUE(session_);
    EXPECT_EQ(LogOn(session_, kAlice).hr, S_OK);
}

// A record hook hands its own session and the record in its action to an automation client.
TEST_F(ObjectModelTest, AHostsSessionAndRecordInItsActionAreHandedOver) {
    AdSessionPtr platform = metadata::testing::LogOn(kBob);
    AdEntityDef *defects = GetEntityDef(platform, L"Defect");
    AdEntityPtr record = ::GetEntity(platform, defects, sample_->typoDefect.c_str());
    ::EditEntity(platform, record, defects->LookupActionDef(L"modify"));
    // Changed on the platform's own record, before any automation object exists, so the wrapper
    // has to show a change it did not make.
    ASSERT_EQ(record->SetFieldValue(L"severity", L"3-Average"), L"");

    CComPtr<IDispatch> session;
    // Attach takes over the reference that WrapSession returns; plain assignment would add another
    // one that nothing releases.
    session.Attach(WrapSession(platform));
    CComPtr<IDispatch> handed;
    handed.Attach(WrapRecord(record));
    ASSERT_TRUE(session && handed);
    EXPECT_EQ(Text(session, L"GetUserLoginName"), L"bob");
    EXPECT_EQ(Text(handed, L"GetActionName"), L"modify");
    EXPECT_EQ(Number(handed, L"GetActionType"), 2);
    std::vector<CComPtr<IDispatch>> changed =
        Objects(Value(handed, L"GetFieldsUpdatedThisEntireAction"));
    // Guards the access to changed[0] and also shows that only the field set above counts as
    // changed.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(Text(changed[0], L"GetName"), L"severity");
    // The automation side's change is the host's record's change.
    EXPECT_EQ(Text(handed, L"SetFieldValue", {CComVariant(L"priority"), CComVariant(2)}), L"");
    // The number 2 passed by the automation side is read from the host's record as the text "2",
    // so both sides work on one record.
    EXPECT_EQ(record->GetFieldValue(L"priority")->GetValue(), L"2");

    // Both wrappers go first, so the check after them shows that releasing them does not log off
    // the host's session.
    handed.Release();
    session.Release();
    EXPECT_TRUE(platform->IsLoggedOn()); // the host's session outlives the objects
    // Ends the modify action without a commit, so the sample defect keeps its stored severity and
    // priority.
    record->Revert();
}

} // namespace
} // namespace lumarc::objectmodel::testing
