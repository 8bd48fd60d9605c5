// The rules object driven as a record hook drives it: a session of the object model on the
// sample database, rules stored as "Email_Rule" records, a record in the middle of an action
// handed to ProcessEmailRules, and the mails that reach the outbox parsed back by python3.
#include "EmailRulesHook.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryDef.h>
#include <AdQueryFunctions.h>
#include <AdSession.h>
#include <AdWorkspaceFunctions.h>

#include "atlbase.h"
#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/inet/outbox.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/exported_symbols.h"
#include "mail_reader.h"
#include "testing/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;
using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadMail;
using lumarc::inet::testing::ReadWithPython;
using lumarc::text::FromUtf8;
using lumarc::text::ToUtf8;

// What one late-bound call gave back. The default of E_UNEXPECTED keeps an Outcome that was never
// filled from reading as a success.
struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    CComVariant value;
    std::wstring description;
};

// Invokes a member by name and hands back the result without judging it, so a test can expect a
// failure as well as a success. The vector is taken by value because its storage is passed on as
// the argument array; arguments stand in natural order, first one first.
Outcome Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments = {}) {
    Outcome outcome;
    lumarc::com::AutomationError error;
    // Both flags are passed so that the one helper serves methods and property reads alike.
    outcome.hr = lumarc::com::CallByName(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                         arguments.data(), static_cast<UINT>(arguments.size()),
                                         &outcome.value, &error);
    outcome.description = error.description;
    return outcome;
}

// A mail of the outbox as python3's email parser reads it.
struct Mail {
    std::string from, to, cc, subject, body;
};

// The mails of the outbox in the order they were delivered (their names sort so).
std::vector<std::string> OutboxFiles() {
    std::vector<std::string> files;
    // Anything without the .eml extension is skipped, so other files in the directory do not
    // change the mail counts.
    for (const std::string &file : FilesIn(lumarc::inet::OutboxDirectory()))
        if (fs::path(file).extension() == ".eml")
            files.push_back(file);
    return files;
}

std::vector<Mail> ReadOutbox() {
    std::vector<std::string> files = OutboxFiles();
    std::vector<Mail> mails;
    // With no files there is nothing to parse, so the Python reader is not called at all.
    if (files.empty())
        return mails;
    for (const ReadMail &read : ReadWithPython(files))
        mails.push_back({ToUtf8(read.Field("From")), ToUtf8(read.Field("To")),
                         ToUtf8(read.Field("Cc")), ToUtf8(read.Field("Subject")),
                         ToUtf8(read.Field("body"))});
    return mails;
}

