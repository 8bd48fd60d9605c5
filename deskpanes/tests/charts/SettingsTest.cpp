// The chart settings the client installs as it starts: "Chart" and "ChartDefaults" with their
// font keys, written once per process and never over a value a person set; a new chart takes
// its display settings from them. One test in a program of its own, since the installation
// happens once per process: the person's values are in place before the client starts.
#include "DeskClientFixture.h"

#include <CChartView.h>
#include <CUtils.h>

#include <AdMetadataFunctions.h>
#include <CPRegistry.h>
#include <lumarc/text.h>

namespace {

class ChartSettingsTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override {
        // What the person chose earlier.
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"ChartDefaults"));
        ASSERT_TRUE(settings.SetValue(L"Depth", 40, CPRegistry::Replace));
        ASSERT_TRUE(settings.SetValue(L"Title", L"Mine", CPRegistry::Replace));
        ASSERT_TRUE(settings.SetValue(L"Cutoff", 7, CPRegistry::Replace));
        ASSERT_TRUE(settings.PushDirectory(L"HeaderFont"));
        ASSERT_TRUE(settings.SetValue(L"FontFamily", L"Serif", CPRegistry::Replace));
        DeskClientTest::SetUp();
    }

    static DWORD Number(const wchar_t *key, const wchar_t *name) {
        CPRegistry settings;
        DWORD value = 0xFFFFFFFF;
        EXPECT_TRUE(settings.PushDirectory(key) && settings.GetValue(name, value))
            << "no value " << lumarc::text::ToUtf8(key) << "\\" << lumarc::text::ToUtf8(name);
        return value;
    }
    static CString Text(const wchar_t *key, const wchar_t *name) {
        CPRegistry settings;
        CString value = L"<none>";
        EXPECT_TRUE(settings.PushDirectory(key) && settings.GetValue(name, value));
        return value;
    }
    static bool Present(const wchar_t *key, const wchar_t *name) {
        CPRegistry settings;
        DWORD value = 0;
        return settings.PushDirectory(key) && settings.GetValue(name, value);
    }
};

TEST_F(ChartSettingsTest, InstalledOnceAtStartKeepingThePersonsValuesAndFillingNewCharts) {
    // Installed at start, beside the person's values.
    const std::vector<std::pair<const wchar_t *, DWORD>> numbers = {
        {L"ChartType", 2},
        {L"LineStyle", 2},
        {L"FillType", 2},
        {L"ShowFooter", 0},
        {L"ShowHeader", 0},
        {L"3D", 1},
        {L"Inclination", 15},
        {L"Rotation", 10},
        {L"ClusterWidth", 75},
        {L"ClusterOverlap", 100},
        {L"PieOrder", 3},
        {L"MarkerType", 5},
        {L"LegendPlacement", 1},
        {L"BGColor", 15461355},
        {L"GraphBGColor", 12632256},
        {L"DataAreaColor", 9470064},
        {L"ChartBorder", 3},
        {L"BorderWidth", 2},
        {L"Depth", 40},
        {L"Cutoff", 7},
    };
    for (const auto &[name, value] : numbers)
        EXPECT_EQ(Number(L"ChartDefaults", name), value) << lumarc::text::ToUtf8(name);
    EXPECT_EQ(Text(L"ChartDefaults", L"Title"), CString(L"Mine"));
    EXPECT_EQ(Text(L"ChartDefaults", L"Footer"), CString());
    EXPECT_EQ(Number(L"Chart", L"ClipboardType"), 1u);
    EXPECT_EQ(Number(L"ChartDefaults\\HeaderFont", L"FontSize"), 20u);
    EXPECT_EQ(Number(L"ChartDefaults\\HeaderFont", L"FontWeight"), 700u);
    EXPECT_EQ(Text(L"ChartDefaults\\HeaderFont", L"FontFamily"), CString(L"Serif"));
    EXPECT_EQ(Number(L"ChartDefaults\\DynamicAnnotation", L"FontWeight"), 700u);
    EXPECT_EQ(Text(L"ChartDefaults\\LegendFont", L"FontFamily"), CString(L"Arial"));

    // A second installation in the same process writes nothing, not even a value gone since.
    ASSERT_TRUE(deskclient::testing::RemoveSettingValue(L"ChartDefaults", L"Rotation"));
    CChartDoc::InstallRegistryValues();
    EXPECT_FALSE(Present(L"ChartDefaults", L"Rotation"));

    // A new chart takes the defaults: the person's depth, title and cutoff among them.
    ASSERT_TRUE(LogOn(L"alice"));
    AdSessionPtr session = m_app->GetSession();
    AdQueryDefPtr query = CUtils(session).BuildQueryDef(
        1, 0, GetEntityDefOrFamily(session, L"Defect"), AdQueryDefPtr());
    ASSERT_TRUE(query);
    AdChartDef *chart = query->GetChartDef();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Depth, 40);
    EXPECT_EQ(chart->Title, CString(L"Mine"));
    EXPECT_EQ(chart->Cutoff, 7.0);
    EXPECT_EQ(chart->b3D, 1);
    EXPECT_EQ(chart->PieOrder, 3);
    EXPECT_EQ(chart->ShowYGrid, 0);
    EXPECT_EQ(chart->ClusterWidth, 75);
    EXPECT_EQ(chart->BGColor, 0xEBEBEBu);
    EXPECT_EQ(chart->DataAreaColor, 0x908070u);
    EXPECT_EQ(chart->BorderWidth, 2);
}

} // namespace
