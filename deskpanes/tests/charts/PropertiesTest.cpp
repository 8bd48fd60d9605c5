// The chart window's "Edit properties" (33144) as a person uses it: the chart property sheet over
// the open chart; Cancel runs the chart again from its unchanged definition, OK takes the edited
// definition into the item, runs it again and draws it anew.
#include "ChartFixture.h"

#include <CChartProperites.h>
#include <DeskpanesIds.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace charts_test {
namespace {

constexpr UINT kEditProperties = 33144;
// The labels page (the sheet's second tab) and its title.
constexpr int kLabelsTab = 1;
constexpr int kTitle = 5138;

class PropertiesTest : public ChartTest {
protected:
    // The person acts on the next sheet shown.
    void OnSheet(std::function<void(HWND sheet)> act) {
        m_driver.dialogActions.push_back(
            [act = std::move(act)](const lumarc::mfc::DialogRequest &request) {
                ASSERT_TRUE(request.propertySheet);
                act(request.dialog);
            });
    }
    size_t Executions() { return m_app->Requests(UM_BEFOREDBACCESS).size(); }
};

TEST_F(PropertiesTest, CancelRunsTheChartAgainAndOkTakesTheEditAndDrawsItAnew) {
    SaveChart(L"Edited", [](AdQueryDefPtr query) {
        BySeverity(query);
        query->GetChartDef()->Title = L"Before";
    });
    CChartDoc *document = Open(L"Edited");
    ASSERT_NE(document, nullptr);
    CPChartObj *chart = ChartOf(document);
    chart->SetFocus();
    EXPECT_TRUE(StateOf(kEditProperties).enabled) << "alice's own chart";
    const Drawn drawn = DrawnValues(*chart);

    size_t before = Executions();
    OnSheet([](HWND sheet) {
        ::SendMessageW(sheet, PSM_SETCURSEL, kLabelsTab, 0);
        HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(page, kTitle), L"Dropped"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(sheet, IDCANCEL));
    });
    Pick(kEditProperties);
    ASSERT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_EQ(Executions(), before + 1);
    EXPECT_EQ(document->GetChartDef()->Title, CString(L"Before"));
    EXPECT_EQ(chart->GetHeader(), CString(L"Before"));
    EXPECT_EQ(DrawnValues(*chart), drawn);

    before = Executions();
    OnSheet([](HWND sheet) {
        ::SendMessageW(sheet, PSM_SETCURSEL, kLabelsTab, 0);
        HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(page, kTitle), L"After"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(sheet, IDOK));
    });
    Pick(kEditProperties);
    ASSERT_EQ(m_driver.dialogs.size(), 2u);
    EXPECT_EQ(Executions(), before + 1);
    EXPECT_EQ(document->GetChartDef()->Title, CString(L"After"));
    EXPECT_EQ(chart->GetHeader(), CString(L"After"));
    EXPECT_EQ(DrawnValues(*chart), drawn);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
}

} // namespace
} // namespace charts_test
