// The schema design class as an installer script drives it through IDispatch: log on as a
// designer, check the sample schema out, change record types, fields, keys and hooks, validate,
// check in and upgrade the user database; the sqlite3 shell reads what reached the files.
// Failure paths are reached with the store's fault injection.
#include "dispatch_client.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lumarc::store::testing::DatabaseFile;
using lumarc::store::testing::RepositoryFile;
using lumarc::store::testing::Sqlite3;
using vaultauto_test::Call;
using vaultauto_test::CallResult;
using vaultauto_test::CreateByProgId;
using vaultauto_test::ExpectInterface;
using vaultauto_test::ExpectMethods;
using vaultauto_test::ExpectSilentFailure;
using vaultauto_test::LeaveStaleErrorInfo;
namespace sample = lumarc::store::sample;

// The versioned ProgID. The tests create objects by the version-independent one, but reported
// errors are checked against this one.
const wchar_t kProgId[] = L"VaultAuto.VaultAutoObject.1";
// Names the repository to log on to. The last test also passes it where a user database is
// expected, to see it refused.
const wchar_t kRepository[] = L"MASTR";

// The newest revision of the sample schema in the repository (the work in progress while it is
// checked out), as SQL.
const char kNewestRev[] =
    "(SELECT MAX(r.schema_rev) FROM schema_revs r JOIN schemas s ON s.schema_id = r.schema_id "
    "WHERE s.name = 'Sample')";

// A field of the newest revision: "id|type|ref type name|max length", "" when it has none.
std::string NewestField(const std::string &type, const std::string &field) {
    // The outer join keeps fields that refer to nothing; their type name becomes an empty column,
    // as in "|1||254". The result ends with a line feed. Both names are pasted into the statement,
    // so they must not contain an apostrophe.
    return Sqlite3(RepositoryFile(),
                   "SELECT f.id, f.type, COALESCE(r.name, ''), f.max_length FROM fielddef f "
                   "JOIN entitydef e ON e.schema_id = f.schema_id AND e.schema_rev = f.schema_rev "
                   "AND e.id = f.entitydef_id LEFT JOIN entitydef r ON r.schema_id = f.schema_id "
                   "AND r.schema_rev = f.schema_rev AND r.id = f.ref_entitydef_id "
                   "WHERE f.schema_rev = " +
                       std::string(kNewestRev) + " AND e.name = '" + type + "' AND f.name = '" +
                       field + "';");
}

// Names of a record type's definitions of one kind in the newest revision, one a line.
std::string NewestNames(const std::string &table, const std::string &type) {
    // The table must have name and entitydef_id columns, as actiondef, hookdef and fielddef do.
    // Names sort by character code, so capitals come first: "Delete", "Submit", "modify". A record
    // type that does not exist gives an empty text, just like one without definitions.
    return Sqlite3(
        RepositoryFile(),
        "SELECT d.name FROM " + table +
            " d JOIN entitydef e ON e.schema_id = d.schema_id AND "
            "e.schema_rev = d.schema_rev AND e.id = d.entitydef_id WHERE d.schema_rev = " +
            kNewestRev + " AND e.name = '" + type + "' ORDER BY d.name;");
}

// Counts the work in progress too: the sample starts with "1\n", a held check-out makes it "2\n",
// and checking that work in leaves it at "2\n".
std::string RevisionCount() {
    return Sqlite3(RepositoryFile(), "SELECT COUNT(*) FROM schema_revs r JOIN schemas s ON "
                                     "s.schema_id = r.schema_id WHERE s.name = 'Sample';");
}

// The variant holds its own BSTR copy, so a temporary string may be passed.
CComVariant Text(const std::wstring &text) { return CComVariant(text.c_str()); }

// A by-reference argument, as a script passes one of its variables.
CComVariant RefTo(VARIANT *target) {
    // The variant only points at the target and owns nothing: clearing or copying it leaves the
    // target alone. The target has to outlive the call that writes to it.
    CComVariant reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = target;
    return reference;
}

// Gives each test one design object. The helpers that take an object as a parameter also serve
// tests that bring in a second object, for a later session or another user.
class DesignObject : public vaultauto_test::ScriptHost {
protected:
    void SetUp() override { SetUpWithObject(L"VaultAuto.VaultAutoObject", design_); }
    // One test releases design_ itself, so this also has to cope with an empty pointer.
    void TearDown() override { TearDownWithObject(design_); }

    static CallResult Login(IDispatch *object, const sample::Account &account = sample::kAdmin) {
        return Call(object, L"Login",
                    {Text(kRepository), Text(account.login), Text(account.password), Text(L"")});
    }
    // The schema name can be replaced so that tests can ask for a schema other than the sample
    // one.
    static CallResult Checkout(IDispatch *object, const wchar_t *schema = sample::kSchema) {
        return Call(object, L"CheckoutSchema", {Text(schema), Text(L"script work")});
    }
    // Takes the arguments by value, so the tables of calls below can be run through more than
    // once. Copied by-reference arguments still point at the same variables.
    CallResult Do(const wchar_t *member, std::vector<CComVariant> arguments = {}) {
        return Call(design_, member, std::move(arguments));
    }
    // Logged on as the sample's superuser with the sample schema checked out.
    void StartDesign() {
        // The order is fixed: a check-out without a session is refused. An ASSERT in this helper
        // returns from the helper only, not from the test that called it.
        ASSERT_EQ(Login(design_).hr, S_OK);
        ASSERT_EQ(Checkout(design_).hr, S_OK);
    }

    // Binds the expected error source to this class, so the tests pass only the result.
    static void ExpectReported(const CallResult &result) {
        vaultauto_test::ExpectReported(result, kProgId);
    }

    CComPtr<IDispatch> design_;
};

