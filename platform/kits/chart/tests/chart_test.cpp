// Charts drawn by the kit and written as files, read back by the kit's Python picture reader (an
// independent reader of the BMP and JPEG layouts) at places where the drawing must have put a
// given colour.
#include "lumarc/kits/chart.h"

#include "chart_test_support.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace chart = lumarc::kits::chart;
using chart_testing::Hex;
using chart_testing::ReadPicture;
using chart_testing::Spec;
using lumarc::testing::MakeScratchDir;
using lumarc::testing::ReadFile;

namespace {

// Draws small charts and checks them from several sides. The BMP test compares pixels at places
// worked out by hand, both in the picture and through the reader, and the JPEG tests check the
// header, the colours that survive compression and the bound on the file's size. The drawing tests
// write no files: they search the picture for legend swatches and bars, or ask FindPoint for a
// place, and compare what shows there with what HitTest answers.
struct PixelCase {
    const char *name;
    chart::ChartSpec spec;
    int width, height;
    std::vector<std::pair<int, int>> at; // top-down pixel positions
    // One colour for each position in `at`, in the same order; the two must have the same length.
    std::vector<chart::Colour> expected;
};

} // namespace

TEST(ChartFiles, BmpHeaderAndPixelsWhereTheDataMustBe) {
    const chart::Colour red = 0x000000FF, green = 0x0000FF00, blue = 0x00FF0000;
    // Two equal values split the disc down the middle. Clockwise from the top, the first slice
    // takes the right half and the second the left, hence red at x 180 and blue at x 120 around a
    // centre near 150.
    chart::ChartSpec pie = Spec(chart::kPie, {{"share", {1, 1}}});
    pie.sliceColours = {red, blue};
    chart::ChartSpec titled = Spec(chart::kBar, {{"s", {10}, green}});
    titled.background = 0x00C0C0C0;
    titled.foreground = blue;
    titled.title = "TTTTTTTT"; // eight centred Ts at scale 2: the fourth one's stem is at x 143-144
    const std::vector<PixelCase> cases = {
        // An odd width makes every BMP row carry padding.
        {"one bar fills its slot",
         Spec(chart::kBar, {{"s", {10}, red}}),
         201,
         151,
         {{100, 80}, {2, 2}},
         {red, 0x00FFFFFF}},
        {"negative bar hangs below zero",
         Spec(chart::kBar, {{"s", {-10}, red}}),
         200,
         150,
         {{100, 75}},
         {red}},
        {"bars of two series side by side",
         Spec(chart::kBar, {{"a", {10}, red}, {"b", {10}, blue}}),
         202,
         150,
         {{80, 75}, {122, 75}},
         {red, blue}},
        {"stacked series share one bar",
         Spec(chart::kStacked, {{"a", {4}, red}, {"b", {6}, green}}),
         203,
         200,
         {{101, 160}, {101, 40}},
         {red, green}},
        {"area fills under the line",
         Spec(chart::kArea, {{"a", {5, 5, 5}, green}}),
         300,
         200,
         {{150, 150}},
         {green}},
        {"pie slices run clockwise from the top",
         pie,
         301,
         301,
         {{180, 150}, {120, 150}},
         {red, blue}},
        {"title and background colours",
         titled,
         300,
         200,
         {{1, 1}, {144, 14}, {150, 120}},
         {0x00C0C0C0, blue, green}},
    };
    const std::string dir = MakeScratchDir("bmp");
    // Filled in step, a command and the line it must answer, and compared as whole lists at the
    // end.
    std::vector<std::string> commands, expected;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const PixelCase &c = cases[k];
        SCOPED_TRACE(c.name);
        const chart::Picture picture = chart::Draw(c.spec, c.width, c.height);
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        const std::string path = dir + "/chart" + std::to_string(k) + ".bmp";
        ASSERT_TRUE(chart::WriteBmp(picture, path));
        std::ostringstream header, pixels, command;
        // The padded row length, worked out apart from the writer's own formula: a width of 201
        // needs 603 bytes and takes 604. With 151 rows that makes 91204 image bytes and a file of
        // 91258.
        const int row = (c.width * 3 + 3) / 4 * 4;
        const int size = 54 + row * c.height;
        header << size << ' ' << size << " 54 40 " << c.width << ' ' << c.height << " 1 24 0 "
               << row * c.height << ' ' << row * c.height;
        command << "pixels " << path;
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            command << ' ' << c.at[i].first << ' ' << c.at[i].second;
            pixels << (i ? " " : "") << Hex(c.expected[i]);
            // The same pixel is also checked in memory, which tells a wrong drawing from a wrong
            // file: if this holds and the reader's line differs, the fault lies in the writing or
            // reading.
            EXPECT_EQ(picture.At(c.at[i].first, c.at[i].second), c.expected[i]) << "at " << i;
        }
        // Header first, then pixels, so case k has entries 2 * k and 2 * k + 1. The trace with the
        // case's name is gone by the final comparison, and a difference there has to be placed by
        // its index: entry 4 is the third case's header.
        commands.push_back("header " + path);
        expected.push_back(header.str());
        commands.push_back(command.str());
        expected.push_back(pixels.str());
    }
    EXPECT_EQ(chart_testing::ReadPictures(commands), expected);
}

