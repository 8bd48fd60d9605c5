// Form sheets on the sample installation, driven as a person and the record form's view drive
// them: a record shown as the store holds it (read back with the sqlite3 shell), an edit typed
// and saved or refused, reverted, closed; a record mastered at another site shown read-only; the
// stored form's pages and the field-per-field sheet of a record type without one.
#include "SheetFixture.h"

#include <LMLogFont.h>

#include "lumarc/text.h"

#include <cwchar>

namespace lmrform_testing {
namespace {

using namespace lumarc::rform;
using lumarc::userdata::testing::Contains;

TEST_F(SheetTest, ShowsTheRecordAsTheStoreHoldsItReadOnlyOutsideAnAction) {
    RFormSheet *sheet = MakeSheet(L"Defect");
    ASSERT_NE(sheet, nullptr);
    AdEntityPtr crash = Record(L"Defect", sample_->crashDefect);
    EXPECT_EQ(Command(sheet, kFormShow, crash.get()), 1);
    // The sheet must hold the very object it was given, not a second copy loaded from the store.
    EXPECT_EQ(sheet->GetEntity(), crash);

    HWND form = sheet->GetSafeHwnd();
    std::wstring shown;
    // The values are joined with "|" and later given a line end because that is how the sqlite3
    // shell prints a row, which lets one comparison cover all four fields.
    for (const wchar_t *field : {L"headline", L"severity", L"resolution", L"platform"})
        shown += (shown.empty() ? L"" : L"|") + FormFieldText(form, field);
    EXPECT_EQ(Narrow(shown) + "\n",
              Columns("Defect", sample_->crashDefect, "headline, severity, resolution, platform"));
    // The store keeps line ends as a bare LF while an edit control needs CR LF, so the query turns
    // each char(10) into the pair before comparing.
    EXPECT_EQ(Narrow(FormFieldText(form, L"description")) + "\n",
              Stored("SELECT replace(m.text, char(10), char(13, 10)) FROM multiline_text m JOIN "
                     "fielddef f ON f.id = m.entity_fielddef_id WHERE f.name = 'description' AND "
                     "m.entity_dbid = (SELECT dbid FROM Defect WHERE id = '" +
                     Narrow(sample_->crashDefect) + "');"));
    EXPECT_EQ(FormFieldText(form, L"owner"), L"bob");
    EXPECT_TRUE(Contains(FormFieldText(form, L"attachments"), L"crash.log"));

    wchar_t beam[128] = {};
    ::GetWindowTextW(sheet->BeamWnd()->GetSafeHwnd(), beam, 128);
    // The beam shows the record's id, two spaces and the name of its state.
    EXPECT_EQ(std::wstring(beam), sample_->crashDefect + L"  Resolved");
    for (const wchar_t *field : {L"headline", L"severity", L"description", L"resolution"})
        EXPECT_FALSE(FormFieldTakesInput(form, field)) << Narrow(field);
    // Outside an action both calls must report failure: typing finds a field that takes no input,
    // and Save cannot be pressed.
    EXPECT_FALSE(SetFormField(form, L"headline", L"Changed"));
    EXPECT_FALSE(PressSheetButton(form, SheetButton::Save));

    // Showing null is a valid command that empties the sheet: the record is let go, the fields go
    // blank and no message box appears.
    EXPECT_EQ(Command(sheet, kFormShow, nullptr), 1);
    EXPECT_EQ(sheet->GetEntity(), nullptr);
    EXPECT_EQ(FormFieldText(form, L"headline"), L"");
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SheetTest, AnEditTypedAndSavedIsCommittedWithItsHistoryLine) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    // Taken before the edit starts, so the later comparison shows exactly what the save added.
    std::string historyBefore = HistoryActions("Defect", sample_->typoDefect);
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    // The command puts the record itself into its action, so the change is visible on the shared
    // entity and not only in the sheet's controls.
    EXPECT_EQ(Command(sheet, kFormStartEdit, typo.get()), 1);
    EXPECT_TRUE(typo->IsEditable());

