// The record form's view in the desktop client on the sample installation, driven as a person
// drives it: the record of a clicked row in the form sheet, one sheet per record type kept and
// shown again, moving through the result by command and by typed id, editing and saving through
// the sheet, the save question when another record is chosen while editing (a refused save keeps
// the edit), the host's commit request, the sheet closing its window, the link commands and help
// in the form. The sqlite3 shell judges what reached the store.
#include "RecordFormFixture.h"

#include "CActionList.h"
#include "DeskClientApp.h"
#include "DeskClientDocuments.h"
#include "DeskClientFormMgr.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>

#include <algorithm>
#include <string>
#include <vector>

namespace recordform_test {
namespace {

using lumarc::rform::PressSheetButton;
using lumarc::rform::SetFormField;
using lumarc::rform::SheetButton;
using lumarc::text::ToUtf8;

// Numbers of the client's messages, compared with the boxes a test collects: by id through BoxIds
// for the link messages, by text through Text for kNotInResult.
constexpr UINT kNotInResult = 1830;
constexpr UINT kParentLinks = 1705;
constexpr UINT kChildLinks = 1706;

// Adds to the fixture the three-record form many tests start from and the steps they share. The
// calls build on each other: OpenThree opens the form, a clicked row puts a record in the sheet,
// and StartEdit needs that record in the Showing state.
class FormViewTest : public RecordFormTest {
protected:
    // Defects "a", "b", "c" of this test and the record form over them.
    void OpenThree(const gridrows_test::FieldValues &values = {}) {
        // The tests rely on this order: the defects come back as rows 1 to 3, so the record of row
        // n is m_dbids[n - 1].
        m_dbids = {AddDefect(L"a", values), AddDefect(L"b", values), AddDefect(L"c", values)};
        ASSERT_TRUE(OpenForm(L"Form", {L"id", L"headline"}));
        ASSERT_EQ(m_grid->GetRowCount(), 3u);
    }
    // The sheet and the store hold the marker in front of the name, so bare names cannot be
    // compared.
    std::wstring Headline(const std::wstring &name) const { return Marker() + name; }
    // The headline the store keeps for the record.
    static std::string StoredHeadline(long dbid) {
        // Asks the store itself, not the client, so an unsaved edit does not show here. The answer
        // ends with a line feed, which is taken off; with no such record the result is empty.
        std::string headline =
            Stored("SELECT headline FROM Defect WHERE dbid = " + std::to_string(dbid) + ";");
        if (!headline.empty() && headline.back() == '\n')
            headline.pop_back();
        return headline;
    }
    // Puts the record shown into its "modify" action through the Actions menu, as a person
    // chooses it.
    void StartEdit() {
        // A record must be shown and not yet edited. These ASSERTs end just StartEdit, not the
        // test that called it.
        ASSERT_EQ(State(), CPFormView::Showing);
        const UINT modify = ActionCommand(L"modify");
        ASSERT_NE(modify, 0u) << "the record offers its modify action";
        Command(modify);
        ASSERT_EQ(State(), CPFormView::Editing);
    }
    // The question 1825 about the record shown, named by its display id.
    std::wstring SaveQuestion() {
        // The text uses the id of the record shown at the time of the call, so it has to be built
        // before the form moves to another record.
        return L"Record id:" + std::wstring(FormDoc()->GetCurrentID().GetString()) +
               L" has been modified. Would you like to save the changes?";
    }
    // The host asks the form to show the record with that database id (UM_SELECTRECORD).
    LRESULT SelectRecord(const CString &dbid) {
        // The request lives on this stack frame, so the message is sent, not posted: SendMessage
        // returns once the view has handled it, while the request still exists.
        FormSelectRecord request{L"dbid", dbid.GetString()};
        LRESULT result =
            FormView()->SendMessage(UM_SELECTRECORD, 0, reinterpret_cast<LPARAM>(&request));
        lumarc::mfc::PumpMessages();
        return result;
    }

