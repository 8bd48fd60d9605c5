// The "Choose Item" dialog as a person uses it: what OK and a double click choose, the refusal
// of folders, help, the layout after a resize, and the definitions it hands back.
#include "PickerFixture.h"

#include "CSelectWkspDlg.h"
#include "DeskpanesStrings.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>

namespace picker_test {
namespace {

using lumarc::mfc::ClickButton;

// Each test starts from the same small workspace, the personal folder holding Sales and Sales
// holding one query, so a path or id that the dialog hands back can be compared with sales_,
// chosen_ and the path helpers below.
class SelectDialogTest : public PickerTest {
protected:
    // The order matters: the base fixture is set up before its session and personal folder are
    // used, and Sales is made before the query that takes its id as parent.
    void SetUp() override {
        PickerTest::SetUp();
        sales_ = Folder(Session(), PersonalId(), L"Sales");
        // A name with the store's escape character and a trailing "*", which is no mark here.
        chosen_ =
            Query(Session(), sales_, L"50% done*", L"Defect", AD_BUCKET_TYPE_QUERY, L"SELECT 50");
    }

    // Paths are labels joined with backslashes, beginning at the personal folder's label and not
    // at the tree's root. The same string finds an entry in the tree and is the expected answer of
    // GetSelectedName, so "50% done*" has to come back exactly as typed, neither escaped nor
    // shortened.
    std::wstring SalesPath() { return PersonalLabel() + L"\\Sales"; }
    std::wstring ChosenPath() { return SalesPath() + L"\\50% done*"; }

    // Opens the folders down to the chosen query as a person does.
    void OpenSales(const TreeView &tree) {
        // Parent before child: Sales is looked up only after the personal folder has been opened.
        // A failed ASSERT returns from this helper alone, so the action that called it still runs
        // its next step.
        ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
        ASSERT_TRUE(tree.Open(tree.Entry(SalesPath())));
    }

    long sales_ = 0;
    // The id GetID must give for the query; GetID gives 0 when nothing was chosen, so the two
    // outcomes cannot be confused.
    long chosen_ = 0;
};

TEST_F(SelectDialogTest, OkOnAFolderKeepsTheDialogOpenAndOkOnALeafChoosesItsPathAndId) {
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::GRID_QUERIES,
                          &Frame());
    // The lambda plays the person while the dialog is up, and Run returns the dialog's answer once
    // it has closed. The choice is then read from the dialog object, which outlives its window.
    INT_PTR answer =
        Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &tree) {
            CString caption;
            CWnd::FromHandle(shown)->GetWindowText(caption);
            EXPECT_EQ(caption, CString(L"Select Query"));
            OpenSales(tree);
            for (HTREEITEM folder :
                 {tree.Root(), tree.Entry(PersonalLabel()), tree.Entry(SalesPath())}) {
                // Root, personal folder and Sales are folders at three depths, and each has to be
                // refused in the same way.
                ASSERT_TRUE(tree.Click(folder));
                ASSERT_TRUE(ClickButton(shown, IDOK));
                // Still being visible is the proof of refusal: had OK accepted the folder, the
                // dialog would have closed and the later clicks would have had no window to act
                // on.
                EXPECT_TRUE(::IsWindowVisible(shown));
            }
            ASSERT_TRUE(tree.Click(tree.Entry(ChosenPath())));
            ASSERT_TRUE(ClickButton(shown, IDOK));
        });
    EXPECT_EQ(answer, IDOK);
    // Three folders tried give three messages; a fourth entry would mean that the leaf was refused
    // too.
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_CHOSE_FOLDER, IDS_CHOSE_FOLDER, IDS_CHOSE_FOLDER}));
    EXPECT_EQ(std::wstring(dialog.GetSelectedName()), ChosenPath());
    EXPECT_EQ(dialog.GetID(), chosen_);
    // For a leaf the full path is in GetSelectedName, while GetSelectedPath stays empty.
    EXPECT_TRUE(dialog.GetSelectedPath().IsEmpty());
}

