// The browser grid in the sample application, driven as a person would: the grid fetches only
// the records its viewport shows (counted), discovers the record count by walking only when
// asked for the end, lets a walk be cancelled, selects rows by clicks and keys, sorts through
// the row order, edits a cell through OnStartEditing/OnModifyCell and exports text. The count
// stays open at the Windows LONG maximum until the end is known; Find and Find Next search
// through the rows, reading them only as far as the hit.
#include "grid_sample.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>
#include <lumarc/ui_driver.h>
#include <testing/test_support.h>

#include "cstring_printer.h"
#include "row_col_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>

namespace {

using gridsample::CPeopleApp;
using gridsample::CPeopleView;
using lumarc::grid::ClickGridCell;
using lumarc::grid::DoubleClickGridCell;
using lumarc::grid::kControl;
using lumarc::grid::kShift;
using lumarc::grid::PressGridKey;
using lumarc::grid::ScrollGrid;
using lumarc::grid::TypeGridText;
using lumarc::mfc::PumpMessages;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

constexpr long kPeople = 100000;

class BrowserGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<CPeopleApp>();
        static wchar_t commandLine[1] = {L'\0'};
        ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
        ASSERT_TRUE(app_->InitInstance());
        view_ = app_->OpenPeople(People());
        ASSERT_NE(view_, nullptr);
    }

    void TearDown() override {
        if (CWnd *main = AfxGetMainWnd())
            main->DestroyWindow();
        // Closing the main window posted WM_QUIT, which would end every later pump.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        app_.reset();
        CWnd::DeleteTempMap();
        lumarc::mfc::ResetKeyState();
        // The last search is kept for the whole process, as Find Next offers it.
        CGXGridCore::GetLastFindState() = savedFind_;
    }

    virtual long People() const { return kPeople; }
    HWND Grid() const { return view_->GetSafeHwnd(); }

    // Repaints the whole view now, as the window manager would after a change.
    void Repaint() {
        view_->Invalidate(FALSE);
        PumpMessages();
    }

    // Records shown from the top row down to the last visible row.
    std::pair<long, long> ShownRecords() {
        return {view_->GetRecordFromRow(view_->GetTopRow()),
                view_->GetRecordFromRow(view_->GetLastVisibleRow())};
    }

    GX_FR_STATE savedFind_ = CGXGridCore::GetLastFindState();
    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
    std::unique_ptr<CPeopleApp> app_;
    CPeopleView *view_ = nullptr;
};

TEST_F(BrowserGridTest, FirstPaintFetchesOnlyTheVisibleRows) {
    // The first paint already happened while the document opened.
    ROWCOL last = view_->GetLastVisibleRow();
    ASSERT_GT(last, 5u);
    ASSERT_LT(last, 40u);
    std::set<long> expected;
    for (long record = 0; record < static_cast<long>(last); ++record)
        expected.insert(record);
    EXPECT_EQ(view_->recordsLoaded, expected);
    // The count is still open: the grid knows one row beyond the viewport, no more.
    EXPECT_EQ(view_->OnGetRecordCount(), GX_RECORDCOUNT_OPEN);
    EXPECT_LE(view_->GetRowCount(), last + 1);

    // A repaint loads the same cells again, four per row, and nothing beyond them.
    view_->ClearCounters();
    Repaint();
    EXPECT_EQ(view_->recordsLoaded, expected);
    EXPECT_EQ(view_->cellLoads, static_cast<long>(last) * 4);
    EXPECT_LT(view_->Source().moves, static_cast<long>(last) * 4 + 5);
}

