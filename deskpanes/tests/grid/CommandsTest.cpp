// The grid's commands as a person reaches them: the host's menu and toolbar (WM_COMMAND through
// the main frame, the update state as the host asks for it), the popup menus of a right click,
// the kit's settings dialogs answered through the driver, the widths remembered per query, and
// the probes and help the host sends.
#include "GridFixture.h"

#include "CPFormDoc.h"
#include "CPFormView.h"
#include "DeskpanesIds.h"

#include <AdPreferenceFunctions.h>
#include <CPRegistry.h>
#include <LMLogFont.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <tuple>

namespace grid_test {
namespace {

// These ids are compared with what the popup menus report and are also sent as WM_COMMAND, so they
// have to equal the ids the client itself uses.
constexpr UINT kZoomIn = 33257;
constexpr UINT kZoomOut = 33258;
constexpr UINT kResetZoom = 33247;
constexpr UINT kFreeze = 33230;
constexpr UINT kResetAllWidths = 33246;
constexpr UINT kResetColumnWidth = 33245;
constexpr UINT kDisplaySettings = 33233;

// The state the host's menu or toolbar would show for a command.
struct CommandState {
    // Stays empty when the command's update handler sets no text.
    CString text;
    // Starts as TRUE, so a command whose handler leaves Enable uncalled reads as enabled.
    BOOL enabled = TRUE;
    bool enableSet = false;
};

class CommandsTest : public GridTest {
protected:
    // A zero lParam marks the message as a menu pick. MFC then asks for the command's update state
    // first and drops the command if it is disabled, so a greyed command has no effect here. The
    // pump lets posted follow-up messages run before the test looks at the result.
    void Pick(UINT command) {
        Frame().SendMessage(WM_COMMAND, command, 0);
        lumarc::mfc::PumpMessages();
    }
    // Asks for the state with a CCmdUI of its own, tied to no menu or control. The overrides
    // record what the update handler sets; the base versions would try to change a real menu item
    // or window.
    CommandState StateOf(UINT command) {
        struct Probe : CCmdUI {
            CommandState *state = nullptr;
            void Enable(BOOL on) override {
                state->enabled = on;
                state->enableSet = true;
            }
            void SetText(LPCTSTR value) override { state->text = value; }
        } probe;
        CommandState state;
        probe.state = &state;
        probe.m_nID = command;
        // FALSE keeps MFC from disabling a command merely because no command handler was found, so
        // the recorded state comes from an update handler or from the defaults of CommandState.
        probe.DoUpdate(&Frame(), FALSE);
        return state;
    }
    // A probe command the host sends through the frame; the answer it received.
    int Probe(UINT command) {
        // The handler writes its answer through this pointer. If it is reached but writes nothing,
        // the caller sees -1, which no test takes for a yes.
        int answer = -1;
        EXPECT_TRUE(Frame().OnCmdMsg(command, CN_COMMAND, &answer, nullptr)) << command;
        return answer;
    }
    // What a popup menu showed: command ids (0 for a separator), texts and states in order.
    struct Menu {
        // The three lists run in parallel: index i is the menu item at position i in each, with
        // separators counted.
        std::vector<UINT> ids;
        std::vector<std::wstring> texts;
        std::vector<UINT> states;
    };
    // The person reads the next popup menu into `shown` and picks `pick` (0: dismisses it).
    void ReadNextMenu(Menu &shown, UINT pick = 0) {
        // The reader is only queued here and runs when the menu opens, so call this before the
        // right click and keep `shown` alive until then. It appends to the lists, so a Menu that
        // was already filled would hold both menus one after the other. The returned id is the
        // person's choice.
        m_driver.popupMenuChoices.push_back([&shown, pick](const lumarc::mfc::PopupMenuRequest &r) {
            const int count = ::GetMenuItemCount(r.menu);
            for (int i = 0; i < count; ++i) {
                const UINT id = ::GetMenuItemID(r.menu, i);
                // GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu;
                // both are stored as 0.
                shown.ids.push_back(id == static_cast<UINT>(-1) ? 0 : id);
                wchar_t text[256] = {0};
                ::GetMenuStringW(r.menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
                shown.texts.push_back(text);
                shown.states.push_back(::GetMenuState(r.menu, static_cast<UINT>(i), MF_BYPOSITION));
            }
            return pick;
        });
    }
    // Reads the expected text from the string resources, so the tests compare against the resource
    // rather than a copy of its wording. A missing id gives an empty text.
    static std::wstring Text(UINT id) {
        CString text;
        text.LoadString(id);
        return std::wstring(text.GetString());
    }
    // Runs the saved query; the grid's frame is then shown and active, as the host shows a
    // loaded grid, so that the host's commands reach it.
    CGridView *Shown(const std::wstring &name) {
        // A failed run is passed on as null, which is why the callers assert on the result before
        // they use the grid.
        CGridView *grid = Run(name);
        if (grid == nullptr)
            return nullptr;
        if (auto *frame = static_cast<CMDIChildWnd *>(grid->GetParentFrame())) {
            // The main frame routes commands through its active MDI child, so without this
            // activation Pick, StateOf and Probe could miss the grid.
            frame->ActivateFrame(SW_SHOW);
            frame->MDIActivate();
        }
        grid->UpdateWindow();
        // The person leaves the workspace pane (where the double click was) for the grid.
        Workspace().SetFocus();
        grid->SetFocus();
        lumarc::mfc::PumpMessages();
        return grid;
    }
    // In this grid column 0 is the row header, 1 the headline, 2 the severity and 3 the hidden
    // record id. The tests below rely on these numbers.
    CGridView *Defects() {
        SaveQuery(L"Commands", {L"headline", L"severity"});
        return Shown(L"Commands");
    }
};

TEST_F(CommandsTest, ZoomStepsUntilTheFontChangesAndStaysWithinItsBounds) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetZoom(), 100);
    // The second round starts where the first one ended: zooming in runs from 100 to 300, zooming
    // out from 300 to 40.
    for (const auto &[command, sign, bound] :
         {std::tuple<UINT, int, int>{kZoomIn, 1, 300}, {kZoomOut, -1, 40}}) {
        int steps = 0;
        // The limit of 200 stops a command that stays enabled for good. Steps of 3 need at most 67
        // picks from 100 to 300 and 87 from 300 to 40, so a working zoom ends well below it.
        while (StateOf(command).enabled && steps < 200) {
            const int before = grid->GetZoom();
            const int height = grid->GetFontHeight();
            Pick(command);
            const int after = grid->GetZoom();
            ASSERT_NE(after, before) << "an enabled zoom command moves the zoom";
            // One pick may take several steps of 3, such as 100 to 106. The last one may be cut
            // short by the bound, such as 298 to 300, and then needs no multiple of 3.
            EXPECT_TRUE((after - before) % 3 == 0 || after == bound)
                << "the zoom moves by steps of 3 up to its bound";
            EXPECT_EQ((after - before) * sign > 0, true);
            EXPECT_TRUE(grid->GetFontHeight() != height || after == bound)
                << "stopped at " << after << " before the font changed";
            // The step before the last one still had the old height.
            if (after != bound) {
                // Goes back one step to show that the pick stopped at the first zoom with a new
                // font height. If a pick went from 100 to 109, the height at 106 must still be
                // that of 100. At the bound this is skipped, since the last step may be shorter
                // than 3.
                grid->SetZoom(after - 3 * sign, GX_NOUPDATE);
                EXPECT_EQ(grid->GetFontHeight(), height) << "went past the first change";
                // Puts the picked zoom back, so that the next round of the loop starts from it.
                grid->SetZoom(after, GX_NOUPDATE);
            }
            ++steps;
        }
        EXPECT_EQ(grid->GetZoom(), bound) << "the command is enabled up to its bound";
        EXPECT_FALSE(StateOf(command).enabled);
        EXPECT_GT(steps, 1);
    }
    // The zoom stands at 40 here, so the reset has to raise it, and both directions become
    // available again.
    Pick(kResetZoom);
    EXPECT_EQ(grid->GetZoom(), 100);
    EXPECT_TRUE(StateOf(kZoomIn).enabled);
    EXPECT_TRUE(StateOf(kZoomOut).enabled);
}

TEST_F(CommandsTest, FreezingFreezesUpToTheCurrentColumnAndUnfreezingScrollsBack) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    CommandState state = StateOf(kFreeze);
    EXPECT_EQ(std::wstring(state.text.GetString()), Text(1543));