TEST_F(SelectDialogTest, OkWithNothingSelectedClosesWithoutAChoice) {
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::ALL_KINDS,
                          &Frame());
    INT_PTR answer =
        Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &tree) {
            // Checks the precondition: the caret item is the tree's selection, and 0 means that
            // the dialog opened without one.
            ASSERT_EQ(::SendMessageW(tree.Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
            ASSERT_TRUE(ClickButton(shown, IDOK));
        });
    // IDOK alone does not prove a choice. A caller has to look at the name or the id as well,
    // which are empty and 0 here.
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(dialog.GetSelectedName().IsEmpty());
    EXPECT_EQ(dialog.GetID(), 0);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(SelectDialogTest, ADoubleClickChoosesALeafButOnlyOpensAFolder) {
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::ALL_KINDS,
                          &Frame());
    INT_PTR answer =
        Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &tree) {
            // Opens the personal folder only. OpenSales would expand Sales as well, and the double
            // click below could then no longer show that it does so itself.
            ASSERT_TRUE(tree.Open(tree.Entry(PersonalLabel())));
            HTREEITEM sales = tree.Entry(SalesPath());
            ASSERT_TRUE(tree.DoubleClick(sales));
            EXPECT_TRUE(::IsWindowVisible(shown));
            EXPECT_TRUE(tree.Expanded(sales));
            EXPECT_EQ(tree.Labels(sales), (std::vector<std::wstring>{L"50% done*"}));
            // No button is clicked in this test, so the IDOK checked below can only come from this
            // double click.
            ASSERT_TRUE(tree.DoubleClick(tree.Entry(ChosenPath())));
        });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(std::wstring(dialog.GetSelectedName()), ChosenPath());
    EXPECT_EQ(dialog.GetID(), chosen_);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(SelectDialogTest, TheHelpButtonAndF1ShowTheDialogsTopic) {
    // A null setTopic leaves the dialog's default topic in place; the second case replaces it and
    // expects its own topic back.
    struct Case {
        const wchar_t *setTopic;
        const wchar_t *shown;
    };
    for (const Case &c : {Case{nullptr, L"lm_native_client/select_dialog.htm"},
                          Case{L"lm_native_client/select_report_format_dialog.htm",
                               L"lm_native_client/select_report_format_dialog.htm"}}) {
        SCOPED_TRACE(Utf8(c.shown));
        // The driver lives for the whole test and collects calls, so without this the second case
        // would find four calls and not two.
        m_driver.helpCalls.clear();
        CSelectWkspDlg dialog(Session(), L"Select Report Format", nullptr,
                              CDisplayWkspTree::REPORT_FORMATS, &Frame());
        if (c.setTopic != nullptr)
            dialog.SetHelpID(c.setTopic);
        Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &tree) {
            ASSERT_TRUE(ClickButton(shown, CSelectWkspDlg::IDC_PICKER_HELP));
            // The key goes to the tree and not to the dialog window, so help has to work from a
            // child control too.
            lumarc::mfc::PressKey(tree.Handle(), VK_F1);
        });
        // One call from the button and one from F1. The count also keeps the loop below from
        // passing on an empty list.
        ASSERT_EQ(m_driver.helpCalls.size(), 2u);
        for (const auto &call : m_driver.helpCalls)
            EXPECT_EQ(call.file, c.shown);
    }
}