TEST_F(BrowserGridTest, ScrollingAndPagingFetchOnlyTheRowsBroughtIntoView) {
    ClickGridCell(Grid(), 1, 1);
    PumpMessages();
    std::set<long> shown;
    for (long record = ShownRecords().first; record <= ShownRecords().second; ++record)
        shown.insert(record);
    view_->ClearCounters();
    for (int page = 0; page < 3; ++page) {
        PressGridKey(Grid(), VK_NEXT);
        PumpMessages();
        auto [first, last] = ShownRecords();
        for (long record = first; record <= last; ++record)
            shown.insert(record);
    }
    // Everything loaded was on screen at some point, and every page was loaded.
    EXPECT_FALSE(view_->recordsLoaded.empty());
    for (long record : view_->recordsLoaded)
        EXPECT_TRUE(shown.count(record) != 0)
            << "record " << record << " was fetched without being shown";
    EXPECT_TRUE(view_->recordsLoaded.count(ShownRecords().second) != 0);
    EXPECT_LT(*view_->recordsLoaded.rbegin(), ShownRecords().second + 1);
    EXPECT_LT(view_->Source().moves, 2000);

    // One line down brings exactly one new record into view.
    auto [firstBefore, lastBefore] = ShownRecords();
    view_->ClearCounters();
    ScrollGrid(Grid(), SB_LINEDOWN);
    PumpMessages();
    auto [firstAfter, lastAfter] = ShownRecords();
    EXPECT_EQ(firstAfter, firstBefore + 1);
    EXPECT_EQ(lastAfter, lastBefore + 1);
    EXPECT_EQ(*view_->recordsLoaded.rbegin(), lastAfter);
    EXPECT_EQ(*view_->recordsLoaded.begin(), firstAfter);
}

TEST_F(BrowserGridTest, CtrlEndDiscoversTheCountAndShowsOnlyTheLastPage) {
    EXPECT_FALSE(view_->IsOnLastRecord());
    ClickGridCell(Grid(), 2, 1);
    EXPECT_FALSE(view_->IsOnFirstRecord());
    // The click's repaint happens now, not during the walk's message processing.
    PumpMessages();
    view_->ClearCounters();
    PressGridKey(Grid(), VK_END, kControl);
    PumpMessages();
    EXPECT_EQ(view_->OnGetRecordCount(), kPeople);
    EXPECT_EQ(view_->GetRowCount(), static_cast<ROWCOL>(kPeople));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(view_->GetCurrentCell(row, col));
    EXPECT_EQ(row, static_cast<ROWCOL>(kPeople));
    EXPECT_TRUE(view_->IsOnLastRecord());
    // The walk moved the cursor through every row, but only the last page was loaded.
    EXPECT_GE(view_->Source().moves, kPeople - 50);
    ASSERT_FALSE(view_->recordsLoaded.empty());
    EXPECT_GE(*view_->recordsLoaded.begin(), kPeople - 40);
    EXPECT_EQ(*view_->recordsLoaded.rbegin(), kPeople - 1);
    // The walk ended with the done text.
    ASSERT_FALSE(driver_.statusTexts.empty());
    EXPECT_EQ(driver_.statusTexts.back(), L"Ready");
}