TEST(ChartFiles, JpegIsBaselineWithTheRequestedSizeAndQuality) {
    chart::ChartSpec spec = Spec(chart::kLine, {{"a", {1, 4, 2, 8}}, {"b", {3, 3, -1, 2}}});
    spec.title = "Line";
    spec.pointLabels = {"Q1", "Q2", "Q3", "Q4"};
    spec.legend = chart::kLegendBottom;
    const chart::Picture picture = chart::Draw(spec, 600, 600);
    const std::string dir = MakeScratchDir("jpeg");
    ASSERT_TRUE(chart::WriteJpeg(picture, dir + "/fine.jpg", 95));
    ASSERT_TRUE(chart::WriteJpeg(picture, dir + "/coarse.jpg", 10));
    // The quality must not show in the header, so both files have to give the same line.
    EXPECT_EQ(ReadPicture({"header", dir + "/fine.jpg"}), "8 600 600 3");
    EXPECT_EQ(ReadPicture({"header", dir + "/coarse.jpg"}), "8 600 600 3");
    // Shows that the quality reaches the compressor: the same picture at 10 must take fewer bytes
    // than at 95.
    EXPECT_LT(ReadFile(dir + "/coarse.jpg").size(), ReadFile(dir + "/fine.jpg").size());
}

// The pure-Python decoder reads the kit's JPEG back: colours of flat areas come back within what
// the compression loses, at a size that leaves partial blocks at the right and bottom edges.
TEST(ChartFiles, JpegColoursReadBackByTheDecoder) {
    const chart::Colour red = 0x000000FF, blue = 0x00FF0000, silver = 0x00C0C0C0;
    chart::ChartSpec spec = Spec(chart::kBar, {{"a", {8, 5}, red}, {"b", {6, 7}, blue}});
    // Grid lines would put thin detail into the data area, and compression loses more around such
    // edges than in flat colour.
    spec.display.yGrid = false;
    spec.display.dataArea = 0x00408060;
    spec.background = silver;
    // Neither is a multiple of 8: 203 is 25 blocks and 3 pixels, 157 is 19 blocks and 5 pixels.
    const int width = 203, height = 157;
    const chart::Picture picture = chart::Draw(spec, width, height);
    const std::string dir = MakeScratchDir("decode");
    ASSERT_TRUE(chart::WriteJpeg(picture, dir + "/chart.jpg", 90));
    // Two background places near opposite corners. The second, (200, 154), lies in the partial
    // block at the bottom right.
    std::vector<std::pair<int, int>> at = {{3, 3}, {width - 3, height - 3}};
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 2; ++p) {
            // One place inside each of the four bars, taken from FindPoint so that it does not
            // depend on the layout's exact measures.
            int x = 0, y = 0;
            ASSERT_TRUE(chart::FindPoint(spec, width, height, s, p, x, y));
            at.emplace_back(x, y);
        }
    // The data area between the top of the plot and the shorter bars.
    int x = 0, y = 0;
    ASSERT_TRUE(chart::FindPoint(spec, width, height, 0, 1, x, y));
    at.emplace_back(x, 20);
    // The command takes x and y as separate words after the path, and answers in the order they
    // are given.
    std::vector<std::string> args = {"pixels", dir + "/chart.jpg"};
    for (const auto &[px, py] : at) {
        args.push_back(std::to_string(px));
        args.push_back(std::to_string(py));
    }
    std::istringstream out(ReadPicture(args));
    // Walks the same list in the same order, so each word read belongs to the position it is
    // compared with. A missing word ends the test here.
    for (const auto &[px, py] : at) {
        std::string hex;
        ASSERT_TRUE(out >> hex) << px << "," << py;
        const chart::Colour read = std::stoul(hex, nullptr, 16), drawn = picture.At(px, py);
        // Red, green and blue are compared one at a time, each within 24 of 255. As whole numbers
        // the colours could not be compared this way, since one step of blue alone counts 65536.
        for (int shift : {0, 8, 16}) {
            const int a = (read >> shift) & 0xFF, b = (drawn >> shift) & 0xFF;
            EXPECT_NEAR(a, b, 24) << "at " << px << "," << py << " read " << hex << " drawn "
                                  << Hex(drawn);
        }
    }
    // The reader's size command must give the drawn measures, not ones rounded up to whole blocks.
    EXPECT_EQ(ReadPicture({"size", dir + "/chart.jpg"}), "203 157");
}

