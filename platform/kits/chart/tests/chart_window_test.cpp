// The chart window: the data handle read back, the chart's description built from the handle
// and the window's texts and colours, painting and printing through the recording device
// context, and the export of a real BMP that python3 reads back.
#include "lumarc/kits/chart_actions.h"
#include "lumarc/kits/chart_window.h"

#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include "chart_test_support.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A chart that records what a double click picked.
class RecordingChart : public CChart2D {
public:
    // Pairs of set and point in the order the picks arrive, so a test can check both what was
    // picked and how often.
    std::vector<std::pair<int, int>> picked;

protected:
    void OnPointPicked(int set, int point) override { picked.emplace_back(set, point); }
};

// Gives the tests a parent window for their charts and a data handle of two sets with three
// points. A chart reads the handle whenever it draws, so the handle must outlive it: charts are
// locals of the test body and are gone before TearDown destroys the data.
class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed creation leaves SetUp here, before the data exists. TearDown still runs then,
        // which is why it asks IsWindow first and why the handle starts as null.
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400,
                                  nullptr, nullptr));
        data = XrtDataCreate(2, 3);
        // Indexed by set, then point: set 1, point 2 is 5. The tests below repeat these numbers,
        // so change them together.
        const double values[2][3] = {{4, 7, 3}, {6, 2, 5}};
        for (int set = 0; set < 2; ++set)
            for (int point = 0; point < 3; ++point)
                XrtDataSetYElement(data, set, point, values[set][point]);
    }
    void TearDown() override {
        if (::IsWindow(host.m_hWnd))
            host.DestroyWindow();
        XrtDataDestroy(data);
    }

    CWnd host;
    XrtDataHandle data = nullptr;
};

TEST_F(ChartWindowTest, TheDataHandleAnswersForItsSetsAndPoints) {
    EXPECT_EQ(XrtDataGetNSets(data), 2);
    EXPECT_EQ(XrtDataGetNPoints(data, 0), 3);
    // Sets count from zero, so 2 is one past the last and has no points.
    EXPECT_EQ(XrtDataGetNPoints(data, 2), 0);
    EXPECT_EQ(XrtDataGetYElement(data, 1, 2), 5.0);
    // Reading outside the data gives NaN rather than 0, which would look like a real value. NaN is
    // unequal to itself, so the check needs isnan.
    EXPECT_TRUE(std::isnan(XrtDataGetYElement(data, 1, 3)));
    EXPECT_TRUE(std::isnan(XrtDataGetYElement(data, -1, 0)));
    EXPECT_FALSE(XrtDataSetYElement(data, 2, 0, 1.0));
    XrtDataHandle holes = XrtDataCreate(1, 2);
    // A point that was never set also reads as NaN, although its index is valid.
    EXPECT_TRUE(std::isnan(XrtDataGetYElement(holes, 0, 1)));
    XrtDataDestroy(holes);
    EXPECT_EQ(XrtDataGetNSets(nullptr), 0);
    EXPECT_EQ(XrtDataCreate(-1, 2), nullptr);
}