// Fixture that gives each test a logged-on session of alice and a trace file. The usual path is
// MakeRule to store a rule, NewDefect and Acting to bring a record into an action, Process to run
// the rules, then ReadOutbox and Trace to see the effect. Process comes before Commit wherever the
// rules need to see the action still open.
class AlertRules : public ::testing::Test {
protected:
    // The order matters: the store must exist before the logon, COM must be initialized before
    // objects are created, and the libraries must be registered before Create can look up their
    // ProgIDs. A failed ASSERT here makes gtest skip the test body, while TearDown still runs.
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when COM is already
        // initialized on this thread; that result needs a matching CoUninitialize too.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(lumarc::objectmodel::RegisterObjectModel(), S_OK);
        ASSERT_EQ(
            lumarc::com::RegisterServerLibrary(lumarc::com::PlatformLibraryPath(L"lminetlib")),
            S_OK);
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(ALERTRULES_LIBRARY), S_OK);
        session_ = Create(L"LUMARC.SESSION");
        ASSERT_TRUE(session_);
        Outcome logon =
            Call(session_, L"UserLogon",
                 {CComVariant(sample::kAlice.login.c_str()),
                  CComVariant(sample::kAlice.password.c_str()), CComVariant(sample::kDatabase),
                  CComVariant(SHORT(2)), CComVariant(L"")});
        ASSERT_EQ(logon.hr, S_OK) << ToUtf8(logon.description);
        // Traces on, into a file of this test.
        traceLog_ = lumarc::testing::MakeScratchDir("trace") + "/debug.log";
        // The last argument, 1, overwrites a value left by an earlier test in the same process, so
        // traces do not keep going to the older file.
        setenv("LUMARC_DEBUG_LOG", traceLog_.c_str(), 1);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velmora Software\\Lumarc\\Diagnostic", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        const wchar_t on[] = L"1";
        // The size is in bytes and includes the terminating null, as RegSetValueExW expects for
        // REG_SZ; sizeof on the array counts both.
        RegSetValueExW(key, L"EmailSendVB", 0, REG_SZ, reinterpret_cast<const BYTE *>(on),
                       sizeof on);
        RegCloseKey(key);
    }
    void TearDown() override {
        // The session is released by hand because members of the fixture are destroyed after
        // TearDown, which would be after COM has been shut down.
        session_.Release();
        CoUninitialize();
    }

    // Returns null both for an unknown ProgID and for a failed creation, since the pointer then
    // stays unset. Callers test the pointer rather than an HRESULT.
    static CComPtr<IDispatch> Create(const wchar_t *progId) {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(progId, &clsid)))
            return nullptr;
        CComPtr<IDispatch> object;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                         reinterpret_cast<void **>(&object));
        return object;
    }

    // Calls a member that is expected to return an object. A failed call is recorded without
    // ending the test, and a result of another type gives null, so callers check before use.
    CComPtr<IDispatch> Object(IDispatch *object, const wchar_t *member,
                              std::vector<CComVariant> arguments = {}) {
        Outcome outcome = Call(object, member, std::move(arguments));
        EXPECT_EQ(outcome.hr, S_OK) << ToUtf8(member) << ": " << ToUtf8(outcome.description);
        if (outcome.value.vt != VT_DISPATCH)
            return nullptr;
        // The new CComPtr takes a reference of its own before the variant in outcome is destroyed
        // and drops its reference, so the object outlives this function.
        return CComPtr<IDispatch>(outcome.value.pdispVal);
    }

    // Sets one field and checks two separate channels of failure: the HRESULT, and the returned
    // string, which carries a message when the value is refused and is empty when it is accepted.
    void Set(IDispatch *record, const std::wstring &field, const std::wstring &value) {
        Outcome set = Call(record, L"SetFieldValue",
                           {CComVariant(field.c_str()), CComVariant(value.c_str())});
        ASSERT_EQ(set.hr, S_OK) << ToUtf8(set.description);
        ASSERT_EQ(set.value.vt, VT_BSTR);
        // A null BSTR is a valid empty string in COM, so it is mapped to L"" before the
        // comparison; building a wstring from it directly would be undefined.
        EXPECT_EQ(std::wstring(set.value.bstrVal ? set.value.bstrVal : L""), L"")
            << ToUtf8(field) << "=" << ToUtf8(value);
    }

    // Ends the open action by validating and then writing the record. Both steps report problems
    // as returned text with S_OK, so a message from Validate stops the function before Commit is
    // tried.
    void Commit(IDispatch *record) {
        for (const wchar_t *step : {L"Validate", L"Commit"}) {
            Outcome outcome = Call(record, step);
            ASSERT_EQ(outcome.hr, S_OK) << ToUtf8(outcome.description);
            std::wstring text =
                outcome.value.vt == VT_BSTR && outcome.value.bstrVal ? outcome.value.bstrVal : L"";
            ASSERT_EQ(text, L"") << ToUtf8(step);
        }
    }

    // A new active rule on Defect records; fields given by database name.
    CComPtr<IDispatch> MakeRule(const std::wstring &name,
                                const std::vector<std::pair<std::wstring, std::wstring>> &fields) {
        CComPtr<IDispatch> rule = Object(session_, L"BuildEntity", {CComVariant(L"Email_Rule")});
        if (!rule)
            return nullptr;
        // These defaults make a rule that is in force for Defects and has a recipient, so a test
        // that names no criteria still gets a mail to count.
        Set(rule, L"name", name);
        Set(rule, L"entity_def", L"Defect");
        Set(rule, L"Is_Active_Rule", L"1");
        Set(rule, L"version", L"1");
        Set(rule, L"to_additional", L"watch@example.com");
        // Caller fields go in after the defaults and therefore replace them: passing entity_def as
        // Customer overrides the Defect set above.
        for (const auto &field : fields)
            Set(rule, field.first, field.second);
        Commit(rule);
        return rule;
    }

    // Turns every rule of the sample off, so a test sees only its own.
    void SilenceSampleRules() {
        CComPtr<IDispatch> rule =
            Object(session_, L"GetEntity",
                   {CComVariant(L"Email_Rule"), CComVariant(L"Notify on resolve")});
        ASSERT_TRUE(rule);
        // A stored record must be opened with an action before its fields can be set; Commit below
        // then closes that action.
        ASSERT_EQ(Call(session_, L"EditEntity", {CComVariant(rule.p), CComVariant(L"modify")}).hr,
                  S_OK);
        Set(rule, L"Is_Active_Rule", L"0");
        Commit(rule);
    }

    // A Defect in the middle of an action, as a hook sees it.
    CComPtr<IDispatch> Acting(const std::wstring &displayId, const std::wstring &action,
                              const std::vector<std::pair<std::wstring, std::wstring>> &fields) {
        // Fetches the Defect, opens the named action and sets the fields, but does not commit. The
        // caller decides when to run the rules against the pending values and then ends the action
        // with Commit or Revert.
        CComPtr<IDispatch> record = Object(
            session_, L"GetEntity", {CComVariant(L"Defect"), CComVariant(displayId.c_str())});
        if (!record)
            return nullptr;
        Outcome edit =
            Call(session_, L"EditEntity", {CComVariant(record.p), CComVariant(action.c_str())});
        EXPECT_EQ(edit.hr, S_OK) << ToUtf8(edit.description);
        for (const auto &field : fields)
            Set(record, field.first, field.second);
        return record;
    }

    // A new Defect, submitted and committed; its display id.
    std::wstring NewDefect(const std::wstring &headline) {
        // The display id is read after the commit and is the key that Acting later passes to
        // GetEntity. An empty string means the record could not be built or named.
        CComPtr<IDispatch> record = Object(session_, L"BuildEntity", {CComVariant(L"Defect")});
        if (!record)
            return L"";
        Set(record, L"headline", headline);
        Commit(record);
        Outcome id = Call(record, L"GetDisplayName");
        return id.value.vt == VT_BSTR ? std::wstring(id.value.bstrVal) : L"";
    }

    // Runs the rules for the record as a hook does; the automation error of the run, if any.
    Outcome Process(IDispatch *record, IDispatch *rules = nullptr) {
        // Without a given object, a new rules object is created for the call and released on
        // return. Two calls in one test therefore share nothing but the session, which is what the
        // cache test relies on.
        CComPtr<IDispatch> own =
            rules ? CComPtr<IDispatch>(rules) : Create(L"Lumarc_Email.Email_Rules");
        EXPECT_TRUE(own);
        // The session has to be handed over before the run, since ProcessEmailRules itself
        // receives only the record.
        Outcome set = Call(own, L"SetSession", {CComVariant(session_.p)});
        EXPECT_EQ(set.hr, S_OK) << ToUtf8(set.description);
        return Call(own, L"ProcessEmailRules", {CComVariant(record)});
    }

    // Reads the whole trace so far. It grows over the test, so finding a text proves that it was
    // written at some point, not that the last run wrote it.
    std::string Trace() const { return lumarc::testing::ReadFile(traceLog_); }

    CComPtr<IDispatch> session_;
    std::string traceLog_;
};

