// Window grids: a grid control in a modal dialog edited through a drop-down list as a
// permissions dialog does, and a child grid with widths, hidden and frozen columns, zoom,
// selections, copying and sorting of its own cells; the order in which a search asks the cells'
// controls, and the kit's own bitmap resource.
#include <gridkit.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include "cstring_printer.h"
#include "row_col_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumarc::grid::ClickGridCell;
using lumarc::grid::DoubleClickGridCell;
using lumarc::grid::DragGridCells;
using lumarc::grid::kControl;
using lumarc::grid::PressGridKey;
using lumarc::grid::TypeGridText;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// Drives grids with simulated mouse and keyboard input, then checks what they stored, drew or
// reported. Small subclasses append the callbacks they receive to vectors, which the tests compare
// with the expected calls in order. The dialog tests queue their action in a RecordingUiDriver
// before DoModal, because the modal loop holds the test until that action clicks a button.
// ChildGridTest builds a fresh grid of labelled cells for each test, and GridFindTest shrinks that
// grid and puts a recording control into it.
constexpr UINT IDD_PERMISSIONS = 300;
constexpr int IDC_GRID = 3001;
// Newlines separate the items. Three of them begin with R, so typing that letter repeatedly steps
// through them.
const wchar_t kChoices[] = L"No-Access\nRead-Only\nRead-Write\nRead-Limited";

// Rows of groups; column 2 holds a permission chosen from a list, editable in rows 1-2 only.
class CPermissionGrid : public CGXGridWnd {
public:
    BOOL OnStartEditing(ROWCOL nRow, ROWCOL nCol) override {
        // Noted before the answer is given, so refused cells appear in the list as well.
        asked.emplace_back(nRow, nCol);
        return nCol == 2 && nRow <= 2;
    }
    void OnModifyCell(ROWCOL nRow, ROWCOL nCol) override {
        CString shown;
        GetCurrentCellControl()->GetValue(shown);
        // Joins the text in the control and the value still stored, as in "Read-Only|No-Access".
        changes.push_back(shown + L"|" + GetValueRowCol(nRow, nCol));
    }
    std::vector<std::pair<ROWCOL, ROWCOL>> asked;
    std::vector<CString> changes;
};

// The grid is a public member of the dialog object, so a test can still read its values after
// DoModal has returned.
class CPermissionsDlg : public CDialog {
public:
    CPermissionsDlg() : CDialog(IDD_PERMISSIONS) {}
    CPermissionGrid grid;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Ties the C++ object to the control the template created. This has to come before
        // MoveWindow and the other window calls, which need its handle.
        grid.SubclassDlgItem(IDC_GRID, this);
        // Templates carry no positions: the dialog lays its grid out itself.
        grid.MoveWindow(0, 0, 300, 120);
        grid.Initialize();
        grid.GetParam()->EnableSelection(249);
        grid.GetParam()->SetSpecialMode(GX_MODELBOX_MS);
        grid.GetParam()->SetActivateCellFlags(GX_CAFOCUS_DBLCLICKONCELL);
        grid.SetRowCount(3, GX_NOUPDATE);
        grid.SetColCount(2, GX_NOUPDATE);
        const wchar_t *groups[] = {L"Admins", L"Users", L"Guests"};
        for (ROWCOL row = 1; row <= 3; ++row) {
            grid.SetValueRange(CGXRange(row, 1), groups[row - 1]);
            // Row 3 gets the same drop-down list as the others; what keeps it from being edited is
            // the refusal in OnStartEditing, not its style.
            grid.SetStyleRange(CGXRange(row, 2), CGXStyle()
                                                     .SetValue(L"No-Access")
                                                     .SetControl(GX_IDS_CTRL_CBS_DROPDOWNLIST)
                                                     .SetChoiceList(kChoices));
        }
        return TRUE;
    }
};