    std::vector<long> m_dbids;
};

TEST_F(FormViewTest, AClickedRowShowsItsRecordInTheSheetAndMarksTheGridRow) {
    OpenThree();
    ClickRow(2);
    ASSERT_NE(Sheet(), nullptr) << "the form shows a sheet for the defect";
    EXPECT_EQ(Field(L"headline"), Headline(L"b"));
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(m_grid->GetFormRecordId(), DbIdOfRow(2)) << "the grid marks the form's row";
    EXPECT_TRUE(::IsWindowVisible(SheetWindow()));
    EXPECT_EQ(::GetParent(SheetWindow()), FormView()->GetSafeHwnd());

    // The defect's stored form was made once, as a sheet of the view.
    ASSERT_EQ(FormManager().m_calls.size(), 1u);
    const CDeskClientFormMgr::Call &call = FormManager().m_calls.front();
    EXPECT_TRUE(call.stored);
    EXPECT_EQ(call.entityDefName, CString(L"Defect"));
    EXPECT_EQ(call.parent, FormView()->GetSafeHwnd());
    EXPECT_EQ(call.flags, (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 0}));
    // The frame was asked for the sheet's size.
    CRect client;
    Sheet()->GetClientRect(&client);
    ASSERT_FALSE(FormFrame()->m_sizeRequests.empty());
    EXPECT_EQ(FormFrame()->m_sizeRequests.back(), client.Size());

    // What the host asks of the record shown: its id without the site's prefix, and the
    // grid's current row.
    CString shortId;
    FormView()->SendMessage(UM_GETCURRENTID, 0, reinterpret_cast<LPARAM>(&shortId));
    const CString site = lumarc::store::sample::kMainSite;
    // The prefix is asserted first; with it proved, Mid cuts exactly the site's name and leaves
    // the short id the view must give.
    ASSERT_EQ(FormDoc()->GetCurrentID().Left(site.GetLength()), site);
    EXPECT_EQ(shortId, FormDoc()->GetCurrentID().Mid(site.GetLength()));
    CRecordSelectionInfo selected;
    EXPECT_EQ(FormView()->SendMessage(UM_GETSELECTEDRECORD, 0, reinterpret_cast<LPARAM>(&selected)),
              1);
    EXPECT_EQ(selected.m_row, 2);
    EXPECT_EQ(selected.m_keyValue, DbIdOfRow(2));
    EXPECT_EQ(selected.m_headline, Headline(L"b").c_str());
}

TEST_F(FormViewTest, RecordsOfTwoTypesSwapSheetsAndTheCachedSheetIsShownAgain) {
    OpenThree();
    ClickRow(1);
    // Kept to be compared by address later: the same pointer after the swap proves that the sheet
    // was reused rather than made anew.
    RFormSheet *defectSheet = Sheet();
    ASSERT_NE(defectSheet, nullptr);
    const size_t made = FormManager().m_calls.size();

    // The sample's only family holds one record type, so the records are loaded as the grid
    // loads a row of its type: through the document.
    const std::wstring thread = lumarc::store::testing::SampleStore().openThread;
    ASSERT_TRUE(FormDoc()->DisplayForm(CString(thread.c_str()), L"Thread", 0));
    lumarc::mfc::PumpMessages();
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_NE(Sheet(), defectSheet);
    EXPECT_EQ(Sheet()->GetEntityDef()->GetName(), CString(L"Thread"));
    EXPECT_EQ(FormDoc()->GetCurrentID(), CString(thread.c_str()));
    EXPECT_FALSE(::IsWindowVisible(defectSheet->GetSafeHwnd())) << "the defect's sheet is hidden";
    EXPECT_TRUE(::IsWindowVisible(SheetWindow()));
    // One call more than before: the second type needed its own sheet, and it is the window now
    // shown.
    ASSERT_EQ(FormManager().m_calls.size(), made + 1);
    EXPECT_EQ(FormManager().m_calls.back().made, SheetWindow());

    // Row 2, not the row 1 shown at the start, so the kept sheet has to be loaded with another
    // defect; its old contents would show headline a.
    ASSERT_TRUE(FormDoc()->DisplayForm(DbIdOfRow(2), L"Defect", 0));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Sheet(), defectSheet) << "the cached sheet comes back";
    EXPECT_EQ(FormManager().m_calls.size(), made + 1) << "the form manager is not asked again";
    EXPECT_TRUE(::IsWindowVisible(defectSheet->GetSafeHwnd()));
    EXPECT_EQ(Field(L"headline"), Headline(L"b"));
    EXPECT_EQ(State(), CPFormView::Showing);
}