// Runs the rule that comes with the sample through two actions of one Defect. Opening it must send
// nothing and resolving it must send one mail, which shows that the action decides and not the
// record.
TEST_F(AlertRules, TheSampleRuleMailsItsUserWhenADefectIsResolved) {
    std::wstring id = NewDefect(L"Rules: resolved");
    CComPtr<IDispatch> opened = Acting(id, L"Open", {});
    ASSERT_EQ(Process(opened).hr, S_OK);
    Commit(opened);
    EXPECT_TRUE(OutboxFiles().empty()) << "the rule names the Resolve action only";

    CComPtr<IDispatch> resolved = Acting(id, L"Resolve", {{L"resolution", L"Fixed"}});
    Outcome run = Process(resolved);
    ASSERT_EQ(run.hr, S_OK) << ToUtf8(run.description);
    std::vector<Mail> mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 1u) << Trace();
    EXPECT_EQ(mails[0].to, "bob@example.com");
    EXPECT_EQ(mails[0].cc, "");
    EXPECT_EQ(mails[0].from, "alice@example.com") << "no sender named: the acting user's address";
    // The trailing blank is part of the expected value: the subject starts with the type name and
    // a separator, and no field follows because the rule names none.
    EXPECT_EQ(mails[0].subject, "Defect ") << "the type name and a blank, no field named";
    EXPECT_NE(Trace().find("EMail Rules (alertrules.dll): Actions criteria met.\r\n"),
              std::string::npos);
}