TEST(GridControlTest, APersonChoosesFromTheDropDownListInADialog) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CPermissionsDlg dialog;
    std::vector<CString> seenInDialog;
    // Queued before DoModal, which does not return until the dialog ends. The captured locals
    // outlive the call, so capturing by reference works here.
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND grid = ::GetDlgItem(request.dialog, IDC_GRID);
        ASSERT_TRUE(DoubleClickGridCell(grid, 1, 2));
        // A letter moves the list to the next item starting with it.
        TypeGridText(grid, L"r");
        // From No-Access the first letter reaches Read-Only and the second, in the other case,
        // reaches Read-Write. That makes two announced changes for one value stored in the end.
        TypeGridText(grid, L"R");
        PressGridKey(grid, VK_RETURN);
        // Row 3 may not be edited: its list never opens.
        ASSERT_TRUE(DoubleClickGridCell(grid, 3, 2));
        TypeGridText(grid, L"R");
        seenInDialog.push_back(dialog.grid.GetValueRowCol(3, 2));
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.grid.GetValueRowCol(1, 2), L"Read-Write");
    EXPECT_EQ(dialog.grid.GetValueRowCol(3, 2), L"No-Access");
    EXPECT_EQ(seenInDialog, std::vector<CString>{L"No-Access"});
    // Each choice was announced while the stored value was still the old one.
    EXPECT_EQ(dialog.grid.changes,
              (std::vector<CString>{L"Read-Only|No-Access", L"Read-Write|No-Access"}));
    // The double click on row 3 must have reached OnStartEditing; otherwise the unchanged value
    // could just mean that the click was lost.
    EXPECT_NE(std::find(dialog.grid.asked.begin(), dialog.grid.asked.end(),
                        std::make_pair(ROWCOL{3}, ROWCOL{2})),
              dialog.grid.asked.end());
}

// The dialog above, recording the control a help request (WM_HELP) came from.
class CHelpedPermissionsDlg : public CPermissionsDlg {
public:
    // Stays 0 when no help request arrives, which differs from the grid's control id.
    int helpFrom = 0;

protected:
    // For WM_HELP, lParam points to a HELPINFO whose iCtrlId names the control. Returning without
    // the base call ends the handling here, so no help is opened during the test.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HELP && lParam != 0) {
            helpFrom = reinterpret_cast<HELPINFO *>(lParam)->iCtrlId;
            return TRUE;
        }
        return CPermissionsDlg::WindowProc(message, wParam, lParam);
    }
};

TEST(GridControlTest, F1OnTheGridAsksTheDialogForHelp) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CHelpedPermissionsDlg dialog;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND grid = ::GetDlgItem(request.dialog, IDC_GRID);
        ASSERT_TRUE(ClickGridCell(grid, 1, 1));
        // The key goes to the grid's window, yet the id is recorded by the dialog, so the test
        // covers the path of the request from the control up to its parent.
        PressGridKey(grid, VK_F1);
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.helpFrom, static_cast<int>(IDC_GRID));
}

TEST(GridControlTest, TheWindowClassIsRegisteredAgainByTheNextGrid) {
    // Makes sure there is a class to unregister, whichever tests ran before this one.
    ASSERT_TRUE(CGXGridWnd::RegisterClass());
    EXPECT_TRUE(CGXGridWnd::UnregisterClass());
    EXPECT_FALSE(CGXGridWnd::IsClassRegistered());
    WNDCLASSW wc = {};
    // GetClassInfoW asks the system itself, so the result does not rest on the kit's own record of
    // the registration alone.
    EXPECT_FALSE(::GetClassInfoW(nullptr, L"GXWND", &wc));
    // Constructing the object is enough to register the class again: no window is created before
    // the next two checks.
    CGXGridWnd grid;
    EXPECT_TRUE(CGXGridWnd::IsClassRegistered());
    EXPECT_TRUE(::GetClassInfoW(nullptr, L"GXWND", &wc));
}

