// The chart object over the sample database: a distribution chart's labels and values against
// the counts the sqlite3 shell finds (the group without a value under the no-value text), trend
// and aging charts against the Python computation over the same history, the preview's copy,
// a result that makes no chart, every display setting as the kit receives it, a pie's slice
// order and gathered small slices, and the drill-down a double click asks of the parent.
#include "ChartObjFixture.h"

#include <ATLComTime.h>

#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <lumarc/kits/chart_actions.h>
#include <lumarc/text.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace sample = lumarc::store::sample;
namespace kit = lumarc::kits::chart;
using lmutil_testing::ChartObjTest;
using lmutil_testing::Notice;

using Cells = std::map<std::pair<std::wstring, std::wstring>, double>; // (point, set) -> value

using lumarc::text::FromUtf8;

// Every non-zero value the chart draws, by point and set label.
Cells Drawn(const CPChartObj &chart) {
    // Zeros are left out because the expected cells come from groups that exist, while the chart
    // has a value for each pair of point and set. The map is keyed by label, so comparing two of
    // them checks labels and values but not the order of the points.
    Cells cells;
    for (int set = 0; set < chart.GetSetCount(); ++set)
        for (int point = 0; point < chart.GetPointCount(); ++point)
            if (chart.GetValue(set, point) != 0)
                cells[{chart.GetPointLabel(point).GetString(),
                       chart.GetSetLabel(set).GetString()}] = chart.GetValue(set, point);
    return cells;
}

// The result carries its own quotes, so callers paste it straight into the JSON they build.
std::string Json(const std::string &text) { return lumarc::testing::JsonString(text); }

class ChartDataTest : public ChartObjTest {
protected:
    // The base fixture is set up first. The sample store must exist before the log-on, and the
    // session before the entity definition is asked of it.
    void SetUp() override {
        ChartObjTest::SetUp();
        lumarc::store::testing::SampleStore();
        session_ = lumarc::metadata::testing::LogOn(sample::kAlice);
        defects_ = GetEntityDef(session_, L"Defect");
    }

    // Count of defects by platform, with severity as the legend.
    AdQueryDefPtr ByPlatform() {
        // Grouping by both fields gives one row for each pair of platform and severity, with the
        // count of dbid as its value. The chart definition then picks the same three fields by
        // name as point, set and value, so each must also be built into the query.
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
        query->BuildField(L"platform")->SetIsGroupBy(1);
        query->BuildField(L"severity")->SetIsGroupBy(1);
        query->BuildField(L"dbid")->SetAggregate(AD_AGGREGATE_COUNT);
        AdChartDef *def = query->BuildChartDef();
        def->XField = L"platform";
        def->Legend1Field = L"severity";
        def->YField = L"dbid";
        return query;
    }

    // The result set is executed before the chart reads it. The chart definition comes from the
    // same query, so the field names it refers to are the ones in the rows.
    BOOL Construct(CPChartObj &target, const AdQueryDefPtr &query) {
        AdResultSetPtr rows = BuildResultSet(session_, query);
        rows->Execute();
        return target.ConstructChart(query->GetChartDef(), rows, TRUE);
    }

    // Asks the database file through the sqlite3 program, so the expected figures do not pass
    // through the query classes that feed the chart.
    std::string Shell(const std::string &sql) {
        return lumarc::store::testing::Sqlite3(
            lumarc::store::testing::DatabaseFile(sample::kDatabase), sql);
    }

    AdSessionPtr session_;
    AdEntityDef *defects_ = nullptr;
};