TEST_F(DesignObject, TypeInformationGivesTheFixedDispatchIdsHelpStringsAndInOutTexts) {
    CComPtr<ITypeInfo> type;
    ExpectInterface(design_, L"IVaultAutoObject", type);
    ASSERT_TRUE(type);
    // Scripts that were bound to the numbers break when these change, so a new member needs a new
    // id instead of a renumbering. The sequence goes from 20 to 22; the check below makes sure
    // that 21 stays unused.
    ExpectMethods(design_, type,
                  {{L"Login", 1},
                   {L"CreateEntityDef", 2},
                   {L"UpgradeFieldDef", 3},
                   {L"UpgradeDatabase", 4},
                   {L"Logoff", 5},
                   {L"CheckoutSchema", 6},
                   {L"CheckinSchema", 7},
                   {L"UnCheckoutSchema", 8},
                   {L"DeleteEntityDef", 9},
                   {L"DeleteFieldDef", 10},
                   {L"IsOKToCheckOutSchema", 11},
                   {L"SetUniqueKey", 12},
                   {L"IsSchemaCheckedOut", 13},
                   {L"ClearUniqueKey", 14},
                   {L"CreateHookDef", 15},
                   {L"DeleteHookDef", 16},
                   {L"CanUpgradeDatabase", 17},
                   {L"ValidateSchema", 18},
                   {L"GetHookTemplate", 19},
                   {L"GetHookProperties", 20},
                   {L"GetPlatformScriptLanguage", 22},
                   {L"SetPlatformScriptLanguage", 23},
                   {L"CreateModifyAndDeleteActions", 24}});
    // Only the name is asked for; the other results of GetDocumentation are optional and passed as
    // null.
    CComBSTR none;
    EXPECT_NE(type->GetDocumentation(21, nullptr, &none, nullptr, nullptr), S_OK)
        << "no member has id 21";
}

TEST_F(DesignObject, RegistrationWritesTheClassUnderBothProgIds) {
    using vaultauto_test::ReadRegistryText;
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.VaultAutoObject.1"),
              L"VaultAutoObject Class");
    // CurVer leads from the version-independent name to the versioned one, the same text that
    // reported errors carry as their source.
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, L"VaultAuto.VaultAutoObject\\CurVer"), kProgId);
    const std::wstring clsid = L"CLSID\\{4718660E-5009-4FC1-9FA1-EC220BB558A2}";
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, clsid + L"\\ProgID"), kProgId);
    EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
}

TEST_F(DesignObject, WithoutSessionOrCheckOutMethodsFailWithoutErrorInformation) {
    // Logoff and UnCheckoutSchema have nothing to do and succeed.
    EXPECT_EQ(Do(L"Logoff").hr, S_OK);
    EXPECT_EQ(Do(L"UnCheckoutSchema").hr, S_OK);

    CComVariant prologue, body, epilogue;
    // One table serves two passes, first without a session and then logged on without a check-out.
    // The flag marks the rows that the second pass leaves out because a session is all they need.
    const struct {
        const wchar_t *member;
        std::vector<CComVariant> arguments;
        bool needsOnlySession; // succeeds once logged on, without a check-out
    } calls[] = {
        {L"UpgradeDatabase", {Text(sample::kDatabase)}, true},
        {L"CanUpgradeDatabase", {Text(sample::kDatabase)}, true},
        {L"CheckoutSchema", {Text(sample::kSchema), Text(L"")}, true},
        {L"IsOKToCheckOutSchema", {Text(sample::kSchema)}, true},
        {L"IsSchemaCheckedOut", {Text(sample::kSchema)}, false},
        {L"CheckinSchema", {Text(L"")}, false},
        {L"ValidateSchema", {}, false},
        {L"GetPlatformScriptLanguage", {CComVariant(1)}, false},
        {L"SetPlatformScriptLanguage", {CComVariant(1), CComVariant(2)}, false},
        {L"CreateEntityDef", {Text(L"Widget")}, false},
        {L"UpgradeFieldDef", {Text(L"Customer"), Text(L"x"), CComVariant(1), Text(L"")}, false},
        {L"DeleteEntityDef", {Text(L"Customer")}, false},
        {L"DeleteFieldDef", {Text(L"Customer"), Text(L"phone")}, false},
        {L"SetUniqueKey", {Text(L"Customer"), Text(L"phone"), CComVariant(2)}, false},
        {L"ClearUniqueKey", {Text(L"Customer")}, false},
        {L"CreateHookDef", {Text(L"Customer"), Text(L"h"), CComVariant(1), Text(L"")}, false},
        {L"DeleteHookDef", {Text(L"Customer"), Text(L"h")}, false},
        {L"GetHookTemplate",
         {Text(L"Customer"), Text(L"h"), CComVariant(1), RefTo(&prologue), RefTo(&body),
          RefTo(&epilogue)},
         false},
        {L"GetHookProperties",
         {Text(L"Customer"), Text(L"h"), CComVariant(1), RefTo(&prologue), RefTo(&body),
          RefTo(&epilogue)},
         false},
        {L"CreateModifyAndDeleteActions", {Text(L"Customer")}, false},
    };
    // An old error object is put in place before each call. A method that failed without clearing
    // it would hand the script a text that belongs to some earlier error.
    for (const auto &call : calls) {
        SCOPED_TRACE(call.member);
        LeaveStaleErrorInfo();
        ExpectSilentFailure(Do(call.member, call.arguments));
    }
    // Logged on but with nothing checked out, only the design methods still refuse.
    ASSERT_EQ(Login(design_).hr, S_OK);
    // IsSchemaCheckedOut is skipped as well: it needs no held revision, only a session, and what
    // it answers then is checked in the tests below.
    for (const auto &call : calls) {
        if (call.needsOnlySession || std::wstring(call.member) == L"IsSchemaCheckedOut")
            continue;
        SCOPED_TRACE(call.member);
        LeaveStaleErrorInfo();
        ExpectSilentFailure(Do(call.member, call.arguments));
    }
    // The first pass included a CheckoutSchema call, so this also shows that the refused call left
    // no work revision in the repository.
    EXPECT_EQ(RevisionCount(), "1\n") << "nothing was checked out";
}

