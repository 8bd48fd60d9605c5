// Trend and aging charts are charts wherever a person meets them: exported as a query file and
// imported back they arrive as charts, a run adds no record ids to them (the stored and exported
// definitions read by a Python reader of the query archive), and their data pane holds the
// chart's counts - no row marks, no record form, no record printing - with its state column
// headed as what it shows. An aging chart whose aging grid cannot be built shows its whole
// result instead.
#include "TrendChartFixture.h"

#include <CChartProperites.h>
#include <DeskpanesIds.h>

#include "testing/test_support.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <algorithm>
#include <filesystem>

namespace charts_test {
namespace {

constexpr UINT kRequery = 33164;
constexpr UINT kOpenForm = 33160;
constexpr UINT kOpenReadOnlyForm = 33171;
constexpr UINT kViewHistory = 33235;
constexpr UINT kGenerateReport = 33293;
constexpr UINT kEditProperties = 33144;
constexpr UINT kSaveQuery = 33167;
// The chart sheet's labels page (its second tab) and its title.
constexpr int kLabelsTab = 1;
constexpr int kTitle = 5138;

struct TrendItemCase {
    const char *name;
    TrendChart chart;
};

void PrintTo(const TrendItemCase &c, std::ostream *out) { *out << c.name; }

class TrendItemTest : public TrendChartTest, public ::testing::WithParamInterface<TrendItemCase> {
protected:
    static bool HasRecordIds(const std::vector<std::string> &definition) {
        const std::vector<std::string> paths = FieldPaths(definition);
        return std::find(paths.begin(), paths.end(), "dbid") != paths.end();
    }
};

// clang-format off
const TrendItemCase kTrendItemCases[] = {
    {"transitions", {AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, "month", 1, L"2025-01-01",
                     L"2025-05-31", 1}},
    {"aging", {AD_TREND_AGING, AD_FUNCTION_DAY, "day", 7, nullptr, nullptr, 5}},
};
// clang-format on

// Opened (a run), run again, given a title on its property sheet and saved, then exported from the
// tree and imported back into the personal folder: the stored definition and the file hold the
// chart part and no record ids, the import stores a chart shown with the chart's picture, and the
// imported chart draws what the original drew.
TEST_P(TrendItemTest, ItIsSavedExportedAndImportedBackAsAChartWithoutRecordIds) {
    const TrendChart &chart = GetParam().chart;
    const long id = SaveTrend(L"Trend item", chart);
    CChartDoc *document = Open(L"Trend item");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    Pick(kRequery);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    const Drawn drawn = DrawnValues(*ChartOf(document));
    ASSERT_FALSE(drawn.empty());
    // The person gives the chart a title on its property sheet and saves it.
    m_driver.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
        ASSERT_TRUE(request.propertySheet);
        ::SendMessageW(request.dialog, PSM_SETCURSEL, kLabelsTab, 0);
        HWND page =
            reinterpret_cast<HWND>(::SendMessageW(request.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(page, kTitle), L"Ages"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
    });
    ChartOf(document)->SetFocus();
    Pick(kEditProperties);
    ASSERT_TRUE(m_driver.dialogActions.empty()) << "the property sheet was shown";
    Pick(kSaveQuery);
    EXPECT_EQ(Fact(StoredDefinition(id), "title"), std::vector<std::string>{"Ages"});

    const std::string folder = lumarc::testing::MakeScratchDir("charts-trend-item");
    const std::wstring file = lumarc::text::FromUtf8(folder + "/Trend copy.qry");
    m_driver.fileDialogAnswers.push_back(file);
    ASSERT_TRUE(PickFromEntryMenu(EntryOf(L"Trend item"), L"Export Query"));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder + "/Trend copy.qry")));
    const std::vector<std::string> exported = FileDefinition(file);
    EXPECT_EQ(Fact(exported, "chart"), std::vector<std::string>{"1"});
    ASSERT_FALSE(Fact(exported, "trend").empty());
    EXPECT_EQ(Fact(exported, "trend")[0], std::to_string(chart.type));
    EXPECT_FALSE(HasRecordIds(exported)) << "the runs added no record ids to the chart";
    EXPECT_FALSE(HasRecordIds(StoredDefinition(id)));

    m_driver.fileDialogAnswers.push_back(file);
    ASSERT_TRUE(PickFromEntryMenu(OpenEntry(PersonalLabel()), L"Import Query"));
    HTREEITEM imported = Workspace().GetSelectedItem();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(std::wstring(Workspace().GetItemText(imported)), L"Trend copy");
    EXPECT_EQ(EntryImage(imported), 4) << "the chart's picture";
    const std::string copy = Stored("SELECT dbid FROM buckets WHERE name = 'Trend copy';");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(Stored("SELECT type FROM buckets WHERE name = 'Trend copy';"),
              std::to_string(AD_BUCKET_TYPE_CHART) + "\n");
    EXPECT_FALSE(HasRecordIds(StoredDefinition(std::stol(copy))));

    CChartDoc *reopened = Open(L"Trend copy");
    ASSERT_NE(reopened, nullptr) << "the imported item opens as a chart";
    ASSERT_EQ(reopened->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_EQ(DrawnValues(*ChartOf(reopened)), drawn);
}