    // The click makes column 2 the current one, and freezing takes the columns up to it, hence the
    // count of 2 below.
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 1, 2));
    Pick(kFreeze);
    EXPECT_EQ(grid->GetFrozenCols(), 2u);
    state = StateOf(kFreeze);
    EXPECT_EQ(std::wstring(state.text.GetString()), Text(1635));
    EXPECT_TRUE(state.enabled);

    // The same command id now unfreezes: it acts as a toggle, and its menu text changes with the
    // state.
    Pick(kFreeze);
    EXPECT_EQ(grid->GetFrozenCols(), 0u);
    EXPECT_EQ(grid->GetLeftCol(), 1u);
    state = StateOf(kFreeze);
    EXPECT_EQ(std::wstring(state.text.GetString()), Text(1543));
}

TEST_F(CommandsTest, EditsAreRefusedWithABeepAndCopyPutsTheSelectedRowOnTheClipboard) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    const ROWCOL rows = grid->GetRowCount();
    // The menus offer the edits greyed, so a menu pick is dropped; a toolbar button (a control
    // of the host's frame) still sends them, and the grid refuses each with a beep.
    CButton button;
    // The button has to be a real child window, because its handle goes into lParam and MFC looks
    // the window up when it handles a control's notification.
    ASSERT_TRUE(button.Create(L"Edit", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &Frame(), 4001));
    // Taken before the loop, so that the comparison after it shows that none of the refused
    // commands touched the clipboard.
    const CString clipboard = CGXGridCore::GetClipboardText();
    for (UINT command : {UINT(ID_EDIT_CUT), UINT(33138), UINT(ID_EDIT_PASTE)}) {
        EXPECT_FALSE(StateOf(command).enabled) << command;
        const size_t beeps = m_driver.beeps.size();
        Pick(command);
        EXPECT_EQ(m_driver.beeps.size(), beeps) << command << ": a greyed menu item does nothing";
        // With a control's handle in lParam MFC skips the update check that stopped the pick
        // above, so the command reaches the grid although it is disabled.
        Frame().SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                            reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
        lumarc::mfc::PumpMessages();
        // Stops the test here if no beep came, because back() on an empty list is undefined.
        ASSERT_EQ(m_driver.beeps.size(), beeps + 1) << command;
        EXPECT_EQ(m_driver.beeps.back(), 0u);
    }
    EXPECT_EQ(CGXGridCore::GetClipboardText(), clipboard) << "nothing was cut";
    EXPECT_EQ(grid->GetRowCount(), rows) << "nothing was deleted or pasted";

    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 2, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Probe(UM_CANEDITCOPY), 1);
    Pick(ID_EDIT_COPY);
    const std::wstring copied(CGXGridCore::GetClipboardText().GetString());
    // Row 2 was clicked, so its text must be in the copy and that of row 1 must not. This needs
    // test records where the text of row 1 is not contained in that of row 2.
    EXPECT_NE(copied.find(RowTexts(*grid, 2)[1]), std::wstring::npos)
        << "copied: " << copied.size();
    EXPECT_EQ(copied.find(RowTexts(*grid, 1)[1]), std::wstring::npos);
}

