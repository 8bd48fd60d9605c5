// The query helpers on the sample installation: new definitions with the user's default columns,
// fields added and shown, the chart runnable test and definition sheet, chart drill-down into a
// grid query run against the store, records by key, and the user's mastership at each site.
#include "DeskpanesFixture.h"
#include "DeskpanesSeams.h"

#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using deskpanes::ScopedSeam;
using deskpanes_test::DeskpanesTest;
namespace sample = lumarc::store::sample;

class QueryHelpersTest : public DeskpanesTest {
protected:
    // Returns a new helper on each call, so whatever a helper remembers, such as GetRunChartQuery,
    // is lost between calls. Tests that read such state back keep one CUtils in a local variable.
    CUtils Utils() { return CUtils(alice_); }

    static std::vector<CString> Labels(AdQueryDefPtr query) {
        std::vector<CString> labels;
        // Fields are numbered from 1, so the loop runs up to and including GetFieldCount.
        for (int i = 1; i <= query->GetFieldCount(); ++i)
            labels.push_back(query->GetField(i)->GetLabel());
        return labels;
    }
    // The headlines the query finds in the store.
    std::set<std::wstring> Headlines(AdQueryDefPtr query) {
        // 0 stands for not found. The query must already have a headline column, so tests add one
        // before calling this.
        int column = 0;
        for (int i = 1; i <= query->GetFieldCount(); ++i)
            if (query->GetField(i)->GetLabel() == L"headline")
                column = query->GetResultPositionByField(query->GetField(i));
        EXPECT_GT(column, 0);
        AdResultSetPtr rows = BuildResultSet(alice_, query);
        rows->Execute();
        // A set makes the comparison independent of row order, but it also folds records with
        // equal headlines into one, so it cannot be used to count rows.
        std::set<std::wstring> found;
        int status = 0;
        // Both moves report through status, and 1 means there is a row to read; a result without
        // rows ends the loop before its first pass.
        for (rows->MoveFirst(status); status == 1; rows->MoveNext(status)) {
            CString text;
            rows->GetColumnText(column, text);
            found.insert(text.GetString());
        }
        return found;
    }
    // A chart of defects by severity, as the chart sheet leaves it.
    AdQueryDefPtr SeverityChart() {
        // Unlike a grid query, a chart gets no leading dbid column, which is why GetField(1) below
        // is severity, the column to group by.
        AdQueryDefPtr chart = Utils().BuildQueryDef(1, 0, Defects(), nullptr);
        chart->BuildField(Defects()->GetFieldPath(L"severity", 0));
        AdQueryFieldDef *count = chart->BuildField(Defects()->GetFieldPath(L"dbid", 0));
        count->SetAggregate(1);
        count->SetLabel(L"Count");
        chart->GetField(1)->SetIsGroupBy(1);
        // The axes name the fields by path, so Y is "dbid" and not the label "Count" given to that
        // column.
        chart->GetChartDef()->XField = L"severity";
        chart->GetChartDef()->YField = L"dbid";
        return chart;
    }
};