TEST_F(FormViewTest, MoveToRecordStepsThroughTheResultAndFindsATypedId) {
    OpenThree();
    // Row 3 is visited just to learn its display id for the typed-id part below. The second click
    // puts the form back on row 1, where the steps start.
    ClickRow(3);
    const CString thirdId = FormDoc()->GetCurrentID();
    ClickRow(1);

    struct Step {
        WPARAM what;
        ROWCOL row;
    };
    // Each step starts where the one before it ended. From row 1, move 3 goes to the last row, 1
    // goes back to row 2, 0 goes to the first row and 2 goes on to row 2.
    for (const Step &step : {Step{3, 3}, Step{1, 2}, Step{0, 1}, Step{2, 2}}) {
        FormView()->SendMessage(UM_MOVETORECORD, step.what, 0);
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(m_grid->GetCurrentRow(), step.row) << "move " << step.what;
        EXPECT_EQ(FormDoc()->GetDBID(), DbIdOfRow(step.row)) << "move " << step.what;
    }

    const size_t boxes = Boxes().size();
    // Move 4 takes a typed id in lParam. The blanks around it must not keep the record from being
    // found.
    const CString padded = L"  " + thirdId + L"  ";
    FormView()->SendMessage(UM_MOVETORECORD, 4, reinterpret_cast<LPARAM>(padded.GetString()));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Field(L"headline"), Headline(L"c"));
    EXPECT_EQ(m_grid->GetCurrentRow(), 3u);
    EXPECT_EQ(Boxes().size(), boxes) << "a record of the result needs no warning";

    // A record of the database outside the result is shown, with a warning.
    const std::wstring typo = lumarc::store::testing::SampleStore().typoDefect;
    // The id is not in the three-row result, so this move has to go to the database and bring one
    // box, whose text names the id.
    FormView()->SendMessage(UM_MOVETORECORD, 4, reinterpret_cast<LPARAM>(typo.c_str()));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(FormDoc()->GetCurrentID(), CString(typo.c_str()));
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back(), Text(kNotInResult, typo.c_str()));
}

