// The display settings of a chart: each drawn with and without the setting, written as BMP files
// and judged by the Python picture reader where the difference must show; and the hit test
// following every layout the settings make.
#include "lumarc/kits/chart.h"

#include "chart_test_support.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace chart = lumarc::kits::chart;
using chart_testing::Hex;
using chart_testing::Spec;

namespace {

// Checks the display settings and the hit test on small charts. The first test is driven by a
// table: each case draws its base chart with and without one change, writes both as BMP files and
// queues a count command for each, then a single run of the reader answers them all in the order
// queued. The other two tests need no files: they set the pixels Draw makes, or the places
// FindPoint gives, against what HitTest answers, over several layouts and over very large data.
constexpr chart::Colour kRed = 0x000000FF, kBlue = 0x00FF0000, kBlack = 0, kWhite = 0x00FFFFFF;
constexpr chart::Colour kGrid = 0x00E0E0E0;
// The fixed regions in the case table are measured on a picture of this size; changing it means
// moving them too.
constexpr int kWidth = 320, kHeight = 240;

struct Rect {
    // Right and bottom are exclusive: the whole picture is 0, 0, 320, 240.
    int left, top, right, bottom;
};

// How many pixels of a colour a region holds, within a range, with and without the setting.
struct Count {
    chart::Colour colour;
    // A function and not a plain Rect, because Around can only name its square once it has a chart
    // to look the point up in.
    std::function<Rect(const chart::ChartSpec &)> region;
    // Both ends of each range are allowed values. 0 and 0 means the colour must not occur at all.
    int withMin, withMax, withoutMin, withoutMax;
};

Rect Whole(const chart::ChartSpec &) { return {0, 0, kWidth, kHeight}; }

std::function<Rect(const chart::ChartSpec &)> At(Rect r) {
    return [r](const chart::ChartSpec &) { return r; };
}

// The 9x9 square around where the chart draws a point (found in the chart drawn without the
// setting, so that both pictures are judged at the same place).
std::function<Rect(const chart::ChartSpec &)> Around(int series, int point) {
    // Copies series and point, since the returned function is called long after Around has
    // returned.
    return [=](const chart::ChartSpec &spec) {
        int x = 0, y = 0;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. If the
        // point is not found the failure is recorded and the function still returns a square.
        EXPECT_TRUE(chart::FindPoint(spec, kWidth, kHeight, series, point, x, y));
        // The right and bottom ends are exclusive, so x - 4 to x + 5 is nine pixels with the point
        // in the middle.
        return Rect{x - 4, y - 4, x + 5, y + 5};
    };
}

struct DisplayCase {
    const char *name;
    chart::ChartSpec base;
    // Applied to the display part of a copy of base, so what it changes is the one difference
    // between the two pictures.
    std::function<void(chart::ChartDisplay &)> set;
    std::vector<Count> counts;
};

// Stands for no upper limit: a whole picture has 320 * 240 = 76800 pixels, far below this.
constexpr int kMany = 1 << 30;

// The reader's count command for the regions of a case, judged at the same places in both files.
std::string CountCommand(const std::string &path, const std::vector<Count> &counts,
                         const chart::ChartSpec &where) {
    std::ostringstream command;
    command << "count " << path;
    for (const Count &c : counts) {
        // Worked out from `where`, which need not be the chart that was drawn into the file at
        // `path`.
        const Rect r = c.region(where);
        command << ' ' << Hex(c.colour) << ":0:" << r.left << ',' << r.top << ',' << r.right << ','
                << r.bottom;
    }
    return command.str();
}

// Reading stops at the first word that is not a number, so an error text in place of counts gives
// a list that is too short, which the size checks in the test then catch.
std::vector<int> Numbers(const std::string &line) {
    std::istringstream in(line);
    std::vector<int> result;
    for (int n = 0; in >> n;)
        result.push_back(n);
    return result;
}

} // namespace

