// The history dialog as the record form shows it: the record's history lines as the store holds
// them (read with the sqlite3 shell), the date column in the locale's form (read back by
// Python's datetime), the hidden first field, the grid font, and the dialog sized to its content
// - a record without history, and one with more entries than the dialog grows to.
#include "DialogsFixture.h"

#include "CHistoryDlg.h"

#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <LMLogFont.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>
#include <testing/default_locale.h>
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace recorddialogs_test {
namespace {

using lumarc::testing::DefaultLocale;
using lumarc::text::ToUtf8;

// What the person sees of a history dialog while it is shown.
struct Shown {
    // Includes the hidden column 0, so indexes here are the grid's own row and column numbers.
    std::vector<std::vector<std::wstring>> cells; // rows 0 (header) to the last, columns 0 on
    bool firstColumnHidden = false;
    // In screen coordinates. The tests compare only its width and height, so where the dialog
    // opens does not matter.
    CRect window;
    CRect client;
    // Converted to the dialog's client coordinates, so that it can be compared with client
    // directly.
    CRect grid;
    // The sum over all rows, the header row included.
    int rowHeights = 0;
    int headerHeight = 0;
    int colWidths = 0;
    std::vector<int> widths; // of each column
    CString cellFace;
    // A set, so entries that all use the same control leave exactly one element, and a record
    // without entries leaves none.
    std::set<WORD> entryControls; // the cell controls of the entries' cells
};

// Python reads each shown date with the locale's written form and prints it as the store writes
// dates; a text that does not read prints "?".
const char kReadDates[] = R"(
import sys, datetime
forms = sys.argv[1:]
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    out = '?'
    for form in forms:
        try:
            out = datetime.datetime.strptime(line, form).strftime('%Y-%m-%d %H:%M:%S')
            break
        except ValueError:
            pass
    print(out)
)";

// Show copies everything the tests compare into a plain struct while the dialog is up, because the
// grid can be asked only as long as its window exists. The static helpers then bring the stored
// and the shown history into one text form, so that whole histories are compared at once.
class HistoryDlgTest : public RecordDialogsTest {
protected:
    // Runs the dialog on the given record and returns what was on the screen. The reading happens
    // in the callback, during the modal run, and the comparing is left to the caller.
    Shown Show(AdEntityPtr record) {
        Shown shown;
        CHistoryDlg dialog(nullptr);
        // The record is handed over before the modal run, so the grid is already filled when the
        // callback reads it.
        dialog.SetEntity(record);
        RunModal(dialog, [&](HWND window) {
            EXPECT_EQ(GetDlgCtrlID(dialog.Grid().GetSafeHwnd()), IDC_HISTORY_GRID);
            CHistoryGrid &grid = dialog.Grid();
            // GetRowCount leaves out the header row, hence the <=. Three entries give rows 0 to 3
            // and so four lines; no entries give the header line alone.
            for (ROWCOL row = 0; row <= grid.GetRowCount(); ++row) {
                std::vector<std::wstring> line;
                for (ROWCOL col = 0; col <= grid.GetColCount(); ++col)
                    line.emplace_back(grid.GetValueRowCol(row, col).GetString());
                shown.cells.push_back(line);
            }
            // Both must hold: the column is marked hidden and it takes up no width either.
            shown.firstColumnHidden = grid.IsColHidden(0) && grid.GetColWidth(0) == 0;
            GetWindowRect(window, &shown.window);
            GetClientRect(window, &shown.client);
            GetWindowRect(grid.GetSafeHwnd(), &shown.grid);
            // A CRect is two points in a row, left/top and right/bottom. Each is converted by its
            // own call, since ScreenToClient changes one point at a time.
            ScreenToClient(window, reinterpret_cast<POINT *>(&shown.grid.left));
            ScreenToClient(window, reinterpret_cast<POINT *>(&shown.grid.right));
            // Without entries this sums rows 0 to 0, which is just the header's height.
            shown.rowHeights = grid.CalcSumOfRowHeights(0, grid.GetRowCount());
            shown.headerHeight = grid.GetRowHeight(0);
            shown.colWidths = grid.CalcSumOfColWidths(0, grid.GetColCount());
            for (ROWCOL col = 0; col <= grid.GetColCount(); ++col)
                shown.widths.push_back(grid.GetColWidth(col));
            CGXStyle style;
            // The font is read from the bottom right cell, the last field of the last entry. With
            // no entries that would be a header cell.
            grid.ComposeStyleRowCol(grid.GetRowCount(), grid.GetColCount(), &style);
            shown.cellFace = style.GetFont().GetFaceName();
            // Starts below the header, which may be drawn by another control. Column 0 is checked
            // too, although it is hidden.
            for (ROWCOL row = 1; row <= grid.GetRowCount(); ++row)
                for (ROWCOL col = 0; col <= grid.GetColCount(); ++col) {
                    CGXStyle cell;
                    grid.ComposeStyleRowCol(row, col, &cell);
                    shown.entryControls.insert(cell.GetControl());
                }
        });
        return shown;
    }

    // The stored history lines of a record: every field after the date, "|" between them.
    static std::vector<std::string> StoredLines(long dbid, std::vector<std::string> *dates) {
        // The date comes first so that it can be split off at the first bar. The other columns
        // stand in the order the grid shows them, and sorting by history_id gives the order of the
        // rows.
        std::istringstream out(Stored("SELECT action_timestamp, expired_timestamp, user_name, "
                                      "action_name, old_state, new_state, comments FROM history "
                                      "WHERE entity_dbid = " +
                                      std::to_string(dbid) + " ORDER BY history_id;"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(out, line);) {
            // Only the first bar separates. Later ones stay in the line, where they match the bars
            // that ShownLines puts between the cells.
            const size_t bar = line.find('|');
            if (dates != nullptr)
                dates->push_back(line.substr(0, bar));
            lines.push_back(line.substr(bar + 1));
        }
        return lines;
    }

    // The shown lines in the same form: columns 2 on, "|" between them.
    static std::vector<std::string> ShownLines(const Shown &shown) {
        std::vector<std::string> lines;
        // Row 0 holds the field names and has no counterpart among the stored lines.
        for (size_t row = 1; row < shown.cells.size(); ++row) {
            std::string line;
            // Skips the entry's number in column 0 and the date in column 1, which ReadBack
            // checks. Six fields remain, from expired_timestamp to comments.
            for (size_t col = 2; col < shown.cells[row].size(); ++col)
                line += (col > 2 ? "|" : "") + ToUtf8(shown.cells[row][col]);
            lines.push_back(line);
        }
        return lines;
    }

    // The shown dates read back by Python with the given written forms.
    static std::vector<std::string> ReadBack(const Shown &shown,
                                             const std::vector<std::string> &forms) {
        // One date a line, in row order. The script skips empty lines, so an empty date cell makes
        // the result shorter than the number of entries and a comparison of the whole lists fails.
        std::string input;
        for (size_t row = 1; row < shown.cells.size(); ++row)
            input += ToUtf8(shown.cells[row][1]) + "\n";
        // With -c Python puts "-c" itself into sys.argv[0], so the forms added after the script
        // are what it reads as sys.argv[1:].
        std::vector<std::string> argv = {lumarc::testing::Python(), "-c", kReadDates};
        argv.insert(argv.end(), forms.begin(), forms.end());
        auto result = lumarc::testing::RunProcess(argv, input);
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> dates;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);)
            dates.push_back(line);
        return dates;
    }

    // The frame stands on both sides, so its width counts twice.
    static int FrameWidth() { return 2 * GetSystemMetrics(SM_CXFRAME); }
    // The frame at top and bottom and the caption. With a frame of 4 and a caption of 23 pixels
    // this is 2 * 4 + 23 = 31.
    static int FrameHeight() {
        return 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    }
};