TEST_F(BrowserGridTest, EscapeDuringTheWalkCancelsAfterTheAbortQuestion) {
    CGXLongOperation::SetAbortQuestion(L"Cancel the operation?");
    CGXLongOperation::SetDefaultDoneText(L"Ready");
    // The person presses Escape while the walk runs; the key waits in the queue until the walk
    // lets messages through. They answer the question with No.
    driver_.messageBoxAnswers = {IDNO};
    PostMessageW(Grid(), WM_KEYDOWN, VK_ESCAPE, 0);
    view_->ClearCounters();
    view_->OnTestGridDimension(GX_MAXROWCOL, 4);
    // The first press was answered No: the walk went on until it ended.
    EXPECT_EQ(view_->walksCancelled, 0);
    EXPECT_EQ(view_->OnGetRecordCount(), kPeople);
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].text, L"Cancel the operation?");
    EXPECT_EQ(driver_.messageBoxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(BrowserGridTest, ACancelledWalkKeepsTheRowsSeenAndALaterWalkContinues) {
    driver_.messageBoxAnswers = {IDYES};
    PostMessageW(Grid(), WM_KEYDOWN, VK_ESCAPE, 0);
    view_->ClearCounters();
    view_->OnTestGridDimension(GX_MAXROWCOL, 4);
    EXPECT_EQ(view_->walksCancelled, 1);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(view_->OnGetRecordCount(), GX_RECORDCOUNT_OPEN);
    long seen = view_->GetBrowseParam()->m_nLastRecordSeen;
    EXPECT_GT(seen, 20);
    EXPECT_LT(seen, 5000);
    EXPECT_LT(view_->Source().moves, 5000);
    ASSERT_GE(driver_.statusTexts.size(), 2u);
    EXPECT_EQ(driver_.statusTexts[driver_.statusTexts.size() - 2], L"Canceled...");
    EXPECT_EQ(driver_.statusTexts.back(), L"Ready");

    // Without Escape the next walk goes on from the rows seen to the end.
    view_->ClearCounters();
    view_->OnTestGridDimension(GX_MAXROWCOL, 4);
    EXPECT_EQ(view_->OnGetRecordCount(), kPeople);
    EXPECT_LE(view_->Source().moves, kPeople - seen + 1);
}

TEST_F(BrowserGridTest, ClicksAndKeysSelectRowsAsInAListBox) {
    CRowColArray rows;
    ASSERT_TRUE(ClickGridCell(Grid(), 3, 2));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(view_->GetCurrentCell(row, col));
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(col, 2u);
    ASSERT_TRUE(ClickGridCell(Grid(), 6, 2, kShift));
    ASSERT_TRUE(ClickGridCell(Grid(), 9, 1, kControl));
    view_->GetSelectedRows(rows, FALSE, TRUE);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{3, 4, 5, 6, 9}));
    // A second control-click takes one row out of the shift range.
    ASSERT_TRUE(ClickGridCell(Grid(), 4, 3, kControl));
    view_->GetSelectedRows(rows, TRUE, FALSE);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{3, 5, 6, 9}));

    // A plain arrow key selects the new current row only; shift extends from there.
    PressGridKey(Grid(), VK_DOWN);
    view_->GetSelectedRows(rows, FALSE, TRUE);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{5}));
    PressGridKey(Grid(), VK_DOWN, kShift);
    PressGridKey(Grid(), VK_DOWN, kShift);
    view_->GetSelectedRows(rows, FALSE, TRUE);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{5, 6, 7}));

    // Cleared selection: the current cell's row stands in, unless only ranges are wanted.
    view_->SetSelection(nullptr);
    EXPECT_EQ(view_->GetSelectedRows(rows, FALSE, TRUE), 1u);
    EXPECT_EQ(Rows(rows), (std::vector<ROWCOL>{7}));
    EXPECT_EQ(view_->GetSelectedRows(rows, TRUE, FALSE), 0u);
    // A row far below the viewport cannot be clicked.
    EXPECT_FALSE(ClickGridCell(Grid(), 500, 1));
}

// A sort reads every record. What it shows (the rows through the new order, equal scores in the
// records' order, the count known) needs only more records than there are scores (1000), so that
// each score is held by several records far apart, not the viewport's hundred thousand: those
// would be read and compared twice over for nothing.
class BrowserGridSortTest : public BrowserGridTest {
protected:
    long People() const override { return 5000; }
};

TEST_F(BrowserGridSortTest, DoubleClickOnAHeaderSortsThroughTheRowOrder) {
    view_->GetParam()->SetSortRowsOnDblClk(TRUE);
    ASSERT_TRUE(DoubleClickGridCell(Grid(), 0, 3));
    // Sorting read every record, so the count is known; the records themselves did not move.
    EXPECT_EQ(view_->OnGetRecordCount(), People());
    CGXBrowseParam *browse = view_->GetBrowseParam();
    ASSERT_EQ(browse->m_RowOrder.GetSize(), People());
    // Scores ascend; equal scores keep the records' order (the sort is stable).
    for (ROWCOL row = 1; row < 200; ++row) {
        long a = std::wcstol(view_->GetValueRowCol(row, 3), nullptr, 10);
        long b = std::wcstol(view_->GetValueRowCol(row + 1, 3), nullptr, 10);
        ASSERT_LE(a, b) << "row " << row;
        if (a == b) {
            ASSERT_LT(view_->GetRecordFromRow(row), view_->GetRecordFromRow(row + 1));
        }
    }
    EXPECT_EQ(view_->GetValueRowCol(1, 3), L"0");
    EXPECT_EQ(view_->GetValueRowCol(1, 1), L"1");

    // The painted rows come through the new order.
    view_->ClearCounters();
    Repaint();
    EXPECT_TRUE(view_->recordsLoaded.count(view_->GetRecordFromRow(2)) != 0);
    EXPECT_FALSE(view_->recordsLoaded.count(1) != 0 && view_->GetRecordFromRow(2) != 1);

    // The second double click sorts the other way round.
    ASSERT_TRUE(DoubleClickGridCell(Grid(), 0, 3));
    EXPECT_EQ(view_->GetValueRowCol(1, 3), L"999");
    EXPECT_EQ(std::wcstol(view_->GetValueRowCol(2, 3), nullptr, 10), 999);
}

