// Saved default values (input templates) from a record and back into a new one, read back with
// the sqlite3 shell; and the queries of the records submitted in this session, refreshed when
// open, run as "Recent Submissions" and kept by the map, not by the item that shows them.
#include "CPQueryList.h"
#include "DeskpanesFixture.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"
#include "ItemDoubles.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/store/FaultInjection.h>

#include <gtest/gtest.h>

namespace {

using deskpanes::ScopedSeam;
using deskpanes_test::DeskpanesTest;
using deskpanes_test::ItemCalls;
using deskpanes_test::RecordingItemFactories;
namespace sample = lumarc::store::sample;

// Checks two things that CUtils carries over from one record to later work. Default values go from
// a record into stored templates, one per field, and from there into a new record of the same
// user; the tests compare the store's content before and after. Submitted record ids gather in a
// query that a static map holds for each record type; GetSubmitQuery fetches it and RunSubmitQuery
// shows it through a list item. That query must outlive the item, so the last steps close the item
// and look at the query again.
class SubmissionsTest : public DeskpanesTest {
protected:
    const sample::SampleInstallation &Made() { return lumarc::store::testing::SampleStore(); }
    AdEntityPtr NewDefect(AdSessionPtr session) { return BuildEntity(session, Defects()); }
    // Gives one line per template, with the line breaks inside its text shown as "|", for example
    // "headline;Defect|Printing fails". The fixed order by name lets two results be compared as
    // whole strings.
    std::string Templates() {
        return Stored("SELECT name, replace(text, char(10), '|') FROM buckets WHERE type = "
                      "128 ORDER BY name;");
    }
};

TEST_F(SubmissionsTest, DefaultsAreSavedPerFieldAndFilledIntoTheNextRecord) {
    AdEntityPtr record = NewDefect(alice_);
    ASSERT_EQ(record->SetFieldValue(L"headline", L"Printing fails"), CString());
    ASSERT_EQ(record->SetFieldValue(L"severity", L"2-Major"), CString());
    // Set on purpose, so that its absence from the templates below shows a skipped field and not
    // an empty one.
    ASSERT_EQ(record->SetFieldValue(L"due_date", L"2024-05-01"), CString());
    ASSERT_EQ(record->AddFieldValue(L"related", Made().crashDefect.c_str()), CString());
    ASSERT_EQ(record->AddFieldValue(L"related", Made().typoDefect.c_str()), CString());
    CUtils utils(alice_);
    utils.SaveDefaultValues(record);
    // The record itself is dropped; the templates were stored by the call before and do not depend
    // on it.
    record->Revert();

    std::string stored = Templates();
    EXPECT_NE(stored.find("headline;Defect|Printing fails\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("related;Defect|" +
                          std::string(Made().crashDefect.begin(), Made().crashDefect.end())),
              std::string::npos)
        << stored;
    EXPECT_EQ(stored.find("due_date"), std::string::npos) << "date fields are not saved";

    // A template whose name is not "field;type" is passed over.
    BuildBucketString(alice_, alice_->GetSessionUserId(), L"headline", 128, 0, nullptr, Defects(),
                      L"from a stray item");

    AdEntityPtr next = NewDefect(alice_);
    EXPECT_EQ(utils.HasDefaultValues(next), 1);
    // Templates belong to the user who saved them, so alice's do not show up for bob.
    EXPECT_EQ(CUtils(bob_).HasDefaultValues(NewDefect(bob_)), 0);
    utils.FillInDefaultValues(next);
    // This also shows that the stray template did not win: its text would have been "from a stray
    // item".
    EXPECT_EQ(next->GetFieldValue(L"headline")->GetValue(), CString(L"Printing fails"));
    EXPECT_EQ(next->GetFieldValue(L"severity")->GetValue(), CString(L"2-Major"));
    CStringArray related;
    next->GetFieldValue(L"related")->GetValue(related);
    EXPECT_EQ(related.GetSize(), 2) << "two lines, two values";
    EXPECT_TRUE(driver_.messageBoxes.empty());
    next->Revert();
}

TEST_F(SubmissionsTest, SavingAgainReplacesTheTemplatesAndAFailureKeepsTheOldOnes) {
    CUtils utils(alice_);
    AdEntityPtr record = NewDefect(alice_);
    record->SetFieldValue(L"headline", L"First");
    utils.SaveDefaultValues(record);
    std::string first = Templates();
    ASSERT_NE(first.find("headline;Defect|First"), std::string::npos);

    record->SetFieldValue(L"headline", L"Second");
    // Set only after the first save, so that the count covers the second save alone. One new
    // template is already written when the next fails, so the comparison below also proves that
    // this one is taken back.
    lumarc::store::FailOnCall("CreateBucket", 2); // the second new template cannot be stored
    utils.SaveDefaultValues(record);
    EXPECT_EQ(Templates(), first) << "nothing lost, nothing half-written";
    EXPECT_EQ(driver_.messageBoxes.size(), 1u) << "the failure is reported";

    // The failure strikes just once, so the same save now goes through and no text of the first
    // set is left.
    utils.SaveDefaultValues(record);
    EXPECT_NE(Templates().find("headline;Defect|Second"), std::string::npos);
    EXPECT_EQ(Templates().find("First"), std::string::npos);
    record->Revert();
}

TEST_F(SubmissionsTest, DefaultsAreNotSavedWhereTheUsersRecordIsNotMastered) {
    sample::BuildSecondSite(Made().connectionSet, L"EASTSET");
    AdSessionPtr east =
        lumarc::metadata::testing::LogOn(sample::kAlice, sample::kDatabase, L"EASTSET");
    auto templates = [&] {
        CDWordArray ids;
        GetBucketIds(east, east->GetSessionUserId(), nullptr, 128, nullptr, ids);
        return ids.GetSize();
    };
    // Compared with a count taken beforehand, not with zero, so templates already present at the
    // second site would not disturb the check.
    INT_PTR before = templates();
    AdEntityPtr record = BuildEntity(east, GetEntityDef(east, L"Defect"));
    record->SetFieldValue(L"headline", L"Not here");
    CUtils(east).SaveDefaultValues(record);
    EXPECT_EQ(Boxes(),
              (std::vector<std::wstring>{
                  L"Your user ID is not mastered at this site. You cannot save defaults."}));
    EXPECT_EQ(templates(), before);
    record->Revert();
}

TEST_F(SubmissionsTest, SubmittedRecordsGatherInOneQueryPerRecordTypeThatTheMapKeeps) {
    RecordingItemFactories doubles;
    AdEntityDef *chosen = Defects();
    ScopedSeam<deskpanes::ChooseEntityDefSeam> chooser(deskpanes::ChooseEntityDefHook(),
                                                       [&](AdSessionPtr, int submitOnly, int) {
                                                           EXPECT_EQ(submitOnly, 1);
                                                           return chosen;
                                                       });
    CUtils utils(bob_); // bob has no default columns
    EXPECT_FALSE(utils.GetSubmitQuery());
    EXPECT_EQ(Boxes(),
              (std::vector<std::wstring>{
                  L"There are no recently submitted records for the selected record type."}));

    // The first submission creates the query for this record type; until then GetSubmitQuery gives
    // an empty pointer and a message.
    utils.AddNewSubmitID(Defects(), L"id", Made().typoDefect.c_str());
    AdQueryDefPtr query = utils.GetSubmitQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->GetFilterStyle(), 2);
    // Without default columns: dbid, then id, state and headline (Defect has no "name").
    EXPECT_EQ(query->GetFieldCount(), 4);