TEST_F(CommandsTest, TheHostsProbesAndMenuTextsAnswerForAGridOfRecords) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    for (UINT probe : {UM_CANEXPORTGRID, UM_CANPRINTSETUP, UM_CANSHOWPROPERTIES, UM_CANFINDTEXT,
                       UM_CANGENERATEREPORT})
        EXPECT_EQ(Probe(probe), 1) << probe;
    EXPECT_EQ(std::wstring(StateOf(33152).text.GetString()), Text(1709));
    EXPECT_EQ(std::wstring(StateOf(ID_FILE_PRINT).text.GetString()), Text(1708));
    EXPECT_TRUE(StateOf(33293).enabled);
    EXPECT_TRUE(StateOf(33161).enabled);
    EXPECT_TRUE(StateOf(33279).enabled);

    // Counted beforehand, so that the check is for exactly one further help call, whatever was
    // recorded earlier.
    const size_t helps = m_driver.helpCalls.size();
    EXPECT_EQ(grid->SendMessage(WM_COMMANDHELP, 0, 0), TRUE);
    ASSERT_EQ(m_driver.helpCalls.size(), helps + 1);
    EXPECT_NE(m_driver.helpCalls.back().file.find(L"lm_native_client/default_topic.htm"),
              std::wstring::npos);
}

