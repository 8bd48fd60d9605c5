// The chart window's Export (33152) as a person uses it: the picture is named after the item's
// display name - the part before the first "." or "*" (a modified item's mark), trimmed - and
// written into the chart picture folder, never elsewhere, whatever the name holds; the person
// is told where it went.
#include "ChartFixture.h"

#include <DeskpanesIds.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <filesystem>

namespace charts_test {
namespace {

constexpr UINT kExport = 33152;

struct ExportCase {
    const char *name;
    const wchar_t *item;
    bool modified; // the item carries the " *" mark when exported
    const wchar_t *file;
};

class ExportTest : public ChartTest, public ::testing::WithParamInterface<ExportCase> {
protected:
    // Exports the open chart as a person does; the path the person is told.
    std::wstring Export(CChartDoc *document) {
        ChartOf(document)->SetFocus();
        m_driver.messageBoxes.clear();
        Pick(kExport);
        if (m_driver.messageBoxes.size() != 1) {
            ADD_FAILURE() << m_driver.messageBoxes.size() << " message boxes";
            return L"";
        }
        const std::wstring text = m_driver.messageBoxes[0].text;
        const std::wstring prefix = L"The chart picture was written to \"";
        if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + 2) {
            ADD_FAILURE() << lumarc::text::ToUtf8(text);
            return L"";
        }
        return text.substr(prefix.size(), text.size() - prefix.size() - 2);
    }
};

TEST_P(ExportTest, ThePictureIsNamedAfterTheItemAndWrittenIntoThePictureFolder) {
    const ExportCase &c = GetParam();
    SaveChart(c.item, [](AdQueryDefPtr query) {
        BySeverity(query);
        query->BuildField(query->GetPrimaryEntity()->GetFieldPath(L"platform", 0))->SetIsGroupBy(1);
    });
    CChartDoc *document = Open(c.item);
    ASSERT_NE(document, nullptr);
    if (c.modified) {
        // A correction on a later run marks the item modified.
        document->GetChartDef()->Legend1Field = L"severity";
        Pick(33164);
        ASSERT_EQ(document->GetQueryPathName().Right(2), CString(L" *"));
    }
    const std::wstring written = Export(document);
    const std::filesystem::path expected =
        std::filesystem::path(lumarc::text::ToUtf8(CPChartObj::PictureFolder().GetString())) /
        lumarc::text::ToUtf8(c.file);
    EXPECT_EQ(lumarc::text::ToUtf8(written), expected.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
    EXPECT_GT(std::filesystem::file_size(expected), 54u) << "more than a BMP header";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ExportTest, ::testing::Values(
    ExportCase{"plain", L"Defects by severity", false, L"Defects by severity.bmp"},
    ExportCase{"a full stop", L"Q3 . summary", false, L"Q3.bmp"},
    ExportCase{"modified", L"Legends", true, L"Legends.bmp"}),
    [](const ::testing::TestParamInfo<ExportCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });
// clang-format on

class UnsafeExportTest : public ExportTest {};

TEST_F(UnsafeExportTest, AnItemNameUnfitForAFileStaysInThePictureFolder) {
    // The store keeps "/" and "\\" out of item names; the rest a file name must not hold can
    // be there, and a name may start with dots.
    const std::vector<const wchar_t *> names = {L"~up:and<away>|\"now\"?", L"..hidden"};
    for (const wchar_t *name : names)
        SaveChart(name, BySeverity);
    for (const wchar_t *name : names) {
        SCOPED_TRACE(lumarc::text::ToUtf8(name));
        CChartDoc *document = Open(name);
        ASSERT_NE(document, nullptr);
        const std::filesystem::path written(lumarc::text::ToUtf8(Export(document)));
        EXPECT_EQ(written.parent_path().string(),
                  lumarc::text::ToUtf8(CPChartObj::PictureFolder().GetString()));
        EXPECT_TRUE(std::filesystem::is_regular_file(written));
        for (char c : written.filename().string())
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' ||
                        c == '_' || c == '.')
                << "'" << c << "' in " << written.filename().string();
    }
}

} // namespace
} // namespace charts_test
