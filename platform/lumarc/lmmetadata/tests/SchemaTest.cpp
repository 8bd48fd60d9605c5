// Schema metadata as sessions read it, and schema design: check-out seen by other users, work
// saved, validated and checked in, and a database upgraded to the new revision.
#include "lmmetadata.h"

#include <AdMessageUtil.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sample = lumarc::store::sample;
using lumarc::metadata::testing::Contains;
using lumarc::metadata::testing::FailureOf;
using lumarc::metadata::testing::LogOn;
using lumarc::metadata::testing::LogOnDesigner;
using lumarc::store::testing::Sqlite3;

// Copies the array into a vector so that a test can compare it with a whole list in one EXPECT_EQ.
// Order and duplicates count in that comparison, and an empty array gives an empty vector.
std::vector<std::wstring> Names(const CStringArray &array) {
    std::vector<std::wstring> names;
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        names.push_back(array[i].GetString());
    return names;
}

// The tests here read the schema through an ordinary user session, not a designer one. The sample
// store is set up before the log-on, because the session opens on what it holds.
class Metadata : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        session_ = LogOn(sample::kAlice);
    }
    AdSessionPtr session_;
};

// The definitions are compared as pointers, so a lookup that built a new object on each call would
// fail here even if every name matched. Callers can therefore test two definitions for identity by
// address.
TEST_F(Metadata, RecordTypesAreFoundByNameWithoutCaseAndAlwaysAsTheSameObject) {
    AdEntityDef *defect = GetEntityDef(session_, L"defect");
    EXPECT_EQ(defect->GetName(), CString(L"Defect"));
    EXPECT_EQ(defect, GetEntityDef(session_, L"DEFECT"));
    EXPECT_EQ(defect, GetEntityDefById(session_, defect->GetDbId()));
    EXPECT_EQ(defect->GetType(), AD_STATE_BASED_TYPE);
    // A family of this name exists, as the next lookup shows, yet asking for it as a record type
    // fails with a message. The OrFamily lookup further down returns null for an unknown name
    // instead of failing.
    EXPECT_TRUE(Contains(FailureOf([&] { GetEntityDef(session_, L"WorkItems"); }).c_str(),
                         L"no record type named \"WorkItems\""));
    AdEntityDef *family = GetEntityDefFamily(session_, L"workitems");
    EXPECT_TRUE(family->IsFamily());
    EXPECT_EQ(family->GetFamilyMembers()->GetItem(0), defect);
    EXPECT_EQ(GetEntityDefOrFamily(session_, L"Nothing"), nullptr);
    EXPECT_EQ(LookupEntityDefOrFamily(session_, L"CUSTOMER", 1)->GetType(), AD_STATELESS_TYPE);
    EXPECT_EQ(GetSystemEntityDef(session_, 3)->GetName(), CString(L"users"));
    EXPECT_EQ(GetDefaultEntityDef(session_), defect);
    CStringArray search;
    // The order of the names is part of the check. The system type "users", found by its number
    // above, does not appear among them.
    GetReqEntityDefNames(session_, search);
    EXPECT_EQ(Names(search), (std::vector<std::wstring>{L"Defect", L"Thread", L"Customer", L"Text",
                                                        L"Email_Rule"}));
}