TEST_F(CommandsTest, ADataCellsPopupMenuOffersTheGridsCommandsAndRunsTheChosenOne) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    HWND window = grid->GetSafeHwnd();

    // Column 0 (the row header) has no menu.
    lumarc::grid::RightClickGridCell(window, 2, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(m_driver.popupMenus.empty());

    Menu menu;
    ReadNextMenu(menu, kZoomIn);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(window, 3, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(menu.ids, (std::vector<UINT>{kZoomIn, kZoomOut, kResetZoom, 0, 33160, 33171, 33235,
                                           ID_EDIT_COPY, 0, 33152}))
        << "the record form shows a record: Show Details is offered";
    // The text ids match the command ids above by position; 0 stands at the separators, which have
    // no text to compare.
    const std::vector<UINT> textIds = {1755, 1756, 1757, 0, 1595, 1600, 1743, 1515, 0, 1758};
    // Bounded by both lists, so a menu of the wrong length fails the id comparison above instead
    // of being read past its end.
    for (size_t i = 0; i < menu.ids.size() && i < textIds.size(); ++i)
        if (textIds[i] != 0) {
            EXPECT_EQ(menu.texts[i], Text(textIds[i])) << i;
        }
    // The checks below index the states by position: 4 is command 33160, 5 is 33171 and 6 is
    // 33235.
    ASSERT_EQ(menu.states.size(), 10u);
    EXPECT_EQ(menu.states[4] & MF_GRAYED, 0u) << "one row selected: Show Details offered";
    EXPECT_EQ(menu.states[5] & MF_GRAYED, 0u) << "one row selected: Details popup offered";
    EXPECT_EQ(grid->GetCurrentRow(), 3u) << "with one row selected the clicked row is current";
    EXPECT_GT(grid->GetZoom(), 100) << "the chosen Zoom In ran";

    // Several rows selected: the selection stays and the record items are greyed.
    ASSERT_TRUE(lumarc::grid::DragGridCells(window, 1, 1, 2, 1));
    lumarc::mfc::PumpMessages();
    CRowColArray before;
    ASSERT_EQ(grid->GetSelectedRows(before, FALSE, TRUE), 2u);
    // A fresh Menu is needed because reading appends: reusing the first one would give 20 states,
    // and positions 4 to 6 would still describe the first menu.
    Menu several;
    ReadNextMenu(several);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(window, 3, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(several.states.size(), 10u);
    EXPECT_NE(several.states[4] & MF_GRAYED, 0u);
    EXPECT_NE(several.states[5] & MF_GRAYED, 0u);
    EXPECT_NE(several.states[6] & MF_GRAYED, 0u);
    EXPECT_TRUE(grid->IsSelectedRowCol(1, 1) && grid->IsSelectedRowCol(2, 1));
    EXPECT_FALSE(grid->IsSelectedRowCol(3, 1));
}

TEST_F(CommandsTest, AColumnHeadersPopupMenuSelectsTheColumnAndSorts) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    HWND window = grid->GetSafeHwnd();
    Menu menu;
    // Picks 33251 from the header menu; the loop below shows that it sorts in descending order.
    ReadNextMenu(menu, 33251);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(window, 0, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(menu.ids,
              (std::vector<UINT>{33250, 33251, kFreeze, kResetColumnWidth, kResetAllWidths}));
    ASSERT_EQ(menu.texts.size(), 5u);
    // The header menu has its own texts for the freeze command, 1544 and, once columns are frozen,
    // 1636, unlike the 1543 and 1635 the update state gives.
    EXPECT_EQ(menu.texts[2], Text(1544));
    EXPECT_EQ(menu.texts[4], Text(1735));
    EXPECT_TRUE(grid->IsSelectedRowCol(2, 1)) << "the whole column is selected";
    // Starts at row 2 because each row is compared with the one above it. Equal texts pass. The
    // comparison is by character code, so headlines that the grid orders differently, for example
    // by ignoring case, would fail here.
    for (ROWCOL row = 2; row <= grid->GetRowCount(); ++row)
        EXPECT_GE(RowTexts(*grid, row - 1)[1], RowTexts(*grid, row)[1])
            << "descending, row " << row;

    // Frozen columns: the header menu offers to unfreeze them.
    ASSERT_TRUE(lumarc::grid::ClickGridCell(window, 1, 2));
    Pick(kFreeze);
    ASSERT_EQ(grid->GetFrozenCols(), 2u);
    Menu frozen;
    ReadNextMenu(frozen);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(window, 0, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(frozen.texts.size(), 5u);
    EXPECT_EQ(frozen.texts[2], Text(1636));
}

TEST_F(CommandsTest, ResettingWidthsFitsTheColumnsHidesTheRecordIdAndSpreadsTheSpareWidth) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    // Every column, the hidden one included, is first set to a width the reset must change, so
    // that no expected value below can be left over from the first load.
    for (ROWCOL col = 0; col <= grid->GetColCount(); ++col)
        grid->SetColWidth(col, col, 5, nullptr, GX_NOUPDATE);
    Pick(kResetAllWidths);
    EXPECT_EQ(grid->GetColWidth(0), 22);
    EXPECT_EQ(grid->GetColWidth(3), 0) << "the dbid column";
    CRect client;
    grid->GetClientRect(&client);
    const int sum = grid->CalcSumOfColWidths(0, grid->GetColCount());
    // Either the columns fill the client up to one pixel, or they are too wide and nothing was
    // spread. In a client of 1000 pixels a sum of 999 passes, as does 1001 or more, but not 700.
    EXPECT_TRUE(sum == client.Width() - 1 || sum > client.Width())
        << "the spare width is spread: " << sum << " in " << client.Width();

    // One column: the current cell's column fits its contents again.
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 1, 2));
    // This width may include a share of the spare width from the reset of all columns. Fitting the
    // single column to its contents can therefore end below it, which is why the check allows less
    // but not more.
    const int fitted = grid->GetColWidth(2);
    grid->SetColWidth(2, 2, 3, nullptr, GX_NOUPDATE);
    Pick(kResetColumnWidth);
    EXPECT_GT(grid->GetColWidth(2), 3);
    EXPECT_LE(grid->GetColWidth(2), fitted);
}

