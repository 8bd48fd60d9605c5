// The chart sheet tests' fixture (ChartSheetFixture.h).
#include "ChartSheetFixture.h"

#include "CUtils.h"

#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <lumarc/mfc/user_actions.h>

namespace chartsheet_test {

using lumarc::mfc::DialogRequest;

// The base fixture goes first because the log-on works on what it prepares. A failed assertion
// here makes GoogleTest skip the test body, so no test runs without a log-on.
void ChartSheetTest::SetUp() {
    DeskClientTest::SetUp();
    ASSERT_TRUE(LogOn());
}

AdQueryDefPtr ChartSheetTest::NewChart(const wchar_t *recordType) {
    AdEntityDef *entityDef = GetEntityDefOrFamily(Session(), recordType);
    EXPECT_NE(entityDef, nullptr) << "no record type " << lumarc::text::ToUtf8(recordType);
    return CUtils(Session()).BuildQueryDef(1, 0, entityDef, nullptr);
}

AdQueryDefPtr ChartSheetTest::SeverityChart() {
    AdQueryDefPtr chart = NewChart();
    CUtils utils(Session());
    utils.AddFieldToQuery(chart, L"severity");
    utils.AddFieldToQuery(chart, L"id");
    chart->GetChartDef()->XField = L"severity";
    chart->GetChartDef()->YField = L"id";
    // Field positions run from 1 to GetFieldCount() inclusive. The field is looked up by its
    // path's name, so the code does not depend on where AddFieldToQuery put it, and fields without
    // a path are passed over.
    for (int position = 1; position <= chart->GetFieldCount(); ++position) {
        AdQueryFieldDef *field = chart->GetField(position);
        if (field->GetFieldPath() != nullptr && field->GetFieldPath()->GetName() == L"id")
            field->SetAggregate(AD_AGGREGATE_COUNT);
    }
    return chart;
}

AdQueryDefPtr ChartSheetTest::GridQuery() {
    AdQueryDefPtr query =
        CUtils(Session()).BuildQueryDef(0, 0, GetEntityDefOrFamily(Session(), L"Defect"), nullptr);
    CUtils(Session()).AddFieldToQuery(query, L"headline");
    return query;
}

void ChartSheetTest::OnSheet(std::function<void(HWND sheet)> act) {
    OnSheetOf(m_driver, std::move(act));
}

void OnSheetOf(lumarc::mfc::RecordingUiDriver &driver, std::function<void(HWND sheet)> act) {
    // The action is only queued here and runs once the driver is handed a dialog. It is moved into
    // the closure because it outlives this call, so anything it captures by reference must live
    // until then. The assertion leaves only this lambda: for a dialog that is not a property
    // sheet, act does not run.
    driver.dialogActions.push_back([act = std::move(act)](const DialogRequest &request) {
        ASSERT_TRUE(request.propertySheet);
        act(request.dialog);
    });
}

// The action must be queued before DoModal, which returns only after the sheet has closed.
INT_PTR ChartSheetTest::EditChart(AdQueryDefPtr working, std::function<void(HWND sheet)> act) {
    OnSheet(std::move(act));
    CChartProperites sheet(Session(), working, nullptr, 0, nullptr, nullptr);
    return sheet.DoModal();
}

CChartProperites *SheetOf(HWND sheet) {
    // FromHandlePermanent finds only windows that already have an MFC object and makes no
    // temporary one. The result is null for such a window and for an object of another class.
    return DYNAMIC_DOWNCAST(CChartProperites, CWnd::FromHandlePermanent(sheet));
}

std::vector<std::string> Pages(HWND sheet) {
    std::vector<std::string> pages;
    CChartProperites *object = SheetOf(sheet);
    if (object == nullptr)
        return pages;
    for (int i = 0; i < object->GetPageCount(); ++i)
        pages.push_back(object->GetPage(i)->GetRuntimeClass()->m_lpszClassName);
    return pages;
}

std::string ActivePage(HWND sheet) {
    CWnd *page = CWnd::FromHandlePermanent(CurrentPage(sheet));
    return page != nullptr ? page->GetRuntimeClass()->m_lpszClassName : "";
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

std::wstring Caption(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 255);
    return text;
}

bool Usable(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    // IsWindowVisible also looks at the parents, so a control on a hidden page counts as not
    // usable.
    return control != nullptr && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

bool ChooseText(HWND page, int id, const std::wstring &text) {
    HWND list = ::GetDlgItem(page, id);
    // Starting at -1 searches the whole list from its first entry. No match gives CB_ERR, which is
    // -1, so the index check below turns it into false.
    const auto index = static_cast<int>(::SendMessageW(
        list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
    return index >= 0 && lumarc::mfc::ChooseItem(list, index);
}

void ClickTab(HWND sheet, int index) {
    ::SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

} // namespace chartsheet_test