// A 300 x 200 grid of ten 50-pixel columns and 30 rows in a top-level window.
class ChildGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, L"Host"));
        host_->ShowWindow(SW_SHOW);
        ASSERT_TRUE(grid_.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), host_, 10));
        grid_.Initialize();
        grid_.SetRowCount(30);
        grid_.SetColCount(10);
        // Ten columns of 50 and the 35-pixel row header need 535 pixels, more than the window's
        // 300, and 30 rows of 20 exceed its 200. The grid can therefore scroll both ways.
        grid_.SetColWidth(1, 10, 50);
        for (ROWCOL row = 0; row <= 30; ++row)
            for (ROWCOL col = 1; col <= 10; ++col) {
                // Each text names the row and column it was written to, so a drawn, copied or
                // sorted text tells where it came from. Row 0 gets texts too, as the column
                // headers.
                CString text;
                text.Format(L"r%luc%lu", row, col);
                grid_.SetValueRange(CGXRange(row, col), text, gxOverride, 0, GX_NOUPDATE);
            }
    }
    // Destroying the host takes the grid's window with it, while the C++ object grid_ lives on as
    // a member. The pump then handles what is still queued, and the key state is reset so that a
    // held modifier cannot reach the next test.
    void TearDown() override {
        host_->DestroyWindow();
        lumarc::mfc::PumpMessages();
        CWnd::DeleteTempMap();
        lumarc::mfc::ResetKeyState();
    }

    std::vector<std::wstring> DrawnTexts() {
        // The old recording is dropped first; otherwise texts painted before a column was hidden
        // or scrolled away would still be found. Painting happens in the pump, so the recording is
        // read after it.
        lumarc::mfc::ClearWindowDrawing(grid_.m_hWnd);
        grid_.Invalidate(FALSE);
        lumarc::mfc::PumpMessages();
        std::vector<std::wstring> texts;
        for (const auto &record : lumarc::mfc::GetWindowDrawing(grid_.m_hWnd))
            if (record.operation == "DrawText")
                texts.push_back(record.text);
        return texts;
    }
    static bool Has(const std::vector<std::wstring> &texts, const wchar_t *text) {
        // Compares whole texts, so looking for r1c1 is not satisfied by r1c10.
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Deletes itself when destroyed.
    CFrameWnd *host_ = nullptr;
    CGXGridWnd grid_;
};

TEST_F(ChildGridTest, HiddenColumnsHaveNoWidthAndCannotBeReached) {
    // The row header takes 35 pixels and three columns of 50 take 150; hiding column 2 then
    // removes 50 from the sum.
    EXPECT_EQ(grid_.CalcSumOfColWidths(0, 3), 35 + 150);
    grid_.HideCols(2, 2);
    EXPECT_TRUE(grid_.IsColHidden(2));
    EXPECT_EQ(grid_.GetColWidth(2), 0);
    EXPECT_EQ(grid_.CalcSumOfColWidths(0, 3), 35 + 100);
    EXPECT_TRUE(grid_.CalcRectFromRowCol(1, 2).IsRectEmpty());
    EXPECT_FALSE(ClickGridCell(grid_.m_hWnd, 1, 2));
    ASSERT_TRUE(ClickGridCell(grid_.m_hWnd, 1, 1));
    // From column 1 the arrow key must pass over hidden column 2 and stop in column 3.
    PressGridKey(grid_.m_hWnd, VK_RIGHT);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid_.GetCurrentCell(row, col));
    EXPECT_EQ(col, 3u);
    EXPECT_FALSE(Has(DrawnTexts(), L"r1c2"));
    // Fitting leaves a hidden column hidden; a width shows it again.
    grid_.ResizeColWidthsToFit(CGXRange().SetCols(1, 3));
    EXPECT_EQ(grid_.GetColWidth(2), 0);
    // The longest texts in column 1, such as r30c1, have five characters, hence the factor 5.
    EXPECT_EQ(grid_.GetColWidth(1), 5 * 7 + 6);
    grid_.SetColWidth(2, 2, 40);
    EXPECT_FALSE(grid_.IsColHidden(2));
    EXPECT_TRUE(Has(DrawnTexts(), L"r1c2"));
}