TEST_F(ChartDataTest, ADistributionChartDrawsTheStoresCountsWithTheNoValueGroupNamed) {
    AdQueryDefPtr query = ByPlatform();
    ASSERT_TRUE(Construct(*chart, query));

    const std::wstring none = chart->GetNoValueString().GetString();
    ASSERT_FALSE(none.empty());
    Cells expected;
    std::istringstream lines(
        Shell("SELECT IFNULL(platform, ''), severity, count(*) FROM Defect GROUP BY 1, 2;"));
    for (std::string line; std::getline(lines, line);) {
        // A row such as "Linux|3-Average|4" has its bars at 5 and 15, which gives the platform
        // "Linux", the severity of nine characters between them and the count 4. A row that starts
        // with the bar has an empty platform and is filed under the no-value text, as the chart
        // labels it.
        size_t first = line.find('|'), second = line.rfind('|');
        std::wstring point = FromUtf8(line.substr(0, first));
        expected[{point.empty() ? none : point,
                  FromUtf8(line.substr(first + 1, second - first - 1))}] =
            std::stod(line.substr(second + 1));
    }
    // Without such a group in the sample, the comparison below could pass and say nothing about
    // the no-value text.
    ASSERT_TRUE(expected.count({none, L"3-Average"}))
        << "the sample has defects without a platform";
    EXPECT_EQ(Drawn(*chart), expected);

    // The kit draws exactly what the object answers for.
    kit::ChartSpec spec = chart->Spec();
    // These two stop the test on a mismatch, because the loops below index the kit's vectors with
    // the chart's own counts.
    ASSERT_EQ(static_cast<int>(spec.pointLabels.size()), chart->GetPointCount());
    ASSERT_EQ(static_cast<int>(spec.series.size()), chart->GetSetCount());
    for (int point = 0; point < chart->GetPointCount(); ++point)
        EXPECT_EQ(FromUtf8(spec.pointLabels[point]), chart->GetPointLabel(point).GetString());
    for (int set = 0; set < chart->GetSetCount(); ++set) {
        EXPECT_EQ(FromUtf8(spec.series[set].label), chart->GetSetLabel(set).GetString());
        for (int point = 0; point < chart->GetPointCount(); ++point)
            EXPECT_EQ(spec.series[set].values[point], chart->GetValue(set, point));
    }
    // The set count is one past the last set, and a value asked for there is not a number rather
    // than zero, which could be taken for a real count.
    EXPECT_TRUE(std::isnan(chart->GetValue(chart->GetSetCount(), 0)));
}