// Table test of the criteria. Each case stores its own rule, runs it against a fresh Defect and
// compares the growth of the outbox with the expected result, one mail or none.
TEST_F(AlertRules, CriteriaDecideWhetherARuleFires) {
    SilenceSampleRules();
    // The rule member holds fields added to the MakeRule defaults, while fields holds the values
    // set on the Defect during the action.
    struct Case {
        const char *what;
        std::vector<std::pair<std::wstring, std::wstring>> rule;
        const wchar_t *action;
        std::vector<std::pair<std::wstring, std::wstring>> fields;
        bool fires;
    };
    // The first two cases fix the empty set: when all criteria must hold, having none is a match,
    // but with Operator_Value 1 at least one must hold, so having none is no match. List fields
    // hold one entry per line and compare whole entries, so Reopen does not match Open, while a CR
    // before the line feed and an empty last line do no harm.
    const Case cases[] = {
        {"nothing set, all must hold", {}, L"modify", {{L"priority", L"2"}}, true},
        {"nothing set, one suffices", {{L"Operator_Value", L"1"}}, L"modify", {}, false},
        {"the action's type", {{L"action_types", L"SUBMIT\nMODIFY"}}, L"modify", {}, true},
        {"another action type", {{L"action_types", L"MODIFY"}}, L"Open", {}, false},
        {"a delete", {{L"action_types", L"DELETE"}}, L"Delete", {}, true},
        {"a record script",
         {{L"action_types", L"RECORD_SCRIPT_ALIAS\nDELETE"}},
         L"Escalate",
         {},
         true},
        {"a delete changes no fields", {{L"change_fields", L"priority"}}, L"Delete", {}, true},
        {"a longer type name is not this one",
         {{L"action_types", L"UNDUPLICATE"}},
         L"modify",
         {},
         false},
        {"the action by name, CR LF lines",
         {{L"actions", L"Close\r\nOpen\r\n"}},
         L"Open",
         {},
         true},
        {"a name inside a longer name", {{L"actions", L"Reopen"}}, L"Open", {}, false},
        {"the source state", {{L"source_states", L"Submitted"}}, L"Open", {}, true},
        {"the target state", {{L"target_states", L"Closed\nOpened"}}, L"Open", {}, true},
        {"another target state", {{L"target_states", L"Resolved"}}, L"Open", {}, false},
        {"a changed field",
         {{L"change_fields", L"severity\npriority"}},
         L"modify",
         {{L"priority", L"2"}},
         true},
        {"other changed fields",
         {{L"change_fields", L"severity"}},
         L"modify",
         {{L"priority", L"2"}},
         false},
        {"one of several holds",
         {{L"Operator_Value", L"1"}, {L"actions", L"Resolve"}, {L"target_states", L"Opened"}},
         L"Open",
         {},
         true},
        {"all of several must hold",
         {{L"actions", L"Open"}, {L"target_states", L"Resolved"}},
         L"Open",
         {},
         false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter makes rule names unique, such as "criteria 1" and "criteria 1 (other type)",
        // since rules of earlier cases stay in the database.
        std::wstring name = L"criteria " + std::to_wstring(++n);
        CComPtr<IDispatch> rule = MakeRule(name, c.rule);
        // A twin rule with the same defaults but for Customer records. It stays active for the
        // rest of the loop and must not add a mail, so a run that ignored the record type would
        // raise the count above the expected one.
        MakeRule(name + L" (other type)", {{L"entity_def", L"Customer"}});
        std::wstring id = NewDefect(L"Rules: " + FromUtf8(c.what));
        // Mails of earlier cases are still in the outbox, so only the difference from this count
        // is compared.
        size_t before = OutboxFiles().size();
        CComPtr<IDispatch> record = Acting(id, c.action, c.fields);
        Outcome run = Process(record);
        EXPECT_EQ(run.hr, S_OK) << ToUtf8(run.description);
        EXPECT_EQ(OutboxFiles().size() - before, c.fires ? 1u : 0u) << Trace();
        // Abandons the action instead of committing it. The rules have already run on the pending
        // record, and nothing later needs the change written.
        Call(record, L"Revert");
        // The rule goes out of force again before the next case.
        ASSERT_EQ(Call(session_, L"EditEntity", {CComVariant(rule.p), CComVariant(L"modify")}).hr,
                  S_OK);
        Set(rule, L"Is_Active_Rule", L"0");
        Commit(rule);
    }
}

// Checks one rule that uses several kinds of recipient at once, then repeats it after one of the
// users has been made inactive.
TEST_F(AlertRules, RecipientsOfEveryKind) {
    SilenceSampleRules();
    // The admin's record reaches the database at his first logon, without an e-mail address.
    CComPtr<IDispatch> admin = Create(L"LUMARC.SESSION");
    ASSERT_EQ(Call(admin, L"UserLogon",
                   {CComVariant(sample::kAdmin.login.c_str()),
                    CComVariant(sample::kAdmin.password.c_str()), CComVariant(sample::kDatabase),
                    CComVariant(SHORT(2)), CComVariant(L"")})
                  .hr,
              S_OK);
    // bob twice (as a load of several rows repeats him), admin without an address, QA's active
    // members, the owner field referring to bob, the resolution field holding two addresses,
    // blanks and an empty line around literal addresses, and the acting user in Cc.
    MakeRule(L"recipients", {{L"to_users", L"bob\nbob\nadmin"},
                             {L"to_additional", L" first@example.com \n\nsecond@example.com\r"},
                             {L"to_addr_fields", L"owner\nresolution"},
                             {L"cc_groups", L"QA"},
                             {L"cc_actioner", L"1"},
                             {L"from_addr", L"rules@example.com"},
                             {L"subject_fields", L"headline\nseverity"}});
    std::wstring id = NewDefect(L"Rules: recipients");
    // Both values are still uncommitted when the rules run, so the addresses must come from the
    // record in its action and not from the stored row.
    CComPtr<IDispatch> record = Acting(
        id, L"modify", {{L"owner", L"bob"}, {L"resolution", L"x@example.com, y@example.com"}});
    Outcome run = Process(record);
    ASSERT_EQ(run.hr, S_OK) << ToUtf8(run.description);
    Commit(record);
    std::vector<Mail> mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 1u) << Trace();
    EXPECT_EQ(mails[0].from, "rules@example.com");
    // Users, groups, fields, literal addresses: in that order.
    EXPECT_EQ(mails[0].to, "bob@example.com, bob@example.com, x@example.com, y@example.com, "
                           "first@example.com, second@example.com");
    // bob comes from the QA group and alice from cc_actioner, as she is the user logged on to the
    // session.
    EXPECT_EQ(mails[0].cc, "bob@example.com, alice@example.com");
    // Type name and separator come first, then the fields in the order the rule lists them, joined
    // by a blank. The test never sets severity, so 3-Average is the value a new Defect carries.
    EXPECT_EQ(mails[0].subject, "Defect  Rules: recipients 3-Average");

    // An inactive user with an address gets nothing, directly or through a group.
    auto update = lumarc::testing::RunProcess(
        {"sqlite3", "-cmd", ".timeout 10000",
         lumarc::store::testing::DatabaseFile(sample::kDatabase).string(),
         "UPDATE users SET is_active = 0 WHERE login = 'bob';"});
    ASSERT_EQ(update.status, 0) << update.err;
    CComPtr<IDispatch> again = Acting(id, L"modify", {{L"priority", L"3"}});
    ASSERT_EQ(Process(again).hr, S_OK);
    mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 2u) << Trace();
    // Both entries for bob are gone, the one through the owner field included. The addresses from
    // the resolution field remain because the first action was committed.
    EXPECT_EQ(mails[1].to, "x@example.com, y@example.com, first@example.com, second@example.com");
    // The group now contributes nobody, and the acting user is still added.
    EXPECT_EQ(mails[1].cc, "alice@example.com");
}

