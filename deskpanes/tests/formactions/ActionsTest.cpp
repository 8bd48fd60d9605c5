// The record's actions in the record form, as a person uses them in the desktop client: the
// Actions menu of the record-form window and its items picked, an edit applied, a refused
// commit, the mastership notice and record scripts on a record mastered at another site,
// deleting with its confirmation, marking and unmarking a duplicate through its dialog, the
// duplicates run as a temporary query, the original, the history dialog and the Edit Record
// command's choice between several modify actions. The sqlite3 shell reads what was stored.
#include "RecordFormFixture.h"

#include "CActionList.h"

#include "CDupAction.h"
#include "CHistoryDlg.h"
#include "CMutliEdit.h"
#include "CPTreeNode.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/text.h>

#include <set>

namespace recordform_test {
namespace {

using gridrows_test::FieldValues;
using lumarc::mfc::PumpMessages;
using lumarc::rform::FormFieldTakesInput;
using lumarc::rform::FormFieldText;
using lumarc::rform::SetFormField;

// Database ids enter both the SQL texts and the expected shell output in this plain decimal form.
std::string Digits(long number) { return std::to_string(number); }

// Tests add their defects before Open, because the grid query runs there. Whatever is changed on a
// record after Open stands for work in another window, which the form has not read. Stored results
// come from the sqlite3 shell, so an edit that has not been committed does not show in them.
class ActionsTest : public RecordFormTest {
protected:
    // Runs the grid query over this test's defects and checks that the form shows the first
    // row's record, ready for an action.
    void Open() {
        ASSERT_TRUE(OpenForm(L"Actions"));
        // The messages the opening left in the queue are handled here, so that the sheet and the
        // state are looked at afterwards.
        PumpMessages();
        ASSERT_NE(Sheet(), nullptr) << "the loaded grid's first record is shown in the form";
        ASSERT_EQ(State(), CPFormView::Showing);
    }