TEST_F(ChartDataTest, TrendAndAgingChartsDrawWhatTheHistoryGives) {
    // The date is taken once and given to both the script and the queries, so both sides end their
    // periods on the same day.
    const COleDateTime now = COleDateTime::GetCurrentTime();
    CString today;
    today.Format(L"%04d-%02d-%02d", now.GetYear(), now.GetMonth(), now.GetDay());
    // Each case is used twice: written as JSON for the script and set on a query for the chart.
    // The unit is therefore held in two forms, the enum value for the query and the word for the
    // script, and the two must name the same unit.
    struct Case {
        AdTrendType_t type;
        AdDbFunction_t unit;
        const char *unitWord;
        long count;
        bool legend2;
    };
    const std::vector<Case> cases = {
        {AD_TREND_TOTALS, AD_FUNCTION_YEAR, "year", 1, true},
        {AD_TREND_STATE_TRANSITIONS, AD_FUNCTION_MONTH, "month", 1, false},
        {AD_TREND_AGING, AD_FUNCTION_WEEK, "week", 3, false},
        {AD_TREND_AGING, AD_FUNCTION_MONTH, "month", 4, true}};

    // The script gets the raw history as the shell prints it, with severity and platform joined to
    // each row, then the state names and the list of cases. It works out the periods itself, so
    // its answer is independent of the chart's.
    std::string input =
        "{\"history\": " +
        Json(Shell("SELECT h.entity_dbid, h.history_id, h.action_timestamp, h.old_state, "
                   "h.new_state, d.severity, IFNULL(d.platform, '') FROM history h JOIN Defect d "
                   "ON d.dbid = h.entity_dbid;")) +
        ", \"states\": [\"Submitted\", \"Opened\", \"Resolved\", \"Closed\", \"Duplicate\"], "
        "\"cases\": [";
    // The size of 1 and the start date written here are repeated as literals where the queries are
    // built below; a change to one side needs the same change to the other.
    for (size_t i = 0; i < cases.size(); ++i) {
        std::ostringstream out;
        out << (i ? ", " : "") << "{\"type\": " << cases[i].type << ", \"unit\": \""
            << cases[i].unitWord << "\", \"size\": 1, \"count\": " << cases[i].count
            << ", \"cumulative\": false, \"legend2\": " << (cases[i].legend2 ? "true" : "false")
            << ", \"start\": \"2020-01-01\", \"end\": "
            << Json(lumarc::text::ToUtf8(today.GetString())) << ", \"now\": null, \"states\": []}";
        input += out.str();
    }
    input += "]}";
    lumarc::testing::ProcessResult python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), TREND_ORACLE}, input);
    ASSERT_EQ(python.status, 0) << python.err;
    // The list starts with one open map, and each "--" line closes the current map and opens the
    // next. Four cases thus leave five maps, the last one empty; it is dropped after the loop, and
    // the size check then catches a script that answered too few or too many cases.
    std::vector<Cells> expected(1);
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            expected.emplace_back();
            continue;
        }
        std::vector<std::string> parts;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');)
            parts.push_back(part);
        // Splitting with getline loses an empty last field: "2024-01-01|3|Opened|" yields three
        // parts. The fourth is put back as an empty platform, so the set becomes "Opened;" with
        // its separator and not plain "Opened".
        if (line.back() == '|')
            parts.emplace_back();
        ASSERT_GE(parts.size(), 3u) << line;
        std::wstring period = FromUtf8(parts[0]);
        // Trend periods are dates, labelled in the desktop's date form; aging periods are ages.
        const bool dated =
            expected.size() <= cases.size() && cases[expected.size() - 1].type != AD_TREND_AGING;
        // The script's date is parsed and written again with the default format, so the expected
        // label follows the locale as the chart's does. An age, or a text that does not parse, is
        // kept as it is.
        COleDateTime start;
        if (dated && start.ParseDateTime(period.c_str()))
            period = start.Format().GetString();
        std::wstring set =
            FromUtf8(parts[2]) + (parts.size() > 3 ? L";" + FromUtf8(parts[3]) : L"");
        // Zeros are dropped here as they are in Drawn; otherwise the maps would differ in cells
        // that show nothing.
        if (parts[1] != "0")
            expected.back()[{period, set}] = std::stod(parts[1]);
    }
    expected.pop_back();
    ASSERT_EQ(expected.size(), cases.size());

    // One chart object serves all the cases, so each construction must also replace the data of
    // the case before it.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].unitWord);
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
        AdChartDef *def = query->BuildChartDef();
        def->ChartType = 1;
        def->Legend1Field = L"State";
        query->SetTrendType(cases[i].type);
        query->SetTrendIntervalFunc(cases[i].unit);
        query->SetTrendIntervalSize(1);
        query->SetTrendIntervalCount(cases[i].count);
        // Only the trend types get a start date on the query; the script is given one in every
        // case.
        if (cases[i].type != AD_TREND_AGING)
            query->SetTrendStartDate(L"2020-01-01");
        query->SetTrendEndDate(today);
        query->BuildTrendField(defects_->GetFieldPath(L"State", 0));
        // The second legend field is named in the chart definition and also built into the query,
        // so that the rows carry a platform. The sets are then pairs such as "Opened;Linux", the
        // form in which the expected labels were joined.
        if (cases[i].legend2) {
            def->Legend2Field = L"platform";
            query->BuildField(L"platform");
        }
        ASSERT_TRUE(Construct(*chart, query));
        // An empty expectation would match an empty chart and prove nothing.
        ASSERT_FALSE(expected[i].empty());
        EXPECT_EQ(Drawn(*chart), expected[i]);
        EXPECT_EQ(chart->Spec().type, kit::kLine);
    }
}