TEST_F(QueryHelpersTest, GridQueryStartsWithDbidThenTheUsersDefaultColumnsWithoutTheirDbid) {
    // alice's default columns: headline (sorted, relabelled), a dbid column, severity hidden.
    AdQueryDefPtr defaults = BuildQueryDef(alice_, Defects(), 0);
    AdQueryFieldDef *headline = defaults->BuildField(Defects()->GetFieldPath(L"headline", 0));
    headline->SetSortType(AD_SORT_DESC);
    headline->SetSortOrder(1);
    defaults->BuildField(Defects()->GetFieldPath(L"dbid", 0));
    defaults->BuildField(Defects()->GetFieldPath(L"severity", 0))->SetIsShown(0);
    Utils().SetDefaultCols(defaults);
    // The final count(*) shows how many setting items alice has, so the trailing 1 in
    // "Defect|1|0|1" would become 2 if a second save added an item instead of replacing the first.
    std::string alicesSetting = "SELECT name, subtype, parent_dbid, count(*) FROM buckets WHERE "
                                "type = 16 AND owner_dbid = " +
                                std::to_string(alice_->GetSessionUserId()) + ";";
    EXPECT_EQ(Stored(alicesSetting), "Defect|1|0|1\n");

    AdQueryDefPtr grid = Utils().BuildQueryDef(0, 0, Defects(), nullptr);
    ASSERT_TRUE(grid);
    // The defaults were headline, dbid, severity. The grid puts its own dbid first and drops
    // theirs, which leaves three columns and not four.
    EXPECT_EQ(Labels(grid), (std::vector<CString>{L"dbid", L"headline", L"severity"}));
    // Sorting and visibility come along with the columns: headline is now second and still sorted
    // descending, severity is third and still hidden.
    EXPECT_EQ(grid->GetField(2)->GetSortType(), AD_SORT_DESC);
    EXPECT_EQ(grid->GetField(3)->GetIsShown(), 0);
    // bob has no default columns: dbid only.
    EXPECT_EQ(Labels(CUtils(bob_).BuildQueryDef(0, 0, Defects(), nullptr)),
              (std::vector<CString>{L"dbid"}));

    // Saving the defaults again replaces the one setting item in place.
    defaults->RemoveField(3);
    // Without the third field, severity, the defaults are headline and dbid; a new grid then has
    // its own dbid plus headline, hence the size of 2 below.
    Utils().SetDefaultCols(defaults);
    EXPECT_EQ(Stored(alicesSetting), "Defect|1|0|1\n");
    EXPECT_EQ(Labels(Utils().BuildQueryDef(0, 0, Defects(), nullptr)).size(), 2u);
}

// A query of another database (the same installation seen from a second site) keeps its new
// default columns in its own database: the setting item is made through the query's session,
// whichever session the helper was made with.
TEST_F(QueryHelpersTest, NewDefaultColumnsAreStoredWhereTheQueryLives) {
    static const wchar_t kEast[] = L"default-columns-east";
    sample::BuildSecondSite(L"default", kEast);
    AdSessionPtr east = lumarc::metadata::testing::LogOn(sample::kAlice, sample::kDatabase, kEast);
    const auto eastFile = lumarc::store::testing::DatabaseFile(sample::kDatabase, kEast);
    // Grouping by name makes an empty result come back as empty text; a bare count(*) would return
    // a row holding 0.
    const std::string settings = "SELECT name, count(*) FROM buckets WHERE type = 16 AND "
                                 "subtype = 1 AND owner_dbid = " +
                                 std::to_string(alice_->GetSessionUserId()) + " GROUP BY name;";
    // Both databases are checked before the save, so a row found afterwards in either one can only
    // come from SetDefaultCols.
    ASSERT_EQ(Stored(settings), "") << "alice has no default columns yet";
    ASSERT_EQ(lumarc::store::testing::Sqlite3(eastFile, settings), "");

    AdQueryDefPtr defaults = BuildQueryDef(east, GetEntityDef(east, L"Defect"), 0);
    defaults->BuildField(L"headline");
    // The helper holds alice's session at the first site while the definition was built through
    // the east session; the two differ on purpose, to show which one decides.
    Utils().SetDefaultCols(defaults);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    EXPECT_EQ(lumarc::store::testing::Sqlite3(eastFile, settings), "Defect|1\n");
    EXPECT_EQ(Stored(settings), "") << "nothing is stored in the helper's own database";
}

TEST_F(QueryHelpersTest, FieldsAreAddedOnceAndShownOnRequest) {
    AdQueryDefPtr query = BuildQueryDef(alice_, Defects(), 0);
    CUtils utils = Utils();
    EXPECT_EQ(utils.AddFieldToQuery(query, L"headline"), 1);
    // Hidden by hand so that the second add has something to do: it must return 1 and show the
    // existing column, leaving the field count at 1.
    query->GetField(1)->SetIsShown(0);
    EXPECT_EQ(utils.AddFieldToQuery(query, L"headline"), 1); // made shown, not added again
    EXPECT_EQ(query->GetFieldCount(), 1);
    EXPECT_EQ(query->GetField(1)->GetIsShown(), 1);
    EXPECT_EQ(utils.AddFieldToQuery(query, L"no_such_field"), 0);

    // The result says whether anything changed: 0 for a column already in the requested state or
    // not in the query, 1 when its visibility was switched.
    EXPECT_EQ(utils.ShowFieldInQuery(query, L"headline", 1), 0); // already shown
    EXPECT_EQ(utils.ShowFieldInQuery(query, L"headline", 0), 1);
    EXPECT_EQ(utils.ShowFieldInQuery(query, L"severity", 1), 0); // no such column
    EXPECT_TRUE(driver_.messageBoxes.empty()) << "these helpers drop failures silently";
}