// Compares the mail of a modification with that of a deletion for the same rule and record.
TEST_F(AlertRules, TheBodyShowsFieldsPreviousValuesAndTheDeleteBanner) {
    SilenceSampleRules();
    MakeRule(L"body", {{L"display_fields", L"headline\npriority"},
                       {L"show_previous", L"1"},
                       {L"subject_fields", L"description"}});
    std::wstring id = NewDefect(L"Rules: body");
    CComPtr<IDispatch> record =
        Acting(id, L"modify", {{L"priority", L"2"}, {L"description", L"two\nlines"}});
    // The run comes before the commit, while the record still has a pending value and a previous
    // one to show side by side.
    ASSERT_EQ(Process(record).hr, S_OK);
    Commit(record);
    CComPtr<IDispatch> deleted = Acting(id, L"Delete", {});
    ASSERT_EQ(Process(deleted).hr, S_OK);
    std::vector<Mail> mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 2u) << Trace();
    EXPECT_EQ(mails[0].subject, "Defect  two lines") << "line breaks of a field become blanks";
    // A previous value is printed for each displayed field, changed or not: headline appears twice
    // with the same text, while priority goes from empty to 2 and so has an empty previous line.
    EXPECT_EQ(mails[0].body, "headline: Rules: body\nheadline(Previous): Rules: body\n"
                             "priority: 2\npriority(Previous): \n");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // banner must come first and the rest of the body is left open.
    EXPECT_EQ(mails[1].body.rfind("*****  This record has been deleted from the user database  "
                                  "*****\n\nheadline: Rules: body\n",
                                  0),
              0u)
        << mails[1].body;
}