    // The expression goes into the SELECT as it stands, so an aggregate or a function works as
    // well as a column name. The shell ends each row with a line feed: a priority of 2 comes back
    // as "2\n". For a deleted record a plain column gives "" because no row is printed, while
    // count(*) still gives "0\n".
    std::string StoredField(long dbid, const std::string &expression) {
        return Stored("SELECT " + expression + " FROM Defect WHERE dbid = " + Digits(dbid) + ";");
    }
    // The defect row holds the id of its state, so the name is fetched from statedef.
    std::string StoredState(long dbid) {
        return Stored("SELECT s.name FROM Defect d JOIN statedef s ON s.id = d.state "
                      "WHERE d.dbid = " +
                      Digits(dbid) + ";");
    }
    // group_concat makes one row of all the links found. With one link the result is the child's
    // id and a line feed, with several the ids are parted by commas, and with none the NULL prints
    // as an empty line, "\n". Comparing with a single id therefore also proves that there is no
    // second link.
    std::string DuplicateLinks(long original) {
        return Stored("SELECT group_concat(child_dbid) FROM parent_child_links WHERE "
                      "link_type_enum = 2 AND parent_dbid = " +
                      Digits(original) + ";");
    }
    // The returned string is built before the temporary record and name go away, so the caller
    // holds its own copy.
    std::wstring DisplayId(long dbid) {
        return GetEntityById(Session(), GetEntityDef(Session(), L"Defect"), dbid)
            ->GetDisplayName()
            .GetString();
    }
    // Runs an action on a stored record outside the form (another window of the same person).
    void Act(long dbid, const wchar_t *action, const FieldValues &values = {}) {
        // The order matters: the record is put into edit under the named action, then the values
        // are set, then it is committed. SetFieldValue and Commit answer with a text that is empty
        // on success, and comparing with an empty CString makes a failed check print the refusal.
        AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
        AdEntityPtr record = GetEntityById(Session(), defects, dbid);
        EditEntity(Session(), record, defects->LookupActionDef(action));
        for (const auto &[field, value] : values)
            ASSERT_EQ(record->SetFieldValue(field.c_str(), value.c_str()), CString());
        ASSERT_EQ(record->Commit(), CString());
    }
    // Links two stored records without going through the dialog. The link counts as stored only
    // after the commit, so a test that needs existing duplicates calls this before Open.
    void MarkDuplicate(long duplicate, long original) {
        AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
        AdEntityPtr record = GetEntityById(Session(), defects, duplicate);
        MarkEntityAsDuplicate(Session(), record, GetEntityById(Session(), defects, original),
                              nullptr, 0);
        ASSERT_EQ(record->Commit(), CString());
    }
    // With no box shown this gives an empty text, so a comparison fails in the ordinary way
    // instead of reading the back of an empty list.
    std::wstring LastBox() const { return Boxes().empty() ? std::wstring() : Boxes().back(); }
    std::wstring LastStatus() const {
        return m_driver.statusTexts.empty() ? std::wstring() : m_driver.statusTexts.back();
    }
};

TEST_F(ActionsTest, APickedActionEditsTheRecordAndApplyStoresItWithItsHistoryLine) {
    const long dbid = AddDefect(L"edit me");
    Open();
    const std::vector<MenuLine> lines = OpenActionsMenu();
    ASSERT_GE(lines.size(), 3u);
    // Every item runs the action of the record's legal actions its id names.
    AdEntityPtr record = GetEntityById(Session(), GetEntityDef(Session(), L"Defect"), dbid);
    // A menu id is kActionCommandFirst plus the action's index in this set. The set is taken from
    // the same stored record the form shows, so its indexes can be compared with those of the
    // menu.
    AdActionDefSetPtr legal = GetLegalActionDefs(Session(), record);
    EXPECT_TRUE(lines[0].isDefault) << "the default action comes first, drawn bold";
    EXPECT_EQ(lines[0].label, std::wstring(record->GetDefaultActionDef()->GetLabel()));
    EXPECT_TRUE(lines[1].separator) << "a separator follows the default action";
    std::set<std::wstring> labels;
    for (const MenuLine &line : lines) {
        if (line.separator)
            continue;
        // The range is checked before the subtraction below, so the index cannot fall below zero.
        ASSERT_GE(line.id, kActionCommandFirst);
        ASSERT_LE(line.id, kActionCommandLast);
        EXPECT_FALSE(line.greyed) << lumarc::text::ToUtf8(line.label);
        // An id of kActionCommandFirst + 2, for instance, is looked up as item 2 of the legal
        // actions, whose label must be the one the menu shows.
        AdActionDef *action = legal->GetItem(static_cast<int>(line.id - kActionCommandFirst));
        ASSERT_NE(action, nullptr) << line.id;
        EXPECT_EQ(line.label, std::wstring(action->GetLabel()));
        labels.insert(line.label);
    }
    // A set holds a label at most once, so a count of 1 means offered and 0 means missing.
    for (const wchar_t *offered : {L"Open", L"Delete", L"Duplicate", L"Escalate"})
        EXPECT_EQ(labels.count(offered), 1u) << lumarc::text::ToUtf8(offered);

    // Logging on and opening the form may already have sent such notices, so the count before the
    // pick is what the later one is measured against.
    const size_t notices = m_app->Requests(UM_BEFOREDBACCESS).size();
    PickAction(L"Open");
    EXPECT_GT(m_app->Requests(UM_BEFOREDBACCESS).size(), notices)
        << "the application hears of the database work first";
    EXPECT_EQ(LastStatus(), L"Executing Action: Open");
    // This check is fatal because the field below can be typed into only while the record is in
    // edit.
    ASSERT_EQ(State(), CPFormView::Editing);
    EXPECT_TRUE(FormFieldTakesInput(SheetWindow(), L"priority"));
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"2"));
    MenuCommand(ID_ACTIONS_APPLY);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredState(dbid), "Opened\n");
    EXPECT_EQ(StoredField(dbid, "priority"), "2\n");
    // The highest history_id is the newest line, so this reads what Apply has just written and not
    // the record's creation. The shell parts the columns with a bar.
    EXPECT_EQ(Stored("SELECT action_name, old_state, new_state, user_name FROM history WHERE "
                     "entity_dbid = " +
                     Digits(dbid) + " ORDER BY history_id DESC LIMIT 1;"),
              "Open|Submitted|Opened|alice\n");
}