// A bound on the file: one that holds the whole picture writes the same file as no bound; one
// byte less stops before the first byte past it, and says so.
TEST(ChartFiles, AJpegWithinABoundIsWholeOrStopsBeforeTheBound) {
    chart::ChartSpec spec = Spec(chart::kBar, {{"a", {1, 4, 2, 8}}, {"b", {3, 3, -1, 2}}});
    spec.title = "Bounded";
    const chart::Picture picture = chart::Draw(spec, 600, 600);
    const std::string dir = MakeScratchDir("bounded");
    // No quality is given here or in the bounded calls below, so comparing the files also needs
    // both functions to have the same default.
    ASSERT_TRUE(chart::WriteJpeg(picture, dir + "/free.jpg"));
    const std::string whole = ReadFile(dir + "/free.jpg");
    const auto size = static_cast<std::int64_t>(whole.size());
    // A bound equal to the file's size must still be accepted: the limit is the last byte allowed,
    // not the first refused.
    EXPECT_EQ(chart::WriteJpegWithin(picture, dir + "/fits.jpg", size), chart::Written::Yes);
    EXPECT_EQ(ReadFile(dir + "/fits.jpg"), whole);
    // One byte short, which fails only at the last piece; about a third; and a single byte, which
    // the very first piece already passes.
    for (std::int64_t bound : {size - 1, size / 3, std::int64_t{1}}) {
        SCOPED_TRACE(bound);
        const std::string path = dir + "/cut" + std::to_string(bound) + ".jpg";
        EXPECT_EQ(chart::WriteJpegWithin(picture, path, bound), chart::Written::TooLarge);
        const std::string written = ReadFile(path);
        // The file left behind may be much shorter than the bound, since a piece that does not fit
        // is left out whole.
        EXPECT_LE(static_cast<std::int64_t>(written.size()), bound);
        // What was written must be the beginning of the full file. For an empty file this holds by
        // itself.
        EXPECT_EQ(whole.compare(0, written.size(), written), 0);
    }
}

TEST(ChartFiles, NothingIsWrittenForAnEmptyPictureOrAnUnwritablePath) {
    const chart::ChartSpec spec = Spec(chart::kBar, {{"a", {1}}});
    // A width of 0 gives an empty picture even though the height is not 0.
    const chart::Picture empty = chart::Draw(spec, 0, 100);
    EXPECT_TRUE(empty.empty());
    const std::string dir = MakeScratchDir("none");
    EXPECT_FALSE(chart::WriteBmp(empty, dir + "/e.bmp"));
    EXPECT_FALSE(chart::WriteJpeg(empty, dir + "/e.jpg"));
    const chart::Picture picture = chart::Draw(spec, 50, 50);
    // Opening a file for writing does not create directories, so a path in a directory that is not
    // there fails at the open.
    EXPECT_FALSE(chart::WriteBmp(picture, dir + "/missing/x.bmp"));
    EXPECT_FALSE(chart::WriteJpeg(picture, dir + "/missing/x.jpg"));
}