// Runs the whole cycle in the order a script has to follow: log on, check out, design, validate,
// check in, upgrade. Each stage is followed by a look at what the object answers, or at what the
// files hold.
TEST_F(DesignObject, DesignCycleChecksInANewRecordTypeAndUpgradesTheUserDatabase) {
    ASSERT_EQ(Login(design_).hr, S_OK);
    // Permission and state are separate questions. Before the check-out the schema may be taken
    // but is not checked out; afterwards both calls return S_OK for the user who holds it.
    EXPECT_EQ(Do(L"IsOKToCheckOutSchema", {Text(sample::kSchema)}).hr, S_OK);
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));
    // SAMPL already follows the newest revision.
    ExpectSilentFailure(Do(L"CanUpgradeDatabase", {Text(sample::kDatabase)}));
    ASSERT_EQ(Checkout(design_).hr, S_OK);
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    EXPECT_EQ(Do(L"IsOKToCheckOutSchema", {Text(sample::kSchema)}).hr, S_OK)
        << "checked out to this user";

    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    // The type numbers go straight to UpgradeFieldDef, which creates a field that is not there
    // yet. Only the last row, type 5, is a reference and names a record type.
    const struct {
        const wchar_t *field;
        int type;
        const wchar_t *related;
    } fields[] = {{L"label", 1, L""},
                  {L"notes", 2, L""},
                  {L"amount", 3, L""},
                  {L"due", 4, L""},
                  {L"buyer", 5, L"Customer"}};
    for (const auto &field : fields)
        ASSERT_EQ(Do(L"UpgradeFieldDef", {Text(L"Widget"), Text(field.field),
                                          CComVariant(field.type), Text(field.related)})
                      .hr,
                  S_OK)
            << field.field;
    ASSERT_EQ(Do(L"SetUniqueKey", {Text(L"Widget"), Text(L"label"), CComVariant(1)}).hr, S_OK);
    ASSERT_EQ(Do(L"CreateHookDef",
                 {Text(L"Widget"), Text(L"Widget_Check"), CComVariant(1), Text(L"require label")})
                  .hr,
              S_OK);
    ASSERT_EQ(Do(L"ValidateSchema").hr, S_OK);
    // The test never asked for these actions; CreateEntityDef made both along with the type.
    EXPECT_EQ(NewestNames("actiondef", "Widget"), "delete\nmodify\n");
    // The id in front of the first bar is not predictable, so it is cut off. What remains reads as
    // type 1, no referenced type, maximum length 254.
    EXPECT_EQ(NewestField("Widget", "label").substr(NewestField("Widget", "label").find('|')),
              "|1||254\n");
    // For a reference the third column holds the name of the target, and the length is 0.
    EXPECT_EQ(NewestField("Widget", "buyer").substr(NewestField("Widget", "buyer").find('|')),
              "|5|Customer|0\n");

    ASSERT_EQ(Do(L"CheckinSchema", {Text(L"widgets")}).hr, S_OK);
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));
    // The original revision and the one just checked in.
    EXPECT_EQ(RevisionCount(), "2\n");
    // Back at 'session' after the check-in.
    ExpectSilentFailure(Do(L"ValidateSchema"));

    // The check-in alone does not touch the user database. SAMPL is still at the earlier revision,
    // which is why an upgrade is possible now and was not at the start.
    EXPECT_EQ(Do(L"CanUpgradeDatabase", {Text(sample::kDatabase)}).hr, S_OK);
    ASSERT_EQ(Do(L"UpgradeDatabase", {Text(sample::kDatabase)}).hr, S_OK);
    // Asking again fails silently because the database has caught up, whereas upgrading again
    // succeeds without work. A script may therefore repeat the upgrade, but it must not take a
    // failed CanUpgradeDatabase for an error.
    ExpectSilentFailure(Do(L"CanUpgradeDatabase", {Text(sample::kDatabase)}));
    EXPECT_EQ(Do(L"UpgradeDatabase", {Text(sample::kDatabase)}).hr, S_OK)
        << "already at the target: nothing to do";

    // The user database has the new table with one column per field.
    EXPECT_EQ(Sqlite3(DatabaseFile(sample::kDatabase),
                      "SELECT name FROM pragma_table_info('Widget') WHERE name IN "
                      "('dbid', 'label', 'notes', 'amount', 'due', 'buyer') ORDER BY name;"),
              "amount\nbuyer\ndbid\ndue\nlabel\n");
    // The upgrade also copies the definitions, so the user database knows Widget under revision 2.
    EXPECT_EQ(Sqlite3(DatabaseFile(sample::kDatabase),
                      "SELECT MAX(schema_rev) FROM entitydef WHERE name = 'Widget';"),
              "2\n");
    EXPECT_EQ(Do(L"Logoff").hr, S_OK);
}

// A check-in succeeds even when there is nothing to store. The caller sees S_OK in both cases;
// only the revision count tells whether a new revision came out of it.
TEST_F(DesignObject, CheckinWithoutChangesDiscardsTheCheckOut) {
    StartDesign();
    ASSERT_EQ(Do(L"CheckinSchema", {Text(L"nothing")}).hr, S_OK);
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));
    // The work revision made by the check-out is removed and not turned into an empty revision 2.
    EXPECT_EQ(RevisionCount(), "1\n");
    // Back at 'session'.
    ExpectSilentFailure(Do(L"CreateEntityDef", {Text(L"Widget")}));
}

// The second object changes nothing itself, so a check that looked only at its own edits would
// treat the check-in as empty and throw the work away. The edits of the earlier session have to
// count too.
TEST_F(DesignObject, WorkSavedInAnEarlierSessionIsCheckedInNotDiscarded) {
    StartDesign();
    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    // The script ends without checking in; the object goes without a log-off.
    design_.Release();

    CComPtr<IDispatch> later = CreateByProgId(L"VaultAuto.VaultAutoObject");
    // The same account as before; the work revision belongs to the user and not to the object that
    // made it.
    ASSERT_EQ(Login(later).hr, S_OK);
    ASSERT_EQ(Checkout(later).hr, S_OK) << "picks up the user's working revision";
    // The original and the resumed work revision. A check-out that started afresh beside the old
    // work would give 3.
    EXPECT_EQ(RevisionCount(), "2\n");
    ASSERT_EQ(Call(later, L"CheckinSchema", {Text(L"later")}).hr, S_OK);
    // The check-in turns the work revision into a finished one in place, so the count does not
    // move.
    EXPECT_EQ(RevisionCount(), "2\n");
    EXPECT_EQ(Sqlite3(RepositoryFile(),
                      "SELECT is_work_in_progress FROM schema_revs WHERE schema_rev = 2;"),
              "0\n");
    // Widget got through the check-in with no fields and no key, only with the two actions it was
    // created with.
    EXPECT_EQ(NewestNames("actiondef", "Widget"), "delete\nmodify\n");
}

