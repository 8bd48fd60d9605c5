// The "Grid" settings the client installs as it starts: written once per process, never over a
// value a person set, and no grid font on a system whose font is not Hebrew. One test in a
// program of its own, since the installation happens once per process: the person's value is in
// place before the client starts.
#include "DeskClientFixture.h"

#include <CGridDoc.h>

#include <CPRegistry.h>
#include <LMLogFont.h>
#include <lumarc/text.h>

namespace {

class GridSettingsTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override {
        // What the person chose earlier.
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"Grid"));
        ASSERT_TRUE(settings.SetValue(L"MaxRowsInMemory", 500, CPRegistry::Replace));
        DeskClientTest::SetUp();
    }

    static bool Number(const wchar_t *name, DWORD &value) {
        CPRegistry settings;
        return settings.PushDirectory(L"Grid") && settings.GetValue(name, value);
    }
};

TEST_F(GridSettingsTest, InstalledOnceAtStartKeepingThePersonsValues) {
    const std::vector<std::pair<const wchar_t *, DWORD>> numbers = {
        {L"RowBufferSize", 250},           {L"MaxRowsInMemory", 500}, // the person's
        {L"MaxBytesInMemory", 256u << 20}, {L"SeparateReportWindow", 0}, {L"ShowReportErrors", 0},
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
