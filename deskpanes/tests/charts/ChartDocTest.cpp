// Charts opened from the workspace tree: the bars drawn from the store's grouped rows, the axes
// completed from the query's fields (or the rows shown without a chart when they cannot be),
// legends that repeat an axis, the frame's tabs and the item's in-tree mark.
#include "ChartFixture.h"

#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <sstream>

namespace charts_test {
namespace {

class ChartDocTest : public ChartTest {};

// "label|count" lines of the sqlite3 shell as a set of values.
std::map<std::wstring, double> Counts(const std::string &lines) {
    std::map<std::wstring, double> counts;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const size_t bar = line.find('|');
        counts[lumarc::text::FromUtf8(line.substr(0, bar))] = std::stod(line.substr(bar + 1));
    }
    return counts;
}

TEST_F(ChartDocTest, ASavedChartOpenedFromTheTreeDrawsTheStoresGroupedCounts) {
    NewDefect(L"second major", L"2-Major");
    NewDefect(L"third major", L"2-Major");
    NewDefect(L"second minor", L"4-Minor");
    SaveChart(L"Defects by severity", BySeverity);

    CChartDoc *document = Open(L"Defects by severity");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CPChartObj *chart = ChartOf(document);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetChartType(), XRT_TYPE_BAR);
    Drawn drawn = DrawnValues(*chart);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.begin()->second,
              Counts(Stored("SELECT severity, count(*) FROM Defect GROUP BY severity;")));
    // The chart's tab is shown, and the chart knows its item is saved in the tree.
    ASSERT_NE(FrameOf(document), nullptr);
    ASSERT_FALSE(FrameOf(document)->m_tabs.empty());
    EXPECT_EQ(FrameOf(document)->m_tabs.back(), 0);
    EXPECT_EQ(chart->GetInTree(), 1);
    // The chart window fills the view.
    CRect view, window;
    document->GetChartView()->GetClientRect(&view);
    chart->GetClientRect(&window);
    EXPECT_FALSE(view.IsRectEmpty());
    EXPECT_EQ(window.Size(), view.Size());
}

// A chart part with its axes (and legends) as saved, and what opening it leaves. A chart runs
// from the tree with an axis missing only when its SQL is written by hand.
struct AxesCase {
    const char *name;
    std::vector<const wchar_t *> grouped; // shown fields without aggregate
    const wchar_t *counted;               // the aggregated field, or null
    const wchar_t *sql;                   // declared SQL, or null
    const wchar_t *x;
    const wchar_t *y;
    const wchar_t *legend1;
    const wchar_t *legend2;
    CQueryDoc::ExecuteStatus status;
    int tab;
    const wchar_t *xAfter;
    const wchar_t *yAfter;
    const wchar_t *legend1After;
    const wchar_t *legend2After;
};

class AxesTest : public ChartTest, public ::testing::WithParamInterface<AxesCase> {};

TEST_P(AxesTest, MissingAxesAreTakenFromTheQueryOrTheRowsAreShownWithoutAChart) {
    const AxesCase &c = GetParam();
    SaveChart(L"Axes", [&](AdQueryDefPtr query) {
        AdEntityDef *defects = query->GetPrimaryEntity();
        for (const wchar_t *field : c.grouped)
            query->BuildField(defects->GetFieldPath(field, 0))->SetIsGroupBy(1);
        if (c.counted != nullptr)
            query->BuildField(defects->GetFieldPath(c.counted, 0))
                ->SetAggregate(AD_AGGREGATE_COUNT);
        if (c.sql != nullptr)
            query->SetDeclaredSQL(c.sql);
        AdChartDef *chart = query->GetChartDef();
        chart->XField = c.x;
        chart->YField = c.y;
        chart->Legend1Field = c.legend1;
        chart->Legend2Field = c.legend2;
    });
    CChartDoc *document = Open(L"Axes");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), c.status);
    ASSERT_NE(FrameOf(document), nullptr);
    ASSERT_FALSE(FrameOf(document)->m_tabs.empty());
    EXPECT_EQ(FrameOf(document)->m_tabs.back(), c.tab);
    AdChartDef *chart = document->GetChartDef();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->XField, CString(c.xAfter));
    EXPECT_EQ(chart->YField, CString(c.yAfter));
    EXPECT_EQ(chart->Legend1Field, CString(c.legend1After));
    EXPECT_EQ(chart->Legend2Field, CString(c.legend2After));
    // The corrections of the first run, before the chart view has shown anything, do not mark
    // the item modified.
    HTREEITEM entry = EntryOf(L"Axes");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Axes");
}

const wchar_t kBySeveritySql[] =
    L"SELECT severity, count(dbid) AS dbid FROM Defect GROUP BY severity";
const wchar_t kByRecordSql[] = L"SELECT dbid, count(id) AS id FROM Defect GROUP BY dbid";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AxesTest, ::testing::Values(
    AxesCase{"both axes from the fields", {L"severity"}, L"dbid", kBySeveritySql, L"", L"",
             L"", L"", CQueryDoc::Executed, 0, L"severity", L"dbid", L"", L""},
    AxesCase{"only the record id to group by", {L"dbid"}, L"id", kByRecordSql, L"", L"", L"",
             L"", CQueryDoc::ExecutedWithoutChart, 2, L"", L"id", L"", L""},
    AxesCase{"nothing counted", {L"severity"}, nullptr, kBySeveritySql, L"", L"", L"", L"",
             CQueryDoc::ExecutedWithoutChart, 2, L"severity", L"", L"", L""},
    AxesCase{"legends repeating an axis or each other", {L"severity", L"platform"}, L"dbid",
             nullptr, L"severity", L"dbid", L"severity", L"dbid", CQueryDoc::Executed, 0,
             L"severity", L"dbid", L"", L""},
    AxesCase{"second legend repeating the first", {L"severity", L"platform"}, L"dbid",
             nullptr, L"severity", L"dbid", L"platform", L"platform", CQueryDoc::Executed, 0,
             L"severity", L"dbid", L"platform", L""}),
    [](const ::testing::TestParamInfo<AxesCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
// clang-format on

TEST_F(ChartDocTest, ACorrectionOnALaterRunMarksTheItemModifiedAndRedraws) {
    SaveChart(L"Legends", [](AdQueryDefPtr query) {
        BySeverity(query);
        query->BuildField(query->GetPrimaryEntity()->GetFieldPath(L"platform", 0))->SetIsGroupBy(1);
    });
    CChartDoc *document = Open(L"Legends");
    ASSERT_NE(document, nullptr);
    HTREEITEM entry = EntryOf(L"Legends");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Legends");

    // The definition now names the X field as legend too (as an older chart could); the
    // person runs the chart again from its window.
    document->GetChartDef()->Legend1Field = L"severity";
    Pick(33164);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_EQ(document->GetChartDef()->Legend1Field, CString());
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Legends *");
}

} // namespace
} // namespace charts_test
