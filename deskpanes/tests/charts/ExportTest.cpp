// The chart window's Export (33152) as a person uses it: the picture is named after the item's
// display name - the part before the first "." or "*" (a modified item's mark), trimmed - and
// written into the chart picture folder, never elsewhere, whatever the name holds, without a
// word; a picture that could not be written is named. The BMP, and a JPEG of the chart window,
// are read by the chart kit's Python reader.
#include "ChartFixture.h"

#include "testing/test_support.h"

#include <DeskpanesIds.h>
#include <lumarc/kits/chart.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace charts_test {
namespace {

constexpr UINT kExport = 33152;

// The kit's picture reader's output lines for the commands, one start of python3 for all.
std::vector<std::string> ReadPictures(const std::vector<std::string> &commands) {
    std::string input;
    for (const std::string &command : commands)
        input += command + "\n";
    const auto result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), PICTURE_READER, "batch"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

struct ExportCase {
    const char *name;
    const wchar_t *item;
    bool modified; // the item carries the " *" mark when exported
    const wchar_t *file;
};

class ExportTest : public ChartTest, public ::testing::WithParamInterface<ExportCase> {
protected:
    // Exports the open chart as a person does; the path the chart object wrote. A written
    // picture needs no word: no message box.
    std::wstring Export(CChartDoc *document) {
        ChartOf(document)->SetFocus();
        m_driver.messageBoxes.clear();
        Pick(kExport);
        EXPECT_TRUE(Boxes().empty()) << lumarc::text::ToUtf8(Boxes().front());
        return ChartOf(document)->GetLastExportPath().GetString();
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

class PictureExportTest : public ExportTest {};

TEST_F(PictureExportTest, AnItemNameUnfitForAFileStaysInThePictureFolder) {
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

// The chart object answers a failed write without a word of its own; the person is told that
// the picture was not written, never left to think it was.
TEST_F(PictureExportTest, APictureThatCannotBeWrittenIsNamed) {
    SaveChart(L"Blocked", BySeverity);
    CChartDoc *document = Open(L"Blocked");
    ASSERT_NE(document, nullptr);
    // A folder where the picture would go: no file can replace it.
    const std::filesystem::path blocked =
        std::filesystem::path(lumarc::text::ToUtf8(CPChartObj::PictureFolder().GetString())) /
        "Blocked.bmp";
    std::filesystem::create_directories(blocked / "inside");
    ChartOf(document)->SetFocus();
    m_driver.messageBoxes.clear();
    Pick(kExport);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{
                           L"The chart picture \"Blocked.bmp\" could not be written."});
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside")) << "left as it was";
    std::filesystem::remove_all(blocked);
}

// The pictures judged by the kit's Python reader: the window's size, and the set's colour where
// the chart draws each bar.
TEST_F(PictureExportTest, ThePicturesShowTheChartsBarsInTheirColour) {
    NewDefect(L"second major", L"2-Major");
    SaveChart(L"Pictured", BySeverity);
    CChartDoc *document = Open(L"Pictured");
    ASSERT_NE(document, nullptr);
    CPChartObj *chart = ChartOf(document);
    CRect client;
    chart->GetClientRect(&client);
    ASSERT_FALSE(client.IsRectEmpty());
    const std::string bmp = lumarc::text::ToUtf8(Export(document));
    const std::string jpeg =
        lumarc::text::ToUtf8(CPChartObj::PictureFolder().GetString()) + "/Pictured.jpg";
    ASSERT_TRUE(chart->ExportJpeg(CString(lumarc::text::FromUtf8(jpeg).c_str())));

    const lumarc::kits::chart::ChartSpec spec = chart->Spec();
    ASSERT_EQ(spec.series.size(), 1u);
    lumarc::kits::chart::Colour colour = spec.series[0].colour;
    if (colour == lumarc::kits::chart::kAutoColour)
        colour = lumarc::kits::chart::PaletteColour(0);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", colour & 0xFFFFFFu);
    const std::string size = std::to_string(client.Width()) + " " + std::to_string(client.Height());
    std::vector<std::string> commands = {"size " + bmp, "size " + jpeg};
    std::string bars = "pixels " + bmp;
    std::string colours;
    std::string around = "count " + jpeg;
    for (int point = 0; point < chart->GetPointCount(); ++point) {
        int x = 0, y = 0;
        ASSERT_TRUE(
            lumarc::kits::chart::FindPoint(spec, client.Width(), client.Height(), 0, point, x, y));
        bars += " " + std::to_string(x) + " " + std::to_string(y);
        colours += (point > 0 ? " " : "") + std::string(hex);
        // The JPEG is lossy: the bar's colour, near enough, around the point.
        around += " " + std::string(hex) + ":40:" + std::to_string(x - 1) + "," +
                  std::to_string(y - 1) + "," + std::to_string(x + 2) + "," + std::to_string(y + 2);
    }
    commands.push_back(bars);
    commands.push_back(around);
    const std::vector<std::string> read = ReadPictures(commands);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], size);
    EXPECT_EQ(read[1], size);
    EXPECT_EQ(read[2], colours);
    std::string nine;
    for (int point = 0; point < chart->GetPointCount(); ++point)
        nine += (point > 0 ? " " : "") + std::string("9");
    EXPECT_EQ(read[3], nine) << "every pixel around each bar's point is of its colour";
}

} // namespace
} // namespace charts_test