TEST_F(ActionsTest, ResolveIsRefusedWithoutAResolutionAndTheEditGoesOn) {
    const long dbid = AddDefect(L"needs a resolution");
    // Done before Open, so the form loads a record that is already in the state Opened when
    // Resolve is picked.
    Act(dbid, L"Open");
    Open();
    PickAction(L"Resolve");
    ASSERT_EQ(State(), CPFormView::Editing);
    const size_t boxes = Boxes().size();
    MenuCommand(ID_ACTIONS_APPLY);
    ASSERT_EQ(Boxes().size(), boxes + 1) << "the refusal is shown once";
    // The refusal has to name the field that is missing, whatever the rest of its wording.
    EXPECT_NE(LastBox().find(L"resolution"), std::wstring::npos) << lumarc::text::ToUtf8(LastBox());
    EXPECT_EQ(State(), CPFormView::Editing) << "the edit goes on";
    EXPECT_EQ(StoredState(dbid), "Opened\n");

    // No action is picked again: the value goes into the edit that survived the refusal, and a
    // second Apply completes that same edit.
    ASSERT_TRUE(SetFormField(SheetWindow(), L"resolution", L"Fixed in the next build"));
    MenuCommand(ID_ACTIONS_APPLY);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredState(dbid), "Resolved\n");
    EXPECT_EQ(StoredField(dbid, "resolution"), "Fixed in the next build\n");
}

TEST_F(ActionsTest, AnActionOverSeveralRowsAsksTheMultipleUpdateQuestionsAndCancelChangesNothing) {
    const long first = AddDefect(L"a first");
    const long second = AddDefect(L"b second");
    Open();
    // The drag covers the first two rows, which hold the two defects. The check on
    // IsMultipleSelection confirms it, since with a single row the action would take the ordinary
    // path.
    ASSERT_TRUE(lumarc::grid::DragGridCells(Grid(), 1, 1, 2, 1));
    PumpMessages();
    ASSERT_TRUE(m_grid->IsMultipleSelection(nullptr));
    int asked = 0;
    // The answer is queued before the action is picked, because the dialog is shown from within
    // PickAction. The count rises only for the multiple-update template, yet any dialog that takes
    // this answer is cancelled.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        if (request.templateId == static_cast<UINT>(IDD_MULTIPLE_UPDATE))
            ++asked;
        lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
    });
    PickAction(L"Open");
    EXPECT_EQ(asked, 1) << "the multiple-update questions come before anything runs";
    EXPECT_EQ(StoredState(first), "Submitted\n");
    EXPECT_EQ(StoredState(second), "Submitted\n");
    EXPECT_EQ(State(), CPFormView::Showing);
    // The record shown must not be left open for editing by the cancelled batch.
    EXPECT_FALSE(FormDoc()->GetEntity()->IsEditable());
}