TEST_F(FormViewTest, NavigationCommandsMoveThroughTheFrameAndAreOffWhileEditing) {
    OpenThree();
    ClickRow(1);
    struct Expect {
        bool first, previous, next, last;
    };
    // Compares two answers to the same question: what the update handlers say and what the view
    // tells the host. They are opposite, so a first row has ID_VIEW_FIRST off and isFirst 1. The
    // -1 start shows up a message nobody answered.
    auto check = [&](const Expect &expect, const char *where) {
        EXPECT_EQ(Enabled(ID_VIEW_FIRST), expect.first) << where;
        EXPECT_EQ(Enabled(ID_VIEW_PREVIOUS), expect.previous) << where;
        EXPECT_EQ(Enabled(ID_VIEW_NEXT), expect.next) << where;
        EXPECT_EQ(Enabled(ID_VIEW_LAST), expect.last) << where;
        int isFirst = -1, isLast = -1;
        FormView()->SendMessage(UM_ISFIRSTSHOWN, 0, reinterpret_cast<LPARAM>(&isFirst));
        FormView()->SendMessage(UM_ISLASTSHOWN, 0, reinterpret_cast<LPARAM>(&isLast));
        EXPECT_EQ(isFirst, expect.first ? 0 : 1) << where;
        EXPECT_EQ(isLast, expect.last ? 0 : 1) << where;
    };
    check({false, false, true, true}, "first row");
    Command(ID_VIEW_NEXT);
    EXPECT_EQ(Field(L"headline"), Headline(L"b"));
    check({true, true, true, true}, "middle row");
    Command(ID_VIEW_LAST);
    EXPECT_EQ(Field(L"headline"), Headline(L"c"));
    check({true, true, false, false}, "last row");
    Command(ID_VIEW_PREVIOUS);
    EXPECT_EQ(Field(L"headline"), Headline(L"b"));
    Command(ID_VIEW_FIRST);
    EXPECT_EQ(Field(L"headline"), Headline(L"a"));

    // While the record is edited the host greys its moves: the form answers "first" and "last"
    // whatever the row.
    ClickRow(2);
    // Row 2 is chosen because all four moves are open there while showing; what turns them off can
    // then be just the edit.
    StartEdit();
    check({false, false, false, false}, "editing");
    // Move 2 is the step to the next row, which would show row 3 if the edit did not stop it.
    FormView()->SendMessage(UM_MOVETORECORD, 2, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(FormDoc()->GetDBID(), DbIdOfRow(2)) << "no move while editing";
}

TEST_F(FormViewTest, SavingInTheSheetReturnsToShowingAndTellsTheRecordsOtherWindows) {
    m_dbids = {AddDefect(L"a"), AddDefect(L"b")};
    StoreQuery(L"First", {L"id", L"headline"});
    StoreQuery(L"Second", {L"id", L"headline"});
    // This window opens first and stays open; m_grid turns to the second query's grid when that
    // opens, so the document has to be picked up in between.
    ASSERT_NE(RunStoredQuery(L"First"), nullptr);
    CPFormDoc *other = DYNAMIC_DOWNCAST(CPFormDoc, m_grid->GetDocument());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(OpenStoredQuery(L"Second"), nullptr);
    m_formDoc = DYNAMIC_DOWNCAST(CPFormDoc, m_grid->GetDocument());
    ASSERT_NE(m_formDoc, nullptr);
    ASSERT_NE(m_formDoc, other);
    ClickRow(1);
    // Without this the check of the other window at the end would prove nothing about telling it
    // of the save.
    ASSERT_EQ(other->GetDBID(), FormDoc()->GetDBID()) << "both windows show the first record";

    StartEdit();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"a2")));
    // Messages from opening and editing may already be recorded, so just growth beyond this count
    // can come from the save.
    const size_t relayed = Frame().Received(UM_FORMMSG).size();
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Save));
    lumarc::mfc::PumpMessages();

    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredHeadline(m_dbids[0]), ToUtf8(Headline(L"a2")));
    EXPECT_EQ(m_grid->GetValueRowCol(1, ColumnHeaded(L"headline")), Headline(L"a2").c_str())
        << "the grid row is written again";
    // The sheet's status text went on to the main window.
    std::vector<DeskClientMessage> received = Frame().Received(UM_FORMMSG);
    ASSERT_GT(received.size(), relayed);
    EXPECT_EQ(received.back().wParam, static_cast<WPARAM>(lumarc::rform::kFormStatusText));
    // The other window's form shows the saved record.
    RFormSheet *otherSheet = other->GetFormView()->GetFormSheet();
    ASSERT_NE(otherSheet, nullptr);
    EXPECT_EQ(lumarc::rform::FormFieldText(otherSheet->GetSafeHwnd(), L"headline"),
              Headline(L"a2"));
}

TEST_F(FormViewTest, ChoosingAnotherRecordWhileEditingAsksToSave) {
    struct Case {
        int answer;
        std::wstring stored; // the first record's headline afterwards
        int state;           // the form's state afterwards
        std::wstring shown;  // the headline the sheet shows afterwards
        LRESULT result;
    };
    // With Yes the edit is stored and the form moves to c; with No it is dropped and the form
    // moves too; with Cancel nothing is stored, the form stays in the edit and the host gets 0.
    const std::vector<Case> cases = {
        {IDYES, L"a2", CPFormView::Showing, L"c", 1},
        {IDNO, L"a", CPFormView::Showing, L"c", 1},
        {IDCANCEL, L"a", CPFormView::Editing, L"a2", 0},
    };
    OpenThree();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // The case before may have left the form on row 3, so each one goes back to the first
        // record before it starts an edit.
        ClickRow(1);
        StartEdit();
        ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"a2")));
        const size_t boxes = Boxes().size();
        const std::wstring question = SaveQuestion();
        // Queued before the request, because the box opens and is answered while SendMessage is
        // still running.
        m_driver.messageBoxAnswers.push_back(c.answer);
        const LRESULT result = SelectRecord(DbIdOfRow(3));
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back(), question);
        // The low four bits of a message box's type hold its button set; the mask removes icon and
        // default button.
        EXPECT_EQ(m_driver.messageBoxes.back().type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(StoredHeadline(m_dbids[0]), ToUtf8(Headline(c.stored)));
        EXPECT_EQ(Field(L"headline"), Headline(c.shown));
        if (c.answer == IDCANCEL) {
            // Left as the person had it; revert through the sheet for the next case.
            ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Revert));
            lumarc::mfc::PumpMessages();
            EXPECT_EQ(State(), CPFormView::Showing);
        }
        // Back to the first headline for the next case.
        if (c.answer == IDYES) {
            // After Yes the store holds a2, while the next cases expect a to be there. The edit is
            // made and saved through the sheet once more to put it back.
            ClickRow(1);
            StartEdit();
            ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"a")));
            ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Save));
            lumarc::mfc::PumpMessages();
        }
    }
}