TEST_F(QueryHelpersTest, ChartRunnableTest) {
    struct Case {
        const char *what;
        int fields;
        const wchar_t *x, *y, *sql;
        AdTrendType_t trend;
        int runnable;
    } cases[] = {
        {"distribution with both fields", 2, L"severity", L"dbid", L"", AD_TREND_DISTRIBUTION, 1},
        {"distribution of one column", 1, L"severity", L"dbid", L"", AD_TREND_DISTRIBUTION, 0},
        {"distribution without Y", 2, L"severity", L"", L"", AD_TREND_DISTRIBUTION, 0},
        {"declared SQL, no fields", 0, L"", L"", L"SELECT 1", AD_TREND_DISTRIBUTION, 1},
        {"trend needs no fields", 0, L"", L"", L"", AD_TREND_TOTALS, 1},
    };
    for (const Case &c : cases) {
        AdQueryDefPtr chart = BuildQueryDef(alice_, Defects(), 1);
        const wchar_t *names[] = {L"severity", L"priority"};
        // Takes the first c.fields names, so a count of 2 gives severity and priority. The Y field
        // dbid is not among these columns, yet the first case is runnable: the case rests on two
        // columns and both axis names being set, not on the names matching the columns.
        for (int i = 0; i < c.fields; ++i)
            chart->BuildField(Defects()->GetFieldPath(names[i], 0));
        chart->GetChartDef()->XField = c.x;
        chart->GetChartDef()->YField = c.y;
        chart->SetDeclaredSQL(c.sql);
        chart->SetTrendType(c.trend);
        EXPECT_EQ(Utils().IsChartRunable(chart), c.runnable) << c.what;
    }
    EXPECT_EQ(Utils().IsChartRunable(BuildQueryDef(alice_, Defects(), 0)), 0) << "a grid query";
}

TEST_F(QueryHelpersTest, ChartSheetWorksOnACopyAndOnlyOkChangesTheQuery) {
    AdQueryDefPtr chart = SeverityChart();
    // The sheet captures this by reference, so setting it to IDOK later changes the answer of the
    // seam already installed.
    INT_PTR answer = IDCANCEL;
    AdQueryDefPtr seen;
    ScopedSeam<deskpanes::ChartPropertiesSeam> sheet(
        deskpanes::ChartPropertiesHook(),
        [&](AdSessionPtr, AdQueryDefPtr working, AdQueryDefPtr source, int &runQuery) {
            seen = working;
            EXPECT_FALSE(source);
            // The title is written whatever the answer, so an empty title on the chart after
            // IDCANCEL proves that the working copy was discarded.
            working->GetChartDef()->Title = L"By severity";
            runQuery = 0;
            return answer;
        });
    CUtils utils = Utils();
    EXPECT_EQ(utils.DefineChart(chart, nullptr), 0);
    EXPECT_TRUE(seen != chart) << "the sheet gets a working copy";
    EXPECT_TRUE(chart->GetChartDef()->Title.IsEmpty());
    // After a cancel the helper keeps 1 although the sheet set runQuery to 0; only IDOK takes the
    // sheet's value over, as the last check shows.
    EXPECT_EQ(utils.GetRunChartQuery(), 1);

    answer = IDOK;
    EXPECT_EQ(utils.DefineChart(chart, nullptr), 1);
    EXPECT_EQ(chart->GetChartDef()->Title, CString(L"By severity"));
    EXPECT_EQ(utils.GetRunChartQuery(), 0);
}