TEST_F(ActionsTest, AnActionRefusedDuringABatchAsksWhetherToGoOnAndNoEndsTheBatch) {
    const long opened = AddDefect(L"a already opened");
    // Open is no longer legal for this record, so the batch meets its refusal here. The other
    // defect stays Submitted, where Open would succeed, and so can show whether the batch went on.
    Act(opened, L"Open");
    const long submitted = AddDefect(L"b still submitted");
    Open();
    ASSERT_TRUE(lumarc::grid::DragGridCells(Grid(), 1, 1, 2, 1));
    PumpMessages();
    // The first record's changes go to the rest: a failure then asks before the batch goes on.
    m_driver.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
        lumarc::mfc::ClickButton(request.dialog, IDC_MULTI_APPLY_YES);
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    // The answer is queued ahead of the pick, since the question comes up while the batch is
    // running.
    m_driver.messageBoxAnswers.push_back(IDNO);
    const size_t boxes = m_driver.messageBoxes.size();
    PickAction(L"Open");
    ASSERT_GT(m_driver.messageBoxes.size(), boxes);
    const lumarc::mfc::MessageBoxRequest &question = m_driver.messageBoxes[boxes];
    const std::wstring next = L"\r\nDo you want to continue?";
    // The text must be longer than the question alone. This also keeps the subtraction below from
    // wrapping round, as sizes are unsigned.
    ASSERT_GT(question.text.size(), next.size());
    EXPECT_EQ(question.text.substr(question.text.size() - next.size()), next);
    EXPECT_NE(question.text.find(L"Open"), std::wstring::npos)
        << "the store's refusal comes first: " << lumarc::text::ToUtf8(question.text);
    // The mask keeps the button set and the icon and drops the other style bits, such as the
    // default button.
    EXPECT_EQ(question.type & (MB_TYPEMASK | MB_ICONMASK), UINT(MB_YESNO | MB_ICONQUESTION));

    // Open was legal for this record, so finding it still Submitted shows that it was never
    // reached.
    EXPECT_EQ(StoredState(submitted), "Submitted\n") << "No ended the batch";
    EXPECT_EQ(StoredState(opened), "Opened\n");
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_FALSE(FormDoc()->GetEntity()->IsEditable()) << "no record is left in edit";
}

// A record imported as mastered at EAST: this site reads it, but may change it only through
// the site that masters it.
class MastershipTest : public ActionsTest {
protected:
    // The record is imported instead of submitted, and the marker is put before the headline by
    // hand because AddDefect is not used. The checks are not fatal ones, since a function that
    // returns a value cannot use the ASSERT macros.
    long AddEastDefect(const std::wstring &headline) {
        AdEntityPtr record =
            ImportEntity(Session(), GetEntityDef(Session(), L"Defect"), L"Submitted", nullptr);
        EXPECT_EQ(record->SetFieldValue(L"headline", (Marker() + headline).c_str()), CString());
        EXPECT_EQ(record->SetFieldValue(L"vlmr_mastership", L"EAST"), CString());
        EXPECT_EQ(record->Commit(), CString());
        return record->GetDbId();
    }
};

TEST_F(MastershipTest, OnlyRecordScriptsAreOfferedBesideTheNoticeWhichNamesBothSites) {
    const long dbid = AddEastDefect(L"mastered in the east");
    Open();
    const std::vector<MenuLine> lines = OpenActionsMenu();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].id, kMastershipCommand);
    EXPECT_EQ(lines[0].label, L"Mastership Required");
    EXPECT_TRUE(lines[0].greyed);
    std::vector<std::wstring> offered;
    // The notice at index 0 has been checked already. The id range leaves out separators and other
    // commands, so that the list holds the record's actions alone.
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].id >= kActionCommandFirst && lines[i].id <= kActionCommandLast)
            offered.push_back(lines[i].label);
    // The whole list is compared, so one more action offered, such as Delete, would fail the test.
    EXPECT_EQ(offered, std::vector<std::wstring>{L"Escalate"});

    // The command is sent directly, so it reaches its handler although the menu draws the item
    // grey.
    MenuCommand(kMastershipCommand);
    ASSERT_FALSE(m_driver.messageBoxes.empty());
    // This notice gives the short site names, 'EAST' and 'SAMPL', whereas the store's refusal
    // further down gives the site's longer name, "East site".
    EXPECT_EQ(m_driver.messageBoxes.back().text,
              L"To edit this record, please contact someone at site 'EAST' and have them change "
              L"mastership of the record to this site 'SAMPL'.");
    EXPECT_EQ(m_driver.messageBoxes.back().type & MB_ICONMASK, UINT(MB_ICONINFORMATION));

    // The script runs here, but what it changed can be written only at EAST: the person reads
    // the store's refusal and the record keeps its priority.
    const std::string before = StoredField(dbid, "ifnull(priority, 'none')");
    // The notice above has already added a box, so the script's refusal is counted from here.
    const size_t boxes = Boxes().size();
    PickAction(L"Escalate");
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_NE(LastBox().find(L"mastered at the site \"East site\""), std::wstring::npos)
        << lumarc::text::ToUtf8(LastBox());
    EXPECT_EQ(LastStatus(), L"Error executing Action: Escalate");
    // ifnull turns an unset priority into the word none, so the comparison holds whether or not
    // the record had a priority before.
    EXPECT_EQ(StoredField(dbid, "ifnull(priority, 'none')"), before);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_FALSE(FormDoc()->GetEntity()->IsEditable());
}