TEST_F(FormViewTest, ARefusedSaveKeepsTheEditAndWhatThePersonTyped) {
    // Resolved defects must keep their resolution.
    const long dbid = AddDefect(L"resolved");
    AdSessionPtr session = Session();
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdEntityPtr record = GetEntityById(session, defect, dbid);
    AdActionDefSetPtr actions = defect->GetActionDefs();
    // Finds an action of the record type by its exact name; null when there is none.
    auto action = [&](const wchar_t *name) -> AdActionDef * {
        for (int i = 0; i < actions->GetLength(); ++i)
            if (actions->GetItem(i)->GetName() == name)
                return actions->GetItem(i);
        return nullptr;
    };
    // The defect is brought to its resolved state through the library, one action and one commit
    // at a time, before the form is opened.
    EditEntity(session, record, action(L"Open"));
    ASSERT_EQ(record->Commit(), CString());
    EditEntity(session, record, action(L"Resolve"));
    ASSERT_EQ(record->SetFieldValue(L"resolution", L"Fixed"), CString());
    ASSERT_EQ(record->Commit(), CString());
    AddDefect(L"other");
    ASSERT_TRUE(OpenForm(L"Form", {L"id", L"headline"}));
    ClickRow(1);
    ASSERT_EQ(Field(L"headline"), Headline(L"resolved"));
    StartEdit();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"resolution", L""));

    const size_t boxes = Boxes().size();
    // Yes is meant for the question; the refusal comes as a second box, so the count below rises
    // by two.
    m_driver.messageBoxAnswers.push_back(IDYES);
    const LRESULT result = SelectRecord(DbIdOfRow(2));
    EXPECT_EQ(result, 0) << "the grid stays on the record";
    ASSERT_EQ(Boxes().size(), boxes + 2) << "the question, then the refusal once";
    EXPECT_EQ(Boxes()[boxes], SaveQuestion());
    EXPECT_EQ(State(), CPFormView::Editing);
    EXPECT_EQ(FormDoc()->GetDBID(), DbIdOfRow(1));
    EXPECT_EQ(Field(L"resolution"), L"") << "the emptied field stays as the person left it";
    // The raw answer is compared here, with its line feed, to show that the emptied value did not
    // reach the store.
    EXPECT_EQ(Stored("SELECT resolution FROM Defect WHERE dbid = " + std::to_string(dbid) + ";"),
              "Fixed\n");
}

