// A record's life: submission, actions and state changes, validation, failed commits rolled
// back, import, deletion and lookups.
#include "RecordFixture.h"

#include "lumarc/store/FaultInjection.h"

#include <set>

namespace lumarc::userdata::testing {
namespace {

// Takes records of the sample database through submission, actions, import, revert and deletion,
// and checks both the record object and what reached the database file. A change follows one path:
// BuildEntity, EditEntity or ImportEntity makes the record editable, SetFieldValue takes values,
// and Commit stores them or Revert drops them. Refused values and commits come back as text, with
// an empty string for success, while illegal actions and unknown names are failures caught by
// FailureOf. Results in the file are read through the sqlite3 shell, so they do not depend on what
// the session holds in memory.
class RecordLife : public RecordTest {};

TEST_F(RecordLife, SubmittedRecordIsStoredInTheSubmitActionsTargetState) {
    AdEntityPtr defect = BuildEntity(session_, defects_);
    EXPECT_TRUE(defect->IsEditable());
    EXPECT_EQ(defect->GetActionType(), AD_ACTION_KIND_SUBMIT);
    EXPECT_EQ(Value(defect, L"severity"), CString(L"3-Average")); // the field's default
    EXPECT_EQ(defect->SetFieldValue(L"headline", L"Printer output is blank"), CString());
    // Given in capitals to show that a reference finds its record regardless of case and takes
    // that record's own spelling, "bob". The date below is likewise brought to one form: "2024-3-7
    // 9:05" reads back as "2024-03-07 09:05:00".
    EXPECT_EQ(defect->SetFieldValue(L"owner", L"BOB"), CString());
    EXPECT_EQ(defect->SetFieldValue(L"due_date", L"2024-3-7 9:05"), CString());
    EXPECT_EQ(defect->Commit(), CString());
    EXPECT_FALSE(defect->IsEditable());

    CString id = defect->GetDisplayName();
    // Only the database name and six leading zeros are compared, so the last digits may be
    // whatever number the record was given.
    EXPECT_TRUE(Contains(id, L"SAMPL000000"));
    EXPECT_EQ(StoredState(defect), "Submitted\n");
    AdEntityPtr again = GetEntity(session_, defects_, id);
    EXPECT_EQ(again->GetDbId(), defect->GetDbId());
    EXPECT_EQ(Value(again, L"owner"), CString(L"bob"));
    EXPECT_EQ(Value(again, L"due_date"), CString(L"2024-03-07 09:05:00"));
    EXPECT_EQ(Value(again, L"State"), CString(L"Submitted"));
    EXPECT_EQ(Value(again, L"id"), id);
    EXPECT_EQ(again->GetFieldValue(L"dbid")->GetValue(),
              CString(std::to_wstring(defect->GetDbId()).c_str()));
    // The key may also be the dbid in digits.
    AdEntityPtr byDbid = GetEntity(session_, defects_, std::to_wstring(defect->GetDbId()).c_str());
    EXPECT_EQ(byDbid->GetDisplayName(), id);
}

TEST_F(RecordLife, ActionsChangeStateOnlyWhereTheyAreLegal) {
    AdEntityPtr defect = SubmitDefect(L"Menu flickers");
    // The record is in Submitted, where Resolve is not legal. The refusal comes before the record
    // becomes editable, so the Open below starts from an untouched record.
    std::wstring refused = FailureOf([&] { EditEntity(session_, defect, Action(L"Resolve")); });
    EXPECT_TRUE(Contains(refused, L"\"Resolve\" cannot be run")) << Narrow(refused.c_str());
    EXPECT_FALSE(defect->IsEditable());

    EditEntity(session_, defect, Action(L"Open"));
    EXPECT_EQ(defect->GetActionName(), CString(L"Open"));
    // The record shows the target state as soon as the action starts; the original value still
    // gives Submitted, and the file changes only at Commit.
    EXPECT_EQ(defect->LookupStateName(), CString(L"Opened"));
    EXPECT_EQ(defect->GetFieldOriginalValue(L"State")->GetValue(), CString(L"Submitted"));
    EXPECT_EQ(defect->SetFieldValue(L"priority", L"2"), CString());
    CStringArray changed;
    defect->GetFieldsUpdatedThisAction(changed);
    // The move from Submitted to Opened is not listed as an updated field, only the value set by
    // the caller.
    ASSERT_EQ(changed.GetSize(), 1);
    EXPECT_EQ(changed[0], CString(L"priority"));
    EXPECT_EQ(defect->Commit(), CString());
    EXPECT_EQ(StoredState(defect), "Opened\n");

    AdActionDefSetPtr legal = GetLegalActionDefs(session_, defect);
    std::vector<std::string> names;
    for (int i = 0; i < legal->GetLength(); ++i)
        names.push_back(Narrow(legal->GetItem(i)->GetName()));
    // The comparison includes the order, which the next check relies on when it takes modify at
    // index 1. Delete is missing because it is legal only in Submitted.
    EXPECT_EQ(names, (std::vector<std::string>{"Resolve", "modify", "Duplicate", "addresponse",
                                               "Escalate"}));
    EXPECT_EQ(legal->GetItem(1), Action(L"modify"));
    EXPECT_EQ(defect->GetDefaultActionDef(), Action(L"modify"));
}

TEST_F(RecordLife, ValidationFailureWritesNothingAndNamesTheField) {
    AdEntityPtr defect = SubmitDefect(L"Help page missing");
    EditEntity(session_, defect, Action(L"Open"));
    ASSERT_EQ(defect->Commit(), CString());
    EditEntity(session_, defect, Action(L"Resolve"));
    CString problem = defect->Validate();
    EXPECT_TRUE(Contains(problem, L"\"resolution\" must have a value")) << Narrow(problem);
    // This form of Commit reports through the message: a nonzero ID means that the commit was
    // refused.
    KeMessage message;
    defect->Commit(message);
    EXPECT_NE(message.GetID(), 0);
    EXPECT_EQ(StoredState(defect), "Opened\n");
    // A refused commit does not end the action, so the missing resolution can be filled in and the
    // same record committed again.
    EXPECT_TRUE(defect->IsEditable());

    EXPECT_EQ(defect->SetFieldValue(L"resolution", L"Page restored"), CString());
    // The message still holds the earlier refusal, so an ID of 0 afterwards also shows that a
    // successful commit clears it.
    defect->Commit(message);
    EXPECT_EQ(message.GetID(), 0);
    EXPECT_EQ(StoredState(defect), "Resolved\n");
}

TEST_F(RecordLife, ValuesThatCannotBeTakenAreRefusedWithATextAndLeaveTheField) {
    AdEntityPtr defect = SubmitDefect(L"Scroll bar jumps", false);
    // Five characters over the headline's limit of 125.
    const std::wstring tooLong(130, L'x');
    struct Case {
        const wchar_t *field;
        const wchar_t *value;
        const wchar_t *expected;
    };
    // Each row is refused by SetFieldValue itself, not later by validation. 99999999999 has only
    // digits but is larger than 2147483647, the largest 32-bit integer, and gets the same text as
    // "high"; February 30 has the form of a date but is no day of the calendar.
    const Case cases[] = {
        {L"priority", L"high", L"\"high\" is not a whole number"},
        {L"priority", L"99999999999", L"is not a whole number"},
        {L"due_date", L"2024-02-30", L"is not a date and time"},
        {L"severity", L"0-Blocker", L"is not one of the choices"},
        {L"owner", L"nobody", L"There is no users record \"nobody\""},
        {L"customer", L"Initech", L"There is no Customer record \"Initech\""},
        {L"id", L"SAMPL00000001", L"\"id\" cannot be changed"},
        {L"State", L"Closed", L"\"State\" cannot be changed"},
        {L"headline", tooLong.c_str(), L"holds at most 125 characters"},
    };
    for (const Case &c : cases) {
        // Read anew for each row, since priority appears twice and some fields, such as id and
        // State, already have a value that must survive the refusal.
        CString before = Value(defect, c.field);
        CString error = defect->SetFieldValue(c.field, c.value);
        EXPECT_TRUE(Contains(error, c.expected)) << Narrow(error);
        EXPECT_EQ(Value(defect, c.field), before) << Narrow(c.field);
    }
    // A field name that does not exist is a failure, not a returned text as for a bad value.
    std::wstring unknown = FailureOf([&] { defect->GetFieldValue(L"no_such_field"); });
    EXPECT_TRUE(Contains(unknown, L"has no field \"no_such_field\""));
    // Text the data code page cannot store is refused by validation.
    EXPECT_EQ(defect->SetFieldValue(L"description", L"\u65e5\u672c\u8a9e"), CString());
    EXPECT_TRUE(Contains(defect->Validate(), L"code page 1252"));
}

TEST_F(RecordLife, InjectedCommitFailureRollsBackEverything) {
    long before = 0;
    // The table may already hold rows, so the count after the failed commit is compared with this
    // one and not with zero.
    session_->GetDbConn()->FetchLong(L"SELECT count(*) FROM history", &before);
    AdEntityPtr defect = SubmitDefect(L"Rollback me", false);
    // Set just before the commit under test. The fault strikes once: the retry below succeeds
    // without anything being reset.
    lumarc::store::FailOnCall("Commit", 1);
    CString failure = defect->Commit();
    EXPECT_TRUE(Contains(failure, L"\"Commit\" failed")) << Narrow(failure);
    EXPECT_TRUE(defect->IsEditable());
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM Defect WHERE headline = 'Rollback me';"),
              "0\n");
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM history;"), std::to_string(before) + "\n");