TEST(ChartDrawing, LegendShowsEachSeriesColourOnItsSide) {
    const chart::Colour red = 0x000000FF, blue = 0x00FF0000;
    struct Side {
        chart::LegendPosition position;
        // In the 300 by 200 picture, right and bottom exclusive. The bounds are for a swatch's top
        // left corner, not for the whole swatch.
        int left, top, right, bottom; // where the swatches must be found
    };
    for (const Side &side :
         {Side{chart::kLegendRight, 200, 0, 300, 200}, Side{chart::kLegendLeft, 0, 0, 100, 200},
          Side{chart::kLegendTop, 0, 0, 300, 40}, Side{chart::kLegendBottom, 0, 160, 300, 200}}) {
        SCOPED_TRACE(side.position);
        chart::ChartSpec spec =
            Spec(chart::kLine, {{"alpha", {1, 2}, red}, {"beta", {2, 1}, blue}});
        // Set after Spec has built the chart; the position is the one thing that differs between
        // the four rounds.
        spec.legend = side.position;
        const chart::Picture picture = chart::Draw(spec, 300, 200);
        // A legend swatch is a solid 10x10 square of the series colour, which lines never draw.
        auto findSwatch = [&](chart::Colour c) {
            // The bounds keep the whole 10 by 10 square inside the picture. Rows are searched from
            // the top, so the first match is the topmost one and, within its row, the leftmost.
            for (int y = 0; y + 10 <= 200; ++y)
                for (int x = 0; x + 10 <= 300; ++x) {
                    // Turns false at the first pixel of another colour, which also ends both inner
                    // loops.
                    bool solid = true;
                    for (int dy = 0; dy < 10 && solid; ++dy)
                        for (int dx = 0; dx < 10 && solid; ++dx)
                            solid = picture.At(x + dx, y + dy) == c;
                    if (solid)
                        return std::make_pair(x, y);
                }
            // No swatch found: -1 fails the lower bounds below, which are never less than 0.
            return std::make_pair(-1, -1);
        };
        for (chart::Colour c : {red, blue}) {
            const auto [x, y] = findSwatch(c);
            EXPECT_GE(x, side.left);
            EXPECT_LT(x, side.right);
            EXPECT_GE(y, side.top);
            EXPECT_LT(y, side.bottom);
        }
    }
}

TEST(ChartDrawing, HitTestAnswersWithWhatIsDrawnAtThePixel) {
    const chart::Colour red = 0x000000FF, blue = 0x00FF0000;
    chart::ChartSpec bars = Spec(chart::kBar, {{"a", {4, 7, 3}, red}, {"b", {6, 2, 5}, blue}});
    bars.legend = chart::kLegendRight;
    const chart::Picture picture = chart::Draw(bars, 300, 200);
    // The lowest row where all six bars show: runs of each colour, left to right, are points.
    auto runs = [&](int y, chart::Colour c) {
        // One entry for each unbroken run of the colour in the row: its middle pixel, away from
        // the edges of the bar.
        std::vector<int> middles;
        for (int x = 0; x < 300;) {
            if (picture.At(x, y) != c) {
                ++x;
                continue;
            }
            // x stops one past the run, hence the - 1 below: a run from 40 to 49 ends with x at 50
            // and gives (40 + 50 - 1) / 2 = 44.
            int start = x;
            while (x < 300 && picture.At(x, y) == c)
                ++x;
            middles.push_back((start + x - 1) / 2);
        }
        return middles;
    };
    // Searches upwards from the bottom until red and blue both have three runs. A row that also
    // cuts through a legend swatch has a run too many and is passed over.
    int row = 199;
    while (row > 0 && (runs(row, red).size() != 3 || runs(row, blue).size() != 3))
        --row;
    // Row 0 means the search ran out, and middles[k] below needs the three runs.
    ASSERT_GT(row, 0);
    int series = -1, point = -1;
    for (chart::Colour c : {red, blue}) {
        const std::vector<int> middles = runs(row, c);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(chart::HitTest(bars, 300, 200, middles[k], row, series, point));
            // Red is the first series. Runs come from left to right, so the k-th run is point k.
            EXPECT_EQ(series, c == red ? 0 : 1);
            EXPECT_EQ(point, k);
        }
    }
    EXPECT_FALSE(chart::HitTest(bars, 300, 200, 1, 1, series, point));
    // The legend's swatch has the series colour but is no data.
    int swatchPixels = 0;
    // Every second pixel is enough to meet a swatch 10 pixels wide.
    for (int y = 0; y < 200; y += 2) {
        for (int x = 260; x < 300; x += 2) {
            if (picture.At(x, y) == red) {
                ++swatchPixels;
                EXPECT_FALSE(chart::HitTest(bars, 300, 200, x, y, series, point)) << x << "," << y;
            }
        }
    }
    // Without this the loop above would also pass if the legend were not drawn there at all.
    EXPECT_GT(swatchPixels, 0);

    chart::ChartSpec pie = Spec(chart::kPie, {{"share", {1, 1, 2}}});
    pie.legend = chart::kLegendRight;
    pie.sliceColours = {red, blue, 0x0000FF00};
    const chart::Picture disc = chart::Draw(pie, 300, 200);
    // Sampled pixels for each slice. With values 1, 1 and 2 the third count should be about the
    // sum of the other two; the comparison at the end allows 8 less, for samples that fall on the
    // slices' edges.
    int found[3] = {0, 0, 0};
    for (int y = 0; y < 200; y += 8)
        for (int x = 0; x < 200; x += 8) {
            const chart::Colour c = disc.At(x, y);
            const bool hit = chart::HitTest(pie, 300, 200, x, y, series, point);
            // Background must not be a hit. Pixels that are neither white nor a slice colour are
            // left unjudged by the loop below.
            if (c == 0x00FFFFFF) {
                EXPECT_FALSE(hit) << x << "," << y;
                continue;
            }
            for (int slice = 0; slice < 3; ++slice)
                if (c == pie.sliceColours[slice]) {
                    ASSERT_TRUE(hit) << x << "," << y;
                    // A pie is a single set, so the slice is told by point alone.
                    EXPECT_EQ(series, 0);
                    EXPECT_EQ(point, slice);
                    ++found[slice];
                }
        }
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
    // The third slice is half the pie.
    EXPECT_GT(found[2], found[0] + found[1] - 8);
}