TEST_F(ChildGridTest, FrozenColumnsStayInViewWhileScrollingRight) {
    ASSERT_TRUE(ClickGridCell(grid_.m_hWnd, 2, 3));
    EXPECT_TRUE(grid_.CanFreezeCols());
    EXPECT_FALSE(grid_.CanUnfreezeCols());
    grid_.SetFrozenCols(1);
    EXPECT_TRUE(grid_.CanUnfreezeCols());
    grid_.SetLeftCol(6);
    EXPECT_FALSE(grid_.CalcRectFromRowCol(1, 1).IsRectEmpty());
    EXPECT_TRUE(grid_.CalcRectFromRowCol(1, 2).IsRectEmpty());
    // Columns 2 to 5 are scrolled out, so column 6 starts right after the 35-pixel header and the
    // 50 pixels of the frozen column.
    EXPECT_EQ(grid_.CalcRectFromRowCol(1, 6).left, 35 + 50);
    auto texts = DrawnTexts();
    EXPECT_TRUE(Has(texts, L"r1c1"));
    EXPECT_TRUE(Has(texts, L"r1c6"));
    EXPECT_FALSE(Has(texts, L"r1c3"));
    // Moving left past the scrolled columns brings them back.
    ASSERT_TRUE(ClickGridCell(grid_.m_hWnd, 2, 6));
    PressGridKey(grid_.m_hWnd, VK_LEFT);
    EXPECT_EQ(grid_.GetLeftCol(), 5u);
    // The grid has room for rows 1 to 9 (200 - header 20 = 9 rows of 20).
    EXPECT_EQ(grid_.GetLastVisibleRow(), 9u);
}

TEST_F(ChildGridTest, ZoomIsKeptWithinItsLimitsAndScalesTheFont) {
    int normal = grid_.GetFontHeight();
    grid_.SetZoom(500);
    // 500 is cut to the upper limit of 300, so the font is three times its normal height and not
    // five.
    EXPECT_EQ(grid_.GetZoom(), 300);
    EXPECT_EQ(grid_.GetFontHeight(), normal * 3);
    grid_.SetZoom(10);
    EXPECT_EQ(grid_.GetZoom(), 40);
    // A zoomed grid shows fewer rows in the same window.
    grid_.SetZoom(200);
    // At 200 percent the header and each row are 40 pixels high, so (200 - 40) / 40 leaves room
    // for rows 1 to 4.
    EXPECT_EQ(grid_.GetLastVisibleRow(), 4u);
}

TEST_F(ChildGridTest, SelectionsOfCellsRowsAndColumnsAndTheirRows) {
    CRowColArray rows;
    ASSERT_TRUE(DragGridCells(grid_.m_hWnd, 2, 2, 4, 3));
    EXPECT_EQ(grid_.GetSelectedRows(rows, FALSE, TRUE), 3u);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{2, 3, 4}));
    // Cell ranges are not whole rows.
    EXPECT_EQ(grid_.GetSelectedRows(rows, TRUE, FALSE), 0u);
    // Clicking the row header with Control held adds row 6 and keeps the dragged cells, which the
    // copy below relies on. Asked for whole rows, the grid reports row 6 and leaves out rows 2 to
    // 4.
    ASSERT_TRUE(ClickGridCell(grid_.m_hWnd, 6, 0, kControl));
    EXPECT_EQ(grid_.GetSelectedRows(rows, TRUE, FALSE), 1u);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{6}));
    EXPECT_TRUE(grid_.Copy());
    // Whole row 6 widens the copy to columns 1 to 10, and unselected cells become empty fields:
    // one tab stands before r2c2 and seven follow r2c3. The first line takes 19 characters with
    // its line end, and the 5 after it show that row 3 comes next.
    EXPECT_EQ(CGXGridCore::GetClipboardText().Left(24), L"\tr2c2\tr2c3\t\t\t\t\t\t\t\r\n\tr3c2");

    // Deselecting a row's cells cuts it out of a whole-row range.
    grid_.SetSelection(nullptr);
    grid_.SelectRange(CGXRange().SetRows(1, 5));
    // Row 3 is given here by its cells, from column 0 to the last column, and not with SetRows.
    // The range of rows 1 to 5 must still split around it.
    grid_.SelectRange(CGXRange(3, 0, 3, grid_.GetColCount()), FALSE);
    grid_.GetSelectedRows(rows, TRUE, FALSE);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{1, 2, 4, 5}));

    // A column header click selects the column: every row holds a selected cell.
    ASSERT_TRUE(ClickGridCell(grid_.m_hWnd, 0, 4));
    EXPECT_EQ(grid_.GetSelectedRows(rows, FALSE, FALSE), 30u);
    EXPECT_TRUE(grid_.IsSelectedRowCol(30, 4));
    EXPECT_FALSE(grid_.IsSelectedRowCol(30, 5));
}

