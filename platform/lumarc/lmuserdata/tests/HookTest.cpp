// Hooks designed into a schema revision and run by records once the database follows it.
#include "RecordFixture.h"

namespace lumarc::userdata::testing {
namespace {

// Adds hooks to the Defect type in a new schema revision, moves the SAMPL database to it and then
// works on a record to see the hooks act. SetUp needs its order: check out, build the hooks
// through AddHook, check in, upgrade, and only then log on as alice. The test takes one record
// through a refused and then a successful commit of the Open action.
class Hooks : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        AdSessionPtr designer = metadata::testing::LogOnDesigner(sample::kAdmin);
        AdSchema *schema = GetSchema(designer, L"Sample");
        schema->CheckOut(L"hooks");
        AdEntityDef *defect = GetEntityDef(designer, L"Defect");
        AddHook(defect, L"OpenNeedsPriority", AD_HOOK_OWNER_ACTION,
                defect->LookupActionDef(L"Open")->GetDbId(), AD_ACTION_HOOK_CHECK,
                L"require priority");
        AddHook(defect, L"OpenSetsPlatform", AD_HOOK_OWNER_ACTION,
                defect->LookupActionDef(L"Open")->GetDbId(), AD_ACTION_HOOK_START,
                L"set platform = Linux");
        AddHook(defect, L"HeadlineGuard", AD_HOOK_OWNER_FIELD,
                defect->GetFieldDef(L"headline", 0)->GetDbId(), AD_FIELD_HOOK_CHECK,
                L"error \"headlines are checked\"");
        AddHook(defect, L"CustomerCopiesPhone", AD_HOOK_OWNER_FIELD,
                defect->GetFieldDef(L"customer", 0)->GetDbId(), AD_FIELD_HOOK_ON_CHANGE,
                L"set description = Customer changed");
        // The headline guard would stop every commit; it is taken out again before check-in to
        // show that unbuilt hooks leave no trace.
        defect->UnbuildHookDef(L"HeadlineGuard");
        CStringArray problems;
        ASSERT_EQ(schema->Validate(problems), 1);
        schema->CheckIn(L"hooks");
        GetDatabase(designer, L"SAMPL")->Upgrade(schema->GetSchemaRev(2));
        // The base class logged alice on before the upgrade, so session_ and defects_ are replaced
        // here to give the test the Defect type that has the hooks.
        session_ = metadata::testing::LogOn(sample::kAlice);
        defects_ = GetEntityDef(session_, L"Defect");
    }

    static void AddHook(AdEntityDef *type, const wchar_t *name, AdHookOwnerType_t owner,
                        long ownerId, int hookType, const wchar_t *program) {
        AdHookDef *hook = type->BuildHookDef(name, 1);
        hook->SetOwner(owner, ownerId, hookType);
        hook->SetProgram(1, program);
    }
};

TEST_F(Hooks, ActionAndFieldHooksRunAtTheirPoints) {
    AdEntityPtr defect = SubmitDefect(L"Hooked");
    EXPECT_TRUE(
        Contains(defect->SetFieldValue(L"customer", L"Acme Corp"), L"is not being changed"));

    // The start hook has run by the time EditEntity returns, so platform is set before any commit.
    // The check hook acts at Commit: priority is still empty, so the file keeps Submitted.
    EditEntity(session_, defect, Action(L"Open"));
    EXPECT_EQ(Value(defect, L"platform"), CString(L"Linux")); // the start hook
    EXPECT_TRUE(Contains(defect->Commit(), L"\"priority\" must have a value"));
    EXPECT_EQ(StoredState(defect), "Submitted\n");
    // The refused commit left the action open, so the customer that could not be set before the
    // action is taken now.
    EXPECT_EQ(defect->SetFieldValue(L"customer", L"Acme Corp"), CString());
    EXPECT_EQ(Value(defect, L"description"), CString(L"Customer changed")); // on change
    defect->SetFieldValue(L"priority", L"3");
    EXPECT_EQ(defect->Commit(), CString());
    EXPECT_EQ(StoredState(defect), "Opened\n");
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM hookdef WHERE name = 'HeadlineGuard';"),
              "0\n");
}

} // namespace
} // namespace lumarc::userdata::testing