    EXPECT_TRUE(SetFormField(form, L"headline", L"Typo in the About dialog"));
    EXPECT_TRUE(SetFormField(form, L"severity", L"2-Major"));
    // The list has no such item, so SetFormField returns before choosing anything and "2-Major"
    // stays selected; that is the value found in the store further down.
    EXPECT_FALSE(SetFormField(form, L"severity", L"9-Unheard of")) << "not in the choice list";
    EXPECT_TRUE(SetFormField(form, L"description", L"Says \"Abuot\".\r\nSeen in 2.1."));
    // Description stands on the second page, index 1. ReachField switched to it before typing,
    // although the fields set earlier are on page 0.
    EXPECT_EQ(sheet->CurrentPage(), 1) << "the field's page came up";
    EXPECT_TRUE(sheet->IsEntityModified());
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Save));

    EXPECT_TRUE(driver_.messageBoxes.empty());
    // The order matters: the status text arrives first and kFormSaved last, with the record's
    // pointer as its data, which is why the next check looks at the last notice.
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormStatusText, kFormSaved}));
    EXPECT_EQ(parent_.notices.back().data, reinterpret_cast<LPARAM>(typo.get()));
    EXPECT_EQ(Columns("Defect", sample_->typoDefect, "headline, severity"),
              "Typo in the About dialog|2-Major\n");
    // The reverse of what showing does: the CR LF typed into the control must be stored as a
    // single LF.
    EXPECT_EQ(Stored("SELECT m.text FROM multiline_text m JOIN fielddef f ON f.id = "
                     "m.entity_fielddef_id WHERE f.name = 'description' AND m.entity_dbid = "
                     "(SELECT dbid FROM Defect WHERE id = '" +
                     Narrow(sample_->typoDefect) + "');"),
              "Says \"Abuot\".\nSeen in 2.1.\n");
    std::string historyAfter = HistoryActions("Defect", sample_->typoDefect);
    // The query output ends with a line end, which has to go before the new action can be
    // appended: "a,b\n" becomes "a,b" and then "a,b,modify\n".
    historyBefore.pop_back();
    EXPECT_EQ(historyAfter, historyBefore + ",modify\n");

    // A successful save also ends the action, so the fields are read-only again while they keep
    // the value just saved.
    EXPECT_FALSE(typo->IsEditable());
    EXPECT_FALSE(sheet->IsEntityModified());
    EXPECT_FALSE(FormFieldTakesInput(form, L"headline"));
    EXPECT_EQ(FormFieldText(form, L"headline"), L"Typo in the About dialog");
}

// A save the store refuses: the person reads why once, the record stays in its action with
// everything typed, and nothing reaches the database.
struct RefusedEdit {
    // Used as the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    const wchar_t *field;
    const wchar_t *typed;
    // A piece of text the message box must contain; both cases use the name of the field at fault.
    const wchar_t *refusalNames;
};

class RefusedSaveTest : public SheetTest, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(RefusedSaveTest, IsShownOnceAndKeepsTheEditAndTheTypedValues) {
    const RefusedEdit &edit = GetParam();
    AdEntityPtr crash = Record(L"Defect", sample_->crashDefect);
    // The columns and the history are read before the edit and compared at the very end, after two
    // refused saves.
    std::string stored = Columns("Defect", sample_->crashDefect, "headline, resolution, priority");
    std::string history = HistoryActions("Defect", sample_->crashDefect);
    RFormSheet *sheet = Showing(L"Defect", crash);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    ASSERT_EQ(Command(sheet, kFormStartEdit, crash.get()), 1);
    // A valid change goes along with the faulty one, so a save that wrote only the good field
    // would show up in the final comparison.
    EXPECT_TRUE(SetFormField(form, L"headline", L"Crash when saving over the network"));
    EXPECT_TRUE(SetFormField(form, edit.field, edit.typed));

    // Called directly, OnSaveForm tells its caller about the failure through the 0 it returns, so
    // the parent window gets no notice. The message box is still shown.
    EXPECT_EQ(sheet->OnSaveForm(), 0);
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_TRUE(Contains(driver_.messageBoxes[0].text, edit.refusalNames))
        << Narrow(driver_.messageBoxes[0].text);
    EXPECT_TRUE(parent_.notices.empty()) << "a direct call reports nothing";
    EXPECT_TRUE(crash->IsEditable());
    EXPECT_EQ(FormFieldText(form, edit.field), edit.typed);
    EXPECT_EQ(FormFieldText(form, L"headline"), L"Crash when saving over the network");
    EXPECT_TRUE(FormFieldTakesInput(form, edit.field));

    // The person's Save is refused the same way and the view hears nothing.
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Save));
    EXPECT_EQ(driver_.messageBoxes.size(), 2u);
    EXPECT_TRUE(parent_.notices.empty());
    EXPECT_EQ(Columns("Defect", sample_->crashDefect, "headline, resolution, priority"), stored);
    EXPECT_EQ(HistoryActions("Defect", sample_->crashDefect), history);
}

