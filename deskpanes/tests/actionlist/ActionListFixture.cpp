// The action list's test fixture (see ActionListFixture.h).
#include "ActionListFixture.h"

#include <AdMetadataFunctions.h>
#include <AdSchema.h>
#include <AdUserDataFunctions.h>
#include <lumarc/metadata/testing/PlatformTestSupport.h>
#include <lumarc/store/Schema.h>
#include <lumarc/text.h>

namespace actionlist_test {

namespace sample = lumarc::store::sample;

std::vector<NewAction> ChangeStateSteps(int count) {
    std::vector<NewAction> steps;
    for (int i = 1; i <= count; ++i) {
        // Sixteen wide characters just hold "Step ", the ten digits of the largest int and the
        // terminating null.
        wchar_t name[16];
        swprintf(name, 16, L"Step %03d", i);
        // The empty label leaves the action's name as its menu text, because Start skips the label
        // step for it.
        steps.push_back({name, AD_ACTION_KIND_CHANGE_STATE, L""});
    }
    return steps;
}

void ActionListTest::SetUp() {
    DeskClientTest::SetUp();
    // This member is static, so text captured in one test would otherwise still be there in the
    // next.
    CActionList::m_strOriginal.Empty();
}

// With nothing to add, the schema and database stay untouched and alice is simply logged on. An
// invalid schema records a failure and returns false before anything is checked in, so callers
// assert the result.
bool ActionListTest::Start(const std::vector<NewAction> &added) {
    if (!added.empty()) {
        AdSessionPtr admin = lumarc::metadata::testing::LogOnDesigner(sample::kAdmin);
        AdSchema *schema = GetSchema(admin, L"sample");
        schema->CheckOut(L"actions of the test");
        AdEntityDef *defect = GetEntityDef(admin, L"Defect");
        for (const NewAction &action : added) {
            AdActionDef *built = defect->BuildActionDef(action.name.c_str(), action.kind);
            if (action.label.empty())
                continue;
            // The label is written into the working definition itself, hence the loop by reference
            // and the match on the new action's id. It has to happen before SaveWork.
            for (lumarc::store::ActionDef &definition : defect->WorkingDef().actions) {
                if (definition.id == built->GetDbId())
                    definition.label = action.label;
            }
        }
        schema->SaveWork(nullptr);
        CStringArray problems;
        if (schema->Validate(problems) != 1) {
            ADD_FAILURE() << (problems.GetSize() ? lumarc::text::ToUtf8(problems[0].GetString())
                                                 : std::string("the schema is not valid"));
            return false;
        }
        schema->CheckIn(L"actions of the test");
        // The revision is fetched by the fixed number 2, so this relies on the check-in having
        // just produced that one.
        GetDatabase(admin, sample::kDatabase)->Upgrade(schema->GetSchemaRev(2));
    }
    return LogOn(L"alice");
}

AdSessionPtr ActionListTest::Session() { return m_app->GetSession(); }

AdEntityPtr ActionListTest::Record(const wchar_t *type, const std::wstring &id) {
    return GetEntity(Session(), GetEntityDef(Session(), type), id.c_str());
}

// The checks are EXPECTs because ASSERT cannot be used in a function that returns a value; after a
// failure the record is still returned. Each action must be legal in the state the one before it
// left.
AdEntityPtr ActionListTest::NewDefect(const std::vector<std::wstring> &actions) {
    AdSessionPtr session = Session();
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdEntityPtr record = BuildEntity(session, defect);
    EXPECT_EQ(record->SetFieldValue(L"headline", L"al. a defect of the action list's test"),
              CString());
    EXPECT_EQ(record->Validate(), CString());
    EXPECT_EQ(record->Commit(), CString());
    for (const std::wstring &name : actions) {
        EditEntity(session, record, defect->LookupActionDef(name.c_str()));
        // The resolution has to be set between opening the record for edit and validating it.
        if (name == L"Resolve") {
            EXPECT_EQ(record->SetFieldValue(L"resolution", L"Fixed"), CString());
        }
        EXPECT_EQ(record->Validate(), CString()) << lumarc::text::ToUtf8(name);
        EXPECT_EQ(record->Commit(), CString()) << lumarc::text::ToUtf8(name);
    }
    return record;
}

bool operator==(const MenuEntry &left, const MenuEntry &right) {
    return left.id == right.id && left.text == right.text && left.greyed == right.greyed &&
           left.isDefault == right.isDefault;
}

// GoogleTest finds this through the argument's namespace and uses it to print entries when a
// comparison fails.
void PrintTo(const MenuEntry &entry, std::ostream *out) {
    *out << "{" << entry.id << " \"" << lumarc::text::ToUtf8(entry.text) << "\""
         << (entry.greyed ? " greyed" : "") << (entry.isDefault ? " default" : "") << "}";
}

std::vector<MenuEntry> EntriesOf(CMenu &menu) { return EntriesFrom(menu, 0); }

std::vector<MenuEntry> EntriesFrom(CMenu &menu, int first) {
    std::vector<MenuEntry> entries;
    const int count = static_cast<int>(menu.GetMenuItemCount());
    for (int position = first; position < count; ++position) {
        // Items are read by position because separators all share the id 0. A `first` at or past
        // the count yields an empty list.
        const UINT state = menu.GetMenuState(static_cast<UINT>(position), MF_BYPOSITION);
        CString text;
        menu.GetMenuString(static_cast<UINT>(position), text, MF_BYPOSITION);
        entries.push_back({menu.GetMenuItemID(position), text.GetString(), (state & MF_GRAYED) != 0,
                           (state & MF_DEFAULT) != 0});
    }
    return entries;
}

} // namespace actionlist_test