TEST_F(ChartDataTest, APreviewCopiesItsSourceAndDrawsNothingWithoutOne) {
    ASSERT_TRUE(Construct(*chart, ByPlatform()));
    const Cells source = Drawn(*chart);
    ASSERT_FALSE(source.empty());

    // The preview is built with kind 1, which GetKind gives back below. It is a window of its own
    // under the same parent, so its notices land in the same list as those of the source chart.
    auto preview = std::make_unique<CPChartObj>(1);
    ASSERT_TRUE(preview->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150), &parent, 100));
    EXPECT_EQ(preview->GetKind(), 1);
    AdChartDef look;
    look.ChartType = 5;
    look.Title = L"Preview";
    // This overload takes its data from another chart instead of a result set, while the look
    // comes from the definition passed in. That is why the values below equal the source's
    // although type and title differ.
    ASSERT_TRUE(preview->ConstructChart(&look, chart.get()));
    // The copy is the preview's own: it outlives the source.
    chart.reset();
    EXPECT_EQ(Drawn(*preview), source);
    ASSERT_TRUE(preview->DrawChart(&look, TRUE));
    EXPECT_EQ(preview->Spec().type, kit::kArea);
    EXPECT_EQ(preview->Spec().title, "Preview");

    // A new chart has no data yet: its preview is an empty chart in the chosen look.
    parent.notices.clear();
    // A null source is accepted and clears the values copied before. A label asked for beyond the
    // points is then an empty string, and rendering still gives a picture.
    ASSERT_TRUE(preview->ConstructChart(&look, nullptr));
    ASSERT_TRUE(preview->DrawChart(&look, TRUE));
    EXPECT_EQ(preview->GetSetCount(), 0);
    EXPECT_EQ(preview->GetPointCount(), 0);
    EXPECT_EQ(preview->GetPointLabel(0), CString());
    EXPECT_FALSE(preview->Render(200, 150).empty());
    // Exactly one notice is expected for the two calls: the draw with TRUE sends it, and
    // constructing the chart adds none.
    EXPECT_EQ(parent.notices, (std::vector<Notice>{{CHARTOBJ_REPAINT, 0, 0}}));
}

TEST_F(ChartDataTest, AResultThatMakesNoChartAnswersFalseAndDropsTheOldData) {
    AdQueryDefPtr query = ByPlatform();
    ASSERT_TRUE(Construct(*chart, query));
    // The chart must hold points first, so that the zero counts after the failed call show that
    // old data was dropped.
    ASSERT_GT(chart->GetPointCount(), 0);
    EXPECT_FALSE(chart->ConstructChart(query->GetChartDef(), AdResultSetPtr(), TRUE));
    EXPECT_EQ(chart->GetSetCount(), 0);
    EXPECT_EQ(chart->GetPointCount(), 0);
}

