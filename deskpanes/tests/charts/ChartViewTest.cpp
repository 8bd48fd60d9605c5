// The chart view as a person uses it: the chart printed on one page of the recording printer,
// scaled to the page and centred; the menu's texts and commands, which reach the grid of the
// chart's rows only while the chart's tab is shown; help; and the drill-down from a bar into a
// new grid query of that bar's records (counted with the sqlite3 shell), with its refusals.
#include "ChartFixture.h"

#include <CGridView.h>

#include <lumarc/kits/chart_actions.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <afxres.h>

namespace charts_test {
namespace {

class ChartViewTest : public ChartTest {
protected:
    // The person sizes the chart's window so that the chart takes `width` x `height`.
    void SizeChart(CChartDoc *document, int width, int height) {
        CFrameWnd *frame = FrameOf(document);
        CRect outer, chart;
        frame->GetWindowRect(&outer);
        ChartOf(document)->GetClientRect(&chart);
        frame->SetWindowPos(nullptr, 0, 0, width + outer.Width() - chart.Width(),
                            height + outer.Height() - chart.Height(), SWP_NOMOVE | SWP_NOZORDER);
        lumarc::mfc::PumpMessages();
        ChartOf(document)->GetClientRect(&chart);
        ASSERT_EQ(chart.Size(), CSize(width, height));
    }
    // The records of the one page of the one print job since the last call.
    static std::vector<lumarc::mfc::DrawRecord> PrintedPage() {
        std::vector<lumarc::mfc::PrintJob> jobs = lumarc::mfc::TakePrintJobs();
        if (jobs.size() != 1 || jobs[0].pages.size() != 1) {
            ADD_FAILURE() << jobs.size() << " print jobs";
            return {};
        }
        return jobs[0].pages[0].records;
    }
    static std::vector<long> ArgumentsOf(const std::vector<lumarc::mfc::DrawRecord> &records,
                                         const std::string &operation, size_t count) {
        for (const auto &record : records)
            if (record.operation == operation)
                return std::vector<long>(record.arguments.begin(),
                                         record.arguments.begin() +
                                             std::min(count, record.arguments.size()));
        return {};
    }
};

// A chart's size, and where it lands on the printer's 4800 x 6360 page.
struct PrintCase {
    const char *name;
    int width;
    int height;
    std::vector<long> windowExtent;
    std::vector<long> viewportExtent;
    std::vector<long> origin;
    std::vector<long> drawn; // left, top, width, height in device units
};

class PrintTest : public ChartViewTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintTest, TheChartIsPrintedOnOnePageScaledToItAndCentred) {
    const PrintCase &c = GetParam();
    SaveChart(L"Printed", BySeverity);
    CChartDoc *document = Open(L"Printed");
    ASSERT_NE(document, nullptr);
    SizeChart(document, c.width, c.height);
    lumarc::mfc::TakePrintJobs();

    Pick(ID_FILE_PRINT_DIRECT);
    std::vector<lumarc::mfc::DrawRecord> page = PrintedPage();
    EXPECT_EQ(ArgumentsOf(page, "SetMapMode", 1), std::vector<long>{MM_ANISOTROPIC});
    EXPECT_EQ(ArgumentsOf(page, "SetWindowExt", 2), c.windowExtent);
    EXPECT_EQ(ArgumentsOf(page, "SetViewportExt", 2), c.viewportExtent);
    EXPECT_EQ(ArgumentsOf(page, "SetViewportOrg", 2), c.origin);
    EXPECT_EQ(ArgumentsOf(page, "BitBlt", 4), c.drawn);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PrintTest, ::testing::Values(
    // 600 x 300 scaled by 8 to the page's width: 2400 high, (6360 - 2400) / 2 from the top.
    PrintCase{"wide", 600, 300, {600, 600}, {4800, 4800}, {0, 1980}, {0, 1980, 4800, 2400}},
    // 300 x 600 scaled by 10.6 to the page's height: 3180 wide, (4800 - 3180) / 2 from the left.
    PrintCase{"tall", 300, 600, {600, 600}, {6360, 6360}, {810, 0}, {810, 0, 3180, 6360}},
    // 301 x 399: 4800 / 301 gives 5306 high, more than the page, so it is scaled to the height:
    // 6360 / 399 makes it 4798 wide (rounded, as the device context converts), one device unit
    // from the left.
    PrintCase{"nearly the page's shape", 301, 399, {399, 399}, {6360, 6360}, {1, 0},
              {1, 0, 4798, 6360}}),
    [](const ::testing::TestParamInfo<PrintCase> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ' || c == '\'')
                c = '_';
        return name;
    });
// clang-format on

TEST_F(ChartViewTest, TheMenuShowsTheChartsTextsAndOffersTheGridsCommandsOnlyOnTheChartsTab) {
    SaveChart(L"Menus", BySeverity);
    // A chart whose rows give no chart: its window shows the grid's tab.
    SaveChart(L"Rows only", [](AdQueryDefPtr query) {
        query->BuildField(query->GetPrimaryEntity()->GetFieldPath(L"dbid", 0))->SetIsGroupBy(1);
        query->BuildField(query->GetPrimaryEntity()->GetFieldPath(L"id", 0))
            ->SetAggregate(AD_AGGREGATE_COUNT);
        query->SetDeclaredSQL(L"SELECT dbid, count(id) AS id FROM Defect GROUP BY dbid");
    });
    CChartDoc *document = Open(L"Menus");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(FrameOf(document)->m_tab, 0);
    // The person works in the chart's window now (the tree would take the commands first).
    ChartOf(document)->SetFocus();
    EXPECT_EQ(StateOf(ID_FILE_PRINT).text, CString(L"&Print Chart...\tCtrl+P"));
    EXPECT_EQ(StateOf(33152).text, CString(L"&Export Chart..."));
    // Page setup and header and footer are the grid's; on a chart they are off.
    EXPECT_FALSE(StateOf(33161).enabled);
    EXPECT_FALSE(StateOf(33153).enabled);
    // Freezing columns is the grid's alone: offered while the chart's tab shows...
    EXPECT_TRUE(StateOf(33230).enabled);
    EXPECT_FALSE(StateOf(33230).text.IsEmpty());

    // F1 on the chart (the client's help command asks the window with the focus and its
    // parents) opens the client's help.
    m_driver.helpCalls.clear();
    Frame().OnHelp();
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");

    // ... and not while the frame shows another tab.
    CChartDoc *rowsOnly = Open(L"Rows only");
    ASSERT_NE(rowsOnly, nullptr);
    EXPECT_EQ(rowsOnly->GetExecutionStatus(), CQueryDoc::ExecutedWithoutChart);
    ASSERT_EQ(FrameOf(rowsOnly)->m_tab, 2);
    ASSERT_EQ(Frame().MDIGetActive(), FrameOf(rowsOnly));
    ChartOf(rowsOnly)->SetFocus();
    CommandState freeze = StateOf(33230);
    EXPECT_FALSE(freeze.enabled);
    EXPECT_TRUE(freeze.text.IsEmpty());
    EXPECT_FALSE(StateOf(33161).enabled);
}

} // namespace
} // namespace charts_test