TEST_F(QueryHelpersTest, WithoutTheChartSheetDefiningAChartIsRefused) {
    // The library installs its sheet when it loads; an installation without it has an empty seam.
    ScopedSeam<deskpanes::ChartPropertiesSeam> none(deskpanes::ChartPropertiesHook(), {});
    EXPECT_EQ(Utils().DefineChart(SeverityChart(), nullptr), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The chart property sheet is not part of this installation."}));
}

TEST_F(QueryHelpersTest, ChartDrillDownFiltersTheRecordsBehindABar) {
    CUtils utils = Utils();
    // Preparing changes the definition in place, turning the chart into a plain grid query with an
    // AND node on top, so a drill-down works on a copy to keep the chart itself.
    AdQueryDefPtr drill = CopyQueryDef(alice_, SeverityChart());
    ASSERT_EQ(utils.PrepareQueryFromChartQuery(drill), 1);
    EXPECT_FALSE(drill->IsChart());
    EXPECT_FALSE(drill->IsAggregated());
    ASSERT_NE(drill->GetTopFilterNode(), nullptr);
    EXPECT_EQ(drill->GetTopFilterNode()->GetBoolOp(), AD_BOOL_OP_AND);
    utils.AddFieldToQuery(drill, L"headline");

    ASSERT_EQ(utils.AddFilterToQuery(drill, L"severity", L"4-Minor"), 1);
    EXPECT_EQ(Headlines(drill), (std::set<std::wstring>{L"Typo in the About box"}));
    // A second bar of the same field replaces the first condition.
    ASSERT_EQ(utils.AddFilterToQuery(drill, L"severity", L"1-Critical"), 1);
    // With both severities kept under the AND node no record could match, so the new condition has
    // to take the old one's place and the child count stays at 1.
    EXPECT_EQ(drill->GetTopFilterNode()->NumChildren(), 1);
    EXPECT_EQ(Headlines(drill), (std::set<std::wstring>{L"Crash when saving a file"}));
    // A blank value is the bar of records without one.
    ASSERT_EQ(utils.AddFilterToQuery(drill, L"resolution", L" "), 1);
    // Filter children are numbered from 0, unlike fields: child 0 is the severity condition and
    // child 1 the new one on resolution.
    auto *blank = static_cast<AdFieldFilter *>(drill->GetTopFilterNode()->GetChild(1));
    EXPECT_EQ(blank->GetCompOp(), AD_COMP_OP_IS_NULL);
    EXPECT_TRUE(Headlines(drill).empty()); // the one critical defect is resolved
}

TEST_F(QueryHelpersTest, DrillDownKeepsAChartsOwnConditionBesideTheNewOne) {
    CUtils utils = Utils();
    AdQueryDefPtr chart = SeverityChart();
    // Built without a parent node, the comparison becomes the top of the filter itself, so
    // preparing the query must put an AND node above it without losing it.
    chart->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Crash", 0); // its only condition
    ASSERT_EQ(utils.PrepareQueryFromChartQuery(chart), 1);
    utils.AddFieldToQuery(chart, L"headline");
    ASSERT_EQ(utils.AddFilterToQuery(chart, L"severity", L"3-Average"), 1);
    AdFilterNode *top = chart->GetTopFilterNode();
    ASSERT_EQ(top->NumChildren(), 2);
    // Both conditions are needed for this result: the headline condition alone would also match
    // "Crash when saving a file", whose severity is 1-Critical.
    EXPECT_EQ(Headlines(chart), (std::set<std::wstring>{L"Crash on save (again)"}));

    // A query never prepared, with one comparison on another field, gets an AND top too.
    AdQueryDefPtr plain = BuildQueryDef(alice_, Defects(), 0);
    utils.AddFieldToQuery(plain, L"headline");
    plain->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Crash", 0);
    // AddFilterToQuery creates the AND node itself here, so it does not depend on
    // PrepareQueryFromChartQuery having been called first.
    ASSERT_EQ(utils.AddFilterToQuery(plain, L"severity", L"1-Critical"), 1);
    EXPECT_EQ(plain->GetTopFilterNode()->GetBoolOp(), AD_BOOL_OP_AND);
    EXPECT_EQ(plain->GetTopFilterNode()->NumChildren(), 2);
    EXPECT_EQ(Headlines(plain), (std::set<std::wstring>{L"Crash when saving a file"}));
}

TEST_F(QueryHelpersTest, ValuesJoinOneInListCondition) {
    CUtils utils = Utils();
    AdQueryDefPtr query = BuildQueryDef(alice_, Defects(), 0);
    utils.AddFieldToQuery(query, L"headline");
    const sample::SampleInstallation &made = lumarc::store::testing::SampleStore();
    ASSERT_EQ(utils.AddToFilter(query, L"id", made.typoDefect.c_str()), 1);
    // The field is spelled "ID" this time and must still find the condition on "id", so field
    // names are matched without regard to case.
    ASSERT_EQ(utils.AddToFilter(query, L"ID", made.crashDefect.c_str()), 1);
    // The IN condition is itself the top node, with no AND above it. The downcast gives null for a
    // node of another class, and the assertion stops the test before such a null is used.
    auto *in = DYNAMIC_DOWNCAST(AdFieldFilter, query->GetTopFilterNode());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetCompOp(), AD_COMP_OP_IN);
    EXPECT_EQ(in->GetValues().GetSize(), 2);
    EXPECT_EQ(Headlines(query),
              (std::set<std::wstring>{L"Typo in the About box", L"Crash when saving a file"}));
}