// The definition's display settings, one member at a time, against what the kit is handed: each
// row changes one member from the defaults and expects exactly one field of the kit's
// description to change, to the value given.
TEST_F(ChartObjTest, EveryDisplaySettingReachesTheKit) {
    using Description = std::map<std::string, std::string>;
    // Turns the kit's description into named texts, so that two of them compare as a whole and a
    // difference is printed under its field's name. A display field not listed here is not checked
    // by the rows below.
    auto describe = [](const kit::ChartSpec &spec) {
        const kit::ChartDisplay &d = spec.display;
        auto b = [](bool value) { return std::string(value ? "yes" : "no"); };
        auto n = [](long long value) { return std::to_string(value); };
        return Description{{"type", n(spec.type)},
                           {"title", spec.title},
                           {"legend", n(spec.legend)},
                           {"background", n(spec.background)},
                           {"showHeader", b(d.showHeader)},
                           {"showFooter", b(d.showFooter)},
                           {"footer", d.footer},
                           {"xAxisTitle", d.xAxisTitle},
                           {"yAxisTitle", d.yAxisTitle},
                           {"threeD", b(d.threeD)},
                           {"depth", n(d.depth)},
                           {"inclination", n(d.inclination)},
                           {"rotation", n(d.rotation)},
                           {"xGrid", b(d.xGrid)},
                           {"yGrid", b(d.yGrid)},
                           {"inverted", b(d.inverted)},
                           {"clusterWidth", n(d.clusterWidth)},
                           {"clusterOverlap", n(d.clusterOverlap)},
                           {"markers", b(d.markers)},
                           {"markerType", n(d.markerType)},
                           {"colour", b(d.colour)},
                           {"rotateXLabels", b(d.rotateXLabels)},
                           {"annotations", b(d.annotations)},
                           {"border", n(d.border)},
                           {"borderWidth", n(d.borderWidth)},
                           {"graphBackground", n(d.graphBackground)},
                           {"dataArea", n(d.dataArea)}};
    };
    // The expected value is text in the form that describe writes, so flags read "yes" or "no" and
    // colours are decimal: 0x908070 is expected as 9470064. The value is the kit's, which may
    // differ from the definition's: a LegendPlacement of 16 arrives as legend 4.
    struct Row {
        const char *field;
        std::string value;
        std::function<void(AdChartDef &)> change;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"type", "1", [](AdChartDef &c) { c.ChartType = 1; }},
        {"type", "3", [](AdChartDef &c) { c.ChartType = 3; }},
        {"type", "4", [](AdChartDef &c) { c.ChartType = 4; }},
        {"type", "5", [](AdChartDef &c) { c.ChartType = 5; }},
        {"title", "Défauts", [](AdChartDef &c) { c.Title = L"Défauts"; }},
        {"showHeader", "no", [](AdChartDef &c) { c.ShowHeader = 0; }},
        {"footer", "Q3 only", [](AdChartDef &c) { c.Footer = L"Q3 only"; }},
        {"showFooter", "yes", [](AdChartDef &c) { c.ShowFooter = 1; }},
        {"xAxisTitle", "Platform", [](AdChartDef &c) { c.XAxisLabel = L"Platform"; }},
        {"yAxisTitle", "Defects", [](AdChartDef &c) { c.YAxisLabel = L"Defects"; }},
        {"inverted", "yes", [](AdChartDef &c) { c.Orientation = 1; }},
        {"threeD", "yes", [](AdChartDef &c) { c.b3D = 1; }},
        {"depth", "35", [](AdChartDef &c) { c.Depth = 35; }},
        {"inclination", "45", [](AdChartDef &c) { c.Inclination = 45; }},
        {"rotation", "30", [](AdChartDef &c) { c.Rotation = 30; }},
        {"colour", "no", [](AdChartDef &c) { c.Color = 0; }},
        {"xGrid", "yes", [](AdChartDef &c) { c.ShowXGrid = 1; }},
        {"yGrid", "no", [](AdChartDef &c) { c.ShowYGrid = 0; }},
        {"clusterWidth", "80", [](AdChartDef &c) { c.ClusterWidth = 80; }},
        {"clusterOverlap", "150", [](AdChartDef &c) { c.ClusterOverlap = 150; }},
        {"markers", "yes", [](AdChartDef &c) { c.Marker = 1; }},
        {"markerType", "5", [](AdChartDef &c) { c.MarkerType = 5; }},
        {"legend", "4", [](AdChartDef &c) { c.LegendPlacement = 16; }},
        {"annotations", "yes", [](AdChartDef &c) { c.ShowAnnotations = 1; }},
        {"rotateXLabels", "yes", [](AdChartDef &c) { c.RotateXLabels = 1; }},
        {"background", "15461355", [](AdChartDef &c) { c.BGColor = 0xEBEBEB; }},
        {"graphBackground", "12632256", [](AdChartDef &c) { c.GraphBGColor = 0xC0C0C0; }},
        {"dataArea", "9470064", [](AdChartDef &c) { c.DataAreaColor = 0x908070; }},
        {"border", "3", [](AdChartDef &c) { c.ChartBorder = 3; }},
        {"borderWidth", "2", [](AdChartDef &c) { c.BorderWidth = 2; }},
    };
    // clang-format on
    AdChartDef defaults;
    // No data has been constructed here; the display settings reach the kit without it.
    ASSERT_TRUE(chart->DrawChart(&defaults, FALSE));
    const Description base = describe(chart->Spec());
    // The defaults themselves: a plain bar chart with its header and the right-hand legend.
    EXPECT_EQ(base.at("type"), "2");
    EXPECT_EQ(base.at("showHeader"), "yes");
    EXPECT_EQ(base.at("legend"), std::to_string(kit::kLegendRight));
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.field) + " = " + row.value);
        // A row whose value equals the default would pass even if the setting were ignored.
        ASSERT_NE(base.at(row.field), row.value) << "the row must change its field";
        AdChartDef def;
        row.change(def);
        ASSERT_TRUE(chart->DrawChart(&def, FALSE));
        // The whole description is compared, so a setting that also disturbs a second field fails,
        // as does one that reaches the wrong field.
        Description expected = base;
        expected[row.field] = row.value;
        EXPECT_EQ(describe(chart->Spec()), expected);
    }
}