TEST(ChartDisplay, EachSettingShowsWhereItMust) {
    // Two series of three points, the base of several cases. Red and blue are counted separately,
    // so a change to one series cannot hide behind the other.
    const chart::ChartSpec bars =
        Spec(chart::kBar, {{"a", {4, 7, 3}, kRed}, {"b", {6, 2, 5}, kBlue}});
    chart::ChartSpec unlabelled = bars;
    unlabelled.pointLabels = {"", "", ""};
    chart::ChartSpec titled = unlabelled;
    titled.title = "TITLE";
    const chart::ChartSpec oneBar = Spec(chart::kBar, {{"a", {5}, kRed}});
    // One point in two series of equal value: both bars stand in the same slot at the same height,
    // so only the overlap setting decides how they lie to each other.
    const chart::ChartSpec pair = Spec(chart::kBar, {{"a", {5}, kRed}, {"b", {5}, kBlue}});
    // One long bar between two short ones: upright it fills the middle column, inverted it fills
    // the middle row.
    chart::ChartSpec flat = Spec(chart::kBar, {{"a", {1, 8, 1}, kRed}});
    flat.pointLabels = {"", "", ""};
    chart::ChartSpec ungridded = bars;
    // The value grid is drawn in the same colour as the category grid, so it is switched off for
    // the case that counts category grid lines.
    ungridded.display.yGrid = false;
    // Equal values make the line level, so without a marker it crosses the 9 pixel square as 9
    // columns of 2 pixels, the 18 named in its case.
    chart::ChartSpec line = Spec(chart::kLine, {{"a", {3, 3, 3}, kRed}});
    line.display.markers = false;
    chart::ChartSpec longLabels = bars;
    longLabels.pointLabels = {"ALPHA", "BRAVO", "GAMMA"};
    chart::ChartSpec rising = Spec(chart::kBar, {{"a", {2, 4, 3}, kRed}});
    rising.pointLabels = {"", "", ""};
    // The first two bars are low, which leaves the area above them free to show the data area's
    // colour.
    chart::ChartSpec lowFirst = Spec(chart::kBar, {{"a", {1, 1, 4}, kRed}});
    lowFirst.pointLabels = {"", "", ""};
    chart::ChartSpec pie = Spec(chart::kPie, {{"share", {1, 3}}});
    pie.sliceColours = {kRed, kBlue};
    const chart::ChartSpec stacked =
        Spec(chart::kStacked, {{"a", {4, 7, 3}, kRed}, {"b", {6, 2, 5}, kBlue}});

    // The four numbers after a region are the least and most with the setting, then the least and
    // most without it. So 20, kMany, 0, 0 wants at least 20 pixels with the setting and none
    // without, and 0, 0, 20, kMany wants the reverse.
    const std::vector<DisplayCase> cases = {
        {"no title without the header",
         titled,
         [](chart::ChartDisplay &d) { d.showHeader = false; },
         {{kBlack, At({60, 8, 260, 22}), 0, 0, 20, kMany}}},
        {"the footer at the bottom",
         unlabelled,
         [](chart::ChartDisplay &d) {
             // The band counted below, rows 222 to 234, must be free of black in the base chart,
             // so any found there comes from this text.
             d.showFooter = true;
             d.footer = "FOOTER";
         },
         {{kBlack, At({100, 222, 220, 235}), 20, kMany, 0, 0}}},
        {"the category axis title under the axis",
         unlabelled,
         [](chart::ChartDisplay &d) { d.xAxisTitle = "CATEGORY"; },
         {{kBlack, At({100, 222, 220, 235}), 20, kMany, 0, 0}}},
        {"the value axis title beside the axis, downwards",
         unlabelled,
         [](chart::ChartDisplay &d) { d.yAxisTitle = "VALUE AXIS TITLE HERE"; },
         // Without it only the tick texts' first digits reach this column.
         {{kBlack, At({8, 0, 14, kHeight}), 150, kMany, 0, 100}}},
        {"3D bars have a darker depth face",
         oneBar,
         [](chart::ChartDisplay &d) { d.threeD = true; },
         {{0x000099, Whole, 50, kMany, 0, 0}, {0x0000CC, Whole, 50, kMany, 0, 0}}},
        {"3D stacked bars have a darker depth face",
         stacked,
         [](chart::ChartDisplay &d) { d.threeD = true; },
         {{0x000099, Whole, 20, kMany, 0, 0}, {0x990000, Whole, 20, kMany, 0, 0}}},
        {"a 3D pie stands on a darker side",
         pie,
         [](chart::ChartDisplay &d) { d.threeD = true; },
         {{0x990000, Whole, 50, kMany, 0, 0}}},
        {"no value grid when it is off",
         bars,
         [](chart::ChartDisplay &d) { d.yGrid = false; },
         {{kGrid, Whole, 0, 0, 200, kMany}}},
        {"category grid lines between the bars",
         ungridded,
         [](chart::ChartDisplay &d) { d.xGrid = true; },
         {{kGrid, Whole, 100, kMany, 0, 0}}},
        {"inverted bars run along the middle row",
         flat,
         [](chart::ChartDisplay &d) { d.inverted = true; },
         {{kRed, At({0, 120, kWidth, 121}), 200, kMany, 0, 100},
          {kRed, At({159, 0, 160, kHeight}), 0, 100, 180, kMany}}},
        {"cluster overlap 150 leaves a gap between the bars",
         pair,
         [](chart::ChartDisplay &d) { d.clusterOverlap = 150; },
         {{kWhite, At({152, 100, 170, 140}), 18 * 38, kMany, 0, 0}}},
        {"cluster overlap 0 puts the bars over each other",
         pair,
         [](chart::ChartDisplay &d) { d.clusterOverlap = 0; },
         {{kRed, Whole, 0, 0, 2000, kMany}}},
        {"a narrower cluster leaves the slot's edge empty",
         oneBar,
         [](chart::ChartDisplay &d) { d.clusterWidth = 40; },
         {{kRed, At({50, 100, 60, 140}), 0, 0, 400, 400}}},
        {"a marker at each line point",
         line,
         [](chart::ChartDisplay &d) {
             d.markers = true;
             // The picture without the setting may hold up to 20 red pixels in the square, the one
             // with it at least 28, so the two ranges cannot both be met by the same drawing.
             d.markerType = 1;
         },
         // The 2-pixel line alone crosses the square in 18 pixels; the diamond fills more.
         {{kRed, Around(0, 1), 28, kMany, 0, 20}}},
        {"shades of grey without colour",
         bars,
         [](chart::ChartDisplay &d) { d.colour = false; },
         {{kRed, Whole, 0, 0, 500, kMany},
          {0x303030, Whole, 500, kMany, 0, 0},
          {0xC0C0C0, Whole, 500, kMany, 0, 0}}},
        {"a pie in shades of grey without colour",
         pie,
         [](chart::ChartDisplay &d) { d.colour = false; },
         {{kBlue, Whole, 0, 0, 500, kMany}, {0xC0C0C0, Whole, 500, kMany, 0, 0}}},
        {"category labels written downwards",
         longLabels,
         [](chart::ChartDisplay &d) { d.rotateXLabels = true; },
         {{kBlack, At({40, 192, kWidth, 215}), 30, kMany, 0, 0}}},
        {"the value written over each bar",
         rising,
         [](chart::ChartDisplay &d) { d.annotations = true; },
         {{kBlack, At({40, 0, 310, 200}), 30, kMany, 0, 0}}},
        {"a border frame in the foreground colour",
         bars,
         [](chart::ChartDisplay &d) {
             // The width of 3 matches the strips counted below, which must be black throughout: 3
             // * 320 = 960 pixels along the top and 3 * 240 = 720 down the left side.
             d.border = 1;
             d.borderWidth = 3;
         },
         {{kBlack, At({0, 0, kWidth, 3}), 3 * kWidth, 3 * kWidth, 0, 0},
          {kBlack, At({0, 0, 3, kHeight}), 3 * kHeight, 3 * kHeight, 0, 0}}},
        {"the graph background around the plot",
         bars,
         [](chart::ChartDisplay &d) { d.graphBackground = 0x00C0C0C0; },
         {{0xC0C0C0, At({0, 0, 6, kHeight}), 6 * kHeight, 6 * kHeight, 0, 0}}},
        {"the data area within the axes",
         lowFirst,
         [](chart::ChartDisplay &d) { d.dataArea = 0x00908070; },
         {{0x908070, At({60, 30, 100, 100}), 2400, kMany, 0, 0}}},
    };
    // Every picture is written first; one start of the reader counts them all.
    const std::string dir = lumarc::testing::MakeScratchDir("display");
    // Two commands for each case, with the setting first; the reading loop below relies on this
    // order.
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DisplayCase &c = cases[i];
        // A copy, so that c.base stays as it was for the second picture and for placing the
        // regions.
        chart::ChartSpec with = c.base;
        c.set(with.display);
        const std::string withPath = dir + "/with" + std::to_string(i) + ".bmp";
        const std::string withoutPath = dir + "/without" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(chart::WriteBmp(chart::Draw(with, kWidth, kHeight), withPath));
        ASSERT_TRUE(chart::WriteBmp(chart::Draw(c.base, kWidth, kHeight), withoutPath));
        // Both commands take their regions from c.base. With the changed chart here, a setting
        // that moves the layout would also move the square being judged.
        commands.push_back(CountCommand(withPath, c.counts, c.base));
        commands.push_back(CountCommand(withoutPath, c.counts, c.base));
    }
    const std::vector<std::string> lines = chart_testing::ReadPictures(commands);
    // Must hold before the loop below indexes lines by case, or a reader that failed part way
    // would be read past the end.
    ASSERT_EQ(lines.size(), commands.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DisplayCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<int> withCounts = Numbers(lines[2 * i]);
        const std::vector<int> withoutCounts = Numbers(lines[2 * i + 1]);
        // One number for each region is needed before withCounts[k] may be read.
        ASSERT_EQ(withCounts.size(), c.counts.size());
        ASSERT_EQ(withoutCounts.size(), c.counts.size());
        for (std::size_t k = 0; k < c.counts.size(); ++k) {
            SCOPED_TRACE("colour " + Hex(c.counts[k].colour));
            // EXPECT lets the remaining colours and cases be judged after a miss, and the two
            // traces name the case and the colour.
            EXPECT_GE(withCounts[k], c.counts[k].withMin);
            EXPECT_LE(withCounts[k], c.counts[k].withMax);
            EXPECT_GE(withoutCounts[k], c.counts[k].withoutMin);
            EXPECT_LE(withoutCounts[k], c.counts[k].withoutMax);
        }
    }
}