TEST_F(FormViewTest, TheHostsCommitRequestOffersCancelOnlyWhenAsked) {
    OpenThree();
    ClickRow(1);
    // Nothing to ask while no record is edited.
    EXPECT_EQ(FormView()->SendMessage(UM_COMMITFORM, 1, 0), 1);
    EXPECT_TRUE(Boxes().empty());

    // Starts at neither 0 nor 1, so that a handler that writes nothing is noticed. The frame has
    // to route the request to the view, and OnCmdMsg tells whether anyone took it.
    int canRevert = -1;
    ASSERT_TRUE(FormFrame()->OnCmdMsg(UM_CANREVERTSKIPALL, CN_COMMAND, &canRevert, nullptr));
    EXPECT_EQ(canRevert, 0) << "nothing to revert while the record is only shown";

    StartEdit();
    ASSERT_TRUE(FormFrame()->OnCmdMsg(UM_CANREVERTSKIPALL, CN_COMMAND, &canRevert, nullptr));
    EXPECT_EQ(canRevert, 1);
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"a2")));
    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    // wParam 1 adds Cancel to the question. The answer 0 tells the host that the form is not done,
    // and the edit with its typed a2 is still open for the second request.
    EXPECT_EQ(FormView()->SendMessage(UM_COMMITFORM, 1, 0), 0);
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(m_driver.messageBoxes.back().type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(Boxes().back(), SaveQuestion());
    EXPECT_EQ(State(), CPFormView::Editing);

    m_driver.messageBoxAnswers.push_back(IDYES);
    // wParam 0 leaves Yes and No. This saves the same edit, as nothing was typed since, so the
    // store has a2 in the end.
    EXPECT_EQ(FormView()->SendMessage(UM_COMMITFORM, 0, 0), 1);
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(m_driver.messageBoxes.size(), 2u);
    EXPECT_EQ(m_driver.messageBoxes.back().type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredHeadline(m_dbids[0]), ToUtf8(Headline(L"a2")));
}

TEST_F(FormViewTest, ClosingTheSheetWhileEditingSavesRewritesTheRowAndClosesTheWindow) {
    OpenThree();
    ClickRow(2);
    StartEdit();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"b2")));
    // Taken now because the frame is gone after the close, and IsWindow needs just the handle, not
    // the object.
    const HWND frame = FormFrame()->GetSafeHwnd();
    // The sheet asks whether to save; the view then closes its window.
    m_driver.messageBoxAnswers.push_back(IDYES);
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Close));
    lumarc::mfc::PumpMessages();
    EXPECT_FALSE(::IsWindow(frame)) << "the record-form window is closed";
    EXPECT_EQ(StoredHeadline(m_dbids[1]), ToUtf8(Headline(L"b2")));
}

TEST_F(FormViewTest, ClosingTheSheetOfAShownRecordClosesTheWindow) {
    OpenThree();
    ClickRow(1);
    // No answer is queued for this close, as a record that is only shown has nothing to ask about.
    const HWND frame = FormFrame()->GetSafeHwnd();
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Close));
    lumarc::mfc::PumpMessages();
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_TRUE(Boxes().empty()) << "nothing was being edited";
}

TEST_F(FormViewTest, LinkCommandsShowTheirMessages) {
    OpenThree();
    ClickRow(1);
    for (const auto &[command, message] :
         {std::pair<UINT, UINT>{ID_VIEW_PARENTLINKS, kParentLinks},
          std::pair<UINT, UINT>{ID_VIEW_CHILDLINKS, kChildLinks}}) {
        EXPECT_TRUE(Enabled(command));
        Command(command);
        ASSERT_FALSE(BoxIds().empty());
        EXPECT_EQ(BoxIds().back(), message);
    }
}

TEST_F(FormViewTest, HelpInTheFormShowsTheDefaultTopicOrTheTrackedActionsDescription) {
    OpenThree();
    ClickRow(1);
    FormView()->SetFocus();
    // With no menu tracked, help falls back to the default topic and opens no pop-up.
    FormFrame()->OnHelp();
    ASSERT_FALSE(m_driver.helpCalls.empty());
    EXPECT_EQ(m_driver.helpCalls.back().file, L"lm_native_client/default_topic.htm");
    EXPECT_TRUE(m_driver.popupWindows.empty());

    // The host tracks the menu: the person rests on the "Open" action and presses F1.
    const UINT open = ActionCommand(L"Open");
    ASSERT_NE(open, 0u) << "a submitted defect may be opened";
    // The view learns of the tracking by two calls: the first says that the selection is within
    // the actions, the second which command it rests on. After them the same OnHelp gives a
    // pop-up.
    FormView()->SetMenuSelectionInAction(1);
    FormView()->SetLastSelectedMenu(open);
    const size_t helps = m_driver.helpCalls.size();
    FormView()->SetFocus();
    FormFrame()->OnHelp();
    ASSERT_EQ(m_driver.popupWindows.size(), 1u);
    EXPECT_EQ(m_driver.popupWindows.back().text, L"Starts the work on a submitted defect.");
    EXPECT_EQ(m_driver.helpCalls.size(), helps) << "no topic besides the pop-up";
}

