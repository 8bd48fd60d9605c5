// The chart data set over results of the sample database: a distribution chart's sets, points
// and values against the counts the sqlite3 shell finds in the files, the chart kit's data
// handle, a trend chart's "state;legend" sets and dated points, and a result that makes no chart.
#include "CPDataSet.h"

#include <ATLComTime.h>

#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

namespace sample = lumarc::store::sample;
using lumarc::metadata::testing::MessageOf;

using lumarc::text::FromUtf8;

class CPDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        session_ = lumarc::metadata::testing::LogOn(sample::kAlice);
        defects_ = GetEntityDef(session_, L"Defect");
    }

    // Severity by state: points are severities, sets states, values the record counts.
    AdQueryDefPtr Distribution() {
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
        query->BuildField(L"severity")->SetIsGroupBy(1);
        query->BuildField(L"State")->SetIsGroupBy(1);
        query->BuildField(L"dbid")->SetAggregate(AD_AGGREGATE_COUNT);
        AdChartDef *chart = query->BuildChartDef();
        chart->XField = L"severity";
        chart->Legend1Field = L"State";
        chart->YField = L"dbid";
        return query;
    }

    // Each "point|set|count" line of the shell's answer.
    std::map<std::pair<std::wstring, std::wstring>, double> Counted(const std::string &sql) {
        std::map<std::pair<std::wstring, std::wstring>, double> counts;
        std::istringstream lines(lumarc::store::testing::Sqlite3(
            lumarc::store::testing::DatabaseFile(sample::kDatabase), sql));
        for (std::string line; std::getline(lines, line);) {
            size_t first = line.find('|');
            size_t second = line.rfind('|');
            counts[{FromUtf8(line.substr(0, first)),
                    FromUtf8(line.substr(first + 1, second - first - 1))}] =
                std::stod(line.substr(second + 1));
        }
        return counts;
    }

    // Every value of the data set, by (point label, set label), with the zero cells left out.
    static std::map<std::pair<std::wstring, std::wstring>, double> Values(const CPDataSet &data) {
        std::map<std::pair<std::wstring, std::wstring>, double> values;
        for (int set = 0; set < data.GetSetCount(); ++set)
            for (int point = 0; point < data.GetPointCount(); ++point)
                if (data.GetValue(set, point) != 0)
                    values[{data.GetPointLabel(point).GetString(),
                            data.GetSetLabel(set).GetString()}] = data.GetValue(set, point);
        return values;
    }

    AdSessionPtr session_;
    AdEntityDef *defects_ = nullptr;
};

TEST_F(CPDataSetTest, ADistributionChartHasTheStoresCountsPerValueAndLegend) {
    AdQueryDefPtr query = Distribution();
    AdResultSetPtr rows = BuildResultSet(session_, query);
    rows->Execute();
    CPDataSet data;
    ASSERT_TRUE(data.Initialize(query->GetChartDef(), rows));

    auto expected = Counted("SELECT d.severity, s.name, count(*) FROM Defect d JOIN (SELECT "
                            "DISTINCT id, name FROM statedef) s ON s.id = d.state GROUP BY 1, 2;");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Values(data), expected);
    std::map<std::wstring, int> severities, states;
    for (const auto &entry : expected) {
        severities[entry.first.first] = 0;
        states[entry.first.second] = 0;
    }
    EXPECT_EQ(data.GetPointCount(), static_cast<int>(severities.size()));
    EXPECT_EQ(data.GetSetCount(), static_cast<int>(states.size()));

    // The labels and the kit's data handle carry the same arrangement.
    CStringArray *setLabels = data.BuildSetLabels();
    CStringArray *pointLabels = data.BuildPointLabels();
    XrtDataHandle handle = data.BuildXRTData();
    ASSERT_EQ(setLabels->GetSize(), data.GetSetCount());
    ASSERT_EQ(pointLabels->GetSize(), data.GetPointCount());
    EXPECT_EQ(XrtDataGetNSets(handle), data.GetSetCount());
    for (int set = 0; set < data.GetSetCount(); ++set) {
        EXPECT_EQ((*setLabels)[set], data.GetSetLabel(set));
        EXPECT_EQ(XrtDataGetNPoints(handle, set), data.GetPointCount());
        for (int point = 0; point < data.GetPointCount(); ++point)
            EXPECT_EQ(XrtDataGetYElement(handle, set, point), data.GetValue(set, point));
    }
    for (int point = 0; point < data.GetPointCount(); ++point)
        EXPECT_EQ((*pointLabels)[point], data.GetPointLabel(point));
    data.UnBuildSetLabels(setLabels);
    data.UnBuildPointLabels(pointLabels);
    data.UnBuildXRTData(handle);
}

