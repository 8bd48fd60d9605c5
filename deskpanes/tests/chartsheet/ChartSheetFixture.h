// The fixture of the chart sheet's tests: alice logged on to the sample installation, chart
// queries built as the workspace builds them, and what a person reads off the sheet - its
// caption, its pages in order, the page on show, its buttons - while the UI driver holds it.
#pragma once

#include "DeskClientFixture.h"

#include <CChartProperites.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/text.h>

#include <functional>
#include <string>
#include <vector>

namespace chartsheet_test {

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
bool Checked(HWND dialog, int id);
// Chooses the entry of list `id` that reads exactly `text`, as a click would.
bool ChooseText(HWND page, int id, const std::wstring &text);
// A tab click on page `index` of a sheet that is not a wizard.
void ClickTab(HWND sheet, int index);

} // namespace chartsheet_test
