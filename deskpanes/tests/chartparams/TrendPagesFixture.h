// What the tests of the trend and aging chart pages share beyond the chart pages' fixture: chart
// queries on defects of a trend type, the sheet that edits such a chart shown with the person
// acting on its first page (the chart's parameters), and the message boxes by their string ids.
#pragma once

#include "ChartParamsFixture.h"
#include "DialogControls.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <CChartProperites.h>
#include <CPMaskEdit.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>

#include <functional>
#include <string>
#include <vector>

namespace chartparams_test {

using deskpanes_test::Checked;

// The chart-kind page's choices of a trend or an aging chart, and both parameter pages' "Show
// cumulative counts" box.
constexpr int kTrendKind = 5250;
constexpr int kAgingKind = 5251;
constexpr int kCumulative = 5132;

class TrendPagesTest : public ChartParamsTest {
protected:
    AdEntityDef *Defects() { return GetEntityDefOrFamily(Session(), L"Defect"); }

    // A chart query on defects of that trend type.
    AdQueryDefPtr ChartQuery(AdTrendType_t type) {
        AdQueryDefPtr query = BuildQueryDef(Session(), Defects(), 1);
        query->SetTrendType(type);
        return query;
    }

    // Shows the sheet that edits the chart `query` (made from the grid query `source`, when
    // given); the person acts with `act` on it and on its parameters page. A sheet still open
    // afterwards is cancelled. The sheet's answer.
    INT_PTR EditChart(const AdQueryDefPtr &query, const std::function<void(HWND, HWND)> &act,
                      const AdQueryDefPtr &source = AdQueryDefPtr()) {
        m_driver.dialogActions.push_back([act](const lumarc::mfc::DialogRequest &request) {
            HWND current =
                reinterpret_cast<HWND>(SendMessageW(request.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
            ASSERT_NE(current, nullptr);
            act(request.dialog, current);
        });
        CChartProperites sheet(Session(), query, nullptr, 0, &Frame(), source);
        return sheet.DoModal();
    }

    // On the chart-kind page of the wizard, picks trend (`kind` kTrendKind) or aging
    // (kAgingKind) and goes on; the page the sheet shows then.
    static HWND ToParameters(CChartProperites &sheet, int kind) {
        EXPECT_TRUE(lumarc::mfc::ClickButton(ActivePage(sheet), kind));
        EXPECT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        return ActivePage(sheet);
    }

    // The date pop-up as a person reads it (year, month 1-12, day) and fills it.
    static std::vector<std::wstring> ShownDate(HWND popup) {
        const LRESULT month =
            SendMessageW(GetDlgItem(popup, LMDLG_IDC_DATE_MONTH), CB_GETCURSEL, 0, 0);
        return {ControlText(popup, LMDLG_IDC_DATE_YEAR), std::to_wstring(month + 1),
                ControlText(popup, LMDLG_IDC_DATE_DAY)};
    }
    static void EnterDate(HWND popup, const wchar_t *year, int month, const wchar_t *day) {
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(popup, LMDLG_IDC_DATE_YEAR), year));
        EXPECT_TRUE(lumarc::mfc::ChooseItem(GetDlgItem(popup, LMDLG_IDC_DATE_MONTH), month - 1));
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(popup, LMDLG_IDC_DATE_DAY), day));
    }

    static bool Type(HWND page, int id, const std::wstring &text) {
        return lumarc::mfc::TypeText(GetDlgItem(page, id), text) != FALSE;
    }
};

} // namespace chartparams_test
