// The recording device contexts: coordinate mapping with the rounding of Windows, the fixed
// screen and printer, the one font's measurements, stock objects, and where records go.
#include <afxwin.h>
#include <lumarc/mfc/drawing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RecordingDeviceContext, MapsLogicalToDeviceUnitsRoundingHalfUp) {
    struct Case {
        int mode;
        SIZE windowExtent;
        SIZE viewportExtent;
        POINT viewportOrigin;
        POINT logical;
        POINT device;
    };
    const Case cases[] = {
        {MM_TEXT, {9, 9}, {1, 1}, {5, 6}, {10, 20}, {15, 26}},
        {MM_ANISOTROPIC, {3, 3}, {2, 2}, {0, 0}, {1, -1}, {1, -1}},
        {MM_ANISOTROPIC, {4, 4}, {2, 2}, {0, 0}, {1, -1}, {1, 0}},
        {MM_ANISOTROPIC, {400, 400}, {4800, 4800}, {0, 1380}, {400, 300}, {4800, 4980}},
        // Isotropic: the larger scale shrinks to the smaller (10 per unit both ways).
        {MM_ISOTROPIC, {100, 50}, {1000, 1000}, {0, 0}, {10, 10}, {100, 100}},
        // A tenth of a millimetre on a 96 dpi screen; y grows upwards.
        {MM_LOMETRIC, {0, 0}, {0, 0}, {0, 0}, {254, 254}, {96, -96}},
    };
    for (const Case &c : cases) {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SetMapMode(c.mode);
        if (c.mode == MM_ANISOTROPIC || c.mode == MM_ISOTROPIC) {
            dc.SetWindowExt(c.windowExtent);
            dc.SetViewportExt(c.viewportExtent);
        } else {
            // Extents stay as the mode fixes them.
            dc.SetWindowExt(c.windowExtent);
        }
        dc.SetViewportOrg(c.viewportOrigin);
        POINT point = c.logical;
        dc.LPtoDP(&point);
        EXPECT_EQ(point.x, c.device.x) << c.mode;
        EXPECT_EQ(point.y, c.device.y) << c.mode;
    }
    // Back to logical units rounds again: 1 device unit is 1.5 logical ones, which rounds up.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(3, 3);
    dc.SetViewportExt(2, 2);
    POINT point{1, -1};
    dc.DPtoLP(&point);
    EXPECT_EQ(point.x, 2);
    EXPECT_EQ(point.y, -1);
}

TEST(RecordingDeviceContext, ScreenAndPrinterHaveFixedSizesAndOneFont) {
    HDC screen = ::GetDC(::GetDesktopWindow());
    CDC printer;
    ASSERT_TRUE(printer.CreateDC(L"WINSPOOL", L"Any printer", nullptr, nullptr));
    EXPECT_EQ(::GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(::GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(::GetDeviceCaps(screen, HORZRES), 1024);
    EXPECT_EQ(printer.GetDeviceCaps(HORZRES), 4800);
    EXPECT_EQ(printer.GetDeviceCaps(VERTRES), 6360);
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSY), 600);
    EXPECT_EQ(printer.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    SIZE size;
    ASSERT_TRUE(::GetTextExtentPoint32W(screen, L"abcd", 4, &size));
    EXPECT_EQ(size.cx, 28);
    EXPECT_EQ(size.cy, 16);
    // The same font at 600 dpi: 7 * 600 / 96 rounds to 44.
    EXPECT_EQ(printer.GetTextExtent(CString(L"abcd")), CSize(176, 100));
    TEXTMETRICW metrics;
    ASSERT_TRUE(printer.GetTextMetrics(&metrics));
    EXPECT_EQ(metrics.tmAveCharWidth, 44);
    ::ReleaseDC(nullptr, screen);
}

TEST(RecordingDeviceContext, StockFontsCarryTheSystemCharacterSet) {
    LOGFONTW font{};
    ASSERT_EQ(::GetObjectW(::GetStockObject(SYSTEM_FONT), sizeof font, &font),
              static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
    lumarc::mfc::SetSystemCharSet(HEBREW_CHARSET);
    ::GetObjectW(::GetStockObject(SYSTEM_FONT), sizeof font, &font);
    EXPECT_EQ(font.lfCharSet, HEBREW_CHARSET);
    lumarc::mfc::SetSystemCharSet(ANSI_CHARSET);
    // Index 20 is the 3D highlight of a button: white.
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST(RecordingDeviceContext, AWindowsDrawingIsRecordedOnTheWindow) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr));
    {
        CClientDC dc(&window);
        CBrush red(RGB(255, 0, 0));
        dc.FillRect(CRect(1, 2, 3, 4), &red);
        dc.TextOut(5, 6, CString(L"hello"));
        // A system colour index stands for a brush of that colour.
        ::FillRect(dc, CRect(0, 0, 1, 1), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    }
    std::vector<lumarc::mfc::DrawRecord> drawing = lumarc::mfc::GetWindowDrawing(window);
    ASSERT_EQ(drawing.size(), 3u);
    EXPECT_EQ(drawing[0].operation, "FillRect");
    EXPECT_EQ(drawing[0].arguments, (std::vector<long>{1, 2, 3, 4, RGB(255, 0, 0)}));
    EXPECT_EQ(drawing[1].operation, "TextOut");
    EXPECT_EQ(drawing[1].text, L"hello");
    EXPECT_EQ(drawing[2].arguments.back(), static_cast<long>(RGB(192, 192, 192)));
    lumarc::mfc::ClearWindowDrawing(window);
    EXPECT_TRUE(lumarc::mfc::GetWindowDrawing(window).empty());
    window.DestroyWindow();
}

TEST(RecordingDeviceContext, APrintJobIsSpooledWhenItEndsOrIsAborted) {
    lumarc::mfc::TakePrintJobs();
    {
        CDC printer;
        ASSERT_TRUE(printer.CreateDC(L"WINSPOOL", nullptr, nullptr, nullptr));
        // Drawing outside a page goes nowhere.
        printer.TextOut(0, 0, CString(L"lost"));
        ASSERT_GT(printer.StartDoc(L"Report"), 0);
        printer.StartPage();
        printer.TextOut(0, 0, CString(L"one"));
        printer.EndPage();
        printer.StartPage();
        printer.MoveTo(0, 0);
        printer.LineTo(10, 10);
        printer.EndPage();
        printer.EndDoc();
        ASSERT_GT(printer.StartDoc(L"Abandoned"), 0);
        printer.StartPage();
        // Deleting the context in the middle of a document aborts it.
    }
    std::vector<lumarc::mfc::PrintJob> jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].documentName, L"Report");
    EXPECT_TRUE(jobs[0].completed);
    ASSERT_EQ(jobs[0].pages.size(), 2u);
    ASSERT_EQ(jobs[0].pages[0].records.size(), 1u);
    EXPECT_EQ(jobs[0].pages[0].records[0].text, L"one");
    EXPECT_EQ(jobs[0].pages[1].records[1].operation, "LineTo");
    EXPECT_EQ(jobs[1].documentName, L"Abandoned");
    EXPECT_FALSE(jobs[1].completed);
    EXPECT_TRUE(lumarc::mfc::TakePrintJobs().empty());
}

} // namespace