TEST_F(ChartObjTest, LegendCodesArePlacedAsTheKitPlacesLegends) {
    // Codes outside the known ones fall back to the right-hand legend, while 0 means no legend at
    // all. The codes are not combined as bits: 48 is 16 and 32 together, yet it gives neither top
    // nor bottom but the fallback.
    const std::vector<std::pair<int, kit::LegendPosition>> table = {
        {1, kit::kLegendRight},   {2, kit::kLegendLeft},  {16, kit::kLegendTop},
        {32, kit::kLegendBottom}, {0, kit::kLegendNone},  {4, kit::kLegendRight},
        {-1, kit::kLegendRight},  {48, kit::kLegendRight}};
    for (const auto &[code, position] : table) {
        AdChartDef def;
        def.LegendPlacement = code;
        chart->DrawChart(&def, FALSE);
        EXPECT_EQ(chart->Spec().legend, position) << "code " << code;
    }
}

TEST_F(ChartObjTest, SetChartDefKeepsACopyThatTheNextDrawUses) {
    auto def = std::make_unique<AdChartDef>();
    def->ChartType = 4;
    def->Title = L"Kept";
    chart->SetChartDef(def.get());
    // The caller's definition is destroyed before the draw, so a chart that had kept only the
    // pointer would read freed memory. The null definition passed to DrawChart below selects the
    // stored copy.
    def.reset();
    parent.notices.clear();
    ASSERT_TRUE(chart->DrawChart(nullptr, TRUE));
    EXPECT_EQ(chart->Spec().type, kit::kStacked);
    EXPECT_EQ(chart->Spec().title, "Kept");
    EXPECT_EQ(parent.notices, (std::vector<Notice>{{CHARTOBJ_REPAINT, 0, 0}}));
    // Drawing without redrawing tells the parent nothing.
    parent.notices.clear();
    ASSERT_TRUE(chart->DrawChart(nullptr, FALSE));
    EXPECT_TRUE(parent.notices.empty());
}

// Five platforms of known counts (Alpha 8, Beta 1, Delta 2, Epsilon 5, Gamma 4: 20 in all), in
// the query's order by platform.
class PieTest : public ChartDataTest {
protected:
    void SetUp() override {
        ChartDataTest::SetUp();
        const std::vector<std::pair<const wchar_t *, int>> platforms = {
            {L"Alpha", 8}, {L"Beta", 1}, {L"Delta", 2}, {L"Epsilon", 5}, {L"Gamma", 4}};
        // One entry for each record to load: Alpha fills 0 to 7, Beta 8, Delta 9 and 10, Epsilon
        // 11 to 15 and Gamma 16 to 19. The loader's callback then finds the platform of record i
        // by its index.
        std::vector<const wchar_t *> each;
        for (const auto &[name, count] : platforms)
            each.insert(each.end(), static_cast<size_t>(count), name);
        lumarc::store::testing::BulkLoadOptions options;
        options.database = sample::kDatabase;
        lumarc::store::testing::BulkLoad(
            L"Defect", static_cast<long>(each.size()),
            [&](long i, lumarc::store::testing::BulkRecord &record) {
                record.values = {{L"headline", L"pie slice"},
                                 {L"severity", L"3-Average"},
                                 {L"platform", each[static_cast<size_t>(i)]}};
            },
            options);
        query_ = BuildQueryDef(session_, defects_, 1);
        AdQueryFieldDef *platform = query_->BuildField(L"platform");
        platform->SetIsGroupBy(1);
        // The ascending sort fixes the order of the rows, which the "data order" case and the bar
        // chart's point numbers depend on.
        platform->SetSortType(AD_SORT_ASC);
        platform->SetSortOrder(1);
        query_->BuildField(L"dbid")->SetAggregate(AD_AGGREGATE_COUNT);
        // The headline marks the records loaded here, so the defects already in the sample
        // database stay out of the counts.
        query_->BuildFilter(nullptr, L"headline", AD_COMP_OP_EQ, L"pie slice");
        AdChartDef *def = query_->BuildChartDef();
        def->ChartType = 3;
        def->XField = L"platform";
        def->YField = L"dbid";
    }

    AdQueryDefPtr query_;
};