// The crash defect is in the state Resolved, where an empty resolution is refused. The second case
// types a word into priority, which takes a number.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedSaveTest,
    ::testing::Values(RefusedEdit{"MandatoryInItsState", L"resolution", L"", L"resolution"},
                      RefusedEdit{"NotANumber", L"priority", L"urgent", L"priority"}),
    [](const ::testing::TestParamInfo<RefusedEdit> &info) { return info.param.name; });

TEST_F(SheetTest, RevertPutsBackTheStoredValuesAndEndsTheAction) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    // The row version is read along with the headline, so a revert that wrote the old values back
    // to the store would be noticed even though the headline looks the same.
    std::string stored = Columns("Defect", sample_->typoDefect, "headline, row_version");
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    Command(sheet, kFormStartEdit, typo.get());
    EXPECT_TRUE(SetFormField(form, L"headline", L"Something else"));
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Revert));

    // As after a save, the status text comes before the notice that names the outcome.
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormStatusText, kFormReverted}));
    EXPECT_FALSE(typo->IsEditable());
    // The sheet goes back to the stored headline, which the typed text never replaced in the
    // database.
    EXPECT_EQ(FormFieldText(form, L"headline"), L"Typo in the About box");
    EXPECT_FALSE(FormFieldTakesInput(form, L"headline"));
    EXPECT_EQ(Columns("Defect", sample_->typoDefect, "headline, row_version"), stored);
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(SheetTest, TheViewRenamesTheRevertButtonAndNothingElse) {
    RFormSheet *sheet = MakeSheet(L"Defect");
    ASSERT_NE(sheet, nullptr);
    RFormButtonCaption skip{kRevertButton, L"Skip"};
    EXPECT_EQ(Command(sheet, kFormSetCaption, &skip), 1);
    CString caption;
    sheet->GetDlgItemText(RFORM_IDC_REVERT, caption);
    EXPECT_EQ(caption, CString(L"Skip"));

    // A caption for any other button id is answered with 0, as is a null pointer, and neither may
    // change a caption.
    RFormButtonCaption other{1, L"Other"};
    EXPECT_EQ(Command(sheet, kFormSetCaption, &other), 0);
    EXPECT_EQ(Command(sheet, kFormSetCaption, nullptr), 0);
    // Each read overwrites the same string, so "Skip" here proves that the two refused commands
    // left the button alone.
    sheet->GetDlgItemText(RFORM_IDC_REVERT, caption);
    EXPECT_EQ(caption, CString(L"Skip"));
    sheet->GetDlgItemText(RFORM_IDC_SAVE, caption);
    EXPECT_EQ(caption, CString(L"Save"));
}

TEST_F(SheetTest, ARecordMasteredAtAnotherSiteStaysReadOnlyAndSaveTouchesNothing) {
    AdEntityPtr east = Record(L"Defect", sample_->eastDefect);
    std::string stored = Columns("Defect", sample_->eastDefect, "headline, row_version");
    std::string history = HistoryActions("Defect", sample_->eastDefect);
    RFormSheet *sheet = Showing(L"Defect", east);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();

    // The record cannot enter its action at this site. The command answers 0 after showing why,
    // and the record stays read-only.
    EXPECT_EQ(Command(sheet, kFormStartEdit, east.get()), 0);
    ASSERT_EQ(driver_.messageBoxes.size(), 1u) << "the refusal is shown once";
    EXPECT_TRUE(Contains(driver_.messageBoxes[0].text, L"East site"))
        << Narrow(driver_.messageBoxes[0].text);
    EXPECT_FALSE(east->IsEditable());
    for (const wchar_t *field : {L"headline", L"severity", L"priority", L"due_date"})
        EXPECT_FALSE(FormFieldTakesInput(form, field)) << Narrow(field);
    EXPECT_FALSE(SetFormField(form, L"headline", L"Layout fixed"));
    EXPECT_FALSE(PressSheetButton(form, SheetButton::Save));
    EXPECT_FALSE(PressSheetButton(form, SheetButton::Revert));
    // With no edit under way a direct save fails quietly: it returns 0 and opens no second box, so
    // the count below stays at the one shown for the refused edit.
    EXPECT_EQ(sheet->OnSaveForm(), 0);
    // Unlike the direct save, the view's apply does answer the parent, with kFormUnchanged. It is
    // the only notice in the whole test, so the presses of the two buttons sent nothing.
    EXPECT_EQ(Command(sheet, kFormApply, east.get()), 0);
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormUnchanged}));
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(Columns("Defect", sample_->eastDefect, "headline, row_version"), stored);
    EXPECT_EQ(HistoryActions("Defect", sample_->eastDefect), history);
}