TEST_F(CommandsTest, SpreadingTheSpareWidthGivesEachVisibleColumnItsShare) {
    SaveQuery(L"Three", {L"headline", L"severity", L"state"});
    CGridView *grid = Shown(L"Three");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetColCount(), 4u) << "three columns and the record id";
    CRect client;
    grid->GetClientRect(&client);
    const int width = client.Width();
    // Keeps the computed widths positive. A client of 401 pixels gives a total of 280 and data
    // columns of 93, 93 and 72.
    ASSERT_GT(width, 400);
    // The row header and three data columns sum to 700 in a 1000-pixel client: 99 each, the
    // last 2 more; here the client's own width gives the share.
    const int total = width * 7 / 10;
    // The last data column takes what the division leaves over, so the four widths sum to exactly
    // `total`. For a total of 700 they are 22, 233, 233 and 212.
    const int widths[] = {22, total / 3, total / 3, total - 22 - 2 * (total / 3)};
    for (ROWCOL col = 0; col < 4; ++col)
        grid->SetColWidth(col, col, widths[col], nullptr, GX_NOUPDATE);
    // The record id column has no width and must get no share: the spare width is divided by 3,
    // not by 4.
    grid->SetColWidth(4, 4, 0, nullptr, GX_NOUPDATE);
    grid->AdjustColumnWidth(4);
    grid->GetClientRect(&client);
    // One pixel stays free. For a client of 1000 and a total of 700, 299 is divided into 99 with a
    // remainder of 2, so the data columns become 332, 332 and 313, and with the header's 22 the
    // sum is 999.
    const ldiv_t share = ldiv(client.Width() - total - 1, 3);
    EXPECT_EQ(grid->GetColWidth(0), 22);
    EXPECT_EQ(grid->GetColWidth(1), widths[1] + share.quot);
    EXPECT_EQ(grid->GetColWidth(2), widths[2] + share.quot);
    EXPECT_EQ(grid->GetColWidth(3), widths[3] + share.quot + share.rem);

    // Wider than the client: nothing changes.
    grid->SetColWidth(1, 1, client.Width() + 50, nullptr, GX_NOUPDATE);
    const int before = grid->GetColWidth(2);
    grid->AdjustColumnWidth(4);
    EXPECT_EQ(grid->GetColWidth(1), client.Width() + 50);
    EXPECT_EQ(grid->GetColWidth(2), before);
}