TEST_F(PieTest, SlicesAreOrderedAndTheSmallOnesGathered) {
    // With threshold 0 the cutoff is a value: 2.5 gathers Beta 1 and Delta 2 into Other 3, and a
    // slice equal to the cutoff stays. With threshold 1 the percentile is a share of the total of
    // 20: 12.5 gives a limit of 2.5, and 20.5 gives 4.1, so Gamma 4 is gathered too and Other
    // becomes 7. The gathered slice comes last, even in ascending order.
    struct Case {
        const char *name;
        int order;
        int threshold;
        double cutoff;
        double percentile;
        std::vector<std::pair<std::wstring, double>> slices;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"data order", 3, 0, 0, 0,
         {{L"Alpha", 8}, {L"Beta", 1}, {L"Delta", 2}, {L"Epsilon", 5}, {L"Gamma", 4}}},
        {"ascending", 1, 0, 0, 0,
         {{L"Beta", 1}, {L"Delta", 2}, {L"Gamma", 4}, {L"Epsilon", 5}, {L"Alpha", 8}}},
        {"descending", 2, 0, 0, 0,
         {{L"Alpha", 8}, {L"Epsilon", 5}, {L"Gamma", 4}, {L"Delta", 2}, {L"Beta", 1}}},
        {"a decimal cutoff", 3, 0, 2.5, 0,
         {{L"Alpha", 8}, {L"Epsilon", 5}, {L"Gamma", 4}, {L"Other", 3}}},
        {"a slice at the cutoff stays", 2, 0, 4, 0,
         {{L"Alpha", 8}, {L"Epsilon", 5}, {L"Gamma", 4}, {L"Other", 3}}},
        {"a decimal percentile of the whole", 1, 1, 0, 12.5,
         {{L"Gamma", 4}, {L"Epsilon", 5}, {L"Alpha", 8}, {L"Other", 3}}},
        {"percentile 20.5", 3, 1, 99, 20.5,
         {{L"Alpha", 8}, {L"Epsilon", 5}, {L"Other", 7}}},
        {"cutoff above 100 counts as 100", 3, 0, 250, 0, {{L"Other", 20}}},
        {"negative percentile counts as 0", 2, 1, 0, -5,
         {{L"Alpha", 8}, {L"Epsilon", 5}, {L"Gamma", 4}, {L"Delta", 2}, {L"Beta", 1}}},
        {"percentile above 100 gathers all", 3, 1, 0, 300, {{L"Other", 20}}},
    };
    // clang-format on
    AdResultSetPtr rows = BuildResultSet(session_, query_);
    rows->Execute();
    ASSERT_TRUE(chart->ConstructChart(query_->GetChartDef(), rows, TRUE));
    // The data is constructed once and drawn anew for each case, so gathering must not change what
    // is stored: after a case that leaves the single slice Other 20, the next one expects all five
    // platforms back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so the settings of one case do not stay in the query's definition for
        // the next.
        AdChartDef def = *query_->GetChartDef();
        def.PieOrder = c.order;
        def.Threshold = c.threshold;
        def.Cutoff = c.cutoff;
        def.Percentile = c.percentile;
        ASSERT_TRUE(chart->DrawChart(&def, FALSE));
        std::vector<std::pair<std::wstring, double>> slices;
        for (int point = 0; point < chart->GetPointCount(); ++point)
            slices.emplace_back(chart->GetPointLabel(point).GetString(), chart->GetValue(0, point));
        EXPECT_EQ(slices, c.slices);
        EXPECT_EQ(chart->GetSetCount(), 1);
    }

    // Another chart type draws every point whatever the pie settings say.
    AdChartDef bar = *query_->GetChartDef();
    // As a pie, a cutoff of 50 would gather all five platforms, since the largest is 8, and order
    // 2 would put Epsilon second. The bar chart must keep five points in the query's order.
    bar.ChartType = 2;
    bar.Cutoff = 50;
    bar.PieOrder = 2;
    ASSERT_TRUE(chart->DrawChart(&bar, FALSE));
    ASSERT_EQ(chart->GetPointCount(), 5);
    EXPECT_EQ(chart->GetPointLabel(0), CString(L"Alpha"));
    EXPECT_EQ(chart->GetPointLabel(4), CString(L"Gamma"));
}