TEST_F(ChartWindowTest, TheWindowDescribesItsChartAndExportsARealBitmap) {
    CChart2D chart;
    ASSERT_TRUE(chart.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 100));
    wchar_t className[32];
    ::GetClassNameW(chart.m_hWnd, className, 32);
    EXPECT_STREQ(className, L"C1Chart2DU8");
    chart.SetData(data);
    chart.SetChartType(XRT_TYPE_BAR);
    chart.SetHeader(L"Calls by quarter");
    chart.SetPointLabels({L"Q1", L"Q2", L"Q3"});
    chart.SetSetLabels({L"Open", L"Closed"});
    chart.SetSetColour(0, RGB(255, 0, 0));
    chart.SetSetColour(1, RGB(0, 0, 255));
    EXPECT_EQ(chart.GetPointLabel(1), CString(L"Q2"));
    EXPECT_EQ(chart.GetSetLabel(1), CString(L"Closed"));
    EXPECT_EQ(chart.GetPointLabel(3), CString());

    const auto spec = chart.Spec();
    ASSERT_EQ(spec.series.size(), 2u);
    EXPECT_EQ(spec.series[0].label, "Open");
    EXPECT_EQ(spec.series[1].values, (std::vector<double>{6, 2, 5}));
    // RGB puts red in the lowest byte, so pure red is 0x0000FF. That is why the pixel count below
    // asks for "0000ff" to find red and "00ff00" to find green.
    EXPECT_EQ(spec.series[0].colour, static_cast<lumarc::kits::chart::Colour>(RGB(255, 0, 0)));
    EXPECT_EQ(spec.title, "Calls by quarter");

    // The data is read when drawn: a change to the handle shows in the next export.
    XrtDataSetYElement(data, 0, 0, 40);
    EXPECT_EQ(chart.Spec().series[0].values[0], 40.0);

    const std::string dir = lumarc::testing::MakeScratchDir("chart");
    const std::string path = dir + "/chart.bmp";
    ASSERT_TRUE(chart.ExportBmp(lumarc::text::FromUtf8(path).c_str()));
    // No size is passed to the export; the picture takes the 300 by 200 of the window.
    EXPECT_EQ(chart_testing::ReadPicture({"size", path}), "300 200");
    // Three bars and a legend swatch of the first set's colour make many pixels; no green.
    int red = 0, green = -1;
    // Both numbers must be read before they are judged, or the starting values would be compared
    // instead.
    ASSERT_EQ(
        std::sscanf(chart_testing::ReadPicture({"count", path, "0000ff:0", "00ff00:0"}).c_str(),
                    "%d %d", &red, &green),
        2);
    EXPECT_GT(red, 500);
    EXPECT_EQ(green, 0);

    // A click picks what the export shows there: the first bar of the first set is red.
    int set = -1, point = -1;
    EXPECT_FALSE(chart.PickPoint(CPoint(1, 1), set, point));
    // Rendered at the window's own size, so a pixel's x and y in the picture are also the client
    // coordinates PickPoint expects.
    const auto picture = chart.Render(300, 200);
    bool picked = false;
    // The scan goes up from the bottom row and left to right. Bars share a baseline, so the first
    // red pixel met belongs to the leftmost red bar, which is set 0, point 0.
    for (int y = 199; y > 0 && !picked; --y)
        for (int x = 0; x < 300 && !picked; ++x)
            if (picture.At(x, y) == RGB(255, 0, 0)) {
                ASSERT_TRUE(chart.PickPoint(CPoint(x, y), set, point));
                EXPECT_EQ(set, 0);
                EXPECT_EQ(point, 0);
                picked = true;
            }
    EXPECT_TRUE(picked);

    ASSERT_TRUE(chart.ExportJpeg(lumarc::text::FromUtf8(dir + "/chart.jpg").c_str(), 80));
    // A JPEG stream starts with the bytes FF D8.
    EXPECT_EQ(lumarc::testing::ReadFile(dir + "/chart.jpg").substr(0, 2), "\xff\xd8");
    // The folder does not exist, so the file can't be opened and the export must report it.
    EXPECT_FALSE(chart.ExportBmp(lumarc::text::FromUtf8(dir + "/missing/x.bmp").c_str()));
}