    // The same object is committed again, which works because the failure left it editable.
    // Finding exactly one row shows that the first attempt left none behind.
    EXPECT_EQ(defect->Commit(), CString());
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM Defect WHERE headline = 'Rollback me';"),
              "1\n");

    // The same for a change of an existing record: its old values stay.
    EditEntity(session_, defect, Action(L"Open"));
    defect->SetFieldValue(L"headline", L"Changed headline");
    lumarc::store::FailOnCall("Commit", 1);
    EXPECT_FALSE(defect->Commit().IsEmpty());
    // Both parts of the change are checked in the file: the state that Open would have set and the
    // headline.
    EXPECT_EQ(StoredState(defect), "Submitted\n");
    EXPECT_EQ(Sqlite3(database_, "SELECT headline FROM Defect WHERE dbid = " +
                                     std::to_string(defect->GetDbId()) + ";"),
              "Rollback me\n");
}

TEST_F(RecordLife, RevertDropsTheChangesAndLeavesTheAction) {
    AdEntityPtr defect = SubmitDefect(L"Original headline");
    EditEntity(session_, defect, Action(L"modify"));
    defect->SetFieldValue(L"headline", L"Changed");
    defect->Revert();
    EXPECT_FALSE(defect->IsEditable());
    EXPECT_EQ(Value(defect, L"headline"), CString(L"Original headline"));
    // Revert ended the action, so the record refuses new values until another action is started.
    EXPECT_TRUE(Contains(defect->SetFieldValue(L"headline", L"x"), L"is not being changed"));
}