// The result has one cursor, which other readers move: a data set reads every row from the first
// wherever the cursor was left, and reads the same data again from the same result.
TEST_F(CPDataSetTest, EveryRowIsReadWhereverTheCursorStood) {
    AdQueryDefPtr query = Distribution();
    AdResultSetPtr rows = BuildResultSet(session_, query);
    rows->Execute();
    auto expected = Counted("SELECT d.severity, s.name, count(*) FROM Defect d JOIN (SELECT "
                            "DISTINCT id, name FROM statedef) s ON s.id = d.state GROUP BY 1, 2;");
    ASSERT_GT(expected.size(), 2u);
    struct Position {
        const char *what;
        long row; // 0: left where the previous case left it
    };
    const Position positions[] = {{"on the first row", 1},
                                  {"on the third row", 3},
                                  {"past the last row", static_cast<long>(expected.size()) + 1},
                                  {"where the previous reading left it", 0}};
    for (const Position &at : positions) {
        SCOPED_TRACE(at.what);
        int status = AD_ROW_NONE;
        if (at.row > 0)
            rows->MoveTo(at.row, status);
        CPDataSet data;
        ASSERT_TRUE(data.Initialize(query->GetChartDef(), rows));
        EXPECT_EQ(Values(data), expected);
    }
}

TEST_F(CPDataSetTest, RowsWithoutANumberAreCountedPerValueOfTheFirstColumn) {
    AdQueryDefPtr query = BuildQueryDef(session_, defects_, 0);
    query->BuildField(L"severity");
    query->BuildField(L"headline");
    AdResultSetPtr rows = BuildResultSet(session_, query);
    rows->Execute();
    CPDataSet data;
    ASSERT_TRUE(data.Initialize(nullptr, rows));
    ASSERT_EQ(data.GetSetCount(), 1);
    EXPECT_EQ(data.GetSetLabel(0), CString(L"Count"));
    auto expected = Counted("SELECT severity, 'Count', count(*) FROM Defect GROUP BY 1;");
    EXPECT_EQ(Values(data), expected);
}

// Trend rows are periods and counts per state and second legend value: each row is one value.
TEST_F(CPDataSetTest, ATrendChartHasPeriodsAsPointsAndStatesWithTheSecondLegendAsSets) {
    AdQueryDefPtr query = BuildQueryDef(session_, defects_, 1);
    query->BuildField(L"platform");
    AdChartDef *chart = query->BuildChartDef();
    chart->Legend1Field = L"State";
    chart->Legend2Field = L"platform";
    query->SetTrendType(AD_TREND_TOTALS);
    query->SetTrendIntervalFunc(AD_FUNCTION_YEAR);
    query->SetTrendStartDate(L"2020-01-01");
    AdResultSetPtr rows = BuildResultSet(session_, query);
    rows->Execute();
    std::map<std::pair<std::wstring, std::wstring>, double> expected;
    int status = AD_ROW_NONE;
    for (rows->MoveNext(status); status == AD_ROW_OK; rows->MoveNext(status)) {
        CString period, count, state, platform;
        rows->GetColumnText(AD_TREND_COLUMN_PERIOD, period);
        rows->GetColumnText(AD_TREND_COLUMN_COUNT, count);
        rows->GetColumnText(AD_TREND_COLUMN_STATE, state);
        rows->GetColumnText(AD_TREND_COLUMN_LEGEND2, platform);
        COleDateTime start;
        ASSERT_TRUE(start.ParseDateTime(period));
        if (count != L"0")
            expected[{start.Format().GetString(), (state + L";" + platform).GetString()}] =
                std::stod(std::wstring(count.GetString()));
    }
    ASSERT_FALSE(expected.empty());
    bool crashCounted = false;
    for (const auto &entry : expected)
        crashCounted = crashCounted || entry.first.second == L"Resolved;Linux";
    EXPECT_TRUE(crashCounted) << "the sample's resolved crash on Linux is missing";

    rows->Execute();
    CPDataSet data;
    ASSERT_TRUE(data.Initialize(chart, rows));
    EXPECT_EQ(Values(data), expected);
    // Periods are labelled in the desktop's one date form, a period start at midnight as a date.
    EXPECT_EQ(data.GetPointLabel(0), COleDateTime(2020, 1, 1, 0, 0, 0).Format(VAR_DATEVALUEONLY));
}

TEST_F(CPDataSetTest, AResultThatMakesNoChartIsRefused) {
    CPDataSet data;
    EXPECT_EQ(MessageOf([&] { data.Initialize(nullptr, AdResultSetPtr()); }), 12628);
    EXPECT_EQ(data.GetSetCount(), 0);
    EXPECT_EQ(data.GetValue(0, 0), 0);
}

} // namespace