TEST(ChartDrawing, FindPointGivesAPixelShowingThatElement) {
    const chart::Colour red = 0x000000FF, blue = 0x00FF0000, green = 0x0000FF00;
    struct Case {
        const char *name;
        chart::ChartSpec spec;
    };
    chart::ChartSpec pie = Spec(chart::kPie, {{"share", {1, 5, 2}}});
    pie.sliceColours = {red, blue, green};
    // The -7 makes one bar hang below the zero line, where a place taken above the line would miss
    // it.
    const std::vector<Case> cases = {
        {"bars", Spec(chart::kBar, {{"a", {4, -7, 3}, red}, {"b", {6, 2, 5}, blue}})},
        {"stacked", Spec(chart::kStacked, {{"a", {4, 7, 3}, red}, {"b", {6, 2, 5}, blue}})},
        {"pie", pie},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const chart::Picture picture = chart::Draw(c.spec, 320, 240);
        // A pie has one set whose points are the slices; the other types are checked for each of
        // their series.
        const std::size_t sets = c.spec.type == chart::kPie ? 1 : c.spec.series.size();
        for (std::size_t s = 0; s < sets; ++s)
            for (std::size_t p = 0; p < 3; ++p) {
                // Start at -1, which is no valid answer, so a call that returned true without
                // setting them would fail the checks below.
                int x = -1, y = -1, hitSet = -1, hitPoint = -1;
                ASSERT_TRUE(chart::FindPoint(c.spec, 320, 240, s, p, x, y)) << s << "," << p;
                const chart::Colour want =
                    c.spec.type == chart::kPie ? c.spec.sliceColours[p] : c.spec.series[s].colour;
                // The match is exact, so FindPoint has to name a pixel that no outline, grid line
                // or other element has covered.
                EXPECT_EQ(picture.At(x, y), want) << s << "," << p;
                ASSERT_TRUE(chart::HitTest(c.spec, 320, 240, x, y, hitSet, hitPoint));
                EXPECT_EQ(hitSet, static_cast<int>(s));
                EXPECT_EQ(hitPoint, static_cast<int>(p));
            }
        int x = 0, y = 0;
        // Each set has points 0 to 2, so 3 is the first index past the end.
        EXPECT_FALSE(chart::FindPoint(c.spec, 320, 240, 0, 3, x, y));
        // The point exists but the picture has no width, so there is no pixel to name.
        EXPECT_FALSE(chart::FindPoint(c.spec, 0, 240, 0, 0, x, y));
    }
}