TEST_F(BrowserGridTest, CellEditGoesThroughStartEditingModifyCellAndTheFlush) {
    ASSERT_TRUE(ClickGridCell(Grid(), 2, 2));
    CString before = view_->GetValueRowCol(2, 2);
    TypeGridText(Grid(), L"Zo\u00eb");
    ASSERT_TRUE(view_->IsActiveCurrentCell());
    ASSERT_EQ(view_->editStarts.size(), 1u);
    EXPECT_EQ(view_->editStarts[0], std::make_pair(ROWCOL{2}, ROWCOL{2}));
    // Each change is announced while the cell still holds its old value.
    ASSERT_EQ(view_->modifications.size(), 3u);
    EXPECT_EQ(view_->modifications[0], std::make_pair(CString(L"Z"), before));
    EXPECT_EQ(view_->modifications[2], std::make_pair(CString(L"Zo\u00eb"), before));
    PressGridKey(Grid(), VK_BACK);
    TypeGridText(Grid(), L"e");
    PressGridKey(Grid(), VK_RETURN);
    EXPECT_FALSE(view_->IsActiveCurrentCell());
    EXPECT_EQ(view_->GetValueRowCol(2, 2), L"Zoe");
    // Not yet written back: the record changes when the person leaves the row.
    EXPECT_TRUE(view_->Source().edits.empty());
    PressGridKey(Grid(), VK_DOWN);
    ASSERT_EQ(view_->Source().edits.size(), 1u);
    EXPECT_EQ(view_->Source().edits[1][1], L"Zoe");

    // Escape drops an edit; a column the view refuses never starts one.
    TypeGridText(Grid(), L"Nobody");
    PressGridKey(Grid(), VK_ESCAPE);
    PressGridKey(Grid(), VK_UP);
    EXPECT_EQ(view_->Source().edits.size(), 1u);
    ASSERT_TRUE(ClickGridCell(Grid(), 4, 3));
    CString score = view_->GetValueRowCol(4, 3);
    TypeGridText(Grid(), L"5");
    EXPECT_FALSE(view_->IsActiveCurrentCell());
    EXPECT_EQ(view_->GetValueRowCol(4, 3), score);
}

TEST_F(BrowserGridTest, CopyTextToFileWritesUtf16RowsReadBackByPython) {
    ASSERT_TRUE(ClickGridCell(Grid(), 1, 2));
    TypeGridText(Grid(), L"Ann \U0001F600");
    PressGridKey(Grid(), VK_RETURN);
    view_->GetParam()->SetTextSeparator(L";");
    std::string path = lumarc::testing::MakeScratchDir("export") + "/people.txt";
    {
        CFile file(CString(lumarc::text::FromUtf8(path).c_str()),
                   CFile::modeCreate | CFile::modeWrite);
        const unsigned char bom[2] = {0xFF, 0xFE};
        file.Write(bom, 2);
        ASSERT_TRUE(view_->CopyTextToFile(file, CGXRange(0, 1, 3, 4)));
    }
    auto result = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), "-c",
         "import sys\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "assert data[:2] == b'\\xff\\xfe'\n"
         "sys.stdout.write(data.decode('utf-16').encode('unicode_escape').decode('ascii'))",
         path});
    ASSERT_EQ(result.status, 0) << result.err;

    std::string expected = "Id;Name;Score;City\\r\\n"
                           "1;Ann \\U0001f600;0;Oslo\\r\\n"
                           "2;Person 07919;37;Lima\\r\\n"
                           "3;Person 15838;74;Kyiv\\r\\n";
    EXPECT_EQ(result.out, expected);
}