TEST_F(DesignObject, ASecondCheckoutWhileARevisionIsHeld) {
    StartDesign();
    LeaveStaleErrorInfo();
    // The same schema again.
    ExpectSilentFailure(Checkout(design_));

    // Asking for a different schema is an error with a text, unlike the silent refusal for the
    // schema already held, because the script has to be told which one is in the way.
    CallResult other = Checkout(design_, L"Other");
    ExpectReported(other);
    EXPECT_EQ(other.description,
              L"Schema \"Sample\" is checked out through this object; check it in or undo its "
              L"check-out before checking out schema \"Other\".");
    // The held revision is still the one the object designs.
    EXPECT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);

    // A platform text longer than the description holds is cut to 1023 characters.
    CComPtr<IDispatch> fresh = CreateByProgId(L"VaultAuto.VaultAutoObject");
    // A second object is used because design_ holds a schema. This one has nothing loaded, so the
    // long name is really looked up and comes back in the error text.
    ASSERT_EQ(Login(fresh).hr, S_OK);
    // At 1500 characters the name alone exceeds the limit of 1023, so the text is cut however
    // short the words around it are.
    const std::wstring longName(1500, L'z');
    CallResult longText = Call(fresh, L"IsSchemaCheckedOut", {Text(longName)});
    ExpectReported(longText);
    ASSERT_EQ(longText.description.size(), 1023u);
    // Part of the name must survive the cut, which shows that the text was shortened and not
    // replaced.
    EXPECT_NE(longText.description.find(L"zzzz"), std::wstring::npos);
}

TEST_F(DesignObject, TheLoadedSchemaServesLaterCallsUntilItIsCheckedInOrReleased) {
    ASSERT_EQ(Login(design_).hr, S_OK);
    // An unknown schema is reported with a text, while a known one that is not checked out gives
    // the silent failure seen next. The script can tell the two apart.
    CallResult unknown = Do(L"IsSchemaCheckedOut", {Text(L"NoSuchSchema")});
    ExpectReported(unknown);
    EXPECT_NE(unknown.description.find(L"NoSuchSchema"), std::wstring::npos);

    // Besides answering, this call loads Sample into the object, and the next step depends on
    // that: the check-out under another name then takes the loaded schema.
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));
    // Without a held revision the loaded schema is the one checked out, whatever the name.
    ASSERT_EQ(Checkout(design_, L"Another").hr, S_OK);
    // Asking for Sample proves which schema the check-out under the name "Another" really took.
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    ASSERT_EQ(Do(L"UnCheckoutSchema").hr, S_OK);
    // The schema is loaded afresh after the release, so the answer reflects the repository and not
    // the state before the undo.
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));
    EXPECT_EQ(RevisionCount(), "1\n") << "the discarded work revision is gone";
    EXPECT_EQ(Do(L"UnCheckoutSchema").hr, S_OK) << "nothing checked out any more";
}

// Ending a session drops what the object holds in memory, but not the work revision in the
// repository. Each new session has to check out again to reach it.
TEST_F(DesignObject, LoginAndLogoffForgetTheHeldSchema) {
    StartDesign();
    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    ASSERT_EQ(Do(L"Logoff").hr, S_OK);
    // Without a session there is nothing to check in; the saved work must not be affected by this
    // call.
    ExpectSilentFailure(Do(L"CheckinSchema", {Text(L"")}));
    ASSERT_EQ(Login(design_).hr, S_OK);
    // The new session holds no revision yet.
    ExpectSilentFailure(Do(L"CreateEntityDef", {Text(L"Gadget")}));
    ASSERT_EQ(Checkout(design_).hr, S_OK);
    // Adding a field needs an existing record type, so success here depends on Widget having been
    // saved before the log-off.
    ASSERT_EQ(
        Do(L"UpgradeFieldDef", {Text(L"Widget"), Text(L"label"), CComVariant(1), Text(L"")}).hr,
        S_OK)
        << "the working revision of the earlier session came back";

    // Login again while designing: the new session starts without a revision as well.
    ASSERT_EQ(Login(design_).hr, S_OK);
    // A Login without a Logoff before it must not carry the held schema over into the new session.
    ExpectSilentFailure(Do(L"ValidateSchema"));
    ASSERT_EQ(Checkout(design_).hr, S_OK);
    ASSERT_EQ(Do(L"CheckinSchema", {Text(L"done")}).hr, S_OK);
    // The field was added one session earlier and nothing was changed since, yet the check-in
    // keeps it. A non-empty row is enough as proof.
    EXPECT_NE(NewestField("Widget", "label"), "");
}

TEST_F(DesignObject, AFailedLoginReportsAndKeepsTheEarlierSession) {
    CallResult refused =
        Call(design_, L"Login", {Text(kRepository), Text(L"admin"), Text(L"wrong"), Text(L"")});
    // A wrong password must reach the script as a text, because the script cannot find the reason
    // any other way.
    ExpectReported(refused);
    EXPECT_FALSE(refused.description.empty());
    // No session.
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));

    ASSERT_EQ(Login(design_).hr, S_OK);
    // The account is valid, so the logon can fail only because of the injected fault. The count 1
    // stands for the next call of that name.
    lumarc::store::FailOnCall("Logon", 1);
    ExpectReported(Login(design_));
    // The old session may be given up only after the new logon has succeeded. Closing it first
    // would leave the object without any session here.
    EXPECT_EQ(Do(L"IsOKToCheckOutSchema", {Text(sample::kSchema)}).hr, S_OK)
        << "the session from before the failed logon is still there";
}