TEST_F(ChildGridTest, SortingMovesTheRowsCellsTogether) {
    const wchar_t *keys[] = {L"10", L"9", L"apple", L"Banana", L"100"};
    for (ROWCOL row = 1; row <= 5; ++row)
        grid_.SetValueRange(CGXRange(row, 1), keys[row - 1]);
    // The red cell sits in the row whose key is 9. That row lands third in the first sort, so the
    // colour is looked for at row 3 to show that styles move along with values.
    grid_.SetStyleRange(CGXRange(2, 2), CGXStyle().SetInterior(RGB(255, 0, 0)));
    CGXSortInfoArray info;
    CGXSortInfo key;
    key.nRC = 1;
    info.Add(key);
    grid_.SortRows(CGXRange().SetRows(1, 5), info);
    // Numbers compare as numbers between themselves, texts without case.
    std::vector<CString> order;
    for (ROWCOL row = 1; row <= 5; ++row)
        order.push_back(grid_.GetValueRowCol(row, 1) + L"/" + grid_.GetValueRowCol(row, 2));
    // With words among the keys, 100 is expected before 9, as in text order. Order by value is
    // seen in the second sort, where each key is a number.
    EXPECT_EQ(order, (std::vector<CString>{L"10/r1c2", L"100/r5c2", L"9/r2c2", L"apple/r3c2",
                                           L"Banana/r4c2"}));
    CGXStyle moved;
    grid_.ComposeStyleRowCol(3, 2, &moved);
    EXPECT_EQ(moved.GetInterior(), RGB(255, 0, 0));
    // Row 6 lies outside the sorted range and must keep its place.
    EXPECT_EQ(grid_.GetValueRowCol(6, 1), L"r6c1");

    // All numbers: by value, here descending.
    key.sortOrder = CGXSortInfo::descending;
    info.SetAt(0, key);
    // After the first sort, rows 4 and 5 hold apple and Banana. Overwriting them leaves 10, 100,
    // 9, 77 and -2.5 as keys, with no word among them.
    grid_.SetValueRange(CGXRange(5, 1), L"-2.5");
    grid_.SetValueRange(CGXRange(4, 1), L"77");
    grid_.SortRows(CGXRange().SetRows(1, 5), info);
    order.clear();
    for (ROWCOL row = 1; row <= 5; ++row)
        order.push_back(grid_.GetValueRowCol(row, 1));
    EXPECT_EQ(order, (std::vector<CString>{L"100", L"77", L"10", L"9", L"-2.5"}));
}

} // namespace

namespace {

// A document view that is a plain grid: five fruit rows with their prices.
class CFruitDoc : public CDocument {
    // The document template creates documents and views from their runtime classes, so both
    // classes need the DYNCREATE macros.
    DECLARE_DYNCREATE(CFruitDoc)
};
IMPLEMENT_DYNCREATE(CFruitDoc, CDocument)

class CFruitView : public CGXGridView {
    DECLARE_DYNCREATE(CFruitView)
public:
    void OnInitialUpdate() override {
        CGXGridView::OnInitialUpdate();
        // The view test depends on this setting: it sorts by double-clicking the column headers.
        GetParam()->SetSortRowsOnDblClk(TRUE);
        SetRowCount(5, GX_NOUPDATE);
        SetColCount(2, GX_NOUPDATE);
        SetValueRange(CGXRange(0, 1), L"Fruit", gxOverride, 0, GX_NOUPDATE);
        SetValueRange(CGXRange(0, 2), L"Price", gxOverride, 0, GX_NOUPDATE);
        const wchar_t *fruits[] = {L"pear", L"Apple", L"fig", L"kiwi", L"date"};
        const wchar_t *prices[] = {L"3", L"12", L"7", L"1", L"30"};
        for (ROWCOL row = 1; row <= 5; ++row) {
            SetValueRange(CGXRange(row, 1), fruits[row - 1], gxOverride, 0, GX_NOUPDATE);
            SetValueRange(CGXRange(row, 2), prices[row - 1], gxOverride, 0, GX_NOUPDATE);
        }
        Redraw();
    }
    BOOL OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) override {
        rightClicks.emplace_back(nRow, nCol);
        // The base class still gets the call, so recording it does not replace the grid's own
        // handling.
        return CGXGridView::OnRButtonClickedRowCol(nRow, nCol, nFlags, pt);
    }
    BOOL OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow, ROWCOL nDragCol,
                            CPoint point, UINT flags, WORD nHitState) override {
        CString hit;
        // Written as state:hit row,hit column>drag row,drag column, so one string comparison
        // checks all five values.
        hit.Format(L"%u:%lu,%lu>%lu,%lu", nHitState, nHitRow, nHitCol, nDragRow, nDragCol);
        hits.push_back(hit);
        return CGXGridView::OnLButtonHitRowCol(nHitRow, nHitCol, nDragRow, nDragCol, point, flags,
                                               nHitState);
    }
    std::vector<std::pair<ROWCOL, ROWCOL>> rightClicks;
    std::vector<CString> hits;
};
IMPLEMENT_DYNCREATE(CFruitView, CGXGridView)