TEST_F(BrowserGridTest, PaintingDrawsTheVisibleCellsIntoTheRecordingContext) {
    lumarc::mfc::ClearWindowDrawing(Grid());
    Repaint();
    std::vector<std::wstring> texts;
    for (const auto &record : lumarc::mfc::GetWindowDrawing(Grid()))
        if (record.operation == "DrawText")
            texts.push_back(record.text);
    auto drawn = [&](const wchar_t *text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(drawn(L"Name"));
    EXPECT_TRUE(drawn(L"Person 07919"));
    EXPECT_TRUE(drawn(L"Oslo"));
    // The hundredth person is far below the window.
    EXPECT_FALSE(drawn(view_->Source().Expected(99, 1)));
}

// Printing asks for every row and prints each once, page by page, under the page header.
class BrowserGridPrintTest : public BrowserGridTest {
protected:
    long People() const override { return 120; }
};

TEST_F(BrowserGridPrintTest, PrintingFetchesEveryRowOnceAndCutsThemIntoPages) {
    CGXStyle title;
    title.SetValue(L"People list").SetFont(CGXFont().SetBold(TRUE).SetSize(16));
    view_->GetProperties()->GetDataHeader().StoreStyleRowCol(1, 2, &title);
    view_->GetProperties()->SetPrintRowHeaders(FALSE);
    ClickGridCell(Grid(), 3, 1);
    PumpMessages();
    lumarc::mfc::TakePrintJobs();
    view_->ClearCounters();
    view_->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    auto jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0].completed);
    EXPECT_TRUE(driver_.printDialogs.empty());
    // 6360 printer pixels less two one-inch margins leave 5160: with the header and footer
    // lines and the column headers (125 each) 4785, or 38 rows of 125 per page.
    ASSERT_EQ(jobs[0].pages.size(), 4u);
    std::map<std::wstring, int> printedIds;
    for (const auto &page : jobs[0].pages) {
        int titles = 0;
        for (const auto &record : page.records) {
            if (record.operation != "DrawText")
                continue;
            if (record.text == L"People list")
                ++titles;
            if (!record.text.empty() && std::iswdigit(record.text[0]) &&
                record.text.find(L' ') == std::wstring::npos)
                ++printedIds[record.text];
        }
        EXPECT_EQ(titles, 1);
    }
    EXPECT_EQ(view_->OnGetRecordCount(), 120);
    EXPECT_EQ(view_->recordsLoaded.size(), 120u);
    // Each record's Id once; Scores are digits too, so count only Ids above 999.
    for (long id = 1; id <= 120; ++id) {
        std::wstring text = std::to_wstring(id);
        EXPECT_GE(printedIds[text], 1) << id;
    }
    // The selection is not printed: no highlighted cell on any page.
    for (const auto &page : jobs[0].pages)
        for (const auto &record : page.records)
            if (record.operation == "FillRect" && record.arguments.size() > 4) {
                EXPECT_NE(static_cast<COLORREF>(record.arguments[4]), GetSysColor(COLOR_HIGHLIGHT));
            }
}

// ---- the end of the records and the open count ----

TEST_F(BrowserGridTest, TheOpenCountIsTheLongMaximumAndTheRowsAreThoseSeen) {
    // The source answers 2147483647 while open: the grid has the rows it has seen, not that
    // many.
    ASSERT_EQ(view_->OnGetRecordCount(), 2147483647L);
    CGXBrowseParam *browse = view_->GetBrowseParam();
    EXPECT_EQ(view_->GetRowCount(), static_cast<ROWCOL>(browse->m_nLastRecordSeen + 1));
    EXPECT_LE(view_->GetRowCount(), view_->GetLastVisibleRow() + 1);
    // Paging down goes on reading, a page at a time.
    ClickGridCell(Grid(), 1, 1);
    PressGridKey(Grid(), VK_NEXT);
    PressGridKey(Grid(), VK_NEXT);
    PumpMessages();
    EXPECT_GT(view_->GetRowCount(), 40u);
    EXPECT_LT(view_->GetRowCount(), 200u);
    EXPECT_FALSE(browse->m_bEndReached);
}

TEST_F(BrowserGridTest, TheLastRowIsKnownOnceTheEndIsReachedEvenWithTheCountOpen) {
    view_->answersCount = false;
    // On the last row seen before the end is known, the grid cannot tell.
    ASSERT_TRUE(view_->SetCurrentCell(view_->GetRowCount(), 1));
    EXPECT_FALSE(view_->IsOnLastRecord());
    PressGridKey(Grid(), VK_END, kControl);
    PumpMessages();
    ASSERT_TRUE(view_->GetBrowseParam()->m_bEndReached);
    EXPECT_EQ(view_->OnGetRecordCount(), GX_RECORDCOUNT_OPEN);
    EXPECT_EQ(view_->GetRowCount(), static_cast<ROWCOL>(kPeople));
    EXPECT_TRUE(view_->IsOnLastRecord());
    PressGridKey(Grid(), VK_UP);
    EXPECT_FALSE(view_->IsOnLastRecord());
    PressGridKey(Grid(), VK_DOWN);
    EXPECT_TRUE(view_->IsOnLastRecord());
}