TEST_F(Metadata, FieldsPathsActionsAndKeysOfARecordType) {
    AdEntityDef *defect = GetEntityDef(session_, L"Defect");
    // The owner field refers to the type "users". That reference is what lets the path
    // "owner.email" further down step from a Defect into a user's fields.
    AdFieldDef *owner = defect->GetFieldDef(L"owner", 0);
    EXPECT_EQ(owner->GetFieldType(), AD_FIELD_REFERENCE);
    EXPECT_EQ(owner->GetReferenceEntityDef()->GetName(), CString(L"users"));
    EXPECT_EQ(defect->LookupFieldDef(L"STATE", 1), defect->GetStateFieldDef());
    EXPECT_EQ(defect->GetStateFieldDef()->GetDbName(), CString(L"state"));
    EXPECT_EQ(defect->LookupFieldDef(L"vlmr_mastership", 1)->GetFieldType(), AD_FIELD_MASTERSHIP);
    EXPECT_EQ(defect->GetDbIdFieldDef()->GetName(), CString(L"dbid"));
    // An unknown field is reported as null, not as a failure, so callers of GetFieldDef have to
    // test the result before using it.
    EXPECT_EQ(defect->GetFieldDef(L"nothing", 0), nullptr);
    EXPECT_TRUE(defect->GetFieldDef(L"severity", 0)->IsChoiceListDefined());

    // A dotted path is followed through the reference, and its field definition is that of the
    // last step: for "owner.email" the field belongs to "users", not to Defect. Asking again in
    // capitals gives the same path object.
    AdFieldPath *path = defect->GetFieldPath(L"owner.email", 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetName(), CString(L"owner.email"));
    EXPECT_EQ(path->GetFieldDef()->GetEntityDef()->GetName(), CString(L"users"));
    EXPECT_EQ(path, defect->GetFieldPath(L"OWNER.EMAIL", 0));
    // A path whose second step leads nowhere comes back as null, just as an unknown field does.
    EXPECT_EQ(defect->GetFieldPath(L"headline.more", 0), nullptr);
    EXPECT_GT(defect->GetFieldPath(L"owner", 0)->NumSubPaths(1), 5);
    EXPECT_EQ(defect->GetTrendFieldPaths()->GetItem(0)->GetFieldDef(), defect->GetStateFieldDef());

    AdActionDefSetPtr actions = defect->GetActionDefs();
    EXPECT_EQ(actions->GetItem(0), defect->LookupActionDef(L"submit"));
    // The overloads take either a number or a name; 4 is the number of the action "Duplicate", not
    // its position in the set returned by GetActionDefs.
    EXPECT_EQ(defect->LookupActionDef(4)->GetName(), CString(L"Duplicate"));
    EXPECT_EQ(defect->LookupActionDef(L"Resolve")->GetDestStateDef()->GetName(),
              CString(L"Resolved"));
    EXPECT_EQ(defect->GetStateDefs(0, nullptr)->GetLength(), 5);
    // The size is asserted first because the next check reads raw bytes from the blob. The string
    // is built with an explicit length of 4, so it does not depend on a terminating zero in the
    // data.
    AdBlob *layout = defect->GetDefaultFormDef()->GetBlob(1);
    ASSERT_GT(layout->GetSizeInBytes(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(layout->GetData()), 4), "FORM");

    AdEntityDef *customer = GetEntityDef(session_, L"Customer");
    CStringArray labels;
    customer->GetUniqueKeyFieldDefLabels(labels);
    EXPECT_EQ(Names(labels), (std::vector<std::wstring>{L"name"}));
    EXPECT_EQ(defect->NumUniqueKeyFieldDefs(), 0);
}

// Ties two separate sources together: the column names among the platform strings and those in the
// schema. Renaming a column in only one of them makes this test fail.
TEST_F(Metadata, StateAndMastershipColumnsAreTheOnesThePlatformStringsName) {
    AdEntityDef *defect = GetEntityDef(session_, L"Defect");
    EXPECT_EQ(AdGetStringResource(AD_STRING_STATE_COLUMN), defect->GetStateFieldDef()->GetDbName());
    EXPECT_EQ(AdGetStringResource(AD_STRING_MASTERSHIP_COLUMN),
              defect->LookupFieldDef(L"vlmr_mastership", 1)->GetDbName());
}

// Each key is written as table, dot, then the key columns joined by commas without spaces, as in
// "list_member.listdef_id,seq". The test checks both ways: known keys must be in the list, and
// each table found in the database file must have an entry.
TEST_F(Metadata, TableKeysNameEveryTableOfTheDatabase) {
    CStringArray keys;
    GetTableKeys(session_, keys);
    std::vector<std::wstring> all = Names(keys);
    for (const wchar_t *expected :
         {L"Defect.dbid", L"users.dbid", L"statedef.schema_id,schema_rev,id",
          L"multiline_text.entity_dbid,entity_fielddef_id", L"list_member.listdef_id,seq"})
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end())
            << std::string(expected, expected + wcslen(expected));
    // Every table the file has is listed.
    std::string tables =
        Sqlite3(lumarc::store::testing::DatabaseFile(L"SAMPL"),
                "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
    // Walks the output one line at a time and relies on every line, the last included, ending in a
    // newline. For "Defect\nusers\n" start goes 0, 7, 13, and the loop ends because 13 is the
    // size.
    size_t start = 0;
    while (start < tables.size()) {
        size_t end = tables.find('\n', start);
        std::wstring table(tables.begin() + static_cast<long>(start),
                           tables.begin() + static_cast<long>(end));
        bool listed = std::any_of(all.begin(), all.end(), [&](const std::wstring &key) {
            // The dot is part of the comparison, so a table is not taken as listed because a
            // longer name begins with it: "user." does not match the first five characters of
            // "users.dbid".
            return key.compare(0, table.size() + 1, table + L".") == 0;
        });
        EXPECT_TRUE(listed) << std::string(table.begin(), table.end());
        start = end + 1;
    }
}