TEST_F(DesignObject, AnotherUsersCheckOutIsRefusedWithoutErrorInformation) {
    StartDesign();
    CComPtr<IDispatch> other = CreateByProgId(L"VaultAuto.VaultAutoObject");
    // Another account, so the check-out made through design_ belongs to someone else from this
    // object's point of view.
    ASSERT_EQ(Login(other, sample::kAlice).hr, S_OK);
    ExpectSilentFailure(Call(other, L"IsOKToCheckOutSchema", {Text(sample::kSchema)}));
    // This call says whether the schema is checked out at all, not by whom. IsOKToCheckOutSchema
    // is the one that takes the user into account.
    EXPECT_EQ(Call(other, L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    ExpectSilentFailure(Checkout(other));
    // The refused check-out left this object without a revision, so designing fails as it does
    // before any check-out.
    ExpectSilentFailure(Call(other, L"CreateEntityDef", {Text(L"Widget")}));
}

TEST_F(DesignObject, ValidationProblemsAreReportedTogetherAndTheWorkStaysSaved) {
    StartDesign();
    // Clearing a key is accepted although it leaves the schema invalid; the problem comes up only
    // on validation. This lets a script pass through unfinished states.
    ASSERT_EQ(Do(L"ClearUniqueKey", {Text(L"Customer")}).hr, S_OK);
    ASSERT_EQ(Do(L"ClearUniqueKey", {Text(L"Text")}).hr, S_OK);

    CallResult validated = Do(L"ValidateSchema");
    ExpectReported(validated);
    // Each problem ends with a line feed, the last one included, so two problems give exactly two.
    ASSERT_EQ(std::count(validated.description.begin(), validated.description.end(), L'\n'), 2)
        << validated.description;
    EXPECT_EQ(validated.description.back(), L'\n');
    const size_t customer = validated.description.find(L"Customer");
    const size_t text = validated.description.find(L"Text");
    EXPECT_NE(customer, std::wstring::npos);
    EXPECT_NE(text, std::wstring::npos);
    // The first mention of Text comes after the first line feed, so the two problems do not share
    // a line.
    EXPECT_LT(validated.description.find(L'\n'), text) << "one problem a line";

    CallResult checkin = Do(L"CheckinSchema", {Text(L"broken")});
    ExpectReported(checkin);
    // The check-in runs the same validation first and hands on the same text; it stops there and
    // keeps the check-out.
    EXPECT_EQ(checkin.description, validated.description);
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    // The keyless types were saved into the work revision all the same.
    EXPECT_EQ(Sqlite3(RepositoryFile(),
                      "SELECT COUNT(*) FROM unique_key k JOIN entitydef e ON "
                      "e.schema_id = k.schema_id AND e.schema_rev = k.schema_rev AND "
                      "e.id = k.entitydef_id WHERE k.schema_rev = " +
                          std::string(kNewestRev) + " AND e.name IN ('Customer', 'Text');"),
              "0\n");

    // Giving both types a key again removes the problems, and the same check-out can then be
    // finished.
    ASSERT_EQ(Do(L"SetUniqueKey", {Text(L"Customer"), Text(L"name"), CComVariant(1)}).hr, S_OK);
    ASSERT_EQ(Do(L"SetUniqueKey", {Text(L"Text"), Text(L"subject"), CComVariant(1)}).hr, S_OK);
    EXPECT_EQ(Do(L"CheckinSchema", {Text(L"mended")}).hr, S_OK);
}

// The id tells whether a field was kept or replaced: an unchanged id means the same field, a new
// id means that it was deleted and created again under the old name.
TEST_F(DesignObject, UpgradeFieldDefKeepsOrReplacesTheField) {
    StartDesign();
    const std::string ownerBefore = NewestField("Defect", "customer");
    const std::string headlineBefore = NewestField("Defect", "headline");
    const std::string notesBefore = NewestField("Customer", "notes");
    // Without these guards a misspelt field name would compare one empty text with another and
    // pass.
    ASSERT_NE(ownerBefore, "");
    ASSERT_NE(headlineBefore, "");

    // A reference whose target differs only in case stays.
    ASSERT_EQ(Do(L"UpgradeFieldDef",
                 {Text(L"Defect"), Text(L"customer"), CComVariant(5), Text(L"CUSTOMER")})
                  .hr,
              S_OK);
    // The whole row is compared, id included, so the field must not have been touched.
    EXPECT_EQ(NewestField("Defect", "customer"), ownerBefore);
    // A text field stays and gets the length 254.
    ASSERT_EQ(Do(L"UpgradeFieldDef",
                 {Text(L"Defect"), Text(L"headline"), CComVariant(1), Text(L"ignored")})
                  .hr,
              S_OK);
    // Only the ids are compared, because the length may change. The part up to the first bar is
    // the id, and the part from the last bar on is the length: a row "7|1||254" splits into "7"
    // and "|254".
    const std::string headline = NewestField("Defect", "headline");
    EXPECT_EQ(headline.substr(0, headline.find('|')),
              headlineBefore.substr(0, headlineBefore.find('|')));
    EXPECT_EQ(headline.substr(headline.rfind('|')), "|254\n");
    // Another type replaces the field under the same name.
    ASSERT_EQ(
        Do(L"UpgradeFieldDef", {Text(L"Customer"), Text(L"notes"), CComVariant(1), Text(L"")}).hr,
        S_OK);
    const std::string notes = NewestField("Customer", "notes");
    // A changed id shows that the old field really went, while the rest of the row describes the
    // new one.
    EXPECT_NE(notes.substr(0, notes.find('|')), notesBefore.substr(0, notesBefore.find('|')));
    EXPECT_EQ(notes.substr(notes.find('|')), "|1||254\n");
    // A reference to another type is replaced by one to the named type.
    ASSERT_EQ(
        Do(L"UpgradeFieldDef", {Text(L"Defect"), Text(L"customer"), CComVariant(5), Text(L"Text")})
            .hr,
        S_OK);
    // Same type number but another target also counts as a different field, so it gets a new id
    // too.
    const std::string retargeted = NewestField("Defect", "customer");
    EXPECT_EQ(retargeted.substr(retargeted.find('|')), "|5|Text|0\n");
    EXPECT_NE(retargeted.substr(0, retargeted.find('|')),
              ownerBefore.substr(0, ownerBefore.find('|')));
}

// The object keeps the revision in memory and saves it as a whole, so a half-done change left
// behind by a failed call would reach the file with the next successful one. The test makes three
// calls fail and then saves.
TEST_F(DesignObject, AFailedDesignCallChangesNothingThatALaterSaveCouldStore) {
    StartDesign();
    const std::string before = NewestField("Defect", "customer");

    // The referenced type is unknown: the old field must survive the failed call.
    CallResult unknown = Do(L"UpgradeFieldDef",
                            {Text(L"Defect"), Text(L"customer"), CComVariant(5), Text(L"Nowhere")});
    // The missing target has to be noticed before the old field is deleted, or the field would be
    // lost with nothing to put in its place.
    ExpectReported(unknown);
    EXPECT_NE(unknown.description.find(L"Nowhere"), std::wstring::npos) << unknown.description;
    // The save fails after the type and both actions were built.
    lumarc::store::FailOnCall("SaveWork", 1);
    // The name and the arguments are good; only the save fails, so the new type has to be taken
    // out of memory again.
    ExpectReported(Do(L"CreateEntityDef", {Text(L"Widget")}));
    // A hook whose program does not parse is not kept either.
    ExpectReported(Do(L"CreateHookDef", {Text(L"Customer"), Text(L"Broken"), CComVariant(1),
                                         Text(L"this is no statement")}));

    // Any later save stores only the successful work.
    ASSERT_EQ(Do(L"CreateModifyAndDeleteActions", {Text(L"Customer")}).hr, S_OK);
    // Read after the successful save above, which would have written any leftovers.
    EXPECT_EQ(NewestField("Defect", "customer"), before);
    EXPECT_EQ(Sqlite3(RepositoryFile(), "SELECT COUNT(*) FROM entitydef WHERE name = 'Widget';"),
              "0\n");
    EXPECT_EQ(NewestNames("hookdef", "Customer"), "");
    // Only "modify" was added. The sample's own "Delete" counts as the delete action, so no second
    // one appears in lower case.
    EXPECT_EQ(NewestNames("actiondef", "Customer"), "Delete\nSubmit\nmodify\n");
    // The failed creation left no trace in memory: the name is free.
    EXPECT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
}

// Everything the newest revision defines, one definition a line, to compare whole revisions.
std::string NewestRevisionContents() {
    // Ids are part of each line, so a definition deleted and created again shows as a difference
    // even under the same name. Script bodies are included to catch a replaced program. Sorting
    // makes the result independent of the order in which rows were stored.
    const std::string rev = kNewestRev;
    return Sqlite3(
        RepositoryFile(),
        "SELECT 'type ' || id || ' ' || name FROM entitydef WHERE schema_rev = " + rev +
            " UNION ALL SELECT 'field ' || id || ' ' || entitydef_id || ' ' || name || ' ' || "
            "type || ' ' || ref_entitydef_id || ' ' || max_length FROM fielddef WHERE "
            "schema_rev = " +
            rev +
            " UNION ALL SELECT 'action ' || id || ' ' || entitydef_id || ' ' || name FROM "
            "actiondef WHERE schema_rev = " +
            rev +
            " UNION ALL SELECT 'hook ' || id || ' ' || name FROM hookdef WHERE schema_rev = " +
            rev + " UNION ALL SELECT 'script ' || hookdef_id || ' ' || body FROM scriptdef WHERE " +
            "schema_rev = " + rev +
            " UNION ALL SELECT 'key ' || entitydef_id || ' ' || seq || ' ' || fielddef_id FROM "
            "unique_key WHERE schema_rev = " +
            rev + " ORDER BY 1;");
}

// Goes through the design methods with one failing save each. Since the revision has to return to
// the same contents after each round, the rows do not depend on one another.
TEST_F(DesignObject, EveryDesignCallWhoseSaveFailsLeavesTheRevisionAsItWas) {
    StartDesign();
    // The set-up provides something for each kind of call to act on: a hook to replace or delete,
    // a record type to remove and a field to drop.
    ASSERT_EQ(Do(L"CreateHookDef", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                    Text(L"require name")})
                  .hr,
              S_OK);
    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    ASSERT_EQ(
        Do(L"UpgradeFieldDef", {Text(L"Widget"), Text(L"label"), CComVariant(1), Text(L"")}).hr,
        S_OK);
    const std::string before = NewestRevisionContents();
    // Makes sure that the snapshot is not empty; otherwise comparing it later would prove nothing.
    ASSERT_NE(before.find("Customer_Check"), std::string::npos);

    CComVariant prologue, body, epilogue;
    // The rows cover creating, replacing and deleting. GetHookTemplate belongs here too: it only
    // returns texts to the script, but it saves on the way, so a failed save has to be undone
    // there as well.
    const struct {
        const wchar_t *member;
        std::vector<CComVariant> arguments;
    } calls[] = {
        {L"CreateEntityDef", {Text(L"Gadget")}},
        {L"CreateModifyAndDeleteActions", {Text(L"Text")}},
        {L"UpgradeFieldDef", {Text(L"Customer"), Text(L"phone"), CComVariant(2), Text(L"")}},
        {L"UpgradeFieldDef", {Text(L"Defect"), Text(L"customer"), CComVariant(5), Text(L"Text")}},
        {L"UpgradeFieldDef", {Text(L"Widget"), Text(L"size"), CComVariant(3), Text(L"")}},
        {L"DeleteEntityDef", {Text(L"Widget")}},
        {L"DeleteFieldDef", {Text(L"Widget"), Text(L"label")}},
        {L"SetUniqueKey", {Text(L"Customer"), Text(L"phone"), CComVariant(1)}},
        {L"ClearUniqueKey", {Text(L"Customer")}},
        {L"CreateHookDef",
         {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1), Text(L"message other")}},
        {L"CreateHookDef", {Text(L"Text"), Text(L"Text_Check"), CComVariant(1), Text(L"")}},
        {L"DeleteHookDef", {Text(L"Customer"), Text(L"Customer_Check")}},
        {L"GetHookTemplate",
         {Text(L"Text"), Text(L"Text_Init"), CComVariant(1), RefTo(&prologue), RefTo(&body),
          RefTo(&epilogue)}},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.member);
        // The fault is set again in each round because it is used up by the one failing save; the
        // ValidateSchema below has to get through.
        lumarc::store::FailOnCall("SaveWork", 1);
        CallResult failed = Do(call.member, call.arguments);
        ExpectReported(failed);
        // The text must name the save. A call refused earlier, for instance because of a wrong
        // argument, would otherwise pass without testing the way back.
        EXPECT_NE(failed.description.find(L"SaveWork"), std::wstring::npos) << failed.description;
        // The next save stores the revision as it stood before the failed call.
        ASSERT_EQ(Do(L"ValidateSchema").hr, S_OK);
        // Ids are compared as well, so putting a deleted definition back under a new id would not
        // be enough.
        EXPECT_EQ(NewestRevisionContents(), before);
    }
}