// Whatever the layout, a pixel showing a series' colour (or its depth faces' shades) is that
// series to the hit test, background is nothing, and each point is found where it is drawn.
TEST(ChartDisplay, HitTestFollowsEveryLayout) {
    struct Layout {
        const char *name;
        int type;
        std::function<void(chart::ChartDisplay &)> set;
    };
    // Each entry moves or reshapes the bars, areas or slices, so a hit test with its own idea of
    // the layout would disagree with the picture in at least some of them.
    const std::vector<Layout> layouts = {
        {"inverted bars", chart::kBar, [](chart::ChartDisplay &d) { d.inverted = true; }},
        {"3D bars", chart::kBar,
         [](chart::ChartDisplay &d) {
             d.threeD = true;
             d.depth = 40;
             d.rotation = 60;
             d.inclination = 30;
         }},
        {"bars with gaps", chart::kBar, [](chart::ChartDisplay &d) { d.clusterOverlap = 180; }},
        {"overlapping narrow bars", chart::kBar,
         [](chart::ChartDisplay &d) {
             d.clusterOverlap = 40;
             d.clusterWidth = 50;
         }},
        {"inverted 3D stacked bars", chart::kStacked,
         [](chart::ChartDisplay &d) {
             d.inverted = true;
             d.threeD = true;
         }},
        {"inverted area", chart::kArea, [](chart::ChartDisplay &d) { d.inverted = true; }},
        {"3D pie", chart::kPie, [](chart::ChartDisplay &d) { d.threeD = true; }},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        chart::ChartSpec spec =
            Spec(layout.type, {{"a", {4, 7, 3}, kRed}, {"b", {6, 2, 5}, kBlue}});
        // Set for every layout, though only the pie's checks below read them.
        spec.sliceColours = {kRed, kBlue, 0x0000FF00};
        spec.legend = chart::kLegendRight;
        // Applied before both Draw and HitTest, which must be given the same spec for their
        // answers to be comparable.
        layout.set(spec.display);
        const bool pie = layout.type == chart::kPie;
        const chart::Picture picture = chart::Draw(spec, kWidth, kHeight);
        // The colour each set (pie: slice) is drawn in, front and depth faces.
        const std::vector<chart::Colour> own =
            pie ? spec.sliceColours : std::vector<chart::Colour>{kRed, kBlue};
        // Counts the coloured pixels compared. Without the check on it after the loop, a picture
        // showing none of the colours would pass.
        int checked = 0;
        // Samples 22 rows of 38 pixels, 836 places in all, of which more than 40 must show data.
        for (int y = 0; y < kHeight; y += 11)
            for (int x = 0; x < kWidth - 60; x += 7) { // left of the legend
                const chart::Colour c = picture.At(x, y);
                int series = -1, point = -1;
                const bool hit = chart::HitTest(spec, kWidth, kHeight, x, y, series, point);
                // White is settled first: it must not be a hit, and it needs no comparison with
                // the data colours.
                if (c == kWhite) {
                    EXPECT_FALSE(hit) << x << "," << y;
                    continue;
                }
                // Besides the plain colour, a depth face's darker shade counts as the same
                // element: 0xFF is 255, and six tenths of it is 153, or 0x99. Pixels of other
                // colours, such as axes, grid and text, match nothing here and are not judged.
                for (std::size_t k = 0; k < own.size(); ++k)
                    if (c == own[k] || c == (own[k] == kRed    ? 0x000099u
                                             : own[k] == kBlue ? 0x990000u
                                                               : 0x009900u)) {
                        // ASSERT, because series and point mean nothing without a hit.
                        ASSERT_TRUE(hit) << x << "," << y;
                        // In a pie the colours belong to slices, which HitTest reports as points;
                        // elsewhere they belong to series.
                        EXPECT_EQ(pie ? point : series, static_cast<int>(k)) << x << "," << y;
                        ++checked;
                    }
            }
        EXPECT_GT(checked, 40);
        // Points follow the category axis: down the side when inverted, else left to right.
        int x0, y0, x2, y2;
        ASSERT_TRUE(chart::FindPoint(spec, kWidth, kHeight, 0, 0, x0, y0));
        ASSERT_TRUE(chart::FindPoint(spec, kWidth, kHeight, 0, 2, x2, y2));
        // A pie has no category axis: its slices run round the centre, so neither order can be
        // expected of it.
        if (!pie) {
            if (spec.display.inverted)
                EXPECT_LT(y0, y2);
            else
                EXPECT_LT(x0, x2);
        }
        for (int p = 0; p < 3; ++p) {
            int x, y, series, point;
            // The second series is the harder one, since it sits beside, in front of or on top of
            // the first. A pie shows a single set, so 0 is asked for there.
            ASSERT_TRUE(chart::FindPoint(spec, kWidth, kHeight, pie ? 0 : 1, p, x, y));
            // The way back: the pixel FindPoint names must be answered with the same series and
            // point.
            ASSERT_TRUE(chart::HitTest(spec, kWidth, kHeight, x, y, series, point));
            EXPECT_EQ(series, pie ? 0 : 1);
            EXPECT_EQ(point, p);
        }
    }
}