// Gives each test a designer session of the administrator and the schema "Sample" obtained through
// it. The session is kept in a member so that it stays open for as long as a test works with
// schema_.
class Design : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        admin_ = LogOnDesigner(sample::kAdmin);
        schema_ = GetSchema(admin_, L"Sample");
    }
    AdSessionPtr admin_;
    AdSchema *schema_ = nullptr;
};

// Alice's schema object is fetched once, before the check-out, and never fetched again. Her later
// checks therefore prove that an object already in hand follows what another session does.
TEST_F(Design, CheckOutByOneUserIsSeenByAnother) {
    AdSessionPtr alice = LogOnDesigner(sample::kAlice);
    AdSchema *seen = GetSchema(alice, L"sample");
    EXPECT_FALSE(seen->IsCheckedOut());
    AdSchemaRev *work = schema_->CheckOut(L"add a widget type");
    ASSERT_NE(work, nullptr);
    // The sample schema has one revision, so the work revision gets number 2 and stands at index 1
    // of the set.
    EXPECT_EQ(work->GetRev(), 2);
    EXPECT_TRUE(seen->IsCheckedOut());
    // Being checked out and being checked out to the session's own user are separate questions:
    // alice gets yes and no, the administrator yes to both.
    EXPECT_FALSE(seen->IsCheckedOutToSessionUser());
    EXPECT_TRUE(schema_->IsCheckedOutToSessionUser());
    AdSchemaRevSetPtr revs = seen->GetSchemaRevs();
    ASSERT_EQ(revs->GetLength(), 2);
    EXPECT_TRUE(revs->GetItem(1)->IsWorkInProgress());
    // A second session of the same user picks up the work revision.
    AdSessionPtr again = LogOnDesigner(sample::kAdmin);
    AdSchema *mine = GetSchema(again, L"Sample");
    EXPECT_TRUE(mine->IsCheckedOutToSessionUser());
    // Even the user who holds the check-out cannot check out a second time. A new session
    // continues the work through LoadCheckedOut, which returns the same revision 2.
    EXPECT_TRUE(
        Contains(FailureOf([&] { mine->CheckOut(L"twice"); }), L"is checked out to \"admin\""));
    EXPECT_EQ(mine->LoadCheckedOut()->GetRev(), 2);
    // Giving up the check-out removes the work revision, so alice's set shrinks from two revisions
    // to one.
    schema_->UnCheckOut(0);
    EXPECT_FALSE(seen->IsCheckedOut());
    EXPECT_EQ(seen->GetSchemaRevs()->GetLength(), 1);
}

// Follows one change through its stages in the order they depend on each other: check out, build,
// validate, save, check in, upgrade. Only the last one changes the user database.
TEST_F(Design, WorkIsSavedValidatedCheckedInAndTheDatabaseUpgraded) {
    schema_->CheckOut(L"widgets");
    // Checking out alone does not make the session dirty; building definitions does, as the second
    // IsDirty check shows.
    EXPECT_EQ(IsDirty(admin_), 0);
    AdEntityDef *widget = BuildAuxEntityDef(admin_, L"Widget", 1);
    widget->BuildActionDef(L"modify", 2);
    widget->BuildActionDef(L"delete", 7);
    AdFieldDef *name = widget->BuildFieldDef(L"name", AD_FIELD_TEXT, 1);
    name->SetMaxLength(254);
    // The reference field is left without a target at first, which gives Validate something to
    // find.
    AdFieldDef *customer = widget->BuildFieldDef(L"customer", AD_FIELD_REFERENCE, 1);
    EXPECT_EQ(IsDirty(admin_), 1);
    CStringArray problems;
    // Validate returns 1 for a sound schema and 0 when it finds problems, whose texts it puts in
    // the array. Here the first text names both the field and its record type.
    EXPECT_EQ(schema_->Validate(problems), 0);
    EXPECT_TRUE(Contains(problems[0].GetString(),
                         L"\"customer\" of the record type \"Widget\" refers to no record type"));
    customer->SetReferenceEntityDef(GetEntityDef(admin_, L"Customer"));
    widget->AddUniqueKey(L"name", 1);
    schema_->SaveWork(nullptr);
    EXPECT_EQ(schema_->Validate(problems), 1);
    schema_->CheckIn(L"widgets");
    EXPECT_FALSE(schema_->IsCheckedOut());

    // The check-in created revision 2 in the schema, but the database stays at revision 1 until
    // Upgrade is called on it.
    AdDatabase *database = GetDatabase(admin_, L"SAMPL");
    EXPECT_EQ(database->GetSchemaRev()->GetRev(), 1);
    // Makes the first Upgrade call fail. Afterwards the database must still be at revision 1 and
    // have no Widget table, so nothing of the attempt remains. The fault is then used up, and the
    // same call succeeds below.
    lumarc::store::FailOnCall("Upgrade", 1);
    EXPECT_FALSE(FailureOf([&] { database->Upgrade(schema_->GetSchemaRev(2)); }).empty());
    EXPECT_EQ(database->GetSchemaRev()->GetRev(), 1);
    EXPECT_EQ(Sqlite3(lumarc::store::testing::DatabaseFile(L"SAMPL"),
                      "SELECT count(*) FROM sqlite_master WHERE name = 'Widget';"),
              "0\n");
    database->Upgrade(schema_->GetSchemaRev(2));
    EXPECT_EQ(database->GetSchemaRev()->GetRev(), 2);
    // This session is opened after the upgrade and reads the new type as an ordinary user,
    // including the reference that was set only after the first validation.
    AdSessionPtr user = LogOn(sample::kAlice);
    EXPECT_EQ(GetEntityDef(user, L"Widget")
                  ->GetFieldDef(L"customer", 0)
                  ->GetReferenceEntityDef()
                  ->GetName(),
              CString(L"Customer"));
    // Columns the test never asked for come first, followed by the built fields in the order of
    // their BuildFieldDef calls: name, then customer.
    EXPECT_EQ(Sqlite3(lumarc::store::testing::DatabaseFile(L"SAMPL"),
                      "SELECT group_concat(name) FROM pragma_table_info('Widget');"),
              "dbid,row_version,id,vlmr_mastership,name,customer\n");
}