// What a person's double click on a bar or slice tells the chart's parent: the set and point of
// a bar, a pie's slice as wParam with lParam 0, and nothing for the slice of gathered values.
TEST_F(PieTest, ADoubleClickedPointAsksTheParentToDrillDown) {
    AdResultSetPtr rows = BuildResultSet(session_, query_);
    rows->Execute();
    ASSERT_TRUE(chart->ConstructChart(query_->GetChartDef(), rows, TRUE));
    // Keeps only the drill-down notices, since drawing with TRUE also tells the parent to repaint.
    // The list is emptied on each call, so every check sees just the clicks made after the one
    // before.
    auto drillDowns = [&] {
        std::vector<Notice> found;
        for (const Notice &notice : parent.notices)
            if (notice.message == CHARTOBJ_DRILLDOWN)
                found.push_back(notice);
        parent.notices.clear();
        return found;
    };

    AdChartDef bar = *query_->GetChartDef();
    bar.ChartType = 2;
    ASSERT_TRUE(chart->DrawChart(&bar, TRUE));
    // Set 0 and point 3 are a bar's coordinates in the query's order, where Epsilon is the fourth
    // platform; they arrive as wParam and lParam.
    ASSERT_TRUE(DoubleClickChartPoint(chart.get(), 0, 3));
    EXPECT_EQ(drillDowns(), (std::vector<Notice>{{CHARTOBJ_DRILLDOWN, 0, 3}}));
    EXPECT_EQ(chart->GetPointLabel(3), CString(L"Epsilon"));

    // Descending with a cutoff of 2.5: Alpha, Epsilon, Gamma and the gathered slice.
    AdChartDef pie = *query_->GetChartDef();
    pie.PieOrder = 2;
    pie.Cutoff = 2.5;
    ASSERT_TRUE(chart->DrawChart(&pie, TRUE));
    // The point number counts the slices as drawn: Epsilon is now 1, although it is 3 in the data.
    // The chart's own GetPointLabel resolves the number, so it must be asked while this drawing is
    // still current.
    ASSERT_TRUE(DoubleClickChartPoint(chart.get(), 0, 1));
    EXPECT_EQ(drillDowns(), (std::vector<Notice>{{CHARTOBJ_DRILLDOWN, 1, 0}}));
    EXPECT_EQ(chart->GetPointLabel(1), CString(L"Epsilon"));
    EXPECT_EQ(chart->GetSetLabel(0), CString(L"dbid"));
    // The click itself must succeed, so the missing notice below is the chart's decision and not a
    // slice that was missed.
    ASSERT_TRUE(DoubleClickChartPoint(chart.get(), 0, 3));
    EXPECT_TRUE(drillDowns().empty()) << "the gathered slice has no one value to drill into";
}

TEST_F(ChartDataTest, ADoubleClickedBarOfALegendSetNamesItsSet) {
    ASSERT_TRUE(Construct(*chart, ByPlatform()));
    // The no-value point's bar of a set other than the first.
    int set = -1, point = -1;
    // The search starts at set 1, since a notice with set 0 could not be told from one that never
    // filled in its set. The value must be above zero for there to be a bar to click, and both
    // loops stop at the first match because set is no longer negative.
    for (int s = 1; s < chart->GetSetCount() && set < 0; ++s)
        for (int p = 0; p < chart->GetPointCount() && set < 0; ++p)
            if (chart->GetValue(s, p) > 0 && chart->GetPointLabel(p) == chart->GetNoValueString()) {
                set = s;
                point = p;
            }
    // Both numbers stay at -1 when nothing matches, and the test stops here before they are used
    // as a position.
    ASSERT_GE(set, 1) << "the sample has defects of two severities without a platform";
    parent.notices.clear();
    ASSERT_TRUE(DoubleClickChartPoint(chart.get(), set, point));
    // The unfiltered list is compared, so the double click must send this one notice and nothing
    // else.
    EXPECT_EQ(parent.notices, (std::vector<Notice>{{CHARTOBJ_DRILLDOWN, static_cast<WPARAM>(set),
                                                    static_cast<LPARAM>(point)}}));
}

} // namespace