// The data pane as the person uses it, for a chart as its pages leave it and for one stored with
// the record ids an earlier run added: the row header has no width (no marks), the record form,
// the record printing and the row commands of the popup menu are not offered, the host's probe
// answers that no report can be made, and picking Generate Report shows nothing. Both charts
// draw the same counts, and running keeps each one's stored fields as they were.
TEST_P(TrendItemTest, ItsDataPaneHasNoRowMarksRecordFormOrRecordPrinting) {
    struct Variant {
        const wchar_t *name;
        bool carriesRecordIds;
    };
    const Variant variants[] = {{L"As the pages leave it", false},
                                {L"With record ids of an earlier run", true}};
    std::vector<Drawn> drawn;
    for (const Variant &variant : variants) {
        SCOPED_TRACE(lumarc::text::ToUtf8(variant.name));
        const long id = SaveTrend(variant.name, GetParam().chart, [&](AdQueryDefPtr query) {
            if (variant.carriesRecordIds)
                query->BuildField(L"dbid");
        });
        const std::vector<std::string> fields = FieldPaths(StoredDefinition(id));
        ASSERT_EQ(fields.size(), variant.carriesRecordIds ? 1u : 0u);

        CChartDoc *document = Open(variant.name);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
        drawn.push_back(DrawnValues(*ChartOf(document)));
        CGridView *grid = GridOf(document);
        ASSERT_NE(grid, nullptr);
        TurnToGrid(document);
        ASSERT_GE(grid->GetRowCount(), 1u);
        ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 1, 1));
        lumarc::mfc::PumpMessages();

        EXPECT_EQ(grid->GetColWidth(0), 0) << "no row header for marks";
        EXPECT_FALSE(StateOf(kOpenForm).enabled);
        EXPECT_FALSE(StateOf(kGenerateReport).enabled);
        EXPECT_EQ(Probe(UM_CANGENERATEREPORT), 0);
        const size_t dialogs = m_driver.dialogs.size();
        Pick(kGenerateReport);
        EXPECT_EQ(m_driver.dialogs.size(), dialogs) << "no report dialog";
        EXPECT_TRUE(ReportDocuments().empty());

        std::vector<UINT> offered;
        m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
            for (int i = 0; i < ::GetMenuItemCount(request.menu); ++i)
                offered.push_back(::GetMenuItemID(request.menu, i));
            return 0u;
        });
        ASSERT_TRUE(lumarc::grid::RightClickGridCell(grid->GetSafeHwnd(), 1, 1));
        lumarc::mfc::PumpMessages();
        ASSERT_FALSE(offered.empty()) << "the data cell's popup menu was shown";
        for (UINT command : {kOpenForm, kOpenReadOnlyForm, kViewHistory})
            EXPECT_EQ(std::count(offered.begin(), offered.end(), command), 0) << command;

        Pick(kRequery);
        EXPECT_EQ(FieldPaths(StoredDefinition(id)), fields);
        EXPECT_TRUE(Boxes().empty());
    }
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FALSE(drawn[0].empty());
    EXPECT_EQ(drawn[1], drawn[0]) << "the record ids a stored chart carries change nothing drawn";
}

// A chart imported with a lone second legend carries that field as its first legend: the state
// column still holds the states, and is headed so.
TEST_P(TrendItemTest, TheStateColumnIsHeadedStateWhateverFieldTheFirstLegendNames) {
    SaveTrend(L"Legend moved", GetParam().chart, [](AdQueryDefPtr query) {
        query->GetChartDef()->Legend1Field = L"platform";
        query->GetChartDef()->Legend2Field.Empty();
    });
    CChartDoc *document = Open(L"Legend moved");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CGridView *grid = GridOf(document);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(GridRow(*grid, 0), (std::vector<std::string>{"Time Period", "Count", "State"}));
    const std::vector<std::string> states = {"Submitted", "Opened", "Resolved", "Closed",
                                             "Duplicate"};
    ASSERT_GE(grid->GetRowCount(), 1u);
    for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row) {
        const std::string shown = GridRow(*grid, row)[2];
        EXPECT_NE(std::find(states.begin(), states.end(), shown), states.end())
            << "row " << row << ": " << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, TrendItemTest, ::testing::ValuesIn(kTrendItemCases),
                         [](const ::testing::TestParamInfo<TrendItemCase> &info) {
                             return std::string(info.param.name);
                         });

// An aging chart whose result the chart data set refuses (a declared statement of two columns,
// no age buckets): the failure is shown, and the data pane shows the result as it stands, every
// column under its own heading.
TEST_F(TrendChartTest, AnAgingChartsDataPaneWithoutItsAgingGridShowsEveryResultColumn) {
    SaveTrend(L"Aging by hand", {AD_TREND_AGING, AD_FUNCTION_DAY, "day", 7, nullptr, nullptr, 3},
              [](AdQueryDefPtr query) {
                  query->SetDeclaredSQL(L"SELECT headline, length(headline) AS letters FROM "
                                        L"Defect WHERE headline IN ('waiting', 'walks through') "
                                        L"ORDER BY headline");
              });
    CChartDoc *document = Open(L"Aging by hand");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::ExecutedWithoutChart);
    EXPECT_FALSE(Boxes().empty()) << "the refusal was shown";
    m_driver.messageBoxes.clear();
    CGridView *grid = GridOf(document);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(GridRow(*grid, 0), (std::vector<std::string>{"headline", "letters"}));
    TurnToGrid(document);
    EXPECT_EQ(ExportAll(lumarc::testing::MakeScratchDir("charts-aging-fallback") + "/rows.txt"),
              (std::vector<std::vector<std::string>>{
                  {"headline", "letters"}, {"waiting", "7"}, {"walks through", "13"}}));
}

} // namespace
} // namespace charts_test
