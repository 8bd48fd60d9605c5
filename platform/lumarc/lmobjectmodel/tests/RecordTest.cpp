// Records and record types as the mail components use them: submitting and modifying through
// actions, error texts instead of raised errors, values before the action, the fields the
// action changed, attachments, users by login, and the translation of field names.
#include "ObjectModelFixture.h"

#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <algorithm>

namespace lumarc::objectmodel::testing {
namespace {

using lumarc::text::ToUtf8;
using store::sample::kAlice;
using store::sample::kBob;
using store::testing::DatabaseFile;
using store::testing::Sqlite3;

// Drives records and record types through IDispatch calls by member name, in a session that SetUp
// logs on as alice. The record tests take a record from BuildEntity or GetEntity, run it through
// an action or read it as stored, and check the outcome in the database itself or by reading the
// record again. Two kinds of failure are kept apart throughout: a non-empty text returned by the
// member, and a failed HRESULT from the call. A record accepts changes only between the start of
// an action and its Commit or Revert, so the order of calls in each test matters.
class RecordTest : public ObjectModelTest {
protected:
    // The base set-up comes first because the logon works on the inherited session_. A failed
    // ASSERT here makes GoogleTest skip the test body, so no test runs on a session that is not
    // logged on.
    void SetUp() override {
        ObjectModelTest::SetUp();
        ASSERT_EQ(LogOn(session_, kAlice).hr, S_OK);
    }

