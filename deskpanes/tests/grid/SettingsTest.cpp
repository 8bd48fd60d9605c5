// The "Grid" settings the client installs as it starts: written once per process, never over a
// value a person set (so the result set a grid opens keeps the person's bounds on the rows it
// holds in memory), and no grid font on a system whose font is not Hebrew. One test in a program
// of its own, since the installation happens once per process: the person's values are in place
// before the client starts.
#include "GridFixture.h"

#include <CGridDoc.h>
#include <CQueryDoc.h>

#include <CPRegistry.h>
#include <LMLogFont.h>
#include <lumarc/text.h>

namespace {

// What the person chose earlier: fewer rows and fewer bytes kept in memory than the defaults.
constexpr DWORD kPersonsRows = 500;
constexpr DWORD kPersonsBytes = 3u << 20;

class GridSettingsTest : public grid_test::GridTest {
protected:
    void SetUp() override {
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"Grid"));
        ASSERT_TRUE(settings.SetValue(L"MaxRowsInMemory", kPersonsRows, CPRegistry::Replace));
        ASSERT_TRUE(settings.SetValue(L"MaxBytesInMemory", kPersonsBytes, CPRegistry::Replace));
        GridTest::SetUp();
    }

    static bool Number(const wchar_t *name, DWORD &value) {
        CPRegistry settings;
        return settings.PushDirectory(L"Grid") && settings.GetValue(name, value);
    }
};

TEST_F(GridSettingsTest, InstalledOnceAtStartKeepingThePersonsValues) {
    const std::vector<std::pair<const wchar_t *, DWORD>> numbers = {
        {L"RowBufferSize", 250},
        {L"MaxRowsInMemory", kPersonsRows},
        {L"MaxBytesInMemory", kPersonsBytes},
        {L"SeparateReportWindow", 0},
        {L"ShowReportErrors", 0},
    };
    for (const auto &[name, expected] : numbers) {
        DWORD value = 0xFFFFFFFF;
        EXPECT_TRUE(Number(name, value)) << "no value " << lumarc::text::ToUtf8(name);
        EXPECT_EQ(value, expected) << lumarc::text::ToUtf8(name);
    }
    {
        CPRegistry settings;
        CString files = L"<none>";
        EXPECT_TRUE(settings.PushDirectory(L"Grid") && settings.GetValue(L"FormatFiles", files));
        EXPECT_EQ(files, CString(L"*.rfmt"));
    }
    // A grid opened since sets its result set's bounds from them.
    SaveQuery(L"Kept rows", {L"id", L"headline"});
    CGridView *grid = Run(L"Kept rows");
    ASSERT_NE(grid, nullptr);
    AdResultSetPtr rows = grid->GetDocument()->GetResultSet();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetMaxRowsInMemory(), static_cast<long>(kPersonsRows));
    EXPECT_EQ(rows->GetMaxBytesInMemory(), static_cast<int64_t>(kPersonsBytes));

    // The system font is not Hebrew: no grid font is written.
    LOGFONT font{};
    EXPECT_FALSE(SerializeLogfontToReg(font, FALSE));

    // A second installation in the same process writes nothing, not even a value gone since.
    ASSERT_TRUE(deskclient::testing::RemoveSettingValue(L"Grid", L"RowBufferSize"));
    CGridDoc::InstallRegistryValues();
    DWORD value = 0;
    EXPECT_FALSE(Number(L"RowBufferSize", value));
}

} // namespace