TEST_F(DesignObject, RecordTypeAndFieldDeletion) {
    StartDesign();
    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    ASSERT_EQ(
        Do(L"UpgradeFieldDef", {Text(L"Widget"), Text(L"label"), CComVariant(1), Text(L"")}).hr,
        S_OK);
    ASSERT_EQ(Do(L"DeleteFieldDef", {Text(L"Widget"), Text(L"label")}).hr, S_OK);
    EXPECT_EQ(NewestField("Widget", "label"), "");
    ASSERT_EQ(Do(L"DeleteEntityDef", {Text(L"Widget")}).hr, S_OK);
    // The lookup goes through the record type, so an empty result also fits a type that is gone.
    EXPECT_EQ(NewestNames("fielddef", "Widget"), "");
    // Deleting what is not there is no failure, but an unknown record type for a field is.
    EXPECT_EQ(Do(L"DeleteEntityDef", {Text(L"Widget")}).hr, S_OK);
    EXPECT_EQ(Do(L"DeleteFieldDef", {Text(L"Customer"), Text(L"no_such_field")}).hr, S_OK);
    EXPECT_EQ(Do(L"DeleteHookDef", {Text(L"Customer"), Text(L"no_such_hook")}).hr, S_OK);
    // Widget was deleted above. A missing field can be taken as already deleted, but a missing
    // record type points to a wrong name.
    ExpectReported(Do(L"DeleteFieldDef", {Text(L"Widget"), Text(L"label")}));
    // A record type another one refers to cannot go; the platform says why.
    CallResult referenced = Do(L"DeleteEntityDef", {Text(L"Customer")});
    // The customer field of Defect refers to this type, so removing it would leave a reference
    // without a target.
    ExpectReported(referenced);
    EXPECT_FALSE(referenced.description.empty());
    EXPECT_EQ(Do(L"CreateModifyAndDeleteActions", {Text(L"Email_Rule")}).hr, S_OK)
        << "both actions exist already";
    // The list shows that the call added no second copies; it creates only what is missing.
    EXPECT_EQ(NewestNames("actiondef", "Email_Rule"), "Submit\ndelete\nmodify\n");
}

