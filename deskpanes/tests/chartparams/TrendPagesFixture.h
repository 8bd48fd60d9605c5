// What the tests of the trend and aging chart pages share: alice logged on to the sample
// installation, chart queries on defects, the page shown in a sheet that the person drives
// through the UI driver, and the message boxes shown by their string ids.
#pragma once

#include "DeskClientFixture.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <DeskpanesState.h>
#include <afxdlgs.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>

#include <functional>
#include <string>
#include <vector>

namespace chartparams_test {

class TrendPagesTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override {
        DeskClientTest::SetUp();
        ASSERT_TRUE(LogOn());
        // The chart sheet loads the words from the string table as it opens.
        deskpanes::LoadChartWords();
    }

    AdSessionPtr Session() { return m_app->GetSession(); }
    AdEntityDef *Defects() { return GetEntityDefOrFamily(Session(), L"Defect"); }

    // A chart query on defects of that trend type.
    AdQueryDefPtr ChartQuery(AdTrendType_t type) {
        AdQueryDefPtr query = BuildQueryDef(Session(), Defects(), 1);
        query->SetTrendType(type);
        return query;
    }

    // Shows `page` in a tabbed sheet; the person acts on it with `act` (given the sheet and the
    // page's window). A sheet still open afterwards is cancelled. The sheet's answer.
    INT_PTR RunInSheet(CPropertyPage &page, const std::function<void(HWND, HWND)> &act) {
        m_driver.dialogActions.push_back([act](const lumarc::mfc::DialogRequest &request) {
            HWND current =
                reinterpret_cast<HWND>(SendMessageW(request.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
            ASSERT_NE(current, nullptr);
            act(request.dialog, current);
        });
        CPropertySheet sheet(L"Chart Properties", &Frame());
        sheet.AddPage(&page);
        return sheet.DoModal();
    }

    // The string ids of the message boxes shown so far, in order.
    std::vector<UINT> BoxIds() const {
        std::vector<UINT> ids;
        for (const auto &box : m_driver.messageBoxes)
            ids.push_back(box.stringId);
        return ids;
    }

    // The person picks the entry that reads `text` in combo box `id`.
    static bool Choose(HWND page, int id, const std::wstring &text) {
        HWND list = GetDlgItem(page, id);
        auto index =
            static_cast<int>(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text.c_str())));
        return index >= 0 && lumarc::mfc::ChooseItem(list, index);
    }
    static bool Type(HWND page, int id, const std::wstring &text) {
        return lumarc::mfc::TypeText(GetDlgItem(page, id), text);
    }
    static bool Checked(HWND page, int id) {
        return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)); }
    // The entries of a combo box, in order.
    static std::vector<std::wstring> Entries(HWND page, int id) {
        HWND list = GetDlgItem(page, id);
        std::vector<std::wstring> entries;
        auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            entries.emplace_back(text);
        }
        return entries;
    }
};

} // namespace chartparams_test
