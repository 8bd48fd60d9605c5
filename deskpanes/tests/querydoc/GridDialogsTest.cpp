// The result grid's "Export Grid" and "Create Report" dialogs driven as a person: the file chosen
// through the file dialog, the refusals of OK, the delimiter and rows chosen, help; no report
// format chosen is refused.
#include "QueryDocFixture.h"

#include "CGridExport.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <afxcmn.h>

namespace querydoc_test {
namespace {

using gridexport::kAllRows;
using gridexport::kBrowse;
using gridexport::kDelimiter;
using gridexport::kExportHelp;
using gridexport::kFileName;
using gridexport::kFormatTree;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;

// The child of a tree entry (the roots when `parent` is null) with that label, its folder opened
// as a person opens it.
HTREEITEM Entry(HWND window, HTREEITEM parent, const std::wstring &label) {
    auto *tree = dynamic_cast<CTreeCtrl *>(CWnd::FromHandle(window));
    if (tree == nullptr)
        return nullptr;
    // A folder shown open before its entries were read is closed and opened again.
    if (parent != nullptr && (tree->GetItemState(parent, TVIS_EXPANDED) & TVIS_EXPANDED) != 0)
        lumarc::mfc::ClickTreeButton(window, parent);
    if (parent != nullptr)
        lumarc::mfc::ClickTreeButton(window, parent);
    HTREEITEM child = parent != nullptr ? tree->GetChildItem(parent) : tree->GetRootItem();
    for (; child != nullptr; child = tree->GetNextSiblingItem(child))
        if (label == std::wstring(tree->GetItemText(child)))
            return child;
    return nullptr;
}

TEST_F(QueryDocTest, ExportGridAsksForAFileAndOneDelimiterCharacter) {
    const std::wstring chosen = L"/tmp/querydoc-grid.txt";
    m_driver.fileDialogAnswers.push_back(chosen);
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, 162u);
        HWND dialog = request.dialog;
        EXPECT_EQ(ControlText(dialog, kDelimiter), L"<tab>");
        // Nothing to write to yet.
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        ASSERT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(ClickButton(dialog, kBrowse));
        EXPECT_EQ(ControlText(dialog, kFileName), chosen);
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(dialog, kDelimiter), L";;"));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        ASSERT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(ClickButton(dialog, kExportHelp));
        EXPECT_TRUE(lumarc::mfc::ChooseItem(GetDlgItem(dialog, kDelimiter), 6));
        EXPECT_TRUE(ClickButton(dialog, kAllRows));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CGridExport dialog(&Frame());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strFileName, CString(chosen.c_str()));
    EXPECT_EQ(dialog.m_strDelimiter, CString(L"|"));
    EXPECT_EQ(dialog.m_nRows, 1);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"Please enter a file name",
                                                  L"The delimiter can only be one character."}));
    ASSERT_EQ(m_driver.fileDialogs.size(), 1u);
    EXPECT_FALSE(m_driver.fileDialogs[0].open);
    EXPECT_EQ(m_driver.fileDialogs[0].title, L"Export query");
    EXPECT_EQ(m_driver.fileDialogs[0].defaultExtension, L"txt");
    EXPECT_EQ(m_driver.fileDialogs[0].filter, L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/export_grid_dialog.htm");

    // "<newline>" and "<tab>" become the characters; Cancel keeps what was there.
    struct Case {
        int choice;
        const wchar_t *delimiter;
    } cases[] = {{0, L"\t"}, {7, L"\n"}};
    for (const Case &c : cases) {
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(request.dialog, kFileName), L"out.txt"));
            EXPECT_TRUE(lumarc::mfc::ChooseItem(GetDlgItem(request.dialog, kDelimiter), c.choice));
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        });
        CGridExport again(&Frame());
        ASSERT_EQ(again.DoModal(), IDOK);
        EXPECT_EQ(again.m_strDelimiter, CString(c.delimiter));
        EXPECT_EQ(again.m_nRows, 0);
    }
    CGridExport cancelled(&Frame());
    cancelled.m_strFileName = L"kept.txt";
    m_driver.dialogActions.push_back([](const DialogRequest &request) {
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(request.dialog, kFileName), L"other.txt"));
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_strFileName, CString(L"kept.txt"));
}

TEST_F(QueryDocTest, CreateReportRefusesAnEmptyChoiceAndShowsItsHelp) {
    AdSessionPtr alice = Session();
    AdEntityDef *defect = GetEntityDef(alice, L"Defect");
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, 173u);
        HWND dialog = request.dialog;
        // The picker lists the workspace under its root.
        EXPECT_NE(
            Entry(GetDlgItem(dialog, kFormatTree), nullptr, L"Workspace: Queries, Charts, Reports"),
            nullptr);
        // Nothing chosen: an empty path names no format, and the dialog stays.
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        ASSERT_TRUE(IsWindow(dialog));
        PostMessageW(dialog, WM_COMMAND, ID_HELP, 0);
        lumarc::mfc::PumpMessages();
        EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    CSelectFormat dialog(alice, defect, &Frame());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_lFormatDbId, 0);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Error: Invalid Report Format."});
    ASSERT_FALSE(m_driver.helpCalls.empty());
    EXPECT_EQ(m_driver.helpCalls.back().file, L"lm_native_client/create_report_dialog.htm");
}

} // namespace
} // namespace querydoc_test