TEST_F(SheetTest, TheStoredFormLaysOutItsPagesAndFieldsInItsOrder) {
    RFormSheet *sheet = MakeSheet(L"Defect");
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    const std::vector<RFormPage> &pages = sheet->Layout().Pages();
    std::vector<std::wstring> captions;
    std::vector<std::vector<std::wstring>> fields;
    for (size_t p = 0; p < pages.size(); ++p) {
        CString caption;
        // The page buttons have consecutive ids from RFORM_IDC_FIRST_PAGE in page order, so page 2
        // is that id plus 2. ShowSheetPage relies on the same numbering.
        sheet->GetDlgItemText(RFORM_IDC_FIRST_PAGE + static_cast<int>(p), caption);
        captions.emplace_back(caption.GetString());
        fields.emplace_back();
        for (const CString &field : pages[p].fields)
            fields.back().emplace_back(field.GetString());
    }
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"Defect", L"Description", L"Resolution"}));
    EXPECT_EQ(fields, (std::vector<std::vector<std::wstring>>{
                          {L"headline", L"severity", L"priority", L"owner", L"customer",
                           L"platform", L"due_date"},
                          {L"description", L"problem_description"},
                          {L"resolution", L"related", L"responses", L"attachments"}}));

    // Controls stand in the form's order, top to bottom, and only the page shown is visible.
    auto top = [&](const wchar_t *field) {
        // Only controls of the same page are compared, since pages share the same area of the
        // sheet and positions across them say nothing about order.
        RECT rect{};
        ::GetWindowRect(sheet->FieldControl(field), &rect);
        return rect.top;
    };
    EXPECT_LT(top(L"headline"), top(L"severity"));
    EXPECT_LT(top(L"customer"), top(L"due_date"));
    EXPECT_TRUE(::IsWindowVisible(sheet->FieldControl(L"headline")));
    EXPECT_FALSE(::IsWindowVisible(sheet->FieldControl(L"resolution")));
    EXPECT_TRUE(ShowSheetPage(form, 2));
    EXPECT_TRUE(::IsWindowVisible(sheet->FieldControl(L"resolution")));
    EXPECT_FALSE(::IsWindowVisible(sheet->FieldControl(L"headline")));
    // The form has three pages, numbered 0 to 2, so there is no button for page 3 and the click
    // fails.
    EXPECT_FALSE(ShowSheetPage(form, 3));

    // Multi-line texts and lists get multi-line edits; a choice list limited to it a list.
    auto style = [&](const wchar_t *field) {
        return static_cast<DWORD>(::GetWindowLongW(sheet->FieldControl(field), GWL_STYLE));
    };
    EXPECT_TRUE(style(L"description") & ES_MULTILINE);
    EXPECT_TRUE(style(L"related") & ES_MULTILINE);
    EXPECT_FALSE(style(L"headline") & ES_MULTILINE);
    // The low two bits hold the kind of combo box. Severity accepts only its list (3), while
    // platform also takes typed text (2); SetFormField picks an item for the first and types into
    // the second.
    EXPECT_EQ(style(L"severity") & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
    EXPECT_EQ(style(L"platform") & 3, static_cast<DWORD>(CBS_DROPDOWN));
}