// Any amount of data draws in bounded time: points beyond the plot's pixels, series beyond what
// the plot can show and texts that do not fit are left out, and what is drawn is still picked.
TEST(ChartDisplay, HugeChartsDrawWithinThePicture) {
    // For a picture 200 pixels wide this is 1000 points for each pixel column.
    std::vector<double> values(200000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i % 97);
    // The other values add up to about 9.6 million, so 1e7 gives the first slice about 51 percent
    // of the pie, large enough to be met by the search below.
    values[0] = 1e7; // the pie's first slice is most of it
    chart::ChartSpec manySeries;
    // 500 more series than the thousand the checks at the end of the loop expect to be drawn.
    manySeries.series.assign(1500, {"more", {1, 2, 3}});
    for (int type : {chart::kBar, chart::kStacked, chart::kLine, chart::kArea, chart::kPie}) {
        SCOPED_TRACE(type);
        chart::ChartSpec spec = Spec(type, {{"a", values, kRed}});
        spec.legend = chart::kLegendRight;
        // Annotations, category grid and depth are on together with the legend, so their drawing
        // also has to cope with 200000 points.
        spec.display.annotations = true;
        spec.display.xGrid = true;
        spec.display.threeD = true;
        ASSERT_EQ(chart::Draw(spec, 200, 150).width(), 200);
        // Whatever shows in the middle of the plot is found again where it shows.
        int series = -1, point = -1;
        bool hit = false;
        // Walks down column 60 and stops at the first hit, leaving its series and point in the
        // variables.
        for (int y = 10; y < 145 && !hit; ++y)
            hit = chart::HitTest(spec, 200, 150, 60, y, series, point);
        ASSERT_TRUE(hit);
        int x = 0, y = 0, foundSeries = -1, foundPoint = -1;
        // FindPoint may name another pixel than the one just hit; only the element has to be the
        // same, so the check goes from element to pixel and back.
        ASSERT_TRUE(chart::FindPoint(spec, 200, 150, series, point, x, y));
        ASSERT_TRUE(chart::HitTest(spec, 200, 150, x, y, foundSeries, foundPoint));
        EXPECT_EQ(foundSeries, series);
        EXPECT_EQ(foundPoint, point);

        // A thousand series are drawn, the rest not.
        manySeries.type = type;
        manySeries.legend = chart::kLegendBottom;
        // Index 999 is the thousandth series. A pie shows just the first set, so its last index is
        // 0.
        const int last = type == chart::kPie ? 0 : 999;
        EXPECT_TRUE(chart::FindPoint(manySeries, 400, 300, last, 2, x, y));
        // 1000 is the first index past the limit, so this and the line above pin the limit from
        // both sides.
        EXPECT_FALSE(chart::FindPoint(manySeries, 400, 300, 1000, 2, x, y));
    }
}