// A new record's original values are the ones it was made with: before its defaults, its
// changes and its commit, and what Revert goes back to.
TEST_F(RecordLife, ANewRecordsOriginalValuesAreTheOnesItWasMadeWith) {
    AdEntityPtr defect = BuildEntity(session_, defects_);
    // The id and the dbid are given when the record is built, so both can be read before anything
    // is committed.
    const CString id = defect->GetDisplayName();
    const CString dbid = std::to_wstring(defect->GetDbId()).c_str();
    EXPECT_EQ(defect->SetFieldValue(L"headline", L"Made, then changed"), CString());
    struct Case {
        const wchar_t *field;
        CString original;
    };
    // Used twice: for the original values while the record is being changed, and for the current
    // values after Revert.
    const Case cases[] = {
        {L"State", L"Submitted"}, {L"id", id},        {L"dbid", dbid},
        {L"headline", L""},       {L"severity", L""}, // its default comes after the making
    };
    for (const Case &c : cases)
        EXPECT_EQ(defect->GetFieldOriginalValue(c.field)->GetValue(), c.original)
            << Narrow(c.field);
    // The default of severity counts as a change, because it is applied after the original values
    // are fixed; State, id and dbid do not. Names are looked up one by one, so other fields may be
    // in the list too.
    CStringArray changed;
    defect->GetFieldsUpdatedThisAction(changed);
    std::set<std::string> names;
    for (int i = 0; i < changed.GetSize(); ++i)
        names.insert(Narrow(changed[i]));
    EXPECT_EQ(names.count("headline"), 1u);
    EXPECT_EQ(names.count("severity"), 1u);
    for (const char *made : {"State", "id", "dbid"})
        EXPECT_EQ(names.count(made), 0u) << made;

    defect->Revert();
    EXPECT_FALSE(defect->IsEditable());
    // Severity therefore goes from its default back to empty, and State stays Submitted although
    // the record was never stored.
    for (const Case &c : cases)
        EXPECT_EQ(Value(defect, c.field), c.original) << Narrow(c.field);
}