TEST_F(SelectDialogTest, AfterAResizeTheButtonsKeepToTheRightAndTheTreeFillsTheRest) {
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::ALL_KINDS,
                          &Frame());
    Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &) {
        CWnd *window = CWnd::FromHandle(shown);
        // GetWindowRect answers in screen coordinates. Converting them to the dialog's client area
        // makes places comparable before and after MoveWindow, which also moves the window to 0,
        // 0.
        auto place = [&](int id) {
            CRect rect;
            window->GetDlgItem(id)->GetWindowRect(&rect);
            window->ScreenToClient(&rect);
            return rect;
        };
        // Taken before the first resize; both sizes are compared with these same rectangles, so a
        // drift from one resize to the next would show.
        const CRect helpBefore = place(CSelectWkspDlg::IDC_PICKER_HELP);
        const CRect okBefore = place(IDOK);
        const CRect treeBefore = place(CSelectWkspDlg::IDC_PICKER_TREE);
        for (CSize size : {CSize(700, 500), CSize(520, 360)}) {
            // The size given includes the frame and caption, so the expected places are worked out
            // from the client area read back afterwards.
            window->MoveWindow(0, 0, size.cx, size.cy);
            CRect client;
            window->GetClientRect(&client);
            const CRect ok = place(IDOK);
            const CRect cancel = place(IDCANCEL);
            const CRect tree = place(CSelectWkspDlg::IDC_PICKER_TREE);
            EXPECT_EQ(ok.right, client.Width() - 8);
            EXPECT_EQ(ok.top, okBefore.top);
            EXPECT_EQ(ok.Width(), okBefore.Width());
            EXPECT_EQ(cancel.left, ok.left);
            EXPECT_EQ(cancel.Width(), ok.Width());
            EXPECT_EQ(tree.TopLeft(), treeBefore.TopLeft());
            // With a client width of 684 and an OK button 75 wide, the button spans 601 to 676 and
            // the tree ends at 684 - (75 + 16) = 593. That leaves 8 between tree and button, and 8
            // between button and edge.
            EXPECT_EQ(tree.right, client.Width() - (ok.Width() + 16));
            EXPECT_EQ(tree.bottom, client.Height() - 8);
            // Help is compared as a whole rectangle: unlike the right edge of OK, its place does
            // not depend on the client width.
            EXPECT_EQ(place(CSelectWkspDlg::IDC_PICKER_HELP), helpBefore);
        }
    });
}

TEST_F(SelectDialogTest, TheChosenDefinitionIsFoundByPathAndAPathNamingNothingIsRefused) {
    long shared =
        Query(Session(), PublicId(), L"Shared", L"Defect", AD_BUCKET_TYPE_QUERY, L"SELECT 7");
    ASSERT_NE(shared, 0);
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::GRID_QUERIES,
                          &Frame());
    Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND shown, const TreeView &tree) {
        OpenSales(tree);
        ASSERT_TRUE(tree.Click(tree.Entry(ChosenPath())));
        ASSERT_TRUE(ClickButton(shown, IDOK));
    });
    // A null path stands for the item chosen in the dialog, which is still known after the window
    // has closed.
    AdQueryDefPtr chosen = dialog.GetSelectedQueryDef(L"Defect", nullptr);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetDeclaredSQL(), CString(L"SELECT 50"));
    // Not the user's: found among the public items.
    const std::wstring publicPath = PublicLabel() + L"\\Shared";
    // A path given here wins over the choice: SELECT 7 comes back although the chosen query holds
    // SELECT 50.
    AdQueryDefPtr found = dialog.GetSelectedQueryDef(L"Defect", publicPath.c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetDeclaredSQL(), CString(L"SELECT 7"));
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    // Naming nothing: no such item, or not of that record type.
    const std::wstring nowhere = SalesPath() + L"\\Nothing";
    EXPECT_FALSE(dialog.GetSelectedQueryDef(L"Defect", nowhere.c_str()));
    // The path is again that of the chosen query, which exists but belongs to Defect, so the
    // record type is part of the match. This refusal adds the second message.
    EXPECT_FALSE(dialog.GetSelectedQueryDef(L"Thread", nullptr));
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDS_INVALID_QUERY_PATH, IDS_INVALID_QUERY_PATH}));
}