TEST_F(ActionsTest, ARecordScriptChangesTheRecordAndItsMessageIsShown) {
    const long dbid = AddDefect(L"escalate me");
    Open();
    PickAction(L"Escalate");
    // The script's message reaches the person as a box, and the status line says that a message
    // came back instead of reporting an error.
    EXPECT_EQ(LastBox(), L"Escalated to priority 1");
    EXPECT_EQ(LastStatus(), L"Message returned from Action: Escalate");
    EXPECT_EQ(StoredField(dbid, "priority"), "1\n");
    EXPECT_EQ(State(), CPFormView::Showing) << "a record script leaves nothing to edit";
    // The script wrote to the record while the form was showing it, so the old priority would
    // still stand here if the page were not refreshed.
    EXPECT_EQ(FormFieldText(SheetWindow(), L"priority"), L"1") << "the page shown is read again";
}

TEST_F(ActionsTest, DeleteAsksFirstAndMarksTheRowDeleted) {
    const long dbid = AddDefect(L"delete me");
    Open();
    // The column is looked up by its heading, so the check below does not depend on where the
    // query places it.
    const ROWCOL headline = ColumnHeaded(L"headline");
    m_driver.messageBoxAnswers.push_back(IDNO);
    PickAction(L"Delete");
    ASSERT_FALSE(BoxIds().empty());
    EXPECT_EQ(BoxIds().back(), 1666u);
    EXPECT_EQ(StoredField(dbid, "count(*)"), "1\n") << "No deletes nothing";
    // The status line announces the action before the question is answered, so the text stands
    // even after No.
    EXPECT_EQ(LastStatus(), L"Executing Action: Delete");
    EXPECT_EQ(Headlines(), std::vector<std::wstring>{L"delete me"});

    m_driver.messageBoxAnswers.push_back(IDYES);
    PickAction(L"Delete");
    EXPECT_EQ(StoredField(dbid, "count(*)"), "0\n");
    // The deleted record's row stays in the grid, and its cell is overwritten with the mark.
    EXPECT_EQ(std::wstring(m_grid->GetValueRowCol(1, headline)), L"#Deleted");
}

// Another window deleted the record shown: Delete finds nothing to delete and tells the person
// so, naming the record's database id; the row stays as it was.
TEST_F(ActionsTest, DeletingARecordDeletedElsewhereSaysItIsNotInTheDatabase) {
    const long dbid = AddDefect(L"deleted elsewhere");
    Open();
    AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
    // The record is deleted through the session, past the form and the grid, which both keep what
    // they had loaded.
    DeleteEntity(Session(), GetEntityById(Session(), defects, dbid),
                 defects->LookupActionDef(L"Delete"));
    ASSERT_EQ(StoredField(dbid, "count(*)"), "0\n");
    m_driver.messageBoxAnswers.push_back(IDYES);
    PickAction(L"Delete");
    // The whole list is compared, so a further box, or the two in the other order, fails the test.
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           Text(1666), Text(1585, lumarc::text::FromUtf8(Digits(dbid)).c_str())}))
        << "the confirmation, then why nothing was deleted";
    EXPECT_TRUE(m_driver.dialogs.empty()) << "no refusal of the store is shown";
    EXPECT_EQ(Headlines(), std::vector<std::wstring>{L"deleted elsewhere"});
}