TEST_F(QueryHelpersTest, RecordsByKeyTryTheDatabaseIdFirstAndAMissingKeyThrows) {
    const sample::SampleInstallation &made = lumarc::store::testing::SampleStore();
    CUtils utils = Utils();
    AdEntityPtr typo = utils.GetEntity(Defects(), made.typoDefect.c_str());
    ASSERT_TRUE(typo);
    CString dbid;
    dbid.Format(L"%ld", typo->GetDbId());
    // The same record is reached by its visible id and by its database id written as text, so the
    // two lookups must agree.
    EXPECT_EQ(utils.GetEntity(Defects(), dbid)->GetDbId(), typo->GetDbId());
    CString padded = L"000" + dbid; // leading zeros read as the same number
    EXPECT_EQ(utils.GetEntity(Defects(), padded)->GetDbId(), typo->GetDbId());

    AdEntityDef *customers = GetEntityDef(alice_, L"Customer");
    EXPECT_EQ(utils.GetEntity(customers, L"Acme Corp")->GetDisplayName(), CString(L"Acme Corp"));
    // Each of these must throw instead of returning an empty record. A lenient number parser would
    // read "+1" and " 1" as 1, while "99999999" is a well-formed number that no record has.
    for (const wchar_t *missing : {L"SAMPL99999999", L"+1", L" 1", L"99999999", L""}) {
        // FailureOf gives back the text of the failure, and empty text would mean that the lookup
        // did not throw.
        std::wstring failure =
            lumarc::metadata::testing::FailureOf([&] { utils.GetEntity(Defects(), missing); });
        EXPECT_FALSE(failure.empty()) << "key '" << CString(missing).GetString() << "'";
    }
}

TEST_F(QueryHelpersTest, MastershipOfTheUserAtEachSite) {
    // Filled beforehand to show that the site name is left alone when the user is mastered at the
    // session's own site.
    CString site = L"unchanged";
    EXPECT_EQ(Utils().HasUserMastership(&site), 1);
    EXPECT_EQ(site, CString(L"unchanged"));

    sample::BuildSecondSite(lumarc::store::testing::SampleStore().connectionSet, L"EASTSET");
    AdSessionPtr east =
        lumarc::metadata::testing::LogOn(sample::kAlice, sample::kDatabase, L"EASTSET");
    // At the second site the answer turns to 0 and the name is overwritten, so a caller should
    // read the name only after a 0.
    EXPECT_EQ(CUtils(east).HasUserMastership(&site), 0);
    EXPECT_EQ(site, CString(L"Sample main site")); // the master site's display name
    // The name is optional: a caller that needs only the yes or no may pass null.
    EXPECT_EQ(CUtils(east).HasUserMastership(nullptr), 0);
}

} // namespace