class CFruitApp : public CWinApp {
public:
    CFruitApp() : CWinApp(L"Fruit") {}
};

TEST(GridViewTest, AViewGridSortsOnAHeaderDoubleClickAndFindsText) {
    CFruitApp app;
    // AfxWinInit takes a pointer to writable text, so a string literal would not do.
    static wchar_t commandLine[1] = {L'\0'};
    // GoogleTest provides the main program here, so the MFC start-up is done by hand. The
    // application object has to exist before this call.
    ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
    auto *docTemplate = new CSingleDocTemplate(6000, RUNTIME_CLASS(CFruitDoc),
                                               RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CFruitView));
    // The application takes over the template and deletes it, so the test does not.
    app.AddDocTemplate(docTemplate);
    CDocument *document = docTemplate->OpenDocumentFile(nullptr, TRUE);
    ASSERT_NE(document, nullptr);
    POSITION pos = document->GetFirstViewPosition();
    auto *view = static_cast<CFruitView *>(document->GetNextView(pos));
    lumarc::mfc::PumpMessages();

    // The order 1, 3, 7, 12, 30 shows a sort by value; as texts, 12 would come before 3.
    ASSERT_TRUE(DoubleClickGridCell(view->m_hWnd, 0, 2));
    std::vector<CString> prices;
    for (ROWCOL row = 1; row <= 5; ++row)
        prices.push_back(view->GetValueRowCol(row, 1) + L"=" + view->GetValueRowCol(row, 2));
    EXPECT_EQ(prices,
              (std::vector<CString>{L"kiwi=1", L"pear=3", L"fig=7", L"Apple=12", L"date=30"}));
    ASSERT_TRUE(DoubleClickGridCell(view->m_hWnd, 0, 1));
    EXPECT_EQ(view->GetValueRowCol(1, 1), L"Apple");
    EXPECT_EQ(view->GetValueRowCol(5, 1), L"pear");

    // The static control's search finds a text without case and makes its cell current.
    GX_FR_STATE find;
    find.strFind = L"KI";
    // The sort by name has just put the rows in the order Apple, date, fig, kiwi, pear, so row 4
    // is the one that contains the text.
    CGXControl *control = view->GetControl(4, 1);
    EXPECT_FALSE(control->FindText(&find, 1, 1, 0, TRUE));
    EXPECT_TRUE(control->FindText(&find, 4, 1, 0, TRUE));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(view->GetCurrentCell(row, col));
    EXPECT_EQ(row, 4u);
    // With case respected, KI no longer matches kiwi in the same cell.
    find.bCase = TRUE;
    EXPECT_FALSE(control->FindText(&find, 4, 1, 0, FALSE));

    // The callbacks a program hooks its menus and drags onto.
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(view->m_hWnd, 2, 1));
    EXPECT_EQ(view->rightClicks, (std::vector<std::pair<ROWCOL, ROWCOL>>{{2, 1}}));
    // Earlier clicks in this test were recorded too; clearing leaves the drag's own calls to
    // compare.
    view->hits.clear();
    ASSERT_TRUE(DragGridCells(view->m_hWnd, 1, 1, 3, 2));
    // The hit cell stays 1,1 for the whole drag, while the drag cell goes from 1,1 to 3,2. The
    // number in front is the nHitState passed with each of the three calls.
    EXPECT_EQ(view->hits, (std::vector<CString>{L"4:1,1>1,1", L"8:1,1>3,2", L"16:1,1>3,2"}));

    // The frame deletes itself and its view.
    view->GetParentFrame()->DestroyWindow();
    MSG msg;
    // Empties the message queue without dispatching anything, so nothing posted here is left for a
    // later test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CWnd::DeleteTempMap();
}