    utils.RunSubmitQuery(query);
    CPTreeQuery *item = CUtils::GetLeafList().FindQuery(query);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), CString(L"Recent Submissions 1"));
    EXPECT_TRUE(item->IsQueryDefShared());
    EXPECT_EQ(ItemCalls(), (std::vector<std::string>{"run 1"}));

    // The next submission joins the same in-list and refreshes the open result.
    utils.AddNewSubmitID(Defects(), L"id", Made().crashDefect.c_str());
    // An open item is asked to requery, not to run again; the filter then holds both ids, the typo
    // defect's and the crash defect's.
    EXPECT_EQ(ItemCalls().back(), "requery 1 1");
    auto *in = DYNAMIC_DOWNCAST(AdFieldFilter, query->GetTopFilterNode());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetValues().GetSize(), 2);

    // The item showing it goes; the map's query stays whole.
    EXPECT_TRUE(item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    EXPECT_EQ(CUtils::GetLeafList().FindQuery(query), nullptr);
    // Comparing the filter node itself, not just its values, shows that closing the item neither
    // emptied the query nor made the map build a new one.
    EXPECT_EQ(utils.GetSubmitQuery()->GetTopFilterNode(), in);
}

TEST_F(SubmissionsTest, DefaultColumnsBeyondDbidGetNoExtraFields) {
    AdQueryDefPtr defaults = BuildQueryDef(alice_, Defects(), 0);
    defaults->BuildField(Defects()->GetFieldPath(L"severity", 0));
    CUtils utils(alice_);
    // The columns must be set before the first submission, because that call builds the query with
    // them.
    utils.SetDefaultCols(defaults);
    utils.AddNewSubmitID(Defects(), L"id", Made().typoDefect.c_str());
    void *held = nullptr;
    // Reads the map directly, which needs no record type chooser. Its values are untyped addresses
    // of AdQueryDefPtr objects, so the lookup must succeed before the cast below is followed.
    ASSERT_TRUE(CUtils::m_pEntityDefToQueryDef->Lookup(Defects(), held));
    AdQueryDefPtr query = *static_cast<AdQueryDefPtr *>(held);
    ASSERT_EQ(query->GetFieldCount(), 2);
    // Fields count from 1, so number 2 is the last of the two: dbid comes first, then the default
    // column.
    EXPECT_EQ(query->GetField(2)->GetLabel(), CString(L"severity"));
}

} // namespace