// Runs one rule three times on one session: the first run fills the cache, the second uses it, and
// the third must notice that the stored rule has changed.
TEST_F(AlertRules, TheRuleCacheIsSharedThroughTheSessionAndRefreshedOnANewVersion) {
    SilenceSampleRules();
    CComPtr<IDispatch> rule = MakeRule(L"cached", {{L"actions", L"modify"}});
    std::wstring id = NewDefect(L"Rules: cache");
    CComPtr<IDispatch> first = Acting(id, L"modify", {{L"priority", L"1"}});
    {
        // The object that filled the cache is gone, and unused libraries are freed, before the
        // next one runs: the session's cache keeps working.
        ASSERT_EQ(Process(first).hr, S_OK);
        CoFreeUnusedLibraries();
    }
    Commit(first);
    EXPECT_NE(Trace().find("GetCachedRule not cached - "), std::string::npos);
    EXPECT_NE(Trace().find("ProcessEmailRules - Rules NOT cached"), std::string::npos);

    // This run uses a new rules object on the same session, so a cache hit here can only come from
    // what the session holds.
    CComPtr<IDispatch> second = Acting(id, L"modify", {{L"priority", L"2"}});
    ASSERT_EQ(Process(second).hr, S_OK);
    Commit(second);
    EXPECT_NE(Trace().find("ProcessEmailRules - Rules are cached"), std::string::npos);
    EXPECT_NE(Trace().find("GetCachedRule cached - "), std::string::npos);

    // A new version with a new recipient: the stale copy is replaced, never mailed to.
    ASSERT_EQ(Call(session_, L"EditEntity", {CComVariant(rule.p), CComVariant(L"modify")}).hr,
              S_OK);
    // MakeRule stored version 1, so 2 makes the cached copy differ from the record. The recipient
    // changes in the same commit, which makes it visible in the mail which copy was used.
    Set(rule, L"version", L"2");
    Set(rule, L"to_additional", L"newer@example.com");
    Commit(rule);
    CComPtr<IDispatch> third = Acting(id, L"modify", {{L"priority", L"3"}});
    ASSERT_EQ(Process(third).hr, S_OK);
    EXPECT_NE(Trace().find("GetCachedRule version out of date - "), std::string::npos);
    std::vector<Mail> mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 3u);
    // The second mail was sent from the cached rule and the third from the reloaded one, so the
    // change of address falls exactly between them.
    EXPECT_EQ(mails[1].to, "watch@example.com");
    EXPECT_EQ(mails[2].to, "newer@example.com");
}

TEST_F(AlertRules, WithTheCacheOffEveryRunLoadsItsRules) {
    SilenceSampleRules();
    MakeRule(L"uncached", {{L"actions", L"modify"}});
    CComVariant args[2] = {CComVariant(L"_WZEN_No_EmailRules_Cache"), CComVariant(L"yes")};
    // This goes past the Call helper because a property put needs its own flag, and Call passes
    // only the method and property-get flags. It is set before the first run, so no cache has been
    // built yet.
    ASSERT_EQ(lumarc::com::CallByName(session_, L"NameValue", DISPATCH_PROPERTYPUT, args, 2,
                                      nullptr, nullptr),
              S_OK);
    std::wstring id = NewDefect(L"Rules: no cache");
    for (int i = 0; i < 2; ++i) {
        // The priority goes to 1 and then to 2, so each pass makes a real change to the record.
        CComPtr<IDispatch> record = Acting(id, L"modify", {{L"priority", std::to_wstring(i + 1)}});
        ASSERT_EQ(Process(record).hr, S_OK);
        Commit(record);
    }
    std::string trace = Trace();
    // The search text does not match the "Rules NOT cached" message, so a run that loads its rules
    // may still trace that one.
    EXPECT_EQ(trace.find("Rules are cached"), std::string::npos);
    // Besides the missing trace, the session must not hold the cache value at all.
    EXPECT_EQ(
        Call(session_, L"HasValue", {CComVariant(L"_WZEN_EmailObject_RulesCache")}).value.boolVal,
        VARIANT_FALSE);
    EXPECT_EQ(OutboxFiles().size(), 2u);
}