TEST_F(SelectDialogTest, TheSelectedLeafGivesItsDefinitionAndFoldersGiveNone) {
    // A chart beside the query, so that both kinds of leaf go through each way of finding a
    // definition.
    Query(Session(), sales_, L"Trend", L"Defect", AD_BUCKET_TYPE_CHART, L"SELECT 9");
    AdEntityDef *defect = GetEntityDef(Session(), L"Defect");
    // Without a filter the item is read by id; with one record type it is found by path, a
    // chart as a chart.
    for (AdEntityDef *filter : {static_cast<AdEntityDef *>(nullptr), defect}) {
        SCOPED_TRACE(filter != nullptr ? "filtered" : "unfiltered");
        CSelectWkspDlg dialog(Session(), L"Select Query", filter, CDisplayWkspTree::ALL_KINDS,
                              &Frame());
        Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND, const TreeView &tree) {
            OpenSales(tree);
            CDisplayWkspTree &picker = tree.Picker();
            // A folder is selected first: exactly one of the two path getters answers for a
            // selection, and the clicks on leaves below must turn that round.
            ASSERT_TRUE(tree.Click(tree.Entry(SalesPath())));
            EXPECT_FALSE(picker.GetSelectedQueryDef(0));
            EXPECT_EQ(std::wstring(picker.GetSelectedFolderPath()), SalesPath());
            EXPECT_TRUE(picker.GetSelectedQueryPath().IsEmpty());
            for (const auto &[name, sql] :
                 {std::pair{L"50% done*", L"SELECT 50"}, std::pair{L"Trend", L"SELECT 9"}}) {
                ASSERT_TRUE(tree.Click(tree.Entry(SalesPath() + L"\\" + name)));
                EXPECT_EQ(std::wstring(picker.GetSelectedQueryPath()), SalesPath() + L"\\" + name);
                EXPECT_TRUE(picker.GetSelectedFolderPath().IsEmpty());
                // The 1 asks for writable places only, so this also shows that the person's own
                // folder counts as one.
                AdQueryDefPtr definition = picker.GetSelectedQueryDef(1);
                ASSERT_TRUE(definition) << Utf8(name);
                EXPECT_EQ(definition->GetDeclaredSQL(), CString(sql));
            }
        });
    }
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

// bob may read but not write the public folder: its leaves give no definition to a caller that
// asks for writable places only.
class SelectDialogAsBobTest : public PickerTest {
protected:
    std::wstring Login() const override { return L"bob"; }
};

TEST_F(SelectDialogAsBobTest, ALeafInAFolderThePersonMayNotWriteGivesNoDefinitionWhenAsked) {
    // bob may not write the public folder, so alice's session stores the query there before his
    // dialog opens.
    AdSessionPtr alice = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    ASSERT_TRUE(alice);
    Query(alice, GetPublicTopFolder(alice)->GetDbId(), L"Shared", L"Defect", AD_BUCKET_TYPE_QUERY,
          L"SELECT 7");
    CSelectWkspDlg dialog(Session(), L"Select Query", nullptr, CDisplayWkspTree::ALL_KINDS,
                          &Frame());
    Run(dialog, CSelectWkspDlg::IDC_PICKER_TREE, [&](HWND, const TreeView &tree) {
        const std::wstring top(GetPublicFolderNameFromResource());
        ASSERT_TRUE(tree.Open(tree.Entry(top)));
        ASSERT_TRUE(tree.Click(tree.Entry(top + L"\\Shared")));
        EXPECT_FALSE(tree.Picker().CurrentSelection()->IsEditable());
        EXPECT_FALSE(tree.Picker().GetSelectedQueryDef(1));
        // Same selection, only the argument differs. Getting the definition with 0 shows that the
        // empty answer to 1 comes from the missing write right and not from a failed lookup.
        AdQueryDefPtr readable = tree.Picker().GetSelectedQueryDef(0);
        ASSERT_TRUE(readable);
        EXPECT_EQ(readable->GetDeclaredSQL(), CString(L"SELECT 7"));
    });
}

} // namespace
} // namespace picker_test
