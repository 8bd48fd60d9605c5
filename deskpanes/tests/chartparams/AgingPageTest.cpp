// The aging chart's parameter page as a person uses it: the interval size and number of
// intervals (raised to 1 on opening, refused at 0, free above the spin controls' 1000), the unit
// and the X axis it labels, the end date typed in the desktop's form, and what every write
// stores (aging, the state as first legend, the cumulative switch).
#include "TrendPagesFixture.h"

#include <CChartAgingPage.h>
#include <lumarc/text.h>

namespace chartparams_test {
namespace {

using lumarc::mfc::ClickButton;

// Raw control numbers of the aging page, for finding its controls with GetDlgItem. They have to
// match the page's dialog template: with a wrong number the lookup yields no window, and the test
// fails on the control rather than on the behaviour it is after.
constexpr int kIntervalSize = 5256;
constexpr int kIntervalUnit = 5257;
constexpr int kIntervalCount = 5258;
constexpr int kSizeSpin = 5262;
constexpr int kCountSpin = 5263;
constexpr int kAgingEndDate = 5123;
constexpr int kAgingEndDateButton = 5126;

// Adds nothing to the fixture. The class gives these tests a suite name of their own, since TEST_F
// takes the suite name from the class.
class AgingPageTest : public TrendPagesTest {};

// Sets the values straight on the query, as a stored chart could hold them, and reads what the
// page shows before anything is typed or clicked.
TEST_F(AgingPageTest, StoredSizesBelowOneOpenAsOne) {
    struct Case {
        long size;
        long count;
        AdDbFunction_t unit;
        const wchar_t *shownSize;
        const wchar_t *shownCount;
        const wchar_t *shownUnit;
    };
    // Size and count are raised independently: -3 by 7 opens as 1 by 7, and 5 by -2 as 5 by 1. A
    // query with no interval function opens on Month.
    const Case cases[] = {{0, 0, AD_FUNCTION_NONE, L"1", L"1", L"Month"},
                          {-3, 7, AD_FUNCTION_DAY, L"1", L"7", L"Day"},
                          {5, -2, AD_FUNCTION_WEEK, L"5", L"1", L"Week"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
        query->SetTrendIntervalSize(c.size);
        query->SetTrendIntervalCount(c.count);
        query->SetTrendIntervalFunc(c.unit);
        EditChart(query, [&](HWND, HWND p) {
            EXPECT_EQ(ControlText(p, kIntervalSize), c.shownSize);
            EXPECT_EQ(ControlText(p, kIntervalCount), c.shownCount);
            EXPECT_EQ(ControlText(p, kIntervalUnit), c.shownUnit);
            for (int spin : {kSizeSpin, kCountSpin}) {
                // Both limits start at 0, which is neither expected value, so a message that never
                // reaches a spin control fails the checks below. UDM_GETRANGE32 returns nothing
                // useful itself; it writes the limits through the two pointers.
                int lowest = 0;
                int highest = 0;
                SendMessageW(GetDlgItem(p, spin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lowest),
                             reinterpret_cast<LPARAM>(&highest));
                EXPECT_EQ(lowest, 1) << spin;
                EXPECT_EQ(highest, 1000) << spin;
            }
        });
    }
}

// The query starts at 2 by 2, so a refused case has to leave both numbers at 2. With 0 by 3 typed,
// the count is acceptable by itself and still must not be stored, which shows that both numbers
// are checked before either is written.
TEST_F(AgingPageTest, SizesAreCheckedBeforeAnythingIsStored) {
    struct Case {
        const wchar_t *size;
        const wchar_t *count;
        UINT refusal; // 0: accepted; 1: the framework's own refusal of a non-number
        long storedSize;
        long storedCount;
    };
    const Case cases[] = {
        {L"0", L"3", 1690, 2, 2}, {L"-4", L"3", 1690, 2, 2},         {L"2", L"0", 1692, 2, 2},
        {L"abc", L"3", 1, 2, 2},  {L"1500", L"1000", 0, 1500, 1000}, {L"3", L"12", 0, 3, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.size) + " " + lumarc::text::ToUtf8(c.count));
        // The driver outlives each case, so a box recorded by the previous one would otherwise be
        // counted here.
        m_driver.messageBoxes.clear();
        AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
        query->SetTrendIntervalSize(2);
        query->SetTrendIntervalCount(2);
        INT_PTR answer = EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_TRUE(Type(p, kIntervalSize, c.size));
            EXPECT_TRUE(Type(p, kIntervalCount, c.count));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        // A refused OK does not end the sheet with IDOK, so EditChart answers IDCANCEL for it.
        EXPECT_EQ(answer, c.refusal == 0 ? IDOK : IDCANCEL);
        // The refusal column has two readings. Above 1 it is the identifier of the single box
        // expected; 0 and 1 are the number of boxes, so "abc" needs exactly one box whatever its
        // identifier, and 1500 by 1000 needs none.
        if (c.refusal > 1) {
            EXPECT_EQ(BoxIds(), std::vector<UINT>{c.refusal});
        } else {
            EXPECT_EQ(m_driver.messageBoxes.size(), c.refusal);
        }
        EXPECT_EQ(query->GetTrendIntervalSize(), c.storedSize);
        EXPECT_EQ(query->GetTrendIntervalCount(), c.storedCount);
    }
}

TEST_F(AgingPageTest, TheUnitLabelsTheXAxisAndEveryWriteMakesAnAgingChart) {
    struct Case {
        const char *what;
        AdDbFunction_t stored;
        const wchar_t *xField;
        const wchar_t *xLabel;
        const wchar_t *chosen; // null: left as it opened
        bool cumulative;       // the person ticks "Show cumulative counts"
        AdDbFunction_t unit;
        const wchar_t *storedXField;
        const wchar_t *storedXLabel;
    };
    // The label follows the unit when another is chosen: Day with "Age in Days" becomes Week with
    // "Age in Weeks". When the unit is left alone, "How old" stays as typed.
    const Case cases[] = {
        {"a new chart ages in months", AD_FUNCTION_NONE, L"", L"", nullptr, false,
         AD_FUNCTION_MONTH, L"Month", L"Age in Months"},
        {"another unit relabels", AD_FUNCTION_DAY, L"Day", L"Age in Days", L"Week", true,
         AD_FUNCTION_WEEK, L"Week", L"Age in Weeks"},
        {"a typed label survives", AD_FUNCTION_DAY, L"Day", L"How old", nullptr, true,
         AD_FUNCTION_DAY, L"Day", L"How old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
        query->SetTrendIntervalFunc(c.stored);
        // Fetched once and read again after the sheet has closed, so the checks below depend on
        // the query still holding this same chart definition then.
        AdChartDef *chart = query->GetChartDef();
        chart->XField = c.xField;
        chart->XAxisLabel = c.xLabel;
        EditChart(query, [&](HWND sheet, HWND p) {
            // The comparison includes the order: the units are listed alphabetically, not by
            // length.
            EXPECT_EQ(Entries(p, kIntervalUnit),
                      (std::vector<std::wstring>{L"Day", L"Month", L"Week", L"Year"}));
            if (c.chosen != nullptr) {
                EXPECT_TRUE(Choose(p, kIntervalUnit, c.chosen));
            }
            // A click toggles the box, so the expected 1 also relies on the chart opening with the
            // switch off.
            if (c.cumulative) {
                EXPECT_TRUE(ClickButton(p, kCumulative));
            }
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(query->GetTrendType(), AD_TREND_AGING);
        EXPECT_EQ(query->GetTrendIntervalFunc(), c.unit);
        EXPECT_EQ(chart->XField, c.storedXField);
        EXPECT_EQ(chart->XAxisLabel, c.storedXLabel);
        // The case table sets neither the Y label nor the legend; the same two values are expected
        // whichever unit was stored or chosen.
        EXPECT_EQ(chart->YAxisLabel, L"Count");
        EXPECT_EQ(chart->Legend1Field, L"State");
        EXPECT_EQ(chart->Cumulative, c.cumulative ? 1 : 0);
    }
}

TEST_F(AgingPageTest, TheEndDateIsStoredInTheStoresFormOrRefused) {
    struct Case {
        const wchar_t *typed;
        UINT refusal;
        const wchar_t *stored;
    };
    // The query starts with 2025-01-31, so a refused text is seen to leave the old date, while an
    // empty one clears it. 6/30/2025 is turned into 2025-06-30, and a typed time of day is kept.
    const Case cases[] = {{L"", 0, L""},
                          {L"6/30/2025", 0, L"2025-06-30"},
                          {L"2025-06-30 08:15:00", 0, L"2025-06-30 08:15:00"},
                          {L"the end", 1672, L"2025-01-31"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.typed));
        m_driver.messageBoxes.clear();
        AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
        query->SetTrendEndDate(L"2025-01-31");
        HWND focused = nullptr;
        HWND edit = nullptr;
        EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_EQ(ControlText(p, kAgingEndDate), L"2025-01-31");
            EXPECT_TRUE(Type(p, kAgingEndDate, c.typed));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
            // Taken while the sheet is still open, because the focus moves once it closes.
            // Afterwards the two handles are merely compared: a refusal must put the person back
            // in the date field.
            focused = GetFocus();
            edit = GetDlgItem(p, kAgingEndDate);
        });
        if (c.refusal != 0) {
            EXPECT_EQ(BoxIds(), std::vector<UINT>{c.refusal});
            EXPECT_EQ(focused, edit);
        } else {
            EXPECT_TRUE(BoxIds().empty());
        }
        EXPECT_EQ(query->GetTrendEndDate(), c.stored);
    }
}

TEST_F(AgingPageTest, TheEndDateButtonOpensThePopUpOnTheTypedDate) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
    std::vector<std::wstring> shown;
    EditChart(query, [&](HWND sheet, HWND p) {
        EXPECT_TRUE(Type(p, kAgingEndDate, L"2025-02-14"));
        // Queued before the button is clicked, because the pop-up is modal and the click does not
        // return until it has been answered.
        m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
            EXPECT_EQ(request.templateId, LMDLG_IDD_DATE_POPUP);
            shown = ShownDate(request.dialog);
            EnterDate(request.dialog, L"2025", 3, L"31");
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        });
        EXPECT_TRUE(ClickButton(p, kAgingEndDateButton));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    // The pop-up opened on the typed date, not on a stored one, with the month shown without a
    // leading zero. Month 3 and day 31 entered there reach the query as 2025-03-31 once the
    // sheet's OK is clicked.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"2025", L"2", L"14"}));
    EXPECT_EQ(query->GetTrendEndDate(), L"2025-03-31");
}

TEST_F(AgingPageTest, InTheWizardBackStoresOnlyTheCumulativeSwitch) {
    OpenNewChart(L"How old", [&](CChartProperites &sheet) {
        AdQueryDefPtr query = sheet.m_queryDef;
        HWND page = ToParameters(sheet, kAgingKind);
        // ASSERT_EQ leaves this lambda alone, not the whole test. It stops the steps below from
        // typing into some other page.
        ASSERT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pAgingPage));
        EXPECT_TRUE(Type(page, kIntervalSize, L"0"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(page, kCumulative));
        // Back leaves the page even with a size of 0 and shows no box. The switch is stored, but
        // the axis label and legend stay empty, so the rest of the write has not run.
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
        EXPECT_NE(ActivePage(sheet), page);
        EXPECT_TRUE(BoxIds().empty());
        AdChartDef *chart = query->GetChartDef();
        EXPECT_EQ(chart->Cumulative, 1);
        EXPECT_EQ(chart->XAxisLabel, L"");
        EXPECT_EQ(chart->Legend1Field, L"");

        // Next refuses the size of 0; with 7 days it goes on and writes.
        page = ToParameters(sheet, kAgingKind);
        EXPECT_TRUE(Type(page, kIntervalSize, L"0"));
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        // The refusal keeps the same page window, so the handle stays good for the corrections
        // typed below. The one box listed comes from Next, as Back was just seen to add none.
        EXPECT_EQ(ActivePage(sheet), page);
        EXPECT_EQ(BoxIds(), std::vector<UINT>{1690});
        EXPECT_TRUE(Type(page, kIntervalSize, L"7"));
        EXPECT_TRUE(Choose(page, kIntervalUnit, L"Day"));
        EXPECT_TRUE(Type(page, kIntervalCount, L"4"));
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_NE(ActivePage(sheet), page);
        // Fetched again after the page change, so the checks do not rest on the pointer taken
        // before it.
        chart = query->GetChartDef();
        EXPECT_EQ(query->GetTrendType(), AD_TREND_AGING);
        EXPECT_EQ(query->GetTrendIntervalSize(), 7);
        EXPECT_EQ(query->GetTrendIntervalCount(), 4);
        EXPECT_EQ(query->GetTrendIntervalFunc(), AD_FUNCTION_DAY);
        EXPECT_EQ(chart->XField, L"Day");
        EXPECT_EQ(chart->XAxisLabel, L"Age in Days");
        EXPECT_EQ(chart->Legend1Field, L"State");
    });
}

TEST_F(AgingPageTest, HelpShowsTheAgingTopic) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_AGING);
    EditChart(query, [&](HWND, HWND p) { // The person is in the interval list and presses F1.
        ::SetFocus(GetDlgItem(p, kIntervalUnit));
        lumarc::mfc::PressKey(GetDlgItem(p, kIntervalUnit), VK_F1);
    });
    // Stops the test before back() is called on an empty list, which would be undefined. The last
    // help call is the one compared, so earlier ones would not fail the test.
    ASSERT_FALSE(m_driver.helpCalls.empty());
    EXPECT_EQ(m_driver.helpCalls.back().file, L"lm_native_client/parameters_dlg_aging_chart.htm");
}

} // namespace
} // namespace chartparams_test