// Two rules fail in one run. The error must name both, which shows that the first failure does not
// stop the second rule from being tried.
TEST_F(AlertRules, FailedMailsAreCollectedByRuleNameAndTheModeIsRestored) {
    SilenceSampleRules();
    MakeRule(L"first failing", {{L"actions", L"modify"}});
    MakeRule(L"second failing", {{L"actions", L"modify"}});
    std::wstring id = NewDefect(L"Rules: failures");
    CComPtr<IDispatch> record = Acting(id, L"modify", {{L"priority", L"4"}});
    lumarc::inet::SetForcedDeliveryFailure(L"the mail server is away");
    Outcome mode = Call(session_, L"GetBasicReturnStringMode");
    Outcome run = Process(record);
    // The empty text ends the forced failure directly after the run, before any result is checked,
    // so it does not reach later deliveries.
    lumarc::inet::SetForcedDeliveryFailure(L"");
    EXPECT_EQ(run.hr, static_cast<HRESULT>(0x80040BB8));
    // One error covers the whole run. Each failed rule adds a part that starts with a carriage
    // return, names the rule and ends with the delivery message.
    EXPECT_EQ(ToUtf8(run.description),
              "\rError processing Email Rule \"first failing\" : the mail server is away"
              "\rError processing Email Rule \"second failing\" : the mail server is away");
    EXPECT_TRUE(OutboxFiles().empty());
    // The mode was read just before the run; the comparison shows that the session gets its
    // setting back even when the run ends in an error.
    EXPECT_TRUE(CComVariant(Call(session_, L"GetBasicReturnStringMode").value) ==
                CComVariant(mode.value));
}

TEST_F(AlertRules, ARuleThatCannotBeEvaluatedIsReportedByName) {
    SilenceSampleRules();
    MakeRule(L"missing query", {{L"filter_query", L"Public Queries/No such query"}});
    MakeRule(L"plain", {});
    std::wstring id = NewDefect(L"Rules: evaluation");
    CComPtr<IDispatch> record = Acting(id, L"modify", {{L"priority", L"5"}});
    Outcome run = Process(record);
    // The missing query only means "not met"; the plain rule still sends.
    EXPECT_EQ(run.hr, S_OK) << ToUtf8(run.description);
    // The failed lookup is visible only in the trace, under the name of the check that raised it;
    // it does not become an error of the run.
    EXPECT_NE(Trace().find("Unexpected exception while processing email rules (CheckQuery)"),
              std::string::npos);
    EXPECT_EQ(OutboxFiles().size(), 1u);
}

// The first rule here has no criteria and would fire within an action, so getting no mail from it
// shows that the missing action itself holds the rules back.
TEST_F(AlertRules, ARecordOutsideAnActionFiresNoRuleAndRaisesNothing) {
    SilenceSampleRules();
    std::wstring id = NewDefect(L"Rules: no action");
    MakeRule(L"outside: plain", {});
    MakeRule(L"outside: by action", {{L"actions", L"modify"}});
    // Fetched, not edited: the record has no action type, as when a script calls the rules.
    CComPtr<IDispatch> record =
        Object(session_, L"GetEntity", {CComVariant(L"Defect"), CComVariant(id.c_str())});
    ASSERT_TRUE(record);
    // Counts the entries of the outbox directory directly, whatever their extension, and treats a
    // directory that does not exist yet as empty. It needs LUMARC_HOME to be set.
    auto mails = [] {
        fs::path outbox = fs::path(std::getenv("LUMARC_HOME")) / "mail" / "outbox";
        return fs::exists(outbox)
                   ? std::distance(fs::directory_iterator(outbox), fs::directory_iterator())
                   : 0;
    };
    const auto before = mails();
    Outcome run = Process(record);
    EXPECT_EQ(run.hr, S_OK) << ToUtf8(run.description);
    EXPECT_EQ(mails(), before) << "no mail is sent";
    // Each rule's evaluation ends right after it is named: no criterion is traced.
    std::string trace = Trace();
    // Both rules must be reached. Without these two checks, the missing mails could also mean that
    // no rule had been loaded.
    EXPECT_NE(trace.find("processing rule outside: plain"), std::string::npos) << trace;
    EXPECT_NE(trace.find("processing rule outside: by action"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Email Rule criteria are"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Error processing Email Rule"), std::string::npos) << trace;
}

// Two public queries the rules can name: critical defects only, and defects with their related
// defects (one row per related record).
void MakePublicQueries() {
    // The queries are built through the C++ interface in a separate session of the admin, not in
    // the late-bound session of the test. They go under the public top folder, which is why rules
    // name them as "Public Queries/" and the query name.
    AdSessionPtr admin = AdSessionMgr::UserLogon(
        sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(), sample::kDatabase, 1, L"");
    AdBucketPtr top = GetPublicTopFolder(admin);
    AdEntityDef *defects = GetEntityDef(admin, L"Defect");
    AdQueryDefPtr critical = BuildQueryDef(admin, defects, 0);
    critical->BuildField(L"headline");
    critical->BuildFilter(nullptr, L"severity", AD_COMP_OP_EQ, L"1-Critical", 1);
    BuildBucket(admin, 0, L"Critical defects", AD_BUCKET_TYPE_QUERY, 0, top, defects, critical);
    AdQueryDefPtr related = BuildQueryDef(admin, defects, 0);
    related->BuildField(L"headline");
    // Showing the reference list as a column multiplies the rows: a Defect with two related
    // records comes back twice, while one with none still comes back once.
    related->BuildField(L"related");
    BuildBucket(admin, 0, L"Defects and related", AD_BUCKET_TYPE_QUERY, 0, top, defects, related);
}

