// The fixture of the chart sheet's tests: alice logged on to the sample installation, chart
// queries built as the workspace builds them, and what a person reads off the sheet - its
// caption, its pages in order, the page on show, its buttons - while the UI driver holds it.
#pragma once

#include "DeskClientFixture.h"
#include "DialogControls.h"

#include <CChartProperites.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/text.h>

#include <functional>
#include <string>
#include <vector>

namespace chartsheet_test {

// Controls and commands the tests use.
// The chart-kind page.
inline constexpr int kDistribution = 5249;
inline constexpr int kTrend = 5250;
inline constexpr int kAging = 5251;
inline constexpr int kExplanation = 5252;
inline constexpr int kRunQuery = 5284;
// The labels page.
inline constexpr int kTitle = 5138;
inline constexpr int kFooter = 5139;
inline constexpr int kLegend = 5140;
inline constexpr int kYLabel = 5142;
// The type page's radios and each preview's frame and window.
inline constexpr int kBar = 5147;
inline constexpr int kArea = 5149;
inline constexpr int kPie = 5150;
inline constexpr int kPreviewFrame = 5137;
inline constexpr int kPreviewId = 100;
// The style pages.
inline constexpr int kAdjacent = 5154;
inline constexpr int kSeparated = 5153;
inline constexpr int kPieValue = 5159;
inline constexpr int kCutoff = 5160;
inline constexpr int kPercentile = 5161;
inline constexpr int kApply = 5162;
inline constexpr int kDataOrder = 5163;
inline constexpr int kDescending = 5164;
inline constexpr int kAscending = 5165;
// The distribution page (its lists).
inline constexpr int kXField = 5119;
inline constexpr int kFunction = 5106;
// The tabs of an existing chart's sheet.
inline constexpr int kLabelsTab = 1;
inline constexpr int kTypesTab = 2;
inline constexpr int kStyleTab = 3;
// Commands of the chart window and the workspace tree.
inline constexpr UINT kEditProperties = 33144;
inline constexpr UINT kSave = 33167;

class ChartSheetTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // A new chart query on the record type (or family) of that name, as the workspace builds it.
    AdQueryDefPtr NewChart(const wchar_t *recordType = L"Defect");
    // A distribution chart of defects by severity, counting their ids.
    AdQueryDefPtr SeverityChart();
    // A grid query on defects showing the headline.
    AdQueryDefPtr GridQuery();

    // The person acts on the next sheet shown.
    void OnSheet(std::function<void(HWND sheet)> act);
    // Runs the sheet that edits an existing chart, as the chart document runs it: its answer.
    INT_PTR EditChart(AdQueryDefPtr working, std::function<void(HWND sheet)> act);
};

// What a person reads off a sheet and does on it (also for tests with other fixtures).
//
// The person acts on the next sheet the driver is handed.
void OnSheetOf(lumarc::mfc::RecordingUiDriver &driver, std::function<void(HWND sheet)> act);
CChartProperites *SheetOf(HWND sheet);
// The pages' classes, in order.
std::vector<std::string> Pages(HWND sheet);
// The class of the page on show, and its window.
std::string ActivePage(HWND sheet);
HWND CurrentPage(HWND sheet);
std::wstring Caption(HWND window);
// Whether the sheet's button (or a page's control) is there, shown and usable.
bool Usable(HWND dialog, int id);
using deskpanes_test::Checked;
// Chooses the entry of list `id` that reads exactly `text`, as a click would.
bool ChooseText(HWND page, int id, const std::wstring &text);
// A tab click on page `index` of a sheet that is not a wizard.
void ClickTab(HWND sheet, int index);

} // namespace chartsheet_test