TEST_F(DesignObject, HooksAreCreatedReadAndDeleted) {
    StartDesign();
    ASSERT_EQ(Do(L"CreateHookDef", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                    Text(L"require name")})
                  .hr,
              S_OK);
    // The variables start with a text, a number and nothing, as a script's variables may. The call
    // has to replace the old contents whatever their type was.
    CComVariant prologue(L"old text"), body(42), epilogue;
    ASSERT_EQ(Do(L"GetHookProperties", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                        RefTo(&prologue), RefTo(&body), RefTo(&epilogue)})
                  .hr,
              S_OK);
    // Fatal, because bstrVal is read next and has no meaning for any other type.
    ASSERT_EQ(body.vt, VT_BSTR);
    EXPECT_STREQ(body.bstrVal, L"require name");
    EXPECT_EQ(prologue.vt, VT_BSTR);
    EXPECT_EQ(epilogue.vt, VT_BSTR);

    // Replacing the program keeps one hook.
    ASSERT_EQ(Do(L"CreateHookDef", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                    Text(L"message checked")})
                  .hr,
              S_OK);
    // A hook is identified by its name, so creating it again swaps the program and does not add a
    // second hook.
    EXPECT_EQ(NewestNames("hookdef", "Customer"), "Customer_Check\n");

    // Two syntax errors: both texts, each followed by a line feed.
    CallResult broken = Do(L"CreateHookDef", {Text(L"Customer"), Text(L"Customer_Check"),
                                              CComVariant(1), Text(L"frobnicate\nwibble")});
    ExpectReported(broken);
    // The two bad lines are both reported, so the parser does not stop at the first one.
    EXPECT_EQ(std::count(broken.description.begin(), broken.description.end(), L'\n'), 2)
        << broken.description;
    EXPECT_EQ(broken.description.back(), L'\n');
    ASSERT_EQ(Do(L"GetHookProperties", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                        RefTo(&prologue), RefTo(&body), RefTo(&epilogue)})
                  .hr,
              S_OK);
    // Read back through the object, so this checks its memory and not only the file.
    EXPECT_STREQ(body.bstrVal, L"message checked") << "the refused program was taken back";

    // A script variable typed as a string, passed by reference, gets the texts back too: the
    // three parameters are declared [in, out].
    CComBSTR typedPrologue, typedBody(L"before"), typedEpilogue;
    CComVariant byRef[3];
    // The addresses of the wrapped strings are handed out, so the callee replaces the string in
    // place and the wrapper frees the new one. The initial "before" makes the replacement visible.
    BSTR *targets[] = {&typedPrologue.m_str, &typedBody.m_str, &typedEpilogue.m_str};
    for (int i = 0; i < 3; ++i) {
        byRef[i].vt = VT_BYREF | VT_BSTR;
        byRef[i].pbstrVal = targets[i];
    }
    ASSERT_EQ(Do(L"GetHookProperties", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                        byRef[0], byRef[1], byRef[2]})
                  .hr,
              S_OK);
    EXPECT_STREQ(typedBody, L"message checked");

    ASSERT_EQ(Do(L"DeleteHookDef", {Text(L"Customer"), Text(L"Customer_Check")}).hr, S_OK);
    EXPECT_EQ(NewestNames("hookdef", "Customer"), "");
    CallResult gone =
        Do(L"GetHookProperties", {Text(L"Customer"), Text(L"Customer_Check"), CComVariant(1),
                                  RefTo(&prologue), RefTo(&body), RefTo(&epilogue)});
    // Deleting a missing hook succeeds, but reading one is an error that names it, since there is
    // no text to return.
    ExpectReported(gone);
    EXPECT_NE(gone.description.find(L"Customer_Check"), std::wstring::npos) << gone.description;
}