TEST_F(FormViewTest, TheBackgroundAroundTheSheetIsPaintedWithTheLibrarysPattern) {
    OpenThree();
    ClickRow(1);
    const HWND view = FormView()->GetSafeHwnd();
    // The form's pane grows beyond its sheet, so the background shows around it.
    CRect sheet;
    Sheet()->GetClientRect(&sheet);
    FormView()->SetWindowPos(nullptr, 0, 0, sheet.Width() + 200, sheet.Height() + 200,
                             SWP_NOMOVE | SWP_NOZORDER);
    lumarc::mfc::PumpMessages();
    // Earlier painting, such as that caused by the resize, is thrown away, so the records read
    // below come from the repaint forced by UpdateWindow.
    lumarc::mfc::ClearWindowDrawing(view);
    FormView()->Invalidate();
    FormView()->UpdateWindow();
    CRect client;
    FormView()->GetClientRect(&client);
    bool filled = false;
    for (const lumarc::mfc::DrawRecord &record : lumarc::mfc::GetWindowDrawing(view)) {
        // Arguments 0 to 3 are the filled rectangle and 4 the colour, so a record with fewer than
        // five cannot be checked.
        if (record.operation != "FillRect" || record.arguments.size() < 5)
            continue;
        filled = true;
        EXPECT_EQ(CRect(record.arguments[0], record.arguments[1], record.arguments[2],
                        record.arguments[3]),
                  client);
        // A pattern brush has no colour of its own; the plain fallback would be the button face.
        EXPECT_NE(static_cast<COLORREF>(record.arguments[4]), ::GetSysColor(COLOR_BTNFACE));
    }
    // With no FillRect recorded the loop would check nothing and pass, which this catches.
    EXPECT_TRUE(filled) << "the view paints its background";
}

// Thread has no stored form: the opened result asks for the small frame, and a clicked row's
// record is shown in a sheet laid out with every field (a named form, a child of the view).
TEST_F(FormViewTest, ATypeWithoutAStoredFormIsShownInANamedFormSheet) {
    StoreThreadQuery(L"Threads");
    const size_t calls = FormManager().m_calls.size();
    ASSERT_NE(RunStoredQuery(L"Threads"), nullptr);
    // Row 2 is clicked below, so the result needs at least two threads.
    ASSERT_GT(m_grid->GetRowCount(), 1u);
    m_formDoc = DYNAMIC_DOWNCAST(CPFormDoc, m_grid->GetDocument());
    ASSERT_NE(m_formDoc, nullptr);
    const std::vector<CSize> &sizes = FormFrame()->m_sizeRequests;
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), CSize(100, 100)), sizes.end())
        << "no form to size the frame for";

    ClickRow(2);
    ASSERT_NE(Sheet(), nullptr);
    ASSERT_EQ(FormManager().m_calls.size(), calls + 1) << "one sheet for every thread";
    // The count before the query is also the index of the first call after it: with 1 call before,
    // the new one is m_calls[1].
    const CDeskClientFormMgr::Call &call = FormManager().m_calls[calls];
    EXPECT_FALSE(call.stored);
    EXPECT_EQ(call.parent, FormView()->GetSafeHwnd());
    EXPECT_EQ(call.made, SheetWindow());
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(Sheet()->GetEntity()->GetEntityDef()->GetName(), CString(L"Thread"));
    EXPECT_EQ(CString(std::to_wstring(Sheet()->GetEntity()->GetDbId()).c_str()), DbIdOfRow(2));
}

TEST_F(FormViewTest, RevertingInTheSheetEndsTheEditWithTheStoredValues) {
    OpenThree();
    ClickRow(2);
    StartEdit();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Headline(L"b2")));
    const size_t relayed = Frame().Received(UM_FORMMSG).size();
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Revert));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(Field(L"headline"), Headline(L"b"));
    EXPECT_EQ(StoredHeadline(m_dbids[1]), ToUtf8(Headline(L"b")));
    EXPECT_FALSE(lumarc::rform::FormFieldTakesInput(SheetWindow(), L"headline"));
    ASSERT_GT(Frame().Received(UM_FORMMSG).size(), relayed) << "the status text is relayed";
}