TEST_F(ActionsTest, ARefusedDeleteIsShownInTheScrollingBoxAndKeepsTheRecord) {
    const long dbid = AddDefect(L"opened meanwhile");
    Open();
    // Another window moves the record on: Delete is no longer legal for it.
    Act(dbid, L"Open");
    std::wstring shown;
    // The texts of all child windows are gathered, so the check does not depend on which of them
    // holds the message.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, 105u) << "the scrolling message box";
        HWND text = ::GetWindow(request.dialog, GW_CHILD);
        for (; text != nullptr; text = ::GetWindow(text, GW_HWNDNEXT)) {
            // One character fewer than the buffer holds is asked for, and the buffer starts
            // zeroed, so the text is always terminated.
            wchar_t buffer[2048] = {0};
            ::GetWindowTextW(text, buffer, 2047);
            shown += buffer;
            shown += L"\n";
        }
    });
    m_driver.messageBoxAnswers.push_back(IDYES);
    PickAction(L"Delete");
    EXPECT_NE(shown.find(L"Delete"), std::wstring::npos) << lumarc::text::ToUtf8(shown);
    EXPECT_EQ(StoredField(dbid, "count(*)"), "1\n");
    EXPECT_EQ(StoredState(dbid), "Opened\n");
    EXPECT_EQ(Headlines(), std::vector<std::wstring>{L"opened meanwhile"});
}

// Answers the Mark as Duplicate dialog: the original's id typed and found, the allow-updating
// box set as asked, then OK.
class DuplicateTest : public ActionsTest {
protected:
    void AnswerDialog(const std::wstring &originalId, bool allowUpdating) {
        // The values are captured by copy, because the answer runs later, when PickAction shows
        // the dialog, and by then the caller's id string may be gone.
        m_driver.dialogActions.push_back([=](const lumarc::mfc::DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_MARK_DUPLICATE));
            HWND dialog = request.dialog;
            lumarc::mfc::TypeText(::GetDlgItem(dialog, IDC_DUP_ID), originalId);
            lumarc::mfc::ClickButton(dialog, IDC_DUP_FIND);
            HWND box = ::GetDlgItem(dialog, IDC_DUP_ALLOW_UPDATE);
            // The box is clicked only when it differs from what is wanted, so its starting state
            // does not matter: ticked with false asked for takes one click, ticked with true takes
            // none.
            const bool ticked = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (ticked != allowUpdating)
                lumarc::mfc::ClickButton(dialog, IDC_DUP_ALLOW_UPDATE);
            lumarc::mfc::ClickButton(dialog, IDOK);
        });
    }
};

TEST_F(DuplicateTest, MarkedWithoutUpdatingItIsCommittedAndUnmarkingGoesThroughAnEdit) {
    const long duplicate = AddDefect(L"a the duplicate");
    const long original = AddDefect(L"b the original");
    Open();
    AnswerDialog(DisplayId(original), false);
    PickAction(L"Duplicate");
    EXPECT_EQ(State(), CPFormView::Showing) << "marked and committed at once";
    EXPECT_EQ(DuplicateLinks(original), Digits(duplicate) + "\n");
    EXPECT_EQ(StoredState(duplicate), "Duplicate\n");
    // The form's own record must know of the link too, not just the database.
    EXPECT_TRUE(FormDoc()->GetEntity()->IsDuplicate());

    PickAction(L"Unduplicate");
    ASSERT_EQ(State(), CPFormView::Editing);
    MenuCommand(ID_ACTIONS_APPLY);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(DuplicateLinks(original), "\n");
    // Unmarking leads to Opened, although the record was Submitted when it was marked; it does not
    // go back to the earlier state.
    EXPECT_EQ(StoredState(duplicate), "Opened\n");
}