// A control that notes every cell the search asks it about and finds the text only in the cells
// it is told to; it sets the cell as the kit's own controls do.
class CNotingControl : public CGXStatic {
public:
    explicit CNotingControl(CGXGridCore *grid) : CGXStatic(grid) {}
    BOOL FindText(GX_FR_STATE *pState, ROWCOL nRow, ROWCOL nCol, UINT nCurPos,
                  BOOL bSetCell) override {
        (void)nCurPos;
        CString cell;
        cell.Format(L"%lu,%lu", nRow, nCol);
        asked.push_back(cell);
        // Keeps the version of the search text that a control would compare under the current case
        // flag, so a test can check that the grid prepared both.
        texts.push_back(pState->bCase ? pState->strFind : pState->strFindUpper);
        if (std::find(hits.begin(), hits.end(), cell) == hits.end())
            return FALSE;
        // The current cell moves when the caller asks for it. The grid's next search starts from
        // that cell, so repeated searches advance from hit to hit.
        if (bSetCell)
            Grid()->SetCurrentCell(nRow, nCol);
        return TRUE;
    }
    std::vector<CString> asked;
    std::vector<CString> texts;
    std::vector<CString> hits;
};

// Three rows of three columns, column 2 hidden, every cell served by a noting control.
class GridFindTest : public ChildGridTest {
protected:
    // The base set-up must run first, as it creates the grid that is then cut down. With column 2
    // hidden, six cells remain for a search to visit.
    void SetUp() override {
        ChildGridTest::SetUp();
        grid_.SetRowCount(3);
        grid_.SetColCount(3);
        grid_.HideCols(2, 2);
        control_ = new CNotingControl(&grid_);
        grid_.RegisterControl(GX_IDS_CTRL_STATIC, control_, TRUE);
    }
    // Hands over the noted cells and empties the list, so each check sees just the calls made
    // since the previous one.
    std::vector<CString> Asked() {
        std::vector<CString> asked = control_->asked;
        control_->asked.clear();
        return asked;
    }
    CNotingControl *control_ = nullptr;
};

TEST_F(GridFindTest, TheSearchVisitsShownCellsFromTheCurrentOneAndWrapsOnce) {
    struct Case {
        ROWCOL row, col; // the current cell, 0 for none
        BOOL down;
        std::vector<CString> asked;
    };
    // From 2,1 downwards the search passes hidden column 2 to 2,3, goes through row 3, wraps to
    // row 1 and ends on 2,1 itself. The starting cell thus comes last, and each shown cell is
    // asked once. Without a current cell the search starts in the first or last corner, depending
    // on the direction.
    const Case cases[] = {
        {2, 1, TRUE, {L"2,3", L"3,1", L"3,3", L"1,1", L"1,3", L"2,1"}},
        {2, 3, FALSE, {L"2,1", L"1,3", L"1,1", L"3,3", L"3,1", L"2,3"}},
        {3, 3, TRUE, {L"1,1", L"1,3", L"2,1", L"2,3", L"3,1", L"3,3"}},
        {0, 0, TRUE, {L"1,1", L"1,3", L"2,1", L"2,3", L"3,1", L"3,3"}},
        {0, 0, FALSE, {L"3,3", L"3,1", L"2,3", L"2,1", L"1,3", L"1,1"}},
    };
    for (const Case &c : cases) {
        if (c.row != 0)
            ASSERT_TRUE(grid_.SetCurrentCell(c.row, c.col));
        else
            grid_.GetParam()->m_nCurrentRow = grid_.GetParam()->m_nCurrentCol = GX_INVALID;
        GX_FR_STATE state;
        state.strFind = L"abc";
        state.bNext = c.down;
        // Called for its side effect: it discards whatever was noted before this search.
        Asked();
        // The control has no hits set, so the search runs its full round and reports failure.
        EXPECT_FALSE(grid_.FindNextText(&state));
        EXPECT_EQ(Asked(), c.asked) << c.row << "," << c.col << (c.down ? " down" : " up");
    }
}

