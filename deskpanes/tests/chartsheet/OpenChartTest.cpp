// The sheet over a chart a person has open: picked from the chart window's "Edit properties"
// command, its previews show the chart's own data and follow each change; OK keeps the edit in
// the chart and a save writes it (read back with the sqlite3 shell); Cancel changes nothing.
#include "ChartFixture.h"
#include "ChartSheetFixture.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace chartsheet_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::TypeText;

class OpenChartTest : public charts_test::ChartTest {
protected:
    static CPChartObj *PreviewOf(HWND page) {
        return DYNAMIC_DOWNCAST(CPChartObj,
                                CWnd::FromHandlePermanent(::GetDlgItem(page, kPreviewId)));
    }
    // Whether the stored item's data holds `text`, as the sqlite3 shell finds it.
    static bool StoredHolds(long id, const std::string &text) {
        return Stored("SELECT instr(data, CAST('" + text +
                      "' AS BLOB)) > 0 FROM buckets WHERE dbid = " + std::to_string(id) + ";") ==
               "1\n";
    }
};

TEST_F(OpenChartTest, PreviewsShowTheChartsDataAndOkKeepsTheEditForTheSave) {
    const long id = SaveChart(L"By severity", BySeverity);
    CChartDoc *document = Open(L"By severity");
    ASSERT_NE(document, nullptr);
    CPChartObj *chart = ChartOf(document);
    ASSERT_NE(chart, nullptr);
    const Drawn drawn = DrawnValues(*chart);
    ASSERT_FALSE(drawn.empty()) << "the sample's defects by severity";
    ASSERT_FALSE(StoredHolds(id, "Severities at a glance"));

    OnSheetOf(m_driver, [&](HWND sheet) {
        EXPECT_EQ(Caption(sheet), L"Distribution Chart");
        EXPECT_EQ(SheetOf(sheet)->m_pChartObj, chart);
        // The bar's style page first, so that it is made again below.
        ClickTab(sheet, 3);
        ASSERT_EQ(ActivePage(sheet), "CBarStyle");
        ClickTab(sheet, 2);
        HWND types = CurrentPage(sheet);
        CPChartObj *preview = PreviewOf(types);
        ASSERT_NE(preview, nullptr);
        EXPECT_NE(preview, chart);
        EXPECT_EQ(preview->GetKind(), 1);
        EXPECT_EQ(DrawnValues(*preview), drawn);
        ASSERT_TRUE(ClickButton(types, kPie));
        EXPECT_EQ(preview->GetChartType(), 3) << "drawn again as a pie";

        ClickTab(sheet, 3);
        ASSERT_EQ(ActivePage(sheet), "CPieStyle");
        CPChartObj *piePreview = PreviewOf(CurrentPage(sheet));
        ASSERT_NE(piePreview, nullptr);
        EXPECT_EQ(DrawnValues(*piePreview), drawn);

        // Back to bars and to pie again: each style page is made anew, and so is its preview,
        // which shows the chart's data again.
        for (int radio : {kBar, kPie}) {
            ClickTab(sheet, 2);
            ASSERT_TRUE(ClickButton(CurrentPage(sheet), radio));
            ClickTab(sheet, 3);
            CPChartObj *again = PreviewOf(CurrentPage(sheet));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(DrawnValues(*again), drawn) << ActivePage(sheet);
        }

        ClickTab(sheet, 1);
        ASSERT_TRUE(TypeText(::GetDlgItem(CurrentPage(sheet), kTitle), L"Severities at a glance"));
        EXPECT_TRUE(ClickButton(sheet, IDOK));
    });
    Pick(kEditProperties);
    ASSERT_EQ(m_driver.dialogs.size(), 1u);
    AdChartDef *kept = document->GetQueryDef()->GetChartDef();
    EXPECT_EQ(kept->ChartType, 3);
    EXPECT_EQ(kept->Title, CString(L"Severities at a glance"));
    EXPECT_EQ(DrawnValues(*chart), drawn) << "the same data, drawn again";

    // Cancel: nothing changes.
    OnSheetOf(m_driver, [&](HWND sheet) {
        ClickTab(sheet, 2);
        ASSERT_TRUE(ClickButton(CurrentPage(sheet), kBar));
        EXPECT_TRUE(ClickButton(sheet, IDCANCEL));
    });
    Pick(kEditProperties);
    EXPECT_EQ(document->GetQueryDef()->GetChartDef()->ChartType, 3);

    // The person saves the item from the tree: the store holds the new title.
    HTREEITEM entry = EntryOf(L"By severity");
    ASSERT_NE(entry, nullptr);
    Workspace().SelectItem(entry);
    Workspace().SendMessage(WM_COMMAND, kSave, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(StoredHolds(id, "Severities at a glance"));
}

} // namespace
} // namespace chartsheet_test
