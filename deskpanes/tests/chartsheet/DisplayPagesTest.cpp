// The display pages as a person uses them in the sheet of an existing chart: the labels page
// (legend list, header and footer switches, texts the database cannot store), the style pages'
// check boxes, the bar spacing, the pie's slice order and threshold, each page's help, and the
// previews over their frames.
#include "ChartSheetFixture.h"

#include <lumarc/mfc/user_actions.h>

#include <AdQueryFunctions.h>

#include <utility>

namespace chartsheet_test {
namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::PressKey;
using lumarc::mfc::TypeText;

// Each test edits a copy made by Working and acts inside the EditChart callback, where the page
// windows exist. The chart definition can be read there too, which tells a value stored at once
// from one stored on leaving a page.
class DisplayPagesTest : public ChartSheetTest {
protected:
    // An existing bar chart of defects by severity, as the person's copy the sheet edits.
    AdQueryDefPtr Working(int chartType = 2) {
        AdQueryDefPtr working = CopyQueryDef(Session(), SeverityChart());
        working->GetChartDef()->ChartType = chartType;
        return working;
    }
    static HWND Item(HWND page, int id) { return ::GetDlgItem(page, id); }
    // With nothing selected CB_GETCURSEL answers CB_ERR, which is -1. The legend cases use that as
    // their expected entry for unknown placements.
    static LRESULT Selected(HWND page, int id) {
        return ::SendMessageW(Item(page, id), CB_GETCURSEL, 0, 0);
    }
};

TEST_F(DisplayPagesTest, TheLegendListShowsThePlacementOfTheChartAndStoresAChoiceAtOnce) {
    // Each stored placement is paired with the list entry it should select: 16 selects entry 2,
    // "Top", and 0 selects entry 4, "None". The values 7 and -1 belong to no entry, so the list
    // must open with nothing selected.
    const struct {
        int placement;
        LRESULT entry;
    } cases[] = {{1, 0}, {2, 1}, {16, 2}, {32, 3}, {0, 4}, {7, -1}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.placement);
        AdQueryDefPtr working = Working();
        working->GetChartDef()->LegendPlacement = c.placement;
        // No placement has this value, so if the callback stops early at a failed assertion, the
        // check after the sheet also fails instead of passing on a leftover.
        int afterChoice = -100;
        EditChart(working, [&](HWND sheet) {
            ClickTab(sheet, kLabelsTab);
            ASSERT_EQ(ActivePage(sheet), "CLabelsPage");
            HWND labels = CurrentPage(sheet);
            HWND legend = Item(labels, kLegend);
            ASSERT_EQ(::SendMessageW(legend, CB_GETCOUNT, 0, 0), 5);
            std::vector<std::wstring> texts;
            for (int i = 0; i < 5; ++i) {
                wchar_t text[32] = {};
                ::SendMessageW(legend, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                texts.push_back(text);
            }
            EXPECT_EQ(texts,
                      (std::vector<std::wstring>{L"Right", L"Left", L"Top", L"Bottom", L"None"}));
            EXPECT_EQ(Selected(labels, kLegend), c.entry);
            // Entry 2 is "Top", so the stored placement must become 16 whatever it was before. In
            // the case that starts at 16 the value stays the same, so the other cases are the ones
            // that prove the write.
            ASSERT_TRUE(ChooseItem(legend, 2));
            // The value is read while the labels page is still on show, so it can only come from
            // the choice itself and not from leaving the page or closing the sheet.
            afterChoice = working->GetChartDef()->LegendPlacement;
        });
        EXPECT_EQ(afterChoice, 16) << "stored before the page is left";
    }
}

TEST_F(DisplayPagesTest, LabelsAreStoredOnLeavingOnlyWhenTheDatabaseCanHoldThem) {
    AdQueryDefPtr working = Working();
    AdChartDef *chart = working->GetChartDef();
    // Both switches start off and both texts empty, so a switch found on later was turned on by a
    // text typed in this test.
    chart->ShowHeader = 0;
    chart->ShowFooter = 0;
    chart->Title.Empty();
    chart->Footer.Empty();
    // These characters are refused, while the umlaut and sharp s typed later are accepted. The
    // pair shows that the limit is what the database can store, not plain ASCII.
    const std::wstring japanese = L"\u65e5\u672c";
    const INT_PTR answer = EditChart(working, [&](HWND sheet) {
        ClickTab(sheet, kLabelsTab);
        HWND labels = CurrentPage(sheet);
        // The title is valid and typed together with the refused label. Leaving the page must
        // store all the texts or none, so the title has to stay empty as well.
        ASSERT_TRUE(TypeText(Item(labels, kTitle), L"Open defects"));
        ASSERT_TRUE(TypeText(Item(labels, kYLabel), japanese));

        // Refused: the box names the text, the page stays, nothing is stored.
        ClickTab(sheet, kTypesTab);
        EXPECT_EQ(ActivePage(sheet), "CLabelsPage");
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_NE(Boxes()[0].find(japanese), std::wstring::npos)
            << lumarc::text::ToUtf8(Boxes()[0]);
        EXPECT_TRUE(chart->Title.IsEmpty());
        EXPECT_TRUE(chart->YAxisLabel.IsEmpty());

        // Mended: stored, and a title where there was none switches the header on.
        ASSERT_TRUE(TypeText(Item(labels, kYLabel), L"Gr\u00fc\u00dfe"));
        // The refusal kept the same page on show, so the labels handle still points at it and the
        // title typed earlier is still in its edit.
        ClickTab(sheet, kTypesTab);
        EXPECT_EQ(ActivePage(sheet), "CTypesPage");
        EXPECT_EQ(chart->Title, CString(L"Open defects"));
        EXPECT_EQ(chart->YAxisLabel, CString(L"Gr\u00fc\u00dfe"));
        EXPECT_EQ(chart->ShowHeader, 1);
        EXPECT_EQ(chart->ShowFooter, 0) << "no footer was typed";

        // Back on the page: what is stored is shown; clearing the title leaves the switch on,
        // a footer switches the footer on.
        ClickTab(sheet, kLabelsTab);
        // The handle taken on the first visit is used again, so the test relies on the page's
        // window being kept while another tab is on show.
        EXPECT_EQ(ControlText(labels, kTitle), L"Open defects");
        ASSERT_TRUE(TypeText(Item(labels, kTitle), L""));
        ASSERT_TRUE(TypeText(Item(labels, kFooter), L"Sample"));
        ClickTab(sheet, kTypesTab);
        EXPECT_TRUE(chart->Title.IsEmpty());
        // The switch follows a title only in one direction: typing the first title turned it on,
        // but emptying the title must not turn it off.
        EXPECT_EQ(chart->ShowHeader, 1);
        EXPECT_EQ(chart->Footer, CString(L"Sample"));
        EXPECT_EQ(chart->ShowFooter, 1);
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    // Still one box, the one from the refusal: neither the later page changes nor OK raised
    // another.
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(DisplayPagesTest, EachStylePageShowsItsSwitchesAndWritesAClickAtOnce) {
    using Member = int AdChartDef::*;
    // Bars and stacked bars offer the same switches.
    const std::vector<std::pair<int, Member>> bars = {{5156, &AdChartDef::b3D},
                                                      {5166, &AdChartDef::Color},
                                                      {5151, &AdChartDef::ShowXGrid},
                                                      {5152, &AdChartDef::ShowYGrid},
                                                      {5144, &AdChartDef::Orientation}};
    // The chart type decides which style page stands at the style tab. Each row pairs a check box
    // with the member it must write and lists the controls that page must not have.
    const struct {
        int type;
        const char *page;
        std::vector<std::pair<int, Member>> switches;
        std::vector<int> absent;
    } cases[] = {
        {5,
         "CAreaStyle",
         {{5166, &AdChartDef::Color},
          {5151, &AdChartDef::ShowXGrid},
          {5152, &AdChartDef::ShowYGrid},
          {5144, &AdChartDef::Orientation}},
         {5156, 5145}},
        {2, "CBarStyle", bars, {5145}},
        {4, "CSbarStyle", bars, {5145}},
        {1,
         "CPlotStyle",
         {{5166, &AdChartDef::Color},
          {5151, &AdChartDef::ShowXGrid},
          {5152, &AdChartDef::ShowYGrid},
          {5144, &AdChartDef::Orientation},
          {5145, &AdChartDef::Marker}},
         {5156}},
        {3,
         "CPieStyle",
         {{5156, &AdChartDef::b3D}, {5166, &AdChartDef::Color}},
         {5151, 5152, 5144, 5145}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        AdQueryDefPtr working = Working(c.type);
        AdChartDef *chart = working->GetChartDef();
        // Every other switch on, so that a click writing the wrong member shows.
        int on = 0;
        // The counter gives 0, 1, 0, 1 and so on. For bars, b3D starts at 0, Color at 1, ShowXGrid
        // at 0, ShowYGrid at 1 and Orientation at 0, so neighbouring members always differ.
        for (const auto &each : c.switches)
            chart->*each.second = on++ % 2;
        EditChart(working, [&](HWND sheet) {
            ClickTab(sheet, kStyleTab);
            ASSERT_EQ(ActivePage(sheet), c.page);
            HWND style = CurrentPage(sheet);
            for (int id : c.absent)
                EXPECT_EQ(Item(style, id), nullptr) << id;
            for (const auto &each : c.switches) {
                const int before = chart->*each.second;
                EXPECT_EQ(Checked(style, each.first), before != 0) << each.first;
                ASSERT_TRUE(ClickButton(style, each.first));
                // A click must flip the member straight away, while the page is still on show: 0
                // becomes 1, and any other value becomes 0.
                EXPECT_EQ(chart->*each.second, before == 0 ? 1 : 0) << each.first;
                // The old value is put back so that the alternating pattern holds for the switches
                // still to come. Only the member is restored, not the check box, which is not read
                // again.
                chart->*each.second = before;
            }
        });
    }
}

TEST_F(DisplayPagesTest, TheBarPageShowsAndSetsTheSpacing) {
    // The split lies just above 100: 100 and 60 show as adjacent, 101 and 150 as separated. Values
    // other than 100 and 150 can be shown, but a click writes only those two.
    const struct {
        int overlap;
        int checked;
    } cases[] = {{100, kAdjacent}, {150, kSeparated}, {101, kSeparated}, {60, kAdjacent}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.overlap);
        AdQueryDefPtr working = Working(2);
        working->GetChartDef()->ClusterOverlap = c.overlap;
        std::vector<int> stored;
        EditChart(working, [&](HWND sheet) {
            ClickTab(sheet, kStyleTab);
            HWND bar = CurrentPage(sheet);
            EXPECT_TRUE(Checked(bar, c.checked));
            EXPECT_FALSE(Checked(bar, c.checked == kAdjacent ? kSeparated : kAdjacent));
            // In the cases 150 and 101 the first click lands on a radio that is already checked.
            // For 101 it must still write 150, so the page may not skip a click that leaves the
            // radio as it was.
            for (int radio : {kSeparated, kAdjacent}) {
                ASSERT_TRUE(ClickButton(bar, radio));
                stored.push_back(working->GetChartDef()->ClusterOverlap);
            }
        });
        EXPECT_EQ(stored, (std::vector<int>{150, 100}));
    }
}

TEST_F(DisplayPagesTest, ThePieOrderIsOneOfThreeAndAClickStoresIt) {
    // No radio has the id 0, so for the unknown order 9 the loop below expects all three to be
    // unchecked.
    const struct {
        int order;
        int checked;
    } cases[] = {{1, kAscending}, {2, kDescending}, {3, kDataOrder}, {9, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        AdQueryDefPtr working = Working(3);
        working->GetChartDef()->PieOrder = c.order;
        std::vector<int> stored;
        EditChart(working, [&](HWND sheet) {
            ClickTab(sheet, kStyleTab);
            HWND pie = CurrentPage(sheet);
            for (int radio : {kAscending, kDescending, kDataOrder})
                EXPECT_EQ(Checked(pie, radio), radio == c.checked) << radio;
            // The radios are clicked in another order than they are checked above, and each click
            // is read back at once. The stored orders must be 3, 1 and 2 in every case, whatever
            // the chart started with.
            for (int radio : {kDataOrder, kAscending, kDescending}) {
                ASSERT_TRUE(ClickButton(pie, radio));
                stored.push_back(working->GetChartDef()->PieOrder);
            }
        });
        EXPECT_EQ(stored, (std::vector<int>{3, 1, 2}));
    }
}

TEST_F(DisplayPagesTest, ThePieThresholdKeepsDecimalsAndRefusesValuesOutsideZeroToHundred) {
    AdQueryDefPtr working = Working(3);
    AdChartDef *chart = working->GetChartDef();
    // Threshold tells which of the two limits is in force, 0 for the cutoff and 1 for the
    // percentile. The single edit shows the one in force, so it opens with 10 and not 40.
    chart->Threshold = 0;
    chart->Cutoff = 10;
    chart->Percentile = 40;
    EditChart(working, [&](HWND sheet) {
        ClickTab(sheet, kStyleTab);
        HWND pie = CurrentPage(sheet);
        HWND value = Item(pie, kPieValue);
        EXPECT_TRUE(Checked(pie, kCutoff));
        EXPECT_EQ(ControlText(pie, kPieValue), L"10");
        EXPECT_FALSE(Usable(pie, kApply));

        // The person types and moves on to Apply: the focus leaves the edit first.
        auto typeAndApply = [&](const std::wstring &text) {
            ::SetFocus(value);
            // Apply starts out disabled and typing enables it. This has to come before the focus
            // moves, since a disabled button could not take it.
            EXPECT_TRUE(TypeText(value, text));
            EXPECT_TRUE(Usable(pie, kApply)) << "typing offers Apply";
            ::SetFocus(Item(pie, kApply));
            ClickButton(pie, kApply);
            // Apply is disabled again after a refused value as well as an accepted one, so this
            // holds for every call below.
            EXPECT_FALSE(Usable(pie, kApply));
        };
        typeAndApply(L"150");
        EXPECT_EQ(chart->Cutoff, 10.0);
        EXPECT_EQ(ControlText(pie, kPieValue), L"10") << "the stored cutoff is back";
        EXPECT_EQ(Boxes().size(), 1u) << "the range check told the person";

        // 12.5 lies within the range and must keep its decimals. The percentile stays at 40
        // because only the limit in force is written.
        typeAndApply(L"12.5");
        EXPECT_EQ(chart->Cutoff, 12.5);
        EXPECT_EQ(chart->Percentile, 40.0);

        // Switching shows the stored value of the other threshold, not the one typed.
        ASSERT_TRUE(ClickButton(pie, kPercentile));
        EXPECT_EQ(chart->Threshold, 1);
        EXPECT_EQ(ControlText(pie, kPieValue), L"40");
        // Just as 150 was too high for the cutoff, -1 is too low for the percentile: the stored 40
        // stays. 99.75 then goes to the percentile and leaves the cutoff at 12.5.
        typeAndApply(L"-1");
        EXPECT_EQ(chart->Percentile, 40.0);
        typeAndApply(L"99.75");
        EXPECT_EQ(chart->Percentile, 99.75);
        EXPECT_EQ(chart->Cutoff, 12.5);
        ASSERT_TRUE(ClickButton(pie, kCutoff));
        EXPECT_EQ(chart->Threshold, 0);
        EXPECT_EQ(ControlText(pie, kPieValue), L"12.5");
    });
    // One box each for 150 and -1. Counting after the sheet has closed also shows that closing
    // raised no third one.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(DisplayPagesTest, F1OnAPageShowsItsTopicAndHelpGivesTheApplicationItsContext) {
    // MFC forms the help context of a dialog by adding its resource id to 0x20000, so the labels
    // page, 1206, has the context 132278. F1 is checked against the topic file and the Help button
    // against this number.
    const struct {
        int type;
        int tab;
        const wchar_t *topic;
        DWORD context;
    } cases[] = {
        {2, kLabelsTab, L"lm_native_client/labels_dialog.htm", 0x20000 + 1206},
        {2, kTypesTab, L"lm_native_client/display_type_dialog.htm", 0x20000 + 1207},
        {5, kStyleTab, L"lm_native_client/style_dialog_area_chart.htm", 0x20000 + 1213},
        {2, kStyleTab, L"lm_native_client/style_dialog_bar_chart.htm", 0x20000 + 1210},
        {4, kStyleTab, L"lm_native_client/style_dialog_stacked_bar.htm", 0x20000 + 1211},
        {1, kStyleTab, L"lm_native_client/style_dialog_line_chart.htm", 0x20000 + 1212},
        {3, kStyleTab, L"lm_native_client/style_dialog_pie_chart.htm", 0x20000 + 1214},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.topic));
        // The driver serves all the cases, so its record is emptied to make the counts of 1 and 2
        // below belong to this case alone.
        m_driver.helpCalls.clear();
        EditChart(Working(c.type), [&](HWND sheet) {
            ClickTab(sheet, c.tab);
            HWND page = CurrentPage(sheet);
            // F1 is pressed in a control of the page, where a person's focus would be, so the key
            // has to find its way from there to the page's help.
            HWND first = ::GetWindow(page, GW_CHILD);
            ::SetFocus(first);
            PressKey(first, VK_F1);
            ASSERT_EQ(m_driver.helpCalls.size(), 1u);
            EXPECT_EQ(m_driver.helpCalls[0].file, c.topic);
            ASSERT_TRUE(ClickButton(sheet, IDHELP));
            ASSERT_EQ(m_driver.helpCalls.size(), 2u);
            EXPECT_EQ(m_driver.helpCalls[1].command, static_cast<UINT>(HELP_CONTEXT));
            EXPECT_EQ(m_driver.helpCalls[1].data, c.context);
        });
    }
}

TEST_F(DisplayPagesTest, TheTypeAndStylePagesDrawTheirPreviewOverTheirFrame) {
    EditChart(Working(2), [&](HWND sheet) {
        for (int tab : {kTypesTab, kStyleTab}) {
            SCOPED_TRACE(tab);
            ClickTab(sheet, tab);
            HWND page = CurrentPage(sheet);
            HWND preview = Item(page, kPreviewId);
            ASSERT_NE(preview, nullptr);
            wchar_t className[64] = {};
            ::GetClassNameW(preview, className, 63);
            // The window class tells the chart control from any other window that might carry the
            // preview's id.
            EXPECT_EQ(std::wstring(className), L"C1Chart2DU8");
            EXPECT_TRUE(::IsWindowVisible(preview));
            RECT frame{};
            RECT drawn{};
            ::GetWindowRect(Item(page, kPreviewFrame), &frame);
            ::GetWindowRect(preview, &drawn);
            // Both rectangles are in screen coordinates, so being equal means that the preview has
            // exactly the place and size of its frame.
            EXPECT_TRUE(::EqualRect(&frame, &drawn));
        }
    });
}

} // namespace
} // namespace chartsheet_test