TEST_F(RecordLife, ConcurrentChangeOfOneRecordIsRefusedAtCommit) {
    AdEntityPtr mine = SubmitDefect(L"Shared record");
    AdSessionPtr bob = metadata::testing::LogOn(sample::kBob);
    // Bob has to load the record before alice commits; otherwise he would start from her version
    // and there would be no conflict.
    AdEntityPtr theirs = GetEntityById(bob, GetEntityDef(bob, L"Defect"), mine->GetDbId());
    EditEntity(session_, mine, Action(L"modify"));
    // Starting an action does not lock the record: both edits are open at once, and the conflict
    // shows only when the second one commits.
    EditEntity(bob, theirs, GetEntityDef(bob, L"Defect")->LookupActionDef(L"modify"));
    mine->SetFieldValue(L"priority", L"1");
    theirs->SetFieldValue(L"priority", L"3");
    EXPECT_EQ(mine->Commit(), CString());
    EXPECT_TRUE(Contains(theirs->Commit(), L"was changed by another user"));
    // The first commit wins: alice's 1 stays and bob's 3 is not written.
    EXPECT_EQ(Sqlite3(database_, "SELECT priority FROM Defect WHERE dbid = " +
                                     std::to_string(mine->GetDbId()) + ";"),
              "1\n");
}

TEST_F(RecordLife, ImportCreatesRecordsInAnyStateAndReopensExistingOnes) {
    // Without a key the import makes a new record, directly in the named state and without running
    // the actions that lead to it.
    AdEntityPtr imported = ImportEntity(session_, defects_, L"Closed", nullptr);
    EXPECT_EQ(imported->GetActionType(), AD_ACTION_KIND_IMPORT);
    EXPECT_EQ(imported->SetFieldValue(L"headline", L"From the old system"), CString());
    EXPECT_EQ(imported->SetFieldValue(L"resolution", L"Fixed long ago"), CString());
    EXPECT_EQ(imported->Commit(), CString());
    EXPECT_EQ(StoredState(imported), "Closed\n");
    // An imported record gets no history rows.
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM history WHERE entity_dbid = " +
                                     std::to_string(imported->GetDbId()) + ";"),
              "0\n");

    CString dbid = imported->GetFieldValue(L"dbid")->GetValue();
    // With a key, here the dbid in digits, the existing record is opened and the state name may be
    // empty. State can be set by hand in an import, while a submission refuses it.
    AdEntityPtr reopened = ImportEntity(session_, defects_, L"", dbid);
    EXPECT_TRUE(reopened->IsEditable());
    EXPECT_EQ(reopened->SetFieldValue(L"State", L"Opened"), CString());
    EXPECT_EQ(reopened->Commit(), CString());
    EXPECT_EQ(StoredState(reopened), "Opened\n");
    EXPECT_TRUE(Contains(FailureOf([&] { ImportEntity(session_, defects_, L"Nowhere", nullptr); }),
                         L"has no state \"Nowhere\""));
}

TEST_F(RecordLife, DeletedRecordLeavesNothingBehind) {
    AdEntityPtr defect = SubmitDefect(L"Delete me");
    // Kept before the deletion, because the checks below look for the record under this number.
    long dbid = defect->GetDbId();
    EXPECT_EQ(DeleteEntity(session_, defect, Action(L"Delete")), CString());
    EXPECT_TRUE(defect->IsDeleted());
    EXPECT_EQ(GetEntityById(session_, defects_, dbid), nullptr);
    std::string id = std::to_string(dbid);
    // Neither count can be negative, so a sum of 0 means that both the record and its history are
    // gone.
    EXPECT_EQ(Sqlite3(database_, "SELECT (SELECT count(*) FROM Defect WHERE dbid = " + id +
                                     ") + (SELECT count(*) FROM history WHERE entity_dbid = " + id +
                                     ");"),
              "0\n");
    // Delete is legal only in Submitted.
    AdEntityPtr opened = SubmitDefect(L"Opened one");
    EditEntity(session_, opened, Action(L"Open"));
    opened->Commit();
    EXPECT_TRUE(Contains(FailureOf([&] { DeleteEntity(session_, opened, Action(L"Delete")); }),
                         L"cannot be run"));
}

