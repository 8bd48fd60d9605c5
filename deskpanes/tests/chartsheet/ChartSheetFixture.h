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

    static CChartProperites *SheetOf(HWND sheet);
    // The pages' classes, in order.
    static std::vector<std::string> Pages(HWND sheet);
    // The class of the page on show, and its window.
    static std::string ActivePage(HWND sheet);
    static HWND CurrentPage(HWND sheet);
    static std::wstring Caption(HWND window);
    // Whether the sheet's button (or a page's control) is there, shown and usable.
    static bool Usable(HWND dialog, int id);
    static bool Checked(HWND dialog, int id);
    // Chooses the entry of list `id` that reads exactly `text`, as a click would.
    static bool ChooseText(HWND page, int id, const std::wstring &text);
    // A tab click on page `index` of a sheet that is not a wizard.
    static void ClickTab(HWND sheet, int index);
};

} // namespace chartsheet_test
