// The trend chart's parameter page as a person uses it: how to count (totals or transitions,
// cumulative), the start and end dates typed in the desktop's form and stored in the store's,
// the refused dates with the focus on their edit, the interval and the X axis it labels, the
// second legend and its sort, the states dialog over the trend filter, and the date pop-up.
#include "TrendPagesFixture.h"

#include <CChartTrendPage.h>
#include <CPLegalValueDlg.h>
#include <lumarc/text.h>

#include <algorithm>

namespace chartparams_test {
namespace {

using lumarc::mfc::ClickButton;

// Drives the trend page through window messages and checks what ends up in the chart query. Tests
// built on EditChart make a query, act on the open sheet and its current page inside a callback,
// and read the query or the driver's records once the modal call returns. The two wizard tests go
// through OpenNewChart instead and read the query held by the sheet while it is still open. The
// driver in m_driver is shared state: it queues the actions for coming dialogs and records message
// boxes, dialogs and help calls. An action for a nested dialog therefore has to be queued before
// the click that opens that dialog.
constexpr int kStartDate = 5115;
constexpr int kStartDateButton = 5117;
constexpr int kEndDate = 5120;
constexpr int kEndDateButton = 5124;
constexpr int kInterval = 5312;
constexpr int kSelectStates = 5129;
constexpr int kLegend2 = 5107;
constexpr int kLegend2Sort = 5114;
constexpr int kShowAllFields = 5260;
constexpr int kShowTotals = 5130;
constexpr int kShowTransitions = 5131;

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests report
// under their own name instead of the shared fixture's.
class TrendPageTest : public TrendPagesTest {};

// The callback presses no button, so the sheet ends by being cancelled. Both rows therefore expect
// the stored type back unchanged: merely opening the page must not write to the query.
TEST_F(TrendPageTest, TheStoredTrendTypeChoosesHowToCount) {
    struct Case {
        AdTrendType_t stored;
        bool transitions;
        AdTrendType_t afterOpening;
    };
    const Case cases[] = {{AD_TREND_STATE_TRANSITIONS, true, AD_TREND_STATE_TRANSITIONS},
                          {AD_TREND_TOTALS, false, AD_TREND_TOTALS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        AdQueryDefPtr query = ChartQuery(c.stored);
        // The expectations about the controls sit inside the callback, and if it did not run they
        // would pass unnoticed. This flag turns that into a failure.
        bool shown = false;
        EditChart(query, [&](HWND, HWND p) {
            shown = true;
            EXPECT_EQ(Checked(p, kShowTransitions), c.transitions);
            EXPECT_EQ(Checked(p, kShowTotals), !c.transitions);
            // Cumulative counts go with transitions, so the box is disabled while totals are
            // chosen.
            EXPECT_EQ(IsEnabled(p, kCumulative), c.transitions);
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(query->GetTrendType(), c.afterOpening);
    }
}

// Each row starts from a stored type and switch, optionally clicks the other way to count, and
// accepts the sheet. In the first row the query holds transitions with cumulative 1; clicking
// totals disables the box and OK stores 0, so the old 1 does not linger behind a disabled control.
// The last row clicks nothing and must keep its 1.
TEST_F(TrendPageTest, HowToCountIsStoredWithTheCumulativeSwitch) {
    struct Case {
        const char *what;
        AdTrendType_t stored;
        int storedCumulative;
        int click;            // 0: none
        bool checkCumulative; // the person ticks "Show cumulative counts" afterwards
        AdTrendType_t type;
        int cumulative;
    };
    const Case cases[] = {
        {"totals drop the cumulative switch", AD_TREND_STATE_TRANSITIONS, 1, kShowTotals, false,
         AD_TREND_TOTALS, 0},
        {"transitions take the box", AD_TREND_TOTALS, 0, kShowTransitions, true,
         AD_TREND_STATE_TRANSITIONS, 1},
        {"transitions kept", AD_TREND_STATE_TRANSITIONS, 1, 0, false, AD_TREND_STATE_TRANSITIONS,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdQueryDefPtr query = ChartQuery(c.stored);
        query->GetChartDef()->Cumulative = c.storedCumulative;
        INT_PTR answer = EditChart(query, [&](HWND sheet, HWND p) {
            // OK is refused while the start date is empty, so a valid date is typed even though
            // this test is not about dates.
            EXPECT_TRUE(Type(p, kStartDate, L"2025-01-01"));
            if (c.click != 0) {
                EXPECT_TRUE(ClickButton(p, c.click));
            }
            // Checked after the click and before the tick, because the box has to follow the radio
            // button at once, without waiting for OK.
            EXPECT_EQ(IsEnabled(p, kCumulative), c.type == AD_TREND_STATE_TRANSITIONS);
            if (c.checkCumulative) {
                // A click toggles the box. The one row that gets here starts with 0 stored, so a
                // single click is expected to end as 1.
                EXPECT_TRUE(ClickButton(p, kCumulative));
            }
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(query->GetTrendType(), c.type);
        EXPECT_EQ(query->GetChartDef()->Cumulative, c.cumulative);
        // The test does not set the first legend; accepting the page is what writes State there.
        EXPECT_EQ(query->GetChartDef()->Legend1Field, L"State");
    }
}

// Rows with a refusal id expect one message box and an unchanged query; rows with 0 expect the
// normalised dates. Slashed dates are read month first, so 3/1/2024 is stored as 2024-03-01. A
// time is kept and gets seconds (10:30 becomes 10:30:00), surrounding blanks are dropped, and an
// end equal to the start is accepted while an earlier one is refused.
TEST_F(TrendPageTest, DatesAreCheckedAndStoredInTheStoresForm) {
    struct Case {
        const wchar_t *start;
        const wchar_t *end;
        UINT refusal; // 0: accepted
        int focus;    // the edit that gets the focus on a refusal (0: not moved)
        const wchar_t *storedStart;
        const wchar_t *storedEnd;
    };
    // The second and third rows get the same refusal: text that is no date at all, and a
    // well-formed date that the calendar lacks, as February 2025 has 28 days. An empty start has
    // its own id, whereas an empty end is accepted in the row with 3/1/2024.
    const Case cases[] = {
        {L"", L"", 1687, 0, L"", L""},
        {L"not a date", L"", 1671, kStartDate, L"", L""},
        {L"2025-02-30", L"", 1671, kStartDate, L"", L""},
        {L"2025-03-01", L"tomorrow", 1672, kEndDate, L"", L""},
        {L"2025-03-05", L"2025-03-01", 1665, 0, L"", L""},
        {L"3/1/2024", L"", 0, 0, L"2024-03-01", L""},
        {L"2024-03-01 10:30", L"12/31/2024", 0, 0, L"2024-03-01 10:30:00", L"2024-12-31"},
        {L"  2025-01-01  ", L"2025-01-01", 0, 0, L"2025-01-01", L"2025-01-01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "start '" << lumarc::text::ToUtf8(c.start) << "' end '"
                                          << lumarc::text::ToUtf8(c.end) << "'");
        // The driver lives as long as the whole test, so without this the box of a refused row
        // would be counted again in the next row.
        m_driver.messageBoxes.clear();
        AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
        HWND focused = nullptr;
        HWND expected = nullptr;
        INT_PTR answer = EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_TRUE(Type(p, kStartDate, c.start));
            EXPECT_TRUE(Type(p, kEndDate, c.end));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
            // The focus has to be read while the sheet is still open, since its windows are gone
            // once EditChart returns. Afterwards the two handles are merely compared as values.
            focused = GetFocus();
            if (c.focus != 0)
                expected = GetDlgItem(p, c.focus);
        });
        if (c.refusal != 0) {
            // A refused OK leaves the sheet open; the callback then ends and the sheet is
            // cancelled, which is where IDCANCEL comes from.
            EXPECT_EQ(answer, IDCANCEL);
            EXPECT_EQ(BoxIds(), std::vector<UINT>{c.refusal});
            // Rows with focus 0 leave this null and make no claim about where the focus is.
            if (expected != nullptr) {
                EXPECT_EQ(focused, expected);
            }
        } else {
            EXPECT_EQ(answer, IDOK);
            EXPECT_TRUE(BoxIds().empty());
        }
        // This holds for refused rows too. With start 2025-03-01 and end "tomorrow" the start is
        // valid by itself, yet both stored dates stay empty: the page must check both before it
        // writes either.
        EXPECT_EQ(query->GetTrendStartDate(), c.storedStart);
        EXPECT_EQ(query->GetTrendEndDate(), c.storedEnd);
    }
}

// Stored dates appear in the edits exactly as stored, time included. Clearing the end edit and
// pressing OK has to erase the stored end date, not leave the old one in place.
TEST_F(TrendPageTest, StoredDatesOpenInTheirEditsAndAnEmptyEndDateStoresNone) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
    query->SetTrendStartDate(L"2025-01-01");
    query->SetTrendEndDate(L"2025-06-30 12:00:00");
    EditChart(query, [&](HWND sheet, HWND p) {
        EXPECT_EQ(ControlText(p, kStartDate), L"2025-01-01");
        EXPECT_EQ(ControlText(p, kEndDate), L"2025-06-30 12:00:00");
        EXPECT_TRUE(Type(p, kEndDate, L""));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(query->GetTrendStartDate(), L"2025-01-01");
    EXPECT_EQ(query->GetTrendEndDate(), L"");
}

// Leaving the interval as it opened keeps a typed X label, while choosing another replaces it:
// "Opened per month" becomes "Week Starting" when Week is chosen. An empty Y label is filled with
// "Count" and a typed one such as "Defects" stays. A chart with no stored interval opens on Month,
// and accepting it stores that month even though nobody picked it.
TEST_F(TrendPageTest, TheIntervalLabelsTheXAxisUntilThePersonLabelsIt) {
    struct Case {
        const char *what;
        AdDbFunction_t stored;
        const wchar_t *xField;
        const wchar_t *xLabel;
        const wchar_t *yLabel;
        const wchar_t *shown;  // the interval the page opens with
        const wchar_t *chosen; // null: left as it opened
        AdDbFunction_t unit;
        const wchar_t *storedXField;
        const wchar_t *storedXLabel;
        const wchar_t *storedYLabel;
    };
    const Case cases[] = {
        {"a new chart counts by month", AD_FUNCTION_NONE, L"", L"", L"", L"Month", nullptr,
         AD_FUNCTION_MONTH, L"Month", L"Month Starting", L"Count"},
        {"a typed label survives", AD_FUNCTION_MONTH, L"Month", L"Opened per month", L"Defects",
         L"Month", nullptr, AD_FUNCTION_MONTH, L"Month", L"Opened per month", L"Defects"},
        {"another interval relabels", AD_FUNCTION_MONTH, L"Month", L"Opened per month", L"",
         L"Month", L"Week", AD_FUNCTION_WEEK, L"Week", L"Week Starting", L"Count"},
        {"years", AD_FUNCTION_DAY, L"Day", L"Day Starting", L"", L"Day", L"Year", AD_FUNCTION_YEAR,
         L"Year", L"Year Starting", L"Count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
        query->SetTrendIntervalFunc(c.stored);
        // The pointer is taken once and read again after the sheet has closed, so the test relies
        // on the page editing the query's own chart definition in place.
        AdChartDef *chart = query->GetChartDef();
        chart->XField = c.xField;
        chart->XAxisLabel = c.xLabel;
        chart->YAxisLabel = c.yLabel;
        EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_EQ(ControlText(p, kInterval), c.shown);
            // Sorted, and no blank entry.
            EXPECT_EQ(Entries(p, kInterval),
                      (std::vector<std::wstring>{L"Day", L"Month", L"Week", L"Year"}));
            EXPECT_TRUE(Type(p, kStartDate, L"2025-01-01"));
            if (c.chosen != nullptr) {
                EXPECT_TRUE(Choose(p, kInterval, c.chosen));
            }
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(query->GetTrendIntervalFunc(), c.unit);
        EXPECT_EQ(chart->XField, c.storedXField);
        EXPECT_EQ(chart->XAxisLabel, c.storedXLabel);
        EXPECT_EQ(chart->YAxisLabel, c.storedYLabel);
    }
}

// Both blocks edit the same query, so the second starts from what the first one left: platform as
// the second legend, with its column still sorted descending.
TEST_F(TrendPageTest, TheSecondLegendKeepsItsColumnUnlessTheFieldChanges) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
    query->GetChartDef()->Legend2Field = L"platform";
    // The sort is kept on the query's column, not in the chart definition. The page finds it there
    // and opens with "Descending".
    query->BuildField(L"platform")->SetSortType(AD_SORT_DESC);
    {
        // Only the sort changes: the stored sort stays.
        EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_EQ(ControlText(p, kLegend2), L"platform");
            EXPECT_EQ(ControlText(p, kLegend2Sort), L"Descending");
            std::vector<std::wstring> legends = Entries(p, kLegend2);
            // State is what the page stores as the first legend, so it must not be offered again
            // as the second.
            EXPECT_EQ(std::count(legends.begin(), legends.end(), L"State"), 0);
            EXPECT_EQ(std::count(legends.begin(), legends.end(), L""), 0);
            // Unlike the legend list, the sort list does have a blank entry.
            EXPECT_EQ(Entries(p, kLegend2Sort),
                      (std::vector<std::wstring>{L"", L"Ascending", L"Descending"}));
            EXPECT_TRUE(Type(p, kStartDate, L"2025-01-01"));
            EXPECT_TRUE(Choose(p, kLegend2Sort, L"Ascending"));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        AdQueryFieldDef *platform = query->LookupField(Defects()->GetFieldPath(L"platform", 0));
        ASSERT_NE(platform, nullptr);
        EXPECT_EQ(platform->GetSortType(), AD_SORT_DESC);
        // Accepting the same legend field must reuse the existing column; a count of 2 would mean
        // that platform had been added a second time.
        EXPECT_EQ(query->GetFieldCount(), 1);
    }
    {
        // Another field: the old column goes, the new one comes with the chosen sort.
        EditChart(query, [&](HWND sheet, HWND p) {
            EXPECT_TRUE(Type(p, kStartDate, L"2025-01-01"));
            EXPECT_TRUE(Choose(p, kLegend2, L"severity"));
            EXPECT_TRUE(Choose(p, kLegend2Sort, L"Ascending"));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(query->GetChartDef()->Legend2Field, L"severity");
        EXPECT_EQ(query->LookupField(Defects()->GetFieldPath(L"platform", 0)), nullptr);
        AdQueryFieldDef *severity = query->LookupField(Defects()->GetFieldPath(L"severity", 0));
        ASSERT_NE(severity, nullptr);
        EXPECT_EQ(severity->GetSortType(), AD_SORT_ASC);
        // One column out and one in, so the count is 1 again. A 2 would mean that the column of
        // the former legend was left behind.
        EXPECT_EQ(query->GetFieldCount(), 1);
    }
}

// The State comparison exists while the dialog is open, so the dialog's callback copies what it
// sees and the checks run later. Afterwards the comparison stays only if states were accepted. In
// the last row OK with nothing selected is refused, the dialog is then cancelled, and the query
// must have no trend filter.
TEST_F(TrendPageTest, SelectStatesEditsTheStateFilterAndNeverLeavesItEmpty) {
    struct Case {
        const char *what;
        // Zero-based, in the order the dialog lists the states: 1 is Opened and 2 is Resolved.
        std::vector<int> picks; // positions in the dialog's list of states
        bool ok;
        std::vector<std::wstring> stored; // empty: no state filter afterwards
    };
    const Case cases[] = {
        {"cancelled", {1}, false, {}},
        {"two states chosen", {1, 2}, true, {L"Opened", L"Resolved"}},
        {"OK without a state is refused, then cancelled", {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_driver.messageBoxes.clear();
        AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
        // The top node is an OR on purpose. A State comparison added inside it would widen the
        // result instead of narrowing it, so the page has to put a new AND node above both.
        AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_OR);
        query->BuildFilter(top, L"severity", AD_COMP_OP_EQ, L"1-Critical");
        // What the dialog worked on (the comparison may be gone afterwards).
        bool filterThere = false;
        AdCompOp_t operation = 0;
        AdFieldPath *field = nullptr;
        std::vector<std::wstring> offered;
        EditChart(query, [&](HWND sheet, HWND p) {
            // Queued from within the sheet's own callback and ahead of the click on the states
            // button, because the dialog is handled while that click is still in progress.
            m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
                EXPECT_EQ(request.templateId, LMDLG_IDD_LEGAL_VALUES);
                if (AdFieldFilter *during = query->GetTrendFilter()) {
                    filterThere = true;
                    operation = during->GetCompOp();
                    field = during->GetFieldPath();
                }
                HWND list = GetDlgItem(request.dialog, LMDLG_IDC_LEGAL_VALUES_LIST);
                for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
                    wchar_t text[128] = {};
                    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(text));
                    offered.emplace_back(text);
                }
                // The Ctrl key makes a click add to the selection; with plain clicks the second
                // pick would replace the first.
                for (int pick : c.picks)
                    EXPECT_TRUE(lumarc::mfc::ClickListBoxItem(list, pick, MK_CONTROL));
                // Without this click the dialog is still open when the callback ends, and it
                // closes as cancelled.
                if (c.ok) {
                    EXPECT_TRUE(ClickButton(request.dialog, IDOK));
                }
            });
            EXPECT_TRUE(ClickButton(p, kSelectStates));
            // The sheet itself is accepted in all rows, also after a cancelled states dialog, so
            // an empty State comparison left behind would show up in the query checked below.
            EXPECT_TRUE(Type(p, kStartDate, L"2025-01-01"));
            EXPECT_TRUE(ClickButton(sheet, IDOK));
        });
        // The dialog worked on a state comparison made for it.
        EXPECT_TRUE(filterThere);
        EXPECT_EQ(operation, AD_COMP_OP_IN);
        // Compares pointers, not names: the filter must refer to the same field path object that
        // the entity definition hands out.
        EXPECT_EQ(field, Defects()->GetFieldPath(L"State", 0));
        // The list is not alphabetical, and the positions in the picks depend on this order.
        EXPECT_EQ(offered, (std::vector<std::wstring>{L"Submitted", L"Opened", L"Resolved",
                                                      L"Closed", L"Duplicate"}));
        AdFieldFilter *states = query->GetTrendFilter();
        if (c.stored.empty()) {
            EXPECT_EQ(states, nullptr);
            // The filter tree is as it was.
            EXPECT_EQ(query->GetTopFilterNode(), top);
            EXPECT_EQ(top->NumChildren(), 1);
        } else {
            ASSERT_NE(states, nullptr);
            std::vector<std::wstring> values;
            for (INT_PTR i = 0; i < states->GetValues().GetSize(); ++i)
                values.emplace_back(states->GetValues()[i].GetString());
            EXPECT_EQ(values, c.stored);
            // Beside the query's own filter, under an AND.
            AdFilterNode *now = query->GetTopFilterNode();
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->GetBoolOp(), AD_BOOL_OP_AND);
            EXPECT_EQ(states->GetParent(), now);
            EXPECT_EQ(top->GetParent(), now);
        }
        // The store makes SQL of what is left either way.
        EXPECT_NO_THROW(query->GetSQL());
    }
}

// Each pop-up is opened from a different place, and its action is queued just before it opens. The
// edits must receive the date in the stored form, so 2024, month 3 and day 1 arrive as 2024-03-01.
TEST_F(TrendPageTest, TheDatePopUpFillsTheDateEdits) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
    std::vector<std::wstring> shownAtEnd;
    EditChart(query, [&](HWND sheet, HWND p) {
        // The right mouse button in the start date opens the pop-up; 1 March 2024 is chosen.
        m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
            EXPECT_EQ(request.templateId, LMDLG_IDD_DATE_POPUP);
            EnterDate(request.dialog, L"2024", 3, L"1");
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        });
        HWND start = GetDlgItem(p, kStartDate);
        // Press and release are both sent, as a real right click would do, so the test does not
        // depend on which of the two opens the pop-up.
        SendMessageW(start, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
        SendMessageW(start, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_EQ(ControlText(p, kStartDate), L"2024-03-01");

        // The end date's button opens it on the date typed there.
        EXPECT_TRUE(Type(p, kEndDate, L"6/30/2025"));
        m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
            // Read before the new date is entered, to prove that the pop-up understood the typed
            // 6/30/2025 and did not open on some other date.
            shownAtEnd = ShownDate(request.dialog);
            EnterDate(request.dialog, L"2025", 12, L"31");
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        });
        EXPECT_TRUE(ClickButton(p, kEndDateButton));
        EXPECT_EQ(ControlText(p, kEndDate), L"2025-12-31");

        // The start date's button too, and a cancelled pop-up leaves the date.
        EXPECT_TRUE(ClickButton(p, kStartDateButton));
        EXPECT_EQ(ControlText(p, kStartDate), L"2024-03-01");
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    // The third pop-up changes nothing, so this count is the proof that the start date's button
    // opened it at all.
    EXPECT_EQ(m_driver.dialogs.size(), 4u); // the sheet and three pop-ups
    EXPECT_EQ(shownAtEnd, (std::vector<std::wstring>{L"2025", L"6", L"30"}));
    EXPECT_EQ(query->GetTrendStartDate(), L"2024-03-01");
    EXPECT_EQ(query->GetTrendEndDate(), L"2025-12-31");
}

// Follows one sheet through a refused Next, an accepted Next, and Back twice. The message boxes
// are not cleared on the way, so the list of ids checked at the end covers the whole walk.
TEST_F(TrendPageTest, InTheWizardNextChecksAndWritesAndBackWritesNothing) {
    OpenNewChart(L"Opened per week", [&](CChartProperites &sheet) {
        AdQueryDefPtr query = sheet.m_queryDef;
        HWND page = ToParameters(sheet, kTrendKind);
        // A failed ASSERT returns from this callback alone, which is enough to keep the steps
        // below from acting on the wrong page.
        ASSERT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pTrendPage));
        EXPECT_TRUE(Checked(page, kShowTotals));
        EXPECT_FALSE(IsEnabled(page, kCumulative));

        // Next without a start date stays, and the parameters are not accepted.
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_EQ(BoxIds(), std::vector<UINT>{1687});
        EXPECT_EQ(ActivePage(sheet), page);
        EXPECT_EQ(sheet.m_parametersAccepted, 0);
        // The accepted Next further down writes State here, so an empty value shows that the
        // refused one stopped before writing.
        EXPECT_EQ(query->GetChartDef()->Legend1Field, L"");

        EXPECT_TRUE(Type(page, kStartDate, L"3/1/2024"));
        EXPECT_TRUE(Choose(page, kInterval, L"Week"));
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        EXPECT_NE(ActivePage(sheet), page);
        EXPECT_EQ(sheet.m_parametersAccepted, 1);
        EXPECT_EQ(query->GetTrendStartDate(), L"2024-03-01");
        EXPECT_EQ(query->GetTrendType(), AD_TREND_TOTALS);
        EXPECT_EQ(query->GetTrendIntervalFunc(), AD_FUNCTION_WEEK);
        EXPECT_EQ(query->GetTrendField(), Defects()->GetFieldPath(L"State", 0));
        AdChartDef *chart = query->GetChartDef();
        EXPECT_EQ(chart->XField, L"Week");
        EXPECT_EQ(chart->XAxisLabel, L"Week Starting");
        EXPECT_EQ(chart->YAxisLabel, L"Count");
        EXPECT_EQ(chart->Legend1Field, L"State");

        // Back to the page, a bad date typed, and Back again: nothing is checked or written.
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
        ASSERT_EQ(ActivePage(sheet), page);
        // The edit still has the text as it was typed, although the query already holds
        // 2024-03-01: coming back to the page does not refill it from the query.
        EXPECT_EQ(ControlText(page, kStartDate), L"3/1/2024");
        EXPECT_TRUE(Type(page, kStartDate, L"not a date"));
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
        EXPECT_NE(ActivePage(sheet), page);
        // Still just the box from the first Next. A second id would mean that Back had checked the
        // bad date.
        EXPECT_EQ(BoxIds(), std::vector<UINT>{1687});
        EXPECT_EQ(query->GetTrendStartDate(), L"2024-03-01");
    });
}

// The stored legend, platform, is deliberately not among the favourites. With the list cut down to
// favourites, the reopened page has to add it, or the selection would be lost and Next would store
// another legend.
TEST_F(TrendPageTest, AStoredSecondLegendMissingFromTheFavouritesIsAddedWhenThePageOpensAgain) {
    StoreFavoriteChartFields(L"Defect", {L"severity", L"priority"});
    OpenNewChart(
        L"By platform",
        [&](CChartProperites &sheet) {
            HWND page = ToParameters(sheet, kTrendKind);
            EXPECT_EQ(Selected(page, kLegend2), L"platform");
            // Only the favourites, then back to the chart kind and on to the page again: its
            // window (and date editors) are made anew, with "Show All Fields" still off.
            EXPECT_TRUE(ClickButton(page, kShowAllFields));
            // One click switched the box off, so the page had opened with all fields shown.
            EXPECT_FALSE(Checked(page, kShowAllFields));
            EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZBACK));
            // The handle has to be fetched again, since the old one belongs to a window that no
            // longer exists.
            page = ToParameters(sheet, kTrendKind);
            ASSERT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pTrendPage));
            EXPECT_FALSE(Checked(page, kShowAllFields));
            // The two favourites plus the stored legend, sorted together; platform is merged into
            // the order, not appended.
            EXPECT_EQ(Entries(page, kLegend2),
                      (std::vector<std::wstring>{L"platform", L"priority", L"severity"}));
            EXPECT_EQ(Selected(page, kLegend2), L"platform");
            // And the date editors of the new window work.
            EXPECT_TRUE(Type(page, kStartDate, L"1/2/2025"));
            EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
            EXPECT_EQ(sheet.m_queryDef->GetTrendStartDate(), L"2025-01-02");
            EXPECT_EQ(sheet.m_queryDef->GetChartDef()->Legend2Field, L"platform");
        },
        L"Defect", [](AdQueryDefPtr chart) { chart->GetChartDef()->Legend2Field = L"platform"; });
}

TEST_F(TrendPageTest, HelpShowsTheTrendTopic) {
    AdQueryDefPtr query = ChartQuery(AD_TREND_TOTALS);
    EditChart(query, [&](HWND, HWND p) { // The person is in the interval list and presses F1.
        ::SetFocus(GetDlgItem(p, kInterval));
        lumarc::mfc::PressKey(GetDlgItem(p, kInterval), VK_F1);
    });
    // Has to stop the test here, because calling back() on an empty list is undefined.
    ASSERT_FALSE(m_driver.helpCalls.empty());
    EXPECT_EQ(m_driver.helpCalls.back().file, L"lm_native_client/parameters_dlg_trend_chart.htm");
}

} // namespace
} // namespace chartparams_test