TEST_F(RecordLife, LookupsOfMissingRecords) {
    // A missing dbid gives a null pointer, while a missing key is a failure with a text, so
    // callers have to handle the two lookups differently.
    EXPECT_EQ(GetEntityById(session_, defects_, 999999), nullptr);
    std::wstring failure = FailureOf([&] { GetEntity(session_, defects_, L"SAMPL99999999"); });
    EXPECT_TRUE(Contains(failure, L"There is no Defect record \"SAMPL99999999\""));
    // Keys are matched regardless of case: "BOB" finds the user whose name is stored as "bob".
    AdEntityPtr user = GetEntity(session_, GetSystemEntityDef(session_, 3), L"BOB");
    EXPECT_EQ(user->GetDisplayName(), CString(L"bob"));
    EXPECT_EQ(Value(user, L"full_name"), CString(L"Bob Baker"));
    EXPECT_EQ(user->GetDbId(), metadata::testing::LogOn(sample::kBob)->GetSessionUserId());
}

TEST_F(RecordLife, StatelessRecordsAreKeyedByTheirUniqueKey) {
    AdEntityDef *customers = GetEntityDef(session_, L"Customer");
    AdEntityPtr customer = BuildEntity(session_, customers);
    EXPECT_EQ(customer->SetFieldValue(L"name", L"Acme Corp"), CString());
    // SetFieldValue accepts the taken name; the duplicate is found only at Commit. The record
    // stays open, so a free name can be set and committed.
    EXPECT_TRUE(Contains(customer->Commit(), L"with the key \"Acme Corp\" already exists"));
    customer->SetFieldValue(L"name", L"Initech");
    EXPECT_EQ(customer->Commit(), CString());
    EXPECT_EQ(customer->GetDisplayName(), CString(L"Initech"));
    AdEntityPtr defect = SubmitDefect(L"For Initech", false);
    // The reference is given in small letters and reads back in the spelling of the customer
    // record, "Initech".
    EXPECT_EQ(defect->SetFieldValue(L"customer", L"initech"), CString());
    EXPECT_EQ(defect->Commit(), CString());
    EXPECT_EQ(Value(defect, L"customer"), CString(L"Initech"));
}

TEST_F(RecordLife, RecordScriptChangesTheRecordAndReportsItsMessage) {
    AdEntityPtr defect = SubmitDefect(L"Needs attention");
    CString message, error;
    // The script stores its own change: the priority is in the file although the test never
    // commits the record.
    FireRecordHookAlias(session_, defect, Action(L"Escalate"), message, error);
    EXPECT_EQ(error, CString());
    EXPECT_EQ(message, CString(L"Escalated to priority 1"));
    EXPECT_EQ(Sqlite3(database_, "SELECT priority FROM Defect WHERE dbid = " +
                                     std::to_string(defect->GetDbId()) + ";"),
              "1\n");
    // Modify is not an action that runs a record script, and this is reported through the error
    // argument, not as a failure.
    FireRecordHookAlias(session_, defect, Action(L"modify"), message, error);
    EXPECT_TRUE(Contains(error, L"not of the kind"));
}

TEST_F(RecordLife, NamedListsAreReadAndReplaced) {
    // The platforms have no owner: a superuser changes them, alice may not.
    AdSessionPtr admin = metadata::testing::LogOn(sample::kAdmin);
    EXPECT_TRUE(MayEditListMembers(admin, L"Platforms"));
    EXPECT_FALSE(MayEditListMembers(session_, L"Platforms"));
    CStringArray members;
    GetListMembers(session_, L"Platforms", members);
    ASSERT_EQ(members.GetSize(), 3);
    members.Add(L"BSD");
    // Alice may read the list but not write it, so her attempt must leave the three members as
    // they were.
    EXPECT_TRUE(Contains(FailureOf([&] { SetListMembers(session_, L"Platforms", members); }),
                         L"\"alice\" has no right"));
    // The whole list is passed, old members included. Four members afterwards show that it
    // replaces the stored list; appending would have given seven.
    SetListMembers(admin, L"Platforms", members);
    CStringArray after;
    // The list is also found under its name in small letters, and the new member keeps its place
    // at the end.
    GetListMembers(session_, L"platforms", after);
    ASSERT_EQ(after.GetSize(), 4);
    EXPECT_EQ(after[3], CString(L"BSD"));
    EXPECT_TRUE(Contains(FailureOf([&] { GetListMembers(session_, L"Colours", after); }),
                         L"no list \"Colours\""));
}

} // namespace
} // namespace lumarc::userdata::testing