TEST_F(DuplicateTest, MarkedWithUpdatingAllowedTheRecordStaysInEditUntilApplied) {
    const long duplicate = AddDefect(L"a the duplicate");
    const long original = AddDefect(L"b the original");
    Open();
    AnswerDialog(DisplayId(original), true);
    PickAction(L"Duplicate");
    ASSERT_EQ(State(), CPFormView::Editing);
    // The empty line is what DuplicateLinks gives when there is no link: the mark so far lives in
    // the record being edited.
    EXPECT_EQ(DuplicateLinks(original), "\n") << "nothing is written before Apply";
    MenuCommand(ID_ACTIONS_APPLY);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(DuplicateLinks(original), Digits(duplicate) + "\n");
}

TEST_F(DuplicateTest, ARecordCannotDuplicateItself) {
    const long record = AddDefect(L"only one");
    Open();
    AnswerDialog(DisplayId(record), false);
    PickAction(L"Duplicate");
    // All the boxes are searched, because the refusal need not be the last one shown.
    const std::vector<UINT> ids = BoxIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1563u), ids.end()) << "1563 refuses the link";
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredState(record), "Submitted\n");
    // Links are counted by child and whatever their type, so a link of the record to itself would
    // be found.
    EXPECT_EQ(Stored("SELECT count(*) FROM parent_child_links WHERE child_dbid = " +
                     Digits(record) + ";"),
              "0\n");
}