TEST_F(HistoryDlgTest, TheCrashDefectsHistoryShowsAsStoredWithItsDatesInTheLocalesForm) {
    const std::wstring crash = Sample().crashDefect;
    const long dbid = StoredDbId(L"Defect", crash);
    std::vector<std::string> storedDates;
    const std::vector<std::string> stored = StoredLines(dbid, &storedDates);
    ASSERT_GE(stored.size(), 4u) << "submitted, opened, a response and resolved";

    struct Case {
        const char *locale;
        // Tried in this order. strptime must use up the whole text, so a date shown without a time
        // fails the first form, is read by the second and comes back with 00:00:00.
        std::vector<std::string> forms; // how that locale writes a date and time, and a date
    };
    // The two locales differ in separators and in the order of day and month, so a date written in
    // one of them cannot be read with the forms of the other.
    const Case cases[] = {
        {"de_DE", {"%d.%m.%Y %H:%M:%S", "%d.%m.%Y"}},
        {"en_US", {"%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the dialog is made and kept until the end of this round, so it covers both
        // the filling of the grid and the reading.
        DefaultLocale locale(c.locale);
        const Shown shown = Show(Record(L"Defect", crash));
        // One more than the stored entries, for the header row. It is asserted because the loop
        // below uses the row number as an index into storedDates.
        ASSERT_EQ(shown.cells.size(), stored.size() + 1);
        EXPECT_EQ(ShownLines(shown), stored);
        EXPECT_EQ(ReadBack(shown, c.forms), storedDates);
        // Equality with a set of one element also means that at least one entry was looked at.
        EXPECT_EQ(shown.entryControls, std::set<WORD>{GX_IDS_CTRL_DEFAULT_STATIC})
            << "every entry's cell is the kit's default static cell";
        for (size_t row = 1; row < shown.cells.size(); ++row)
            EXPECT_NE(shown.cells[row][1], lumarc::text::FromUtf8(storedDates[row - 1]))
                << "the date is written in the locale's form, not the store's";
    }
}

TEST_F(HistoryDlgTest, TheFirstFieldAndItsHeaderNameAreNeverSeen) {
    const Shown shown = Show(Record(L"Defect", Sample().crashDefect));
    // An entry must be there before its cells are read below.
    ASSERT_GE(shown.cells.size(), 2u);
    EXPECT_TRUE(shown.firstColumnHidden);
    // Column 0 holds each entry's number; the header row names the shown fields only.
    EXPECT_EQ(shown.cells[1][0], L"1");
    const std::vector<std::wstring> &header = shown.cells[0];
    // The seven are the fields StoredLines selects, from action_timestamp to comments.
    ASSERT_EQ(header.size(), 8u) << "seven shown fields after the hidden one";
    EXPECT_EQ(header[1], L"action_timestamp");
    for (size_t col = 1; col < header.size(); ++col)
        EXPECT_NE(header[col], L"dbid");
}

TEST_F(HistoryDlgTest, ADateThatDoesNotReadIsShownAsStored) {
    const std::wstring typo = Sample().typoDefect;
    const long dbid = StoredDbId(L"Defect", typo);
    // A line written by another program into the database.
    auto written = lumarc::testing::RunProcess(
        {"sqlite3", lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase).string(),
         "UPDATE history SET action_timestamp = 'sometime in spring' WHERE entity_dbid = " +
             std::to_string(dbid) + " AND history_id = 1;"});
    // A status of 0 says only that the statement ran; an UPDATE that matches no row succeeds as
    // well. The check of storedDates[0] below shows that the line was really changed.
    ASSERT_EQ(written.status, 0) << written.err;
    std::vector<std::string> storedDates;
    StoredLines(dbid, &storedDates);
    // Two entries are needed: the first carries the unreadable date, the second shows that its
    // neighbour is still formatted.
    ASSERT_GE(storedDates.size(), 2u);
    ASSERT_EQ(storedDates[0], "sometime in spring");

    DefaultLocale locale("en_US");
    const Shown shown = Show(Record(L"Defect", typo));
    ASSERT_EQ(shown.cells.size(), storedDates.size() + 1);
    EXPECT_EQ(shown.cells[1][1], L"sometime in spring");
    // Python prints "?" for the first date, so only the second is compared. It must still appear
    // in the locale's form after a date that could not be read.
    EXPECT_EQ(ReadBack(shown, {"%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y"})[1], storedDates[1]);
}

TEST_F(HistoryDlgTest, ARecordWithoutHistoryGetsTheHeaderRowInASmallDialog) {
    // The record mastered at the second site came in by import, without history.
    const std::wstring east = Sample().eastDefect;
    // Checks the premise in the store, so that a change of the sample data fails here and not in
    // the sizes below.
    ASSERT_EQ(StoredValue("SELECT count(*) FROM history WHERE entity_dbid = " +
                          std::to_string(StoredDbId(L"Defect", east)) + ";"),
              "0");
    const Shown shown = Show(Record(L"Defect", east));
    ASSERT_EQ(shown.cells.size(), 1u) << "the header row only";
    EXPECT_EQ(shown.rowHeights, shown.headerHeight);
    // The smallest size: with a header of 20 pixels and 31 for frame and caption, the window is 20
    // + 31 + 5 = 56 pixels high.
    EXPECT_EQ(shown.window.Height(), shown.headerHeight + FrameHeight() + 5);
    EXPECT_EQ(shown.window.Width(), shown.colWidths + FrameWidth() + 5);
    // The grid covers the dialog's client area.
    EXPECT_EQ(shown.grid, shown.client);
}

TEST_F(HistoryDlgTest, ALongHistoryStopsTheDialogAtNineRowsAndMakesRoomForTheScrollBar) {
    const long dbid = AddDefect(L"changed often");
    AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
    for (int change = 0; change < 10; ++change) {
        // The record is loaded again for each change, since the one before was committed and a new
        // edit has to be opened on it.
        AdEntityPtr record = GetEntityById(Session(), defects, dbid);
        EditEntity(Session(), record, defects->LookupActionDef(L"modify"));
        // An empty string means no error. The values run from 0 to 9, so each commit really
        // changes the field and leaves its own history line.
        ASSERT_EQ(record->SetFieldValue(L"description", std::to_wstring(change).c_str()),
                  CString());
        ASSERT_EQ(record->Commit(), CString());
    }
    const std::vector<std::string> stored = StoredLines(dbid, nullptr);
    // One line from adding the defect and ten from the changes.
    ASSERT_EQ(stored.size(), 11u);

    const Shown shown = Show(GetEntityById(Session(), defects, dbid));
    EXPECT_EQ(ShownLines(shown), stored);
    // Makes sure the content is taller than the limit; otherwise the height below would not test
    // the limit at all.
    ASSERT_GT(shown.rowHeights, 9 * shown.headerHeight);
    // The limit counts header heights, and the header row uses up one of the nine. With 20 pixels
    // a row and 31 for frame and caption this is 180 + 31 + 5 = 216.
    EXPECT_EQ(shown.window.Height(), 9 * shown.headerHeight + FrameHeight() + 5);
    // The scroll bar's width is added so that the bar does not cover part of the last column.
    EXPECT_EQ(shown.window.Width(),
              shown.colWidths + FrameWidth() + GetSystemMetrics(SM_CXVSCROLL) + 5);
    EXPECT_EQ(shown.grid, shown.client);
}

TEST_F(HistoryDlgTest, ColumnsFitTheirTextsInThePersonsGridFont) {
    LOGFONT chosen{};
    // A negative height asks Windows for a character height of 13 rather than a cell height.
    chosen.lfHeight = -13;
    chosen.lfWeight = FW_NORMAL;
    wcscpy(chosen.lfFaceName, L"Courier New");
    // Stored before Show, because the dialog must find the choice when it sets up its grid.
    ASSERT_TRUE(SerializeLogfontToReg(chosen, TRUE));

    const Shown shown = Show(Record(L"Defect", Sample().crashDefect));
    EXPECT_EQ(shown.cellFace, CString(L"Courier New"));
    // No shown text is cut: the kit writes 7 pixels a character.
    for (size_t col = 1; col < shown.widths.size(); ++col) {
        // Runs over all rows with the header, so a long field name counts like any entry. A text
        // of 20 characters needs a column of at least 140 pixels.
        size_t longest = 0;
        for (const auto &row : shown.cells)
            longest = std::max(longest, row[col].size());
        EXPECT_GE(shown.widths[col], static_cast<int>(7 * longest)) << "column " << col;
    }
}

TEST_F(HistoryDlgTest, TheGridFollowsTheDialogsSizeAndF1ShowsTheDefaultTopic) {
    // Run here and not through Show, because the window has to be resized and a key pressed while
    // the dialog is up.
    CHistoryDlg dialog(nullptr);
    dialog.SetEntity(Record(L"Defect", Sample().crashDefect));
    CRect client;
    CRect grid;
    RunModal(dialog, [&](HWND window) {
        // The person drags the frame bigger.
        SetWindowPos(window, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
        // Read after the resize, so both rectangles belong to the new size.
        GetClientRect(window, &client);
        GetWindowRect(dialog.Grid().GetSafeHwnd(), &grid);
        ScreenToClient(window, reinterpret_cast<POINT *>(&grid.left));
        ScreenToClient(window, reinterpret_cast<POINT *>(&grid.right));
        // The key goes to the grid and not to the dialog, so the help request has to find its way
        // from the child window up.
        lumarc::mfc::PressKey(dialog.Grid().GetSafeHwnd(), VK_F1);
    });
    // The window was set to 700 wide, and what the frame takes leaves more than 600. This shows
    // that the resize took effect, without which the next comparison would prove little.
    EXPECT_GT(client.Width(), 600);
    EXPECT_EQ(grid, client);
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
}

} // namespace
} // namespace recorddialogs_test