TEST_F(SheetTest, ARecordTypeWithoutAStoredFormGetsAControlPerField) {
    AdEntityDef *threads = GetEntityDef(alice_, L"Thread");
    // The test depends on the sample having no default form for Thread; if one were added, the
    // sheet would no longer fall back to a control per field.
    ASSERT_EQ(threads->GetDefaultFormDef(), nullptr);
    RFormSheet *sheet = MakeSheet(L"Thread");
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    ASSERT_EQ(sheet->Layout().Pages().size(), 1u);
    std::string shown;
    for (const CString &field : sheet->Layout().Pages()[0].fields)
        shown += Narrow(field.GetString()) + "\n";
    // The fallback page follows the seq order of the field definitions and leaves out the same two
    // field types that the every-field layout leaves out.
    EXPECT_EQ(shown, Stored("SELECT name FROM fielddef WHERE entitydef_id = (SELECT id FROM "
                            "entitydef WHERE name = 'Thread') AND type NOT IN (10, 11) ORDER BY "
                            "seq;"));

    // The closed thread's responses may not change in its state; its text may.
    AdEntityPtr closed = Record(L"Thread", sample_->closedThread);
    Command(sheet, kFormShow, closed.get());
    // Being in an action does not open every field: each is decided for itself, so Text takes
    // input while responses, id and state do not.
    ASSERT_EQ(Command(sheet, kFormStartEdit, closed.get()), 1);
    EXPECT_TRUE(FormFieldTakesInput(form, L"Text"));
    EXPECT_FALSE(FormFieldTakesInput(form, L"responses"));
    EXPECT_FALSE(FormFieldTakesInput(form, L"id"));
    EXPECT_FALSE(FormFieldTakesInput(form, L"state"));
    EXPECT_TRUE(SetFormField(form, L"Text", L"Release dates: see the plan."));
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Apply));
    // The Apply button commits just as Save does and sends the same two notices in the same order;
    // the first one carries the status text checked next.
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormStatusText, kFormSaved}));
    EXPECT_EQ(Narrow(parent_.notices[0].text), "Saved " + Narrow(sample_->closedThread) + ".");
    EXPECT_EQ(Stored("SELECT m.text FROM multiline_text m JOIN fielddef f ON f.id = "
                     "m.entity_fielddef_id WHERE f.name = 'Text' AND m.entity_dbid = (SELECT dbid "
                     "FROM Thread WHERE id = '" +
                     Narrow(sample_->closedThread) + "');"),
              "Release dates: see the plan.\n");
}

// Close while the record is edited asks first: Yes saves, No drops the edit, both close; Cancel
// keeps everything as it was.
struct CloseAnswer {
    const char *name;
    // What the message box returns, as one of the ID constants of Windows.
    int answer;
    const char *storedHeadline;
    bool closed;
    // Whether the record is still in its action afterwards; of the three answers only Cancel
    // leaves it there.
    bool stillEditing;
};

class CloseTest : public SheetTest, public ::testing::WithParamInterface<CloseAnswer> {};

TEST_P(CloseTest, AnEditUnderWayIsSavedDroppedOrKept) {
    const CloseAnswer &close = GetParam();
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    Command(sheet, kFormStartEdit, typo.get());
    EXPECT_TRUE(SetFormField(form, L"headline", L"Closed with a change"));
    // The answer has to be queued before the press, because the question is asked and answered
    // while the click is being handled.
    driver_.messageBoxAnswers.push_back(close.answer);
    // The press counts as done whatever the answer, so it is TRUE for Cancel as well.
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Close));

    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    std::vector<WPARAM> codes = parent_.Codes();
    // The emptiness test comes first because back() on an empty vector is undefined. Only the last
    // code is compared, since answering Yes saves before it closes and may send other notices
    // ahead of kFormClosed.
    EXPECT_EQ(!codes.empty() && codes.back() == kFormClosed, close.closed);
    EXPECT_EQ(Columns("Defect", sample_->typoDefect, "headline"),
              std::string(close.storedHeadline) + "\n");
    EXPECT_EQ(typo->IsEditable() != FALSE, close.stillEditing);
    // For Yes and No the field must agree with the store. For Cancel the two differ: the typed
    // headline stays on the sheet while the database still has the old one.
    EXPECT_EQ(FormFieldText(form, L"headline"), close.answer == IDCANCEL
                                                    ? L"Closed with a change"
                                                    : lumarc::text::FromUtf8(close.storedHeadline));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CloseTest,
    ::testing::Values(CloseAnswer{"Yes", IDYES, "Closed with a change", true, false},
                      CloseAnswer{"No", IDNO, "Typo in the About box", true, false},
                      CloseAnswer{"Cancel", IDCANCEL, "Typo in the About box", false, true}),
    [](const ::testing::TestParamInfo<CloseAnswer> &info) { return info.param.name; });

TEST_F(SheetTest, CloseWithoutAnEditClosesAtOnceAndAfterTheViewWentNobodyIsTold) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Close));
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormClosed}));
    EXPECT_TRUE(driver_.messageBoxes.empty());

    // Once the view is gone the sheet drops its record and stops sending notices. The Close button
    // can still be pressed, but the list of codes keeps its single kFormClosed from the first
    // press.
    EXPECT_EQ(Command(sheet, kFormViewDestroyed, nullptr), 1);
    EXPECT_EQ(sheet->GetEntity(), nullptr);
    EXPECT_TRUE(PressSheetButton(form, SheetButton::Close));
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormClosed}));
}