// A second session of the administrator loads the saved work from the store, so it shows what was
// really written and not what the first session still holds in memory.
TEST_F(Design, AFailedSaveLeavesTheSavedWorkAsItWas) {
    schema_->CheckOut(L"no change");
    lumarc::store::FailOnCall("SaveWork", 1);
    BuildAuxEntityDef(admin_, L"Gadget", 1);
    EXPECT_TRUE(Contains(FailureOf([&] { schema_->SaveWork(nullptr); }), L"\"SaveWork\" failed"));
    AdSessionPtr other = LogOnDesigner(sample::kAdmin);
    GetSchema(other, L"Sample")->LoadCheckedOut();
    EXPECT_EQ(LookupEntityDef(other, L"Gadget"), nullptr);
    // The failed save did not drop the new type from the first session, so saving again is enough
    // and nothing has to be built twice. The other session loads once more to pick up the result.
    schema_->SaveWork(nullptr);
    GetSchema(other, L"Sample")->LoadCheckedOut();
    EXPECT_NE(LookupEntityDef(other, L"Gadget"), nullptr);
    schema_->UnCheckOut(0);
}

TEST_F(Design, HookProgramsAreCheckedForSyntax) {
    schema_->CheckOut(L"hooks");
    AdEntityDef *defect = GetEntityDef(admin_, L"Defect");
    AdHookDef *hook = defect->BuildHookDef(L"Notify", 1);
    // Of the four lines, the second and third are malformed. SetProgram accepts them all the same;
    // the errors come out only when GetSyntaxErrors is called.
    hook->SetProgram(1, L"message ok\nfrobnicate now\nset = 3\nerror \"fine\"");
    AdTextMessageHandler handler(nullptr);
    hook->GetSyntaxErrors(1, handler);
    // One message is expected per bad line, in program order, each quoting its line. The count is
    // asserted because the next two checks index into the messages.
    ASSERT_EQ(handler.GetMessageCount(), 2);
    EXPECT_TRUE(Contains(handler.GetMessages()[0].GetString(), L"\"frobnicate now\""));
    EXPECT_TRUE(Contains(handler.GetMessages()[1].GetString(), L"\"set = 3\""));
    CString prologue, body, epilogue;
    hook->GetHookProgram(1, &prologue, &body, &epilogue);
    // The body comes back exactly as it was set, bad lines included. It is compared before the
    // template call, which is given the same three strings again.
    EXPECT_EQ(body, CString(L"message ok\nfrobnicate now\nset = 3\nerror \"fine\""));
    hook->GetHookTemplate(1, prologue, body, epilogue);
    EXPECT_TRUE(Contains(prologue.GetString(), L"Notify"));
    schema_->UnCheckOut(0);
}

} // namespace