    // The id is whatever names a record of that type: the display id for a defect, the login for a
    // user, the name for an e-mail rule.
    CComPtr<IDispatch> Record(const wchar_t *type, const std::wstring &id) {
        return Object(session_, L"GetEntity", {CComVariant(type), CComVariant(id.c_str())});
    }
    std::wstring FieldText(IDispatch *record, const wchar_t *field) {
        CComPtr<IDispatch> value = Object(record, L"GetFieldValue", {CComVariant(field)});
        return value ? Text(value, L"GetValue") : L"<none>";
    }
    // The counterpart of FieldText for the value the field had before the running action; it marks
    // a missing value object the same way.
    std::wstring OriginalText(IDispatch *record, const wchar_t *field) {
        CComPtr<IDispatch> value = Object(record, L"GetFieldOriginalValue", {CComVariant(field)});
        return value ? Text(value, L"GetValue") : L"<none>";
    }
    // Returns the error text of the assignment. Empty means the value was accepted, so callers
    // compare with L"" for success and expect anything else for a refusal.
    std::wstring Set(IDispatch *record, const wchar_t *field, const wchar_t *value) {
        return Text(record, L"SetFieldValue", {CComVariant(field), CComVariant(value)});
    }
};

TEST_F(RecordTest, ASubmittedRecordIsCommittedAndReadBack) {
    // The type is asked for in lower case on purpose: the name is matched whatever its case, and
    // GetEntityDefName below still gives the defined spelling, "Defect".
    CComPtr<IDispatch> record = Object(session_, L"BuildEntity", {CComVariant(L"defect")});
    ASSERT_TRUE(record);
    EXPECT_EQ(Text(record, L"GetActionName"), L"Submit");
    EXPECT_EQ(Number(record, L"GetActionType"), 1);
    EXPECT_EQ(Value(record, L"IsEditable").boolVal, VARIANT_TRUE);
    EXPECT_EQ(Text(record, L"GetEntityDefName"), L"Defect");

    EXPECT_EQ(Set(record, L"headline", L"Printer jams on page two"), L"");
    // The line break has to survive the store; bob's session reads the same two lines back further
    // down.
    EXPECT_EQ(Set(record, L"description", L"First line\nsecond line"), L"");
    // A value outside the choice list is refused by a text, not by a raised error.
    EXPECT_NE(Set(record, L"severity", L"9-Bogus"), L"");
    // The refused value leaves the action usable: a valid choice is accepted right after it, and
    // this is the one found in the database.
    EXPECT_EQ(Set(record, L"severity", L"2-Major"), L"");
    // Adds one entry to a field that refers to other records; reading the field back later gives
    // the id of the crash defect.
    EXPECT_EQ(Text(record, L"AddFieldValue",
                   {CComVariant(L"related"), CComVariant(sample_->crashDefect.c_str())}),
              L"");
    EXPECT_EQ(Text(record, L"Validate"), L"");
    EXPECT_EQ(Text(record, L"Commit"), L"");
    // Commit ends the action, so the record turns read-only and its action name becomes empty.
    EXPECT_EQ(Value(record, L"IsEditable").boolVal, VARIANT_FALSE);
    EXPECT_EQ(Text(record, L"GetActionName"), L"");

    std::wstring id = Text(record, L"GetDisplayName");
    LONG dbid = Number(record, L"GetDbId");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the id must begin with the database name.
    EXPECT_EQ(id.rfind(L"SAMPL", 0), 0u) << ToUtf8(id);
    // Reads the row past the object model. The columns come back joined by '|' and the row ends in
    // a line break, so dbid 7 would give "Printer jams on page two|2-Major|7".
    EXPECT_EQ(Sqlite3(DatabaseFile(L"SAMPL"), "SELECT headline, severity, dbid FROM \"Defect\" "
                                              "WHERE id = '" +
                                                  ToUtf8(id) + "';"),
              "Printer jams on page two|2-Major|" + std::to_string(dbid) + "\n");

    // Another user's session reads the same record.
    CComPtr<IDispatch> bob = CreateByProgId(L"LUMARC.SESSION");
    // A second session under another login shows that the values come from the store and not from
    // the object that was just committed.
    ASSERT_EQ(LogOn(bob, kBob).hr, S_OK);
    CComPtr<IDispatch> again =
        Object(bob, L"GetEntity", {CComVariant(L"Defect"), CComVariant(id.c_str())});
    ASSERT_TRUE(again);
    EXPECT_EQ(FieldText(again, L"description"), L"First line\nsecond line");
    EXPECT_EQ(Number(again, L"GetFieldType", {CComVariant(L"description")}), 2);
    // The test never sets State; submitting the record put it there.
    EXPECT_EQ(FieldText(again, L"State"), L"Submitted");
    EXPECT_EQ(FieldText(again, L"related"), sample_->crashDefect);
}

TEST_F(RecordTest, AFailedValidationIsATextAndRevertEndsTheAction) {
    CComPtr<IDispatch> customer = Object(session_, L"BuildEntity", {CComVariant(L"Customer")});
    ASSERT_TRUE(customer);
    EXPECT_EQ(Set(customer, L"phone", L"+1 555 0199"), L""); // the mandatory name stays empty
    // The text has to name the field at fault, since it is what tells a caller which value is
    // missing.
    std::wstring problem = Text(customer, L"Validate");
    EXPECT_NE(problem.find(L"name"), std::wstring::npos) << ToUtf8(problem);
    // Commit refuses the invalid record as well, again by a text, so a caller that ignores the
    // result of Validate still stores nothing.
    EXPECT_NE(Text(customer, L"Commit"), L"");
    ASSERT_EQ(Call(customer, L"Revert").hr, S_OK);
    EXPECT_EQ(Value(customer, L"IsEditable").boolVal, VARIANT_FALSE);
    // The row is looked for by its phone number because the name was never filled in. The count
    // "0" shows that neither the failed Commit nor Revert left a record behind.
    EXPECT_EQ(Sqlite3(DatabaseFile(L"SAMPL"),
                      "SELECT count(*) FROM \"Customer\" WHERE phone = '+1 555 0199';"),
              "0\n");
}

// What a notification rule reads while the record is in its action: the old and new state,
// the action's name and kind, the values before the action and the fields it changed.
TEST_F(RecordTest, AnActionShowsOriginalValuesAndTheFieldsItChanged) {
    CComPtr<IDispatch> typo = Record(L"Defect", sample_->typoDefect);
    ASSERT_TRUE(typo);
    // Must be read before the action changes the headline; it is what the original value is
    // compared with later.
    std::wstring before = FieldText(typo, L"headline");
    // EditEntity puts the very object passed in into the action, so the calls below go on using
    // typo and not a returned record.
    ASSERT_EQ(Call(session_, L"EditEntity", {CComVariant(typo), CComVariant(L"Resolve")}).hr, S_OK);
    EXPECT_EQ(Text(typo, L"GetActionName"), L"Resolve");
    EXPECT_EQ(Number(typo, L"GetActionType"), 3);
    // With nothing changed yet the result is an empty VARIANT and not an array of length zero; a
    // caller has to test for that before walking it.
    EXPECT_EQ(Value(typo, L"GetFieldsUpdatedThisEntireAction").vt, VT_EMPTY);

    EXPECT_EQ(Set(typo, L"headline", L"Typo in the About box (fixed)"), L"");
    EXPECT_EQ(Set(typo, L"resolution", L"Fixed"), L"");
    std::vector<std::wstring> changed;
    for (const CComPtr<IDispatch> &value :
         Objects(Value(typo, L"GetFieldsUpdatedThisEntireAction")))
        changed.push_back(Text(value, L"GetName"));
    // Sorted so that the comparison does not depend on the order in which the changed fields are
    // listed. State is not among them, although the action moves the record to another state.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::wstring>{L"headline", L"resolution"}));

    EXPECT_EQ(OriginalText(typo, L"headline"), before);
    // While the action runs both states can be read: the original value of State is still Opened,
    // and LookupStateName already gives Resolved, the state the action leads to.
    EXPECT_EQ(OriginalText(typo, L"State"), L"Opened");
    EXPECT_EQ(Text(typo, L"LookupStateName"), L"Resolved");
    EXPECT_EQ(FieldText(typo, L"headline"), L"Typo in the About box (fixed)");
    EXPECT_EQ(Text(typo, L"Commit"), L"");
    // Fetches the record anew after the commit, so the new state is read from a fresh object and
    // not from the one that was edited.
    EXPECT_EQ(FieldText(Record(L"Defect", sample_->typoDefect), L"State"), L"Resolved");
}

// A record deleted through a delete action is gone from the database; an action the state does
// not allow is refused and deletes nothing.
TEST_F(RecordTest, DeleteEntityDeletesThroughADeleteAction) {
    // The test makes its own defect to delete, which leaves the sample records that other tests
    // rely on untouched.
    CComPtr<IDispatch> fresh = Object(session_, L"BuildEntity", {CComVariant(L"Defect")});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Set(fresh, L"headline", L"Deleted again"), L"");
    EXPECT_EQ(Text(fresh, L"Validate"), L"");
    EXPECT_EQ(Text(fresh, L"Commit"), L"");
    std::wstring id = Text(fresh, L"GetDisplayName");
    // An empty text means the deletion went through. No separate Commit follows, and the lookup
    // after it must already fail.
    EXPECT_EQ(Text(session_, L"DeleteEntity", {CComVariant(fresh), CComVariant(L"Delete")}), L"");
    EXPECT_EQ(Call(session_, L"GetEntity", {CComVariant(L"Defect"), CComVariant(id.c_str())}).hr,
              E_FAIL);
    // The typo defect is Opened, where Delete is not allowed: refused like EditEntity.
    CComPtr<IDispatch> typo = Record(L"Defect", sample_->typoDefect);
    // An action the state forbids raises with a description, unlike a validation problem, which
    // would come back as a text.
    Outcome refused = Call(session_, L"DeleteEntity", {CComVariant(typo), CComVariant(L"Delete")});
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_NE(refused.description.find(L"cannot be run"), std::wstring::npos);
    EXPECT_TRUE(Record(L"Defect", sample_->typoDefect));
    // An action name the type does not define is refused too; the record was just shown to have
    // survived the first refusal.
    EXPECT_FALSE(Call(session_, L"DeleteEntity", {CComVariant(typo), CComVariant(L"Fly")}).ok());
}

TEST_F(RecordTest, FieldValuesTellKindStatusAndListValues) {
    CComPtr<IDispatch> crash = Record(L"Defect", sample_->crashDefect);
    ASSERT_TRUE(crash);
    CComPtr<IDispatch> responses = Object(crash, L"GetFieldValue", {CComVariant(L"responses")});
    EXPECT_EQ(Number(responses, L"GetType"), 6);
    // Status 2 goes with a field that holds a value; the unset field "related" below must report
    // something else.
    EXPECT_EQ(Number(responses, L"GetValueStatus"), 2);
    EXPECT_EQ(Texts(Value(responses, L"GetValueAsList")), std::vector<std::wstring>{L"Workaround"});

    CComPtr<IDispatch> due = Object(crash, L"GetFieldValue", {CComVariant(L"due_date")});
    EXPECT_EQ(Number(due, L"GetType"), 4);

    CComPtr<IDispatch> empty = Object(crash, L"GetFieldValue", {CComVariant(L"related")});
    EXPECT_NE(Number(empty, L"GetValueStatus"), 2);
    // A field without a value gives an empty VARIANT as its list, not an array without elements.
    EXPECT_EQ(Value(empty, L"GetValueAsList").vt, VT_EMPTY);

    // Only the presence of these names is checked, so adding fields to the record type does not
    // break the test.
    std::vector<std::wstring> names = Texts(Value(crash, L"GetFieldNames"));
    for (const wchar_t *name : {L"headline", L"responses", L"attachments", L"owner"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << ToUtf8(name);

    // Users are found by login; their e-mail and activity are plain fields.
    CComPtr<IDispatch> bob = Record(L"users", L"bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(FieldText(bob, L"email"), L"bob@example.com");
    EXPECT_EQ(FieldText(bob, L"is_active"), L"1");
}

TEST_F(RecordTest, RulesAreReachedByDbIdAndRefusalsRaise) {
    CComPtr<IDispatch> rule = Record(L"Email_Rule", L"Notify on resolve");
    ASSERT_TRUE(rule);
    LONG dbid = Number(rule, L"GetDbId");
    // Goes from the name to the dbid and back to the name, which shows that both lookups reach the
    // same rule.
    CComPtr<IDispatch> same =
        Object(session_, L"GetEntityByDbId", {CComVariant(L"Email_Rule"), CComVariant(dbid)});
    ASSERT_TRUE(same);
    EXPECT_EQ(Text(same, L"GetDisplayName"), L"Notify on resolve");
    EXPECT_EQ(FieldText(same, L"actions"), L"Resolve");

    // Each row is one call that must raise with a non-empty description. The last row passes the
    // session object where a record is expected, so an object of the wrong kind is refused like an
    // unknown name.
    const struct {
        const char *what;
        const wchar_t *member;
        std::vector<CComVariant> arguments;
    } refusals[] = {
        {"unknown record", L"GetEntity", {CComVariant(L"Defect"), CComVariant(L"SAMPL99999999")}},
        {"unknown record type", L"GetEntity", {CComVariant(L"Nope"), CComVariant(L"x")}},
        {"unknown dbid", L"GetEntityByDbId", {CComVariant(L"Email_Rule"), CComVariant(999999)}},
        {"unknown type to build", L"BuildEntity", {CComVariant(L"Nope")}},
        {"unknown action", L"EditEntity", {CComVariant(rule), CComVariant(L"Fly")}},
        {"not a record", L"EditEntity", {CComVariant(session_), CComVariant(L"modify")}},
    };
    for (const auto &refusal : refusals) {
        // Names the row in a failure message. The checks in the loop do not stop it, so one
        // failing row does not hide the others.
        SCOPED_TRACE(refusal.what);
        Outcome outcome = Call(session_, refusal.member, refusal.arguments);
        EXPECT_EQ(outcome.hr, E_FAIL);
        EXPECT_FALSE(outcome.description.empty());
    }
    // A record mastered at the other site cannot be put into an action here.
    CComPtr<IDispatch> east = Record(L"Defect", sample_->eastDefect);
    // The record could be read by its id; it is the start of an action that is refused.
    EXPECT_EQ(Call(session_, L"EditEntity", {CComVariant(east), CComVariant(L"modify")}).hr,
              E_FAIL);
    // Unknown fields raise; a field error while setting is a text.
    EXPECT_EQ(Call(rule, L"GetFieldValue", {CComVariant(L"nope")}).hr, E_FAIL);
}

TEST_F(RecordTest, AttachmentsAreAddedThroughTheFirstAttachmentField) {
    std::string folder = lumarc::testing::MakeScratchDir("mail");
    std::string file = folder + "/trace.txt";
    // The content is 12 bytes long, 11 characters and a line break, which is the file size
    // expected in the database below.
    lumarc::testing::WriteFile(file, "stack trace\n");

    CComPtr<IDispatch> record = Object(session_, L"BuildEntity", {CComVariant(L"Defect")});
    ASSERT_EQ(Set(record, L"headline", L"Crash with trace"), L"");
    // The CComPtr takes its own reference before the temporary VARIANT is destroyed at the end of
    // the statement, so the collection stays alive.
    CComPtr<IDispatch> fields = Value(record, L"AttachmentFields").pdispVal;
    ASSERT_TRUE(fields);
    EXPECT_EQ(Number(fields, L"Count"), 1);
    // Items are numbered from 1. With a Count of 1, both 0 and 2 lie outside the range and raise,
    // and only 1 gives the field.
    EXPECT_EQ(Call(fields, L"Item", {CComVariant(0)}).hr, E_FAIL);
    EXPECT_EQ(Call(fields, L"Item", {CComVariant(2)}).hr, E_FAIL);
    CComPtr<IDispatch> field = Object(fields, L"Item", {CComVariant(1)});
    ASSERT_TRUE(field);
    EXPECT_EQ(Text(field, L"fieldname"), L"attachments");
    CComPtr<IDispatch> attachments = Value(field, L"Attachments").pdispVal;
    ASSERT_TRUE(attachments);
    std::wstring path = lumarc::text::FromUtf8(file);
    EXPECT_EQ(Value(attachments, L"Add", {CComVariant(path.c_str()), CComVariant(L"")}).boolVal,
              VARIANT_TRUE);
    // A file that does not exist is reported by VARIANT_FALSE and not raised. It adds nothing, as
    // the count of 1 after the commit shows.
    EXPECT_EQ(
        Value(attachments, L"Add", {CComVariant((path + L".missing").c_str()), CComVariant(L"")})
            .boolVal,
        VARIANT_FALSE);
    EXPECT_EQ(Text(record, L"Validate"), L"");
    EXPECT_EQ(Text(record, L"Commit"), L"");
    EXPECT_EQ(Number(attachments, L"Count"), 1);
    // Two line breaks end the expected text: the first is the last byte of the stored file, the
    // second ends the row that sqlite3 prints.
    EXPECT_EQ(Sqlite3(DatabaseFile(L"SAMPL"),
                      "SELECT filename, filesize, CAST(content AS TEXT) FROM attachments WHERE "
                      "entity_dbid = " +
                          std::to_string(Number(record, L"GetDbId")) + ";"),
              "trace.txt|12|stack trace\n\n");
}

TEST_F(RecordTest, RecordTypesTranslateNamesAndTellKinds) {
    CComPtr<IDispatch> rules = Object(session_, L"GetEntityDef", {CComVariant(L"Email_Rule")});
    ASSERT_TRUE(rules);
    // The translation gives the spelling of the field's definition, so the column is_active_rule
    // becomes Is_Active_Rule.
    EXPECT_EQ(Text(rules, L"LookupFieldDefNamebyDbName", {CComVariant(L"is_active_rule")}),
              L"Is_Active_Rule");
    // An unknown column gives an empty text, while an unknown field name passed to GetFieldDefType
    // below raises.
    EXPECT_EQ(Text(rules, L"LookupFieldDefNamebyDbName", {CComVariant(L"no_such_column")}), L"");
    EXPECT_EQ(Text(rules, L"LookupFieldDefDbNameByName", {CComVariant(L"to_users")}), L"to_users");
    EXPECT_EQ(Value(rules, L"IsFieldDefName", {CComVariant(L"Operator_Value")}).boolVal,
              VARIANT_TRUE);
    EXPECT_EQ(Value(rules, L"IsFieldDefName", {CComVariant(L"")}).boolVal, VARIANT_FALSE);
    // The kinds are compared as plain numbers because callers receive them that way; both list
    // fields, to_users and cc_groups, must give 6.
    const struct {
        const wchar_t *field;
        LONG kind;
    } kinds[] = {{L"name", 1}, {L"filter_query", 2}, {L"to_users", 6}, {L"cc_groups", 6}};
    for (const auto &kind : kinds)
        EXPECT_EQ(Number(rules, L"GetFieldDefType", {CComVariant(kind.field)}), kind.kind)
            << ToUtf8(kind.field);
    CComPtr<IDispatch> groups =
        Object(rules, L"GetFieldReferenceEntityDef", {CComVariant(L"to_groups")});
    EXPECT_EQ(Text(groups, L"GetName"), L"groups");
    // Only a field that refers to another record type has one to return; asking for that of a
    // plain text field raises.
    EXPECT_EQ(Call(rules, L"GetFieldReferenceEntityDef", {CComVariant(L"name")}).hr, E_FAIL);
    EXPECT_EQ(Call(rules, L"GetFieldDefType", {CComVariant(L"nope")}).hr, E_FAIL);

    CComPtr<IDispatch> defects = Object(session_, L"GetEntityDef", {CComVariant(L"Defect")});
    std::vector<std::wstring> actions = Texts(Value(defects, L"GetActionDefNames"));
    for (const wchar_t *action : {L"Submit", L"modify", L"Resolve", L"addresponse"})
        EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end());
    // Action names are matched whatever their case: the list has "Submit" and the lookup asks for
    // "submit".
    EXPECT_EQ(Number(defects, L"GetActionDefType", {CComVariant(L"submit")}), 1);
    EXPECT_EQ(Number(defects, L"GetActionDefType", {CComVariant(L"Escalate")}), 9);
    EXPECT_EQ(Call(defects, L"GetActionDefType", {CComVariant(L"Fly")}).hr, E_FAIL);
    std::vector<std::wstring> fields = Texts(Value(defects, L"GetFieldDefNames"));
    EXPECT_NE(std::find(fields.begin(), fields.end(), L"problem_description"), fields.end());
}

} // namespace
} // namespace lumarc::objectmodel::testing