TEST_F(CommandsTest, WidthsAreRememberedPerQueryAndDatabaseAcrossRunsAndStartsOfTheClient) {
    const long id = SaveQuery(L"Widths", {L"headline", L"severity"});
    CGridView *grid = Shown(L"Widths");
    ASSERT_NE(grid, nullptr);
    AdDatabaseDescPtr database = Session()->GetSessionDatabase();
    CString name;
    // The key joins the database set, the database and the query's record id, so the same query id
    // in another database has its own remembered widths.
    name.Format(L"%s:=%s:=%ld", database->GetDbSetName().GetString(),
                database->GetName().GetString(), id);
    EXPECT_EQ(grid->GetFrameUniqueName(), name);

    grid->SetColWidth(1, 1, 140, nullptr, GX_NOUPDATE);
    grid->SetColWidth(2, 2, 61, nullptr, GX_NOUPDATE);
    // The client goes and starts again: the host remembers the widths as the window goes.
    CloseClient();
    {
        // The block ends the use of the settings before the client starts again. `grid` points to
        // a closed window from here on and must not be used until it is assigned anew.
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"WindowSizes\\Grid"));
        CString stored;
        ASSERT_TRUE(settings.GetValue(name, stored));
        EXPECT_EQ(stored, CString(L"22,140,61")) << "column 0 up to, not including, the last";
    }
    // Runs the fixture's end and start by hand to imitate a new start of the client. The query is
    // not saved again, so it has to outlive this.
    TearDown();
    SetUp();
    // An ASSERT that fails inside SetUp only returns from SetUp, so the test has to check for it
    // before going on.
    ASSERT_FALSE(HasFatalFailure());
    grid = Shown(L"Widths");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColWidth(1), 140);
    EXPECT_EQ(grid->GetColWidth(2), 61);
    EXPECT_EQ(grid->GetColWidth(3), 0)
        << "the last column is never set: the record id stays hidden";
}

// Remembered texts as the settings hold them: what each column gets on the first load.
struct RememberedCase {
    // Names the case in the failure messages.
    const char *what;
    // Comma-separated widths, beginning with column 0.
    const wchar_t *text;
    // Indexed by column. A column past the end of the list is expected to keep its fitted width
    // too.
    std::vector<int> restored; // -1: the fitted width stays
};

TEST_F(CommandsTest, RememberedWidthsRestoreUntilTheFirstWidthOutOfRange) {
    // In the first case column 0 gets 30, then 5000 ends the restoring, so the valid 70 after it
    // is not applied either. In the third, "abc" reads as 0, which is in range: column 1 gets
    // width 0 and the restoring goes on to 75.
    const std::vector<RememberedCase> cases = {
        {"a width over 1000 ends the restoring", L"30,5000,70", {30, -1, -1}},
        {"a negative width too", L"31,90,-4", {31, 90, -1}},
        {"texts that are no numbers read as 0", L"32,abc,75", {32, 0, 75}},
        {"a short text sets what it has", L"33", {33, -1, -1}},
        {"the last column is never set", L"34,91,76,500,600", {34, 91, 76, 500}},
    };
    int index = 0;
    for (const RememberedCase &c : cases) {
        // Each case has a query of its own, so its first run finds no remembered widths and shows
        // the fitted ones.
        const std::wstring queryName = L"Remembered " + std::to_wstring(index++);
        SaveQuery(queryName, {L"headline", L"severity", L"state"});
        CGridView *fitted = Shown(queryName);
        ASSERT_NE(fitted, nullptr) << c.what;
        std::vector<int> fittedWidths;
        for (ROWCOL col = 0; col <= 4; ++col)
            fittedWidths.push_back(fitted->GetColWidth(col));
        // Copied while the grid still exists, since the close below destroys the window it comes
        // from.
        const CString name = fitted->GetFrameUniqueName();
        ASSERT_FALSE(name.IsEmpty());
        // The grid closes as a person closes it, then the remembered text is replaced.
        fitted->GetParentFrame()->SendMessage(WM_CLOSE);
        lumarc::mfc::PumpMessages();
        {
            CPRegistry settings;
            settings.PushDirectory(L"WindowSizes\\Grid");
            // This has to follow the close: a closing grid stores its own widths under the same
            // name and would overwrite a text written earlier.
            ASSERT_TRUE(settings.SetValue(name, c.text, CPRegistry::Replace));
        }
        CGridView *grid = Shown(queryName);
        ASSERT_NE(grid, nullptr) << c.what;
        for (ROWCOL col = 0; col < 4; ++col) {
            // For the text "30,5000,70" column 0 is expected at 30, columns 1 and 2 at their
            // fitted widths because of the -1, and column 3 at its fitted width because the list
            // ends before it.
            const int expected = col < c.restored.size() && c.restored[col] >= 0
                                     ? c.restored[col]
                                     : fittedWidths[col];
            EXPECT_EQ(grid->GetColWidth(col), expected) << c.what << ", column " << col;
        }
        EXPECT_EQ(grid->GetColWidth(4), 0) << c.what << ": the record id stays hidden";
        grid->GetParentFrame()->SendMessage(WM_CLOSE);
        lumarc::mfc::PumpMessages();
    }
}