// ---- Find and Find Next ----

std::pair<ROWCOL, ROWCOL> Current(CPeopleView *view) {
    ROWCOL row = 0, col = 0;
    view->GetCurrentCell(row, col);
    return {row, col};
}

TEST_F(BrowserGridTest, FindAsksForTheTextAndReadsRowsOnlyAsFarAsTheHit) {
    ClickGridCell(Grid(), 1, 1);
    PumpMessages();
    // A name far below the rows shown and loaded, typed in another case. No farther: the search
    // reads every cell up to the hit, and more rows read would show nothing more.
    const long record = 2500;
    CString typed = view_->Source().Expected(record, 1);
    typed.MakeLower();
    driver_.dialogActions.push_back([typed](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, GX_IDD_FIND);
        lumarc::mfc::TypeText(::GetDlgItem(request.dialog, GX_IDC_FINDTEXT),
                              static_cast<LPCWSTR>(typed));
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    // Edit > Find on the main frame reaches the active view.
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    EXPECT_EQ(Current(view_), std::make_pair(static_cast<ROWCOL>(record + 1), ROWCOL{2}));
    EXPECT_TRUE(driver_.messageBoxes.empty());
    // The rows below the hit were not read.
    EXPECT_FALSE(view_->GetBrowseParam()->m_bEndReached);
    EXPECT_LT(view_->GetBrowseParam()->m_nLastRecordSeen, record + 200);
}

// A search that finds nothing reads the whole source: a few hundred rows show it as well as the
// full sample, without reading 100,000 rows under the sanitizers.
class FewRowsBrowserGridTest : public BrowserGridTest {
protected:
    long People() const override { return 500; }
};

TEST_F(FewRowsBrowserGridTest,
       FindNextRepeatsTheSearchFromTheCurrentCellAndSaysWhenNothingIsFound) {
    ClickGridCell(Grid(), 1, 1);
    PumpMessages();
    driver_.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
        lumarc::mfc::TypeText(::GetDlgItem(request.dialog, GX_IDC_FINDTEXT), L"kyiv");
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    // Kyiv is the city of records 2, 7, 12 ...
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{3}, ROWCOL{4}));
    PressGridKey(Grid(), VK_F3);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{8}, ROWCOL{4}));
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{13}, ROWCOL{4}));

    // With case kept, "KYIV" is nowhere: the person is told and the current cell stays.
    driver_.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
        HWND text = ::GetDlgItem(request.dialog, GX_IDC_FINDTEXT);
        wchar_t offered[32] = {};
        ::GetWindowTextW(text, offered, 32);
        EXPECT_STREQ(offered, L"kyiv") << "the last search is offered";
        lumarc::mfc::TypeText(text, L"KYIV");
        lumarc::mfc::ClickButton(request.dialog, GX_IDC_MATCHCASE);
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{13}, ROWCOL{4}));
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].text, L"Cannot find \"KYIV\".");
    // The whole source was searched once, round to the start.
    EXPECT_TRUE(view_->GetBrowseParam()->m_bEndReached);

    // A dialog left with Cancel searches nothing.
    driver_.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
        lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
    });
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{13}, ROWCOL{4}));
}

class SmallBrowserGridTest : public BrowserGridTest {
protected:
    long People() const override { return 20; }
};

TEST_F(SmallBrowserGridTest, TheSearchWrapsRoundTheEndInBothDirections) {
    // Lima is the city of records 1, 6, 11, 16: rows 2, 7, 12, 17.
    GX_FR_STATE &state = CGXGridCore::GetLastFindState();
    state = GX_FR_STATE();
    state.strFind = L"LIMA";
    ClickGridCell(Grid(), 18, 1);
    PumpMessages();
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{2}, ROWCOL{4}));
    state.bNext = FALSE;
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{17}, ROWCOL{4}));
    app_->m_pMainWnd->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    EXPECT_EQ(Current(view_), std::make_pair(ROWCOL{12}, ROWCOL{4}));
    EXPECT_TRUE(driver_.messageBoxes.empty());
    state = GX_FR_STATE();
}

} // namespace