// A filter query reads what is written, so the rules run as the record hook after the write.
TEST_F(AlertRules, FilterQueriesMustFindTheRecordExactlyOnce) {
    SilenceSampleRules();
    MakePublicQueries();
    MakeRule(L"critical only", {{L"filter_query", L"Public Queries/Critical defects"}});
    MakeRule(L"with related", {{L"filter_query", L"Public Queries/Defects and related"},
                               {L"to_additional", L"related@example.com"}});
    std::wstring other = NewDefect(L"Rules: another");
    std::wstring plain = NewDefect(L"Rules: plain");
    std::wstring linked = NewDefect(L"Rules: linked twice");
    size_t before = OutboxFiles().size();
    // Installed only after the three Defects exist, so their own commits do not run the rules and
    // the baseline count holds.
    alertrules::InstallEmailRulesHook();
    // Critical, and related to two records: the second query returns it twice.
    CComPtr<IDispatch> record = Acting(linked, L"modify", {{L"severity", L"1-Critical"}});
    for (const std::wstring &target : {other, plain}) {
        // AddFieldValue is called once per target so that the list ends up holding both records.
        Outcome added =
            Call(record, L"AddFieldValue", {CComVariant(L"related"), CComVariant(target.c_str())});
        ASSERT_EQ(added.hr, S_OK);
        ASSERT_EQ(std::wstring(added.value.bstrVal ? added.value.bstrVal : L""), L"");
    }
    Commit(record);
    std::vector<Mail> mails = ReadOutbox();
    // Exactly one new mail: the first query finds the record once and its rule fires, while the
    // second finds it twice and its rule does not.
    ASSERT_EQ(mails.size(), before + 1) << Trace();
    EXPECT_EQ(mails.back().to, "watch@example.com");
    EXPECT_NE(Trace().find("CheckQuery: More than own row returned from query"), std::string::npos);
    // Not critical, no related record: only the second rule's query finds it, once.
    CComPtr<IDispatch> average = Acting(plain, L"modify", {{L"priority", L"2"}});
    Commit(average);
    // The hook is removed before the results are checked, so a failed check below cannot leave it
    // active.
    alertrules::RemoveEmailRulesHook();
    EXPECT_EQ(alertrules::LastHookError(), L"");
    mails = ReadOutbox();
    ASSERT_EQ(mails.size(), before + 2) << Trace();
    EXPECT_EQ(mails.back().to, "related@example.com");
}

// The sample rule is deliberately left active here, as it is the one that must send the mail when
// the hook runs on commit.
TEST_F(AlertRules, AsTheRecordHookOnCommitARecordActionSendsItsMail) {
    alertrules::InstallEmailRulesHook();
    std::wstring id = NewDefect(L"Rules: hook");
    CComPtr<IDispatch> opened = Acting(id, L"Open", {});
    Commit(opened);
    // The hook also ran for the Open commit, but the sample rule names another action.
    EXPECT_TRUE(OutboxFiles().empty());
    CComPtr<IDispatch> resolved = Acting(id, L"Resolve", {{L"resolution", L"Fixed"}});
    Commit(resolved); // the hook runs the rules; nobody calls ProcessEmailRules here
    alertrules::RemoveEmailRulesHook();
    EXPECT_EQ(alertrules::LastHookError(), L"");
    std::vector<Mail> mails = ReadOutbox();
    ASSERT_EQ(mails.size(), 1u) << Trace();
    EXPECT_EQ(mails[0].to, "bob@example.com");
    // With the hook removed, commits send nothing.
    CComPtr<IDispatch> closed = Acting(id, L"Close", {});
    Commit(closed);
    EXPECT_EQ(OutboxFiles().size(), 1u);
}

// The static runtime and every class stay inside: a host finds the four entry points only.
TEST(AlertRulesLibrary, ExportsTheFourServerEntryPointsAndNothingElse) {
    // Comparing sets makes the order of the symbols irrelevant, while a missing export and an
    // extra one both fail. The test needs no session and so does not use the fixture.
    EXPECT_EQ(lumarc::testing::ExportedSymbols(ToUtf8(ALERTRULES_LIBRARY)),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}));
}

} // namespace