// Getting a template goes through a hook that exists only during the call. Afterwards neither the
// repository, nor the object's memory, nor the decision about what counts as a change may show a
// trace of it.
TEST_F(DesignObject, AHookTemplateLeavesNoHookBehind) {
    StartDesign();
    CComVariant prologue, body, epilogue(L"to be replaced");
    ASSERT_EQ(Do(L"GetHookTemplate", {Text(L"Customer"), Text(L"Customer_Init"), CComVariant(1),
                                      RefTo(&prologue), RefTo(&body), RefTo(&epilogue)})
                  .hr,
              S_OK);
    ASSERT_EQ(prologue.vt, VT_BSTR);
    ASSERT_EQ(epilogue.vt, VT_BSTR);
    // The old text of the epilogue variable would show up here if the call had left it alone.
    EXPECT_NE(std::wstring(prologue.bstrVal) + epilogue.bstrVal, L"to be replaced");
    // Which of the three parts carry text is left open; at least one must.
    EXPECT_NE(std::wstring(prologue.bstrVal) + body.bstrVal + epilogue.bstrVal, L"");
    EXPECT_EQ(NewestNames("hookdef", "Customer"), "");
    // The query above looked at the file; this asks the object itself, which must not know the
    // hook either.
    ExpectReported(
        Do(L"GetHookProperties", {Text(L"Customer"), Text(L"Customer_Init"), CComVariant(1),
                                  RefTo(&prologue), RefTo(&body), RefTo(&epilogue)}));
    // Reading a template is no change: checking in discards the check-out.
    ASSERT_EQ(Do(L"CheckinSchema", {Text(L"")}).hr, S_OK);
    // The count falls back to 1 because the check-in found nothing to keep, although the template
    // call saved in between.
    EXPECT_EQ(RevisionCount(), "1\n");
}

TEST_F(DesignObject, PlatformScriptLanguagesPassThrough) {
    StartDesign();
    ASSERT_EQ(Do(L"SetPlatformScriptLanguage", {CComVariant(2), CComVariant(3)}).hr, S_OK);
    CallResult language = Do(L"GetPlatformScriptLanguage", {CComVariant(2)});
    ASSERT_EQ(language.hr, S_OK);
    // The language comes back as VT_INT, not VT_I4, so intVal is the member to read.
    EXPECT_EQ(language.value.vt, VT_INT);
    EXPECT_EQ(language.value.intVal, 3);
}

// Each step of the cycle fails once and is then repeated. The repeat matters as much as the error:
// it shows that the failed attempt neither lost the work nor left the object in between two
// states.
TEST_F(DesignObject, InjectedFaultsOfTheCheckOutCycleAreReportedAndLeaveTheStateAsItWas) {
    ASSERT_EQ(Login(design_).hr, S_OK);
    lumarc::store::FailOnCall("CheckOut", 1);
    CallResult checkout = Checkout(design_);
    ExpectReported(checkout);
    EXPECT_FALSE(checkout.description.empty());
    // no revision held
    ExpectSilentFailure(Do(L"CreateEntityDef", {Text(L"Widget")}));
    // The failed check-out must not leave the schema marked as taken in the repository, or the
    // retry below could not succeed.
    ExpectSilentFailure(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}));

    ASSERT_EQ(Checkout(design_).hr, S_OK);
    lumarc::store::FailOnCall("UnCheckOut", 1);
    ExpectReported(Do(L"UnCheckoutSchema"));
    // The object may forget the revision only after the platform has released it, so the check-out
    // still stands here.
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);

    // Gives the check-in something to store. Without a change it would discard the check-out and
    // never reach the faults set below.
    ASSERT_EQ(Do(L"CreateEntityDef", {Text(L"Widget")}).hr, S_OK);
    // The check-in first saves and then checks in. The two faults stop it at one step after the
    // other, and the schema must stay checked out both times.
    lumarc::store::FailOnCall("SaveWork", 1);
    ExpectReported(Do(L"CheckinSchema", {Text(L"")}));
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    lumarc::store::FailOnCall("CheckIn", 1);
    ExpectReported(Do(L"CheckinSchema", {Text(L"")}));
    EXPECT_EQ(Do(L"IsSchemaCheckedOut", {Text(sample::kSchema)}).hr, S_OK);
    ASSERT_EQ(Do(L"CheckinSchema", {Text(L"")}).hr, S_OK) << "the object still holds the work";

    lumarc::store::FailOnCall("Upgrade", 1);
    ExpectReported(Do(L"UpgradeDatabase", {Text(sample::kDatabase)}));
    // The database still counts as behind, so a script can simply try again.
    EXPECT_EQ(Do(L"CanUpgradeDatabase", {Text(sample::kDatabase)}).hr, S_OK);
    // The table must not exist after the failure; a partly upgraded file would stand in the way of
    // the second attempt.
    EXPECT_EQ(Sqlite3(DatabaseFile(sample::kDatabase),
                      "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Widget';"),
              "0\n");
    ASSERT_EQ(Do(L"UpgradeDatabase", {Text(sample::kDatabase)}).hr, S_OK);
    EXPECT_EQ(Sqlite3(DatabaseFile(sample::kDatabase),
                      "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Widget';"),
              "1\n");
}

TEST_F(DesignObject, UpgradeOfAnUnknownDatabaseOrTheRepositoryIsReported) {
    ASSERT_EQ(Login(design_).hr, S_OK);
    // The log-on alone is enough for this call, so the error concerns the database name and not a
    // missing check-out.
    CallResult unknown = Do(L"UpgradeDatabase", {Text(L"NODB")});
    ExpectReported(unknown);
    EXPECT_NE(unknown.description.find(L"NODB"), std::wstring::npos) << unknown.description;
    // The repository exists under this name but is no user database that follows a schema. That is
    // reported as an error and not answered with the silent failure that means "nothing to
    // upgrade".
    ExpectReported(Do(L"CanUpgradeDatabase", {Text(kRepository)}));
}

} // namespace