TEST_F(CommandsTest, DisplaySettingsShowTheSampleInTheUsersFontAndKeepOnlyWhatOkAccepts) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    LOGFONT font{};
    SetupDefaultLogFont(font);
    const COLORREF before = grid->GetProperties()->GetColor(GX_COLOR_GRIDLINES);

    std::wstring sampleFace;
    // The action is queued before the command is picked, because the dialog is modal and is
    // answered while Pick is still running. That also keeps the locals captured by reference
    // alive.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, GX_IDD_DISPLAYPROPERTIES);
        // FromHandle gives the dialog's own grid object only if one is attached to that control;
        // otherwise it returns a plain temporary CWnd, and the cast yields null.
        auto *sample = dynamic_cast<CGXGridWnd *>(
            CWnd::FromHandle(::GetDlgItem(request.dialog, GX_IDC_SAMPLEGRID)));
        ASSERT_NE(sample, nullptr);
        CGXStyle style;
        sample->ComposeStyleRowCol(1, 1, &style);
        sampleFace = style.GetFont().GetFaceName().GetString();
        // A person cancels: nothing changes.
        lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
    });
    Pick(kDisplaySettings);
    EXPECT_EQ(sampleFace, std::wstring(font.lfFaceName));
    EXPECT_EQ(grid->GetProperties()->GetColor(GX_COLOR_GRIDLINES), before);

    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        lumarc::mfc::TypeText(::GetDlgItem(request.dialog, GX_IDC_GRIDCOLOR), L"123456");
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    Pick(kDisplaySettings);
    // The typed digits are read as hexadecimal pairs in the order red, green, blue: 12, 34 and 56.
    EXPECT_EQ(grid->GetProperties()->GetColor(GX_COLOR_GRIDLINES), RGB(0x12, 0x34, 0x56));
}

// Find and Find Next as a person uses them: the kit's find dialog answered, the found row made
// current and shown in the record form; the hidden record id column is not searched.
TEST_F(CommandsTest, FindAndFindNextMoveToTheRowsHoldingTheTextButNotToRecordIds) {
    NewDefect(L"Cmdfind alpha");
    const long beta = NewDefect(L"Cmdfind beta");
    const long gammaBeta = NewDefect(L"Cmdfind gamma BETA");
    // The third argument limits the query to the three records made above; the row count below
    // confirms it. With a single field shown, the hidden record id is column 2.
    SaveQuery(L"Finding", {L"headline"}, L"Cmdfind");
    CGridView *grid = Shown(L"Finding");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 3u);
    auto *forms = dynamic_cast<CPFormDoc *>(grid->GetDocument());
    ASSERT_NE(forms, nullptr);
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), 1, 1));
    lumarc::mfc::PumpMessages();

    auto answer = [this](const std::wstring &text) {
        // The text is captured by value, because the action runs after `answer` has returned.
        m_driver.dialogActions.push_back([text](const lumarc::mfc::DialogRequest &request) {
            EXPECT_EQ(request.templateId, GX_IDD_FIND);
            EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(request.dialog, GX_IDC_FINDTEXT), text));
            EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
        });
    };
    // The search starts from row 1, whose headline has no "beta", so the first match is row 2.
    answer(L"beta");
    Pick(ID_EDIT_FIND);
    EXPECT_EQ(grid->GetCurrentRow(), 2u) << "case is ignored unless asked";
    EXPECT_EQ(forms->GetDBID(), grid->GetValueRowCol(2, 2)) << "the form shows the found row";
    EXPECT_EQ(wcstol(grid->GetValueRowCol(2, 2), nullptr, 10), beta);

    // No dialog answer is queued: Find Next repeats the last text without asking. It reaches row
    // 3, where the word is written in capitals.
    Pick(ID_EDIT_REPEAT);
    EXPECT_EQ(grid->GetCurrentRow(), 3u);
    EXPECT_EQ(wcstol(grid->GetValueRowCol(3, 2), nullptr, 10), gammaBeta);
    EXPECT_EQ(forms->GetDBID(), grid->GetValueRowCol(3, 2));
    // No message box so far, so the single one counted at the end belongs to the search that
    // fails.
    EXPECT_TRUE(Boxes().empty());

    // A record id stands only in the hidden column: not found, the current row stays.
    CString id;
    id.Format(L"%ld", beta);
    answer(std::wstring(id.GetString()));
    m_driver.messageBoxAnswers.push_back(IDOK);
    Pick(ID_EDIT_FIND);
    EXPECT_EQ(grid->GetCurrentRow(), 3u);
    EXPECT_EQ(Boxes().size(), 1u) << "the person hears that nothing was found";
}