TEST_F(FormViewTest, AReferenceOpenedInTheSheetGoesToTheMainWindow) {
    AddDefect(L"a", {{L"customer", L"Acme Corp"}});
    ASSERT_TRUE(OpenForm());
    ClickRow(1);
    const size_t relayed = Frame().Received(UM_FORMMSG).size();
    ASSERT_TRUE(lumarc::rform::OpenFormReference(SheetWindow(), L"customer"));
    lumarc::mfc::PumpMessages();
    const std::vector<DeskClientMessage> received = Frame().Received(UM_FORMMSG);
    // Exactly one more message: opening the reference is handed on once, and the form goes on
    // showing its own record.
    ASSERT_EQ(received.size(), relayed + 1);
    EXPECT_EQ(received.back().wParam, static_cast<WPARAM>(lumarc::rform::kFormOpenReference));
    EXPECT_EQ(State(), CPFormView::Showing);
}

TEST_F(FormViewTest, TheHostsActionsPopupHoldsTheRecordsLegalActions) {
    OpenThree();
    ClickRow(1);
    // The results go out by reference because ASSERT needs a function without a return value. The
    // menu is a local whose address goes to the view in lParam, and it is destroyed when the
    // lambda ends, so ids and texts are copied out first.
    auto popupOf = [&](UINT message, std::vector<UINT> &ids, std::vector<std::wstring> &texts) {
        CMenu popup;
        ASSERT_TRUE(popup.CreatePopupMenu());
        EXPECT_EQ(FormView()->SendMessage(message, 1, reinterpret_cast<LPARAM>(&popup)), 1);
        for (UINT i = 0; i < popup.GetMenuItemCount(); ++i) {
            CString text;
            popup.GetMenuString(i, text, MF_BYPOSITION);
            ids.push_back(popup.GetMenuItemID(i));
            texts.emplace_back(text.GetString());
        }
    };
    std::vector<UINT> numbered, plain;
    std::vector<std::wstring> numberedTexts, plainTexts;
    // The popup without numbers comes first: the numbered request after it then has to bring the
    // numbers back, which the check of GetActionsPopupNumber relies on.
    popupOf(UM_MAKEACTIONSPOPUPNONUM, plain, plainTexts);
    popupOf(UM_MAKEACTIONSPOPUP, numbered, numberedTexts);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, numbered);
    EXPECT_EQ(FormView()->GetActionList()->GetActionsPopupNumber(), 1) << "numbering is back on";
    // Every action the store allows on the record now is offered.
    AdActionDefSetPtr legal = GetLegalActionDefs(Session(), FormDoc()->GetEntity());
    ASSERT_GT(legal->GetLength(), 0);
    for (int i = 0; i < legal->GetLength(); ++i) {
        const std::wstring name = legal->GetItem(i)->GetName().GetString();
        EXPECT_NE(std::find_if(plainTexts.begin(), plainTexts.end(),
                               [&](const std::wstring &text) {
                                   // Looked for within the text, since the item may say more than
                                   // the name.
                                   return text.find(name) != std::wstring::npos;
                               }),
                  plainTexts.end())
            << ToUtf8(name);
    }
}

TEST_F(FormViewTest, ADeletedRecordLeavesTheSheetShowingNone) {
    OpenThree();
    ClickRow(2);
    const UINT remove = ActionCommand(L"Delete");
    ASSERT_NE(remove, 0u);
    // Deleting asks first; Yes is queued before the command so that the box finds its answer.
    m_driver.messageBoxAnswers.push_back(IDYES);
    Command(remove);
    EXPECT_EQ(
        Stored("SELECT count(*) FROM Defect WHERE dbid = " + std::to_string(m_dbids[1]) + ";"),
        "0\n");
    // The sheet outlives the record it showed. Its presence is checked first, because Field also
    // answers with an empty text when there is no sheet.
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_EQ(Sheet()->GetEntity(), nullptr);
    EXPECT_EQ(Field(L"headline"), L"");
}

} // namespace
} // namespace recordform_test