TEST_F(ActionsTest, FindDuplicatesRunsATemporaryQueryOfExactlyTheRecordsDuplicates) {
    const long original = AddDefect(L"a original");
    std::set<std::wstring> duplicates;
    for (const wchar_t *headline : {L"b first copy", L"c second copy", L"d third copy"}) {
        const long copy = AddDefect(headline);
        MarkDuplicate(copy, original);
        duplicates.insert(DisplayId(copy));
    }
    // This defect belongs to the same test but has no link, so a query that returned too much
    // would show it.
    AddDefect(L"e unrelated");
    Open();
    // The command works on the record shown, so the original must be the current one before it is
    // sent.
    ASSERT_EQ(FormDoc()->GetCurrentID(), CString(DisplayId(original).c_str()));
    // Kept to tell the grid the test started from apart from the one the command opens.
    CGridView *source = m_grid;
    MenuCommand(ID_VIEW_DUPLICATES);

    // The new window's grid: its item is named after the record and shows only the copies.
    CGridView *found = nullptr;
    CWinApp *app = AfxGetApp();
    // GetNextDocTemplate and GetNextDoc move the position on themselves, so neither loop has a
    // step of its own. A document of another class gives null from the downcast and is passed
    // over.
    for (POSITION templates = app->GetFirstDocTemplatePosition(); templates != nullptr;) {
        CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
        for (POSITION docs = docTemplate->GetFirstDocPosition(); docs != nullptr;) {
            auto *document = DYNAMIC_DOWNCAST(CQueryDoc, docTemplate->GetNextDoc(docs));
            if (document == nullptr)
                continue;
            auto *grid = DYNAMIC_DOWNCAST(CGridView, document->GetView(RUNTIME_CLASS(CGridView)));
            if (grid != nullptr && grid != source)
                found = grid;
        }
    }
    ASSERT_NE(found, nullptr) << "a window opened for the duplicates";
    auto *item = dynamic_cast<CPTreeNode *>(found->GetDocument()->GetTreeQuery());
    ASSERT_NE(item, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(std::wstring(item->GetName()).rfind(L"Duplicates of " + DisplayId(original), 0), 0u)
        << lumarc::text::ToUtf8(std::wstring(item->GetName()));
    // ColumnHeaded and Column read from m_grid, so it has to point to the new grid before they are
    // called.
    m_grid = found;
    const ROWCOL idColumn = ColumnHeaded(L"id");
    std::set<std::wstring> shown;
    // Column 0 stands for a heading that is not there. The rows are then identified by dbid, and
    // each is turned into a display id so that both branches fill the same kind of set.
    if (idColumn != 0) {
        for (const std::wstring &id : Column(idColumn))
            shown.insert(id);
    } else {
        for (const std::wstring &dbid : Column(ColumnHeaded(L"dbid")))
            shown.insert(DisplayId(std::stol(dbid)));
    }
    // Equal sets mean that no copy is missing and that neither the original nor the unrelated
    // defect is listed.
    EXPECT_EQ(shown, duplicates);
}

TEST_F(ActionsTest, FindDuplicatesOfARecordWithoutDuplicatesSaysSo) {
    AddDefect(L"alone");
    Open();
    MenuCommand(ID_VIEW_DUPLICATES);
    ASSERT_FALSE(BoxIds().empty());
    EXPECT_EQ(BoxIds().back(), 1588u);
}

TEST_F(ActionsTest, TheOriginalOfADuplicateIsShownAndNamedToTheHost) {
    const long copy = AddDefect(L"a copy");
    const long original = AddDefect(L"b original");
    MarkDuplicate(copy, original);
    Open();
    ASSERT_EQ(FormDoc()->GetCurrentID(), CString(DisplayId(copy).c_str()));
    CString named;
    // The address of a local string can be passed because SendMessage returns after the handler
    // has finished. The answer 1 says that the record has an original and that its name was filled
    // in.
    EXPECT_EQ(FormView()->SendMessage(UM_GETORIGINAL, 0, reinterpret_cast<LPARAM>(&named)), 1);
    EXPECT_EQ(named, CString(DisplayId(original).c_str()));
    MenuCommand(ID_VIEW_ORIGINAL);
    EXPECT_EQ(FormDoc()->GetCurrentID(), CString(DisplayId(original).c_str()));
    EXPECT_EQ(FormView()->SendMessage(UM_GETORIGINAL, 0, reinterpret_cast<LPARAM>(&named)), 0)
        << "an original is no duplicate";
}

TEST_F(ActionsTest, ViewHistoryOpensTheDialogOverTheRecordsHistory) {
    const long dbid = AddDefect(L"with history");
    Act(dbid, L"Open");
    // Together with the submission and Open, this gives the record several history lines, so the
    // row count below is compared with more than a single line.
    Act(dbid, L"modify", {{L"priority", L"3"}});
    Open();
    // The starting value can match no count, so the test fails if the dialog is not shown or is of
    // another class.
    long rows = -1;
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_VIEW_HISTORY));
        // FromHandlePermanent gives only an object already attached to the window and never makes
        // a temporary CWnd, so the cast sees the dialog's real class.
        auto *dialog = dynamic_cast<CHistoryDlg *>(CWnd::FromHandlePermanent(request.dialog));
        if (dialog != nullptr)
            rows = static_cast<long>(dialog->Grid().GetRowCount());
    });
    MenuCommand(ID_VIEW_HISTORY);
    ASSERT_EQ(m_driver.dialogs.size(), 1u);
    // The line feed is added to match the shell's output. The grid's row count has to equal the
    // number of stored lines, so a heading is not counted as a row.
    EXPECT_EQ(std::to_string(rows) + "\n",
              Stored("SELECT count(*) FROM history WHERE entity_dbid = " + Digits(dbid) + ";"));
}

TEST_F(ActionsTest, EditRecordOffersTheModifyActionsByNameWhenThereAreSeveral) {
    AddDefect(L"two ways to modify");
    Open();
    std::vector<std::wstring> listed;
    // The menu exists only while it is shown, so its texts are copied here, before the choice is
    // returned.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        for (int i = 0; i < ::GetMenuItemCount(request.menu); ++i) {
            wchar_t text[128] = {0};
            ::GetMenuStringW(request.menu, i, text, 127, MF_BYPOSITION);
            listed.emplace_back(text);
        }
        // The second item is picked, so the last check can tell a choice that was followed from
        // one that fell back to the first action.
        return lumarc::mfc::MenuCommandByText(request.menu, L"addresponse");
    });
    MenuCommand(ID_EDIT_MODIFY_ENTITY);
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"modify", L"addresponse"}));
    ASSERT_EQ(State(), CPFormView::Editing);
    EXPECT_EQ(FormDoc()->GetEntity()->GetActionName(), CString(L"addresponse"));
}

} // namespace
} // namespace recordform_test