TEST_F(SheetTest, TheViewsApplyCommitsTheEditAndShowingTheSameRecordKeepsTheTyping) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    // The view put the record into its action before telling the sheet.
    EditEntity(alice_, typo, GetEntityDef(alice_, L"Defect")->LookupActionDef(L"modify"));
    Command(sheet, kFormShow, typo.get());
    // Showing a record that is already in its action opens the fields at once, before any start
    // command reaches the sheet.
    EXPECT_TRUE(FormFieldTakesInput(form, L"headline"));
    // Starting an edit that is already under way is not an error: the command answers 1, as for a
    // fresh start.
    EXPECT_EQ(Command(sheet, kFormStartEdit, typo.get()), 1);
    EXPECT_TRUE(SetFormField(form, L"priority", L"2"));
    // The view may send the same record again in the middle of an edit. The sheet must not reload
    // the fields then, or the "2" just typed would be lost.
    Command(sheet, kFormShow, typo.get());
    EXPECT_EQ(FormFieldText(form, L"priority"), L"2");

    EXPECT_EQ(Command(sheet, kFormApply, typo.get()), 1);
    EXPECT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormStatusText, kFormSaved}));
    EXPECT_EQ(Columns("Defect", sample_->typoDefect, "priority"), "2\n");
    // The first apply ended the action, so the second finds nothing to save: it answers 0 and the
    // parent hears kFormUnchanged.
    EXPECT_EQ(Command(sheet, kFormApply, typo.get()), 0);
    EXPECT_EQ(parent_.Codes().back(), kFormUnchanged);
}

TEST_F(SheetTest, ARecordScriptsChangeShowsOnTheCurrentPageWhenRefreshed) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    RFormSheet *sheet = Showing(L"Defect", typo);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    ASSERT_EQ(FormFieldText(form, L"priority"), L"");
    CString message;
    CString error;
    // The hook changes the record without going through the sheet, so the control keeps its old
    // empty text until the page is refreshed.
    FireRecordHookAlias(alice_, typo, GetEntityDef(alice_, L"Defect")->LookupActionDef(L"Escalate"),
                        message, error);
    ASSERT_TRUE(error.IsEmpty()) << Narrow(error.GetString());
    EXPECT_EQ(FormFieldText(form, L"priority"), L"");
    sheet->RefreshCurrentPageOnly();
    EXPECT_EQ(FormFieldText(form, L"priority"), L"1");
    // The hook's change is in the database as well, so the refresh shows a stored value and not
    // one waiting to be saved.
    EXPECT_EQ(Columns("Defect", sample_->typoDefect, "priority"), "1\n");
}

TEST_F(SheetTest, AReferenceIsOpenedThroughTheMainWindow) {
    AdEntityPtr crash = Record(L"Defect", sample_->crashDefect);
    RFormSheet *sheet = Showing(L"Defect", crash);
    ASSERT_NE(sheet, nullptr);
    HWND form = sheet->GetSafeHwnd();
    EXPECT_TRUE(OpenFormReference(form, L"customer"));
    ASSERT_EQ(parent_.Codes(), (std::vector<WPARAM>{kFormOpenReference}));
    // The notice names its target as record type, colon and display name, so the receiver can find
    // the record without asking the sheet.
    EXPECT_EQ(parent_.notices[0].text, L"Customer:Acme Corp");

    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    Command(sheet, kFormShow, typo.get());
    // The sheet is reused for a record with no customer, so this also shows that the reference
    // follows the record now shown and not the previous one.
    EXPECT_FALSE(OpenFormReference(form, L"customer")) << "an empty reference opens nothing";
}

TEST_F(SheetTest, ThePageFontIsTheUsersGridFont) {
    RFormSheet *sheet = MakeSheet(L"Thread");
    ASSERT_NE(sheet, nullptr);
    LOGFONT font{};
    // A negative height asks for 15 units of character height, without the internal leading that a
    // positive value would include.
    font.lfHeight = -15;
    std::wcscpy(font.lfFaceName, L"Courier New");
    ASSERT_TRUE(SerializeLogfontToReg(font, TRUE));
    // Storing the font does not reach a sheet that is already open; it keeps its old font until
    // SetupPageFont reads the setting again. Without this check the test would pass even if that
    // call did nothing.
    EXPECT_NE(std::wstring(sheet->GetPageFont().lfFaceName), L"Courier New");
    sheet->SetupPageFont();
    EXPECT_EQ(std::wstring(sheet->GetPageFont().lfFaceName), L"Courier New");
    EXPECT_EQ(sheet->GetPageFont().lfHeight, -15);
}

} // namespace
} // namespace lmrform_testing