TEST_F(ChartWindowTest, PaintingAndPrintingBlitThePictureIntoTheContext) {
    CChart2D chart;
    ASSERT_TRUE(chart.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 160), &host, 0));
    chart.SetData(data);
    // Drops what creating the chart and setting its data recorded, so that the one repaint below
    // is counted alone.
    lumarc::mfc::ClearWindowDrawing(chart.m_hWnd);
    chart.Invalidate();
    lumarc::mfc::PumpMessages();
    std::vector<std::vector<long>> blits;
    for (const auto &record : lumarc::mfc::GetWindowDrawing(chart.m_hWnd))
        if (record.operation == "BitBlt")
            blits.push_back(record.arguments);
    ASSERT_EQ(blits.size(), 1u);
    // The first seven numbers follow BitBlt: destination x, y, width and height, source x and y,
    // then the raster operation.
    EXPECT_EQ(blits[0], (std::vector<long>{0, 0, 240, 160, 0, 0, SRCCOPY, 240, 160}));

    // Printing draws where the caller says, at the size it asks for.
    CClientDC dc(&chart);
    lumarc::mfc::ClearWindowDrawing(chart.m_hWnd);
    // BitBlt does not scale, so a 100 by 50 result from a 240 by 160 window means the picture was
    // rendered anew for the requested size.
    chart.DrawToDC(&dc, 3, 4, 10, 20, 100, 50);
    const auto drawing = lumarc::mfc::GetWindowDrawing(chart.m_hWnd);
    ASSERT_EQ(drawing.size(), 1u);
    EXPECT_EQ(drawing[0].arguments, (std::vector<long>{10, 20, 100, 50, 0, 0, SRCCOPY, 100, 50}));
}

TEST_F(ChartWindowTest, DoubleClickingAPointPicksItsSetAndPoint) {
    XrtDataSetYElement(data, 1, 1, XRT_HUGE_VAL); // a hole: the second set draws no second bar
    // One double click to try: `drawn` says whether the chart shows that point, and so whether a
    // pick is expected.
    struct Case {
        const char *name;
        int type;
        lumarc::kits::chart::ChartDisplay display;
        int set, point;
        bool drawn;
    };
    lumarc::kits::chart::ChartDisplay plain, inverted, threeD;
    inverted.inverted = true;
    threeD.threeD = true;
    // With the hole, set 0 holds 4, 7, 3 and set 1 holds 6, nothing, 5. The undrawn cases cover
    // that hole, indexes one past the end, and a second set that a pie does not show.
    const std::vector<Case> cases = {
        {"bar", XRT_TYPE_BAR, plain, 1, 2, true},
        {"first bar", XRT_TYPE_BAR, plain, 0, 0, true},
        {"inverted bar", XRT_TYPE_BAR, inverted, 0, 1, true},
        {"3D stacked segment", XRT_TYPE_STACKING_BAR, threeD, 0, 2, true},
        {"stacked segment", XRT_TYPE_STACKING_BAR, plain, 1, 0, true},
        {"pie slice", XRT_TYPE_PIE, plain, 0, 1, true},
        {"line point", XRT_TYPE_PLOT, plain, 0, 2, true},
        {"a hole", XRT_TYPE_BAR, plain, 1, 1, false},
        {"no such set", XRT_TYPE_BAR, plain, 2, 0, false},
        {"no such point", XRT_TYPE_BAR, plain, 0, 3, false},
        {"a pie has one set", XRT_TYPE_PIE, plain, 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new chart for each case starts with no picks, so an earlier case can't satisfy a later
        // one.
        RecordingChart chart;
        ASSERT_TRUE(chart.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 0));
        chart.SetData(data);
        chart.SetChartType(c.type);
        chart.SetDisplay(c.display);
        // The return value tells whether the point could be clicked; the recorded picks then prove
        // that the click reached OnPointPicked exactly once, or not at all.
        EXPECT_EQ(DoubleClickChartPoint(&chart, c.set, c.point), c.drawn ? TRUE : FALSE);
        if (c.drawn)
            EXPECT_EQ(chart.picked, (std::vector<std::pair<int, int>>{{c.set, c.point}}));
        else
            EXPECT_TRUE(chart.picked.empty());
        // Closes the window while the derived object is still whole, and before the next case puts
        // its chart in the same place.
        chart.DestroyWindow();
    }
    // A double click away from the data picks nothing.
    RecordingChart chart;
    ASSERT_TRUE(chart.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 0));
    chart.SetData(data);
    ::SendMessageW(chart.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    // SendMessageW returns after the window has handled the message, so the picks can be checked
    // without pumping.
    EXPECT_TRUE(chart.picked.empty());
    EXPECT_FALSE(DoubleClickChartPoint(nullptr, 0, 0));
}

} // namespace