TEST_F(GridFindTest, TheControlDecidesAndGetsTheUpperCaseTextWhenCaseIsIgnored) {
    control_->hits = {L"1,3", L"3,1"};
    ASSERT_TRUE(grid_.SetCurrentCell(1, 1));
    GX_FR_STATE state;
    state.strFind = L"Café x";
    ASSERT_TRUE(grid_.FindNextText(&state));
    EXPECT_EQ(Asked(), std::vector<CString>{L"1,3"});
    // The accented letter is raised too, so the conversion goes beyond plain ASCII.
    EXPECT_EQ(control_->texts.back(), L"CAFÉ X");
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid_.GetCurrentCell(row, col));
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{1}, ROWCOL{3}));
    // Again from there: the next hit; then round past the end to the first.
    ASSERT_TRUE(grid_.FindNextText(&state));
    EXPECT_EQ(Asked(), (std::vector<CString>{L"2,1", L"2,3", L"3,1"}));
    state.bCase = TRUE;
    // From 3,1 the search passes 3,3 and 1,1 and returns to 1,3, the first hit. The case flag set
    // just before makes the control receive the text as typed.
    ASSERT_TRUE(grid_.FindNextText(&state));
    EXPECT_EQ(control_->texts.back(), L"Café x");
    ASSERT_TRUE(grid_.GetCurrentCell(row, col));
    EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{1}, ROWCOL{3}));
}

TEST(GridKitModuleTest, TheCurrentRowBitmapIsTheKitsOwnResource) {
    HINSTANCE kit = GXGetResourceHandle();
    ASSERT_NE(kit, nullptr);
    HINSTANCE previous = AfxGetResourceHandle();
    // CBitmap::LoadBitmap looks in MFC's current resource module, so that is switched to the kit
    // for the call. It is put back before the result is asserted, since a failing ASSERT leaves
    // the test at once and would keep the kit's handle in place.
    AfxSetResourceHandle(kit);
    CBitmap arrow;
    BOOL loaded = arrow.LoadBitmap(GX_IDB_CURRENTROW);
    AfxSetResourceHandle(previous);
    ASSERT_TRUE(loaded);
    BITMAP info{};
    ASSERT_TRUE(arrow.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, GX_CURRENTROW_WIDTH);
    EXPECT_EQ(info.bmHeight, GX_CURRENTROW_HEIGHT);
    // The kit's module holds it; the program's own does not.
    HBITMAP fromKit = LoadBitmapW(kit, MAKEINTRESOURCEW(GX_IDB_CURRENTROW));
    EXPECT_NE(fromKit, nullptr);
    // This raw handle has no owner object and must be deleted by hand, whereas arrow frees its
    // bitmap in its destructor.
    DeleteObject(fromKit);
    EXPECT_EQ(LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(GX_IDB_CURRENTROW)), nullptr);
}

TEST(GridKitModuleTest, TheResourceHandleIsTheKitsOwnLibrary) {
    HINSTANCE handle = GXGetResourceHandle();
    ASSERT_NE(handle, nullptr);
    wchar_t path[1024] = {};
    // The call returns the number of characters copied, or 0 on failure, so a positive result is
    // required before the path is used.
    ASSERT_GT(GetModuleFileNameW(handle, path, 1024), 0u);
    // Looking for part of the path leaves the directory and the file extension open.
    EXPECT_NE(std::wstring(path).find(L"libkitgrid"), std::wstring::npos);
}

} // namespace