// With the record form showing a record, the cell menu offers Show Details first among the record
// items; Open Form is offered for exactly one selected row.
TEST_F(CommandsTest, ShowDetailsIsOfferedWhileTheFormShowsARecordAndForOneRowOnly) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    auto *forms = dynamic_cast<CPFormDoc *>(grid->GetDocument());
    ASSERT_NE(forms, nullptr);
    CPFormView *form = forms->GetFormView();
    ASSERT_NE(form, nullptr);
    HWND window = grid->GetSafeHwnd();
    ASSERT_TRUE(lumarc::grid::ClickGridCell(window, 1, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(form->GetViewState(), CPFormView::Showing) << "the clicked row's record is shown";
    Menu menu;
    ReadNextMenu(menu);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(window, 2, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_GE(menu.ids.size(), 7u);
    // Positions 0 to 3 are the three zoom commands and a separator, so the record items begin at
    // 4.
    EXPECT_EQ(menu.ids[4], 33160u);
    EXPECT_EQ(menu.texts[4], Text(1595));
    EXPECT_TRUE(StateOf(33160).enabled);

    ASSERT_TRUE(lumarc::grid::DragGridCells(window, 1, 1, 3, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_FALSE(StateOf(33160).enabled) << "several rows selected";
}

// The user's grid font from the preferences: taken at set-up, and again when the host says it
// changed (UM_SETGRIDFONT); the kit's font table learns the face's character set.
TEST_F(CommandsTest, TheGridShowsTheUsersStoredFontAndTakesAChangedOne) {
    CGridView *grid = Defects();
    ASSERT_NE(grid, nullptr);
    const CString before = grid->StandardStyle().GetFont().GetFaceName();

    LOGFONT font{};
    wcscpy(font.lfFaceName, L"Grid Test Sans");
    // A negative height asks for the character height in pixels, so the grid opened later must
    // report 19.
    font.lfHeight = -19;
    font.lfCharSet = 161;
    // This only stores the font. The open grid keeps its old face until UM_SETGRIDFONT makes it
    // read the preference again.
    ASSERT_TRUE(SerializeLogfontToBucket(Session(), font, TRUE));
    EXPECT_EQ(grid->StandardStyle().GetFont().GetFaceName(), before) << "not before it is told";
    grid->SendMessage(UM_SETGRIDFONT, 0, 0);
    EXPECT_EQ(grid->StandardStyle().GetFont().GetFaceName(), CString(L"Grid Test Sans"));
    EXPECT_EQ(CGXFont::GetFaceCharSet(L"Grid Test Sans"), 161);

    // A grid opened later takes it at set-up.
    SaveQuery(L"Later", {L"headline"});
    CGridView *later = Shown(L"Later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->StandardStyle().GetFont().GetFaceName(), CString(L"Grid Test Sans"));
    const int height = later->StandardStyle().GetFont().GetPixelHeight();
    EXPECT_EQ(height, 19);
}

} // namespace
} // namespace grid_test
