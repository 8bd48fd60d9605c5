// An action over several selected rows of the record-form window, as a person runs it in the
// desktop client: rows selected with a click and Ctrl clicks, the action picked from the Actions
// menu, the multiple-update questions answered, the first record edited in the form sheet and
// applied; the first record's changes carried to the others (list fields as items removed and
// added), records that fail validation shown for correction, Revert and Skip All, the batch
// delete, and the window or the grid going away under a running batch. The sqlite3 shell reads
// what was stored.
#include "RecordFormFixture.h"

#include "CMutliEdit.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/metadata/testing/PlatformTestSupport.h>
#include <lumarc/mfc/cmd_ui.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/text.h>

#include <algorithm>
#include <map>

namespace recordform_test {
namespace {

using gridrows_test::FieldValues;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PumpMessages;
using lumarc::rform::FormFieldText;
using lumarc::rform::PressSheetButton;
using lumarc::rform::SetFormField;
using lumarc::rform::SheetButton;
using lumarc::text::ToUtf8;

constexpr const wchar_t *kBatchMode = L"vlmr_MultiModifyBatchMode";

class BatchTest : public RecordFormTest {
protected:
    // Adds the defects (headline suffix and values) and opens the record-form window over them.
    void Open(const std::vector<std::pair<std::wstring, FieldValues>> &defects) {
        for (const auto &[headline, values] : defects)
            m_dbids[headline] = AddDefect(headline, values);
        ASSERT_TRUE(OpenForm(L"Batch", {L"headline", L"priority"}));
        PumpMessages();
        ASSERT_NE(Sheet(), nullptr);
    }

    ROWCOL RowOf(const std::wstring &headline) {
        const std::vector<std::wstring> rows = Headlines();
        const auto found = std::find(rows.begin(), rows.end(), headline);
        EXPECT_NE(found, rows.end()) << ToUtf8(headline);
        return static_cast<ROWCOL>(found - rows.begin()) + 1;
    }

    // A click on the first row (its record is shown), Ctrl clicks on the others.
    void SelectRows(const std::vector<std::wstring> &headlines) {
        bool first = true;
        for (const std::wstring &headline : headlines) {
            ASSERT_TRUE(lumarc::grid::ClickGridCell(Grid(), RowOf(headline), 1,
                                                    first ? lumarc::grid::kNoModifier
                                                          : lumarc::grid::kControl));
            PumpMessages();
            first = false;
        }
    }

    // The Multiple Record Update dialog answered: apply the first record's changes to the rest,
    // and see every record before it is committed.
    void AnswerUpdateQuestions(bool applyToRest, bool seeEveryRecord) {
        m_driver.dialogActions.push_back([=](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_MULTIPLE_UPDATE));
            lumarc::mfc::ClickButton(request.dialog,
                                     applyToRest ? IDC_MULTI_APPLY_YES : IDC_MULTI_APPLY_NO);
            if (applyToRest)
                lumarc::mfc::ClickButton(request.dialog,
                                         seeEveryRecord ? IDC_MULTI_SEE_YES : IDC_MULTI_SEE_NO);
            lumarc::mfc::ClickButton(request.dialog, IDOK);
        });
    }

    // The text and state the Revert/Skip All command shows in a menu.
    std::pair<std::wstring, bool> RevertCommand() {
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, kCommandRevertSkipAll, L"Revert/Skip All");
        lumarc::mfc::UpdateMenuPopup(FormFrame(), &menu, TRUE);
        CString text;
        menu.GetMenuString(0, text, MF_BYPOSITION);
        const UINT state = menu.GetMenuState(0, MF_BYPOSITION);
        return {text.GetString(), (state & (MF_GRAYED | MF_DISABLED)) == 0};
    }

    std::wstring ShownHeadline() {
        std::wstring text = FormFieldText(SheetWindow(), L"headline");
        return text.rfind(Marker(), 0) == 0 ? text.substr(Marker().size()) : text;
    }

    std::wstring DisplayId(const std::wstring &headline) {
        return GetEntityById(Session(), GetEntityDef(Session(), L"Defect"), m_dbids[headline])
            ->GetDisplayName()
            .GetString();
    }
    std::string Dbid(const std::wstring &headline) { return std::to_string(m_dbids[headline]); }

    // Runs an action on a stored record from a session of its own.
    void Act(AdSessionPtr session, const std::wstring &headline, const wchar_t *action,
             const FieldValues &values = {}) {
        AdEntityDef *defect = GetEntityDef(session, L"Defect");
        AdEntityPtr record = GetEntityById(session, defect, m_dbids[headline]);
        ASSERT_NE(record, nullptr);
        if (std::wstring(action) == L"Delete") {
            DeleteEntity(session, record, defect->LookupActionDef(action));
            return;
        }
        EditEntity(session, record, defect->LookupActionDef(action));
        for (const auto &[field, value] : values)
            ASSERT_EQ(record->SetFieldValue(field.c_str(), value.c_str()), CString());
        ASSERT_EQ(record->Validate(), CString());
        ASSERT_EQ(record->Commit(), CString());
    }

    // Per stored record of `headlines`, in that order: "headline|priority|resolution".
    std::string StoredRows(const std::vector<std::wstring> &headlines,
                           const std::string &columns = "priority, resolution") {
        std::string sql;
        for (const std::wstring &headline : headlines)
            sql += "SELECT '" + ToUtf8(headline) + "', " + columns +
                   " FROM Defect WHERE dbid = " + Dbid(headline) + ";";
        return Stored(sql);
    }

    std::map<std::wstring, long> m_dbids;
};

TEST_F(BatchTest, TheFirstRecordsChangesAreCarriedToTheOthersAndCommittedUnseen) {
    for (const wchar_t *target : {L"ta", L"tb", L"tc", L"td"})
        m_dbids[target] = AddDefect(target);
    const std::wstring a = DisplayId(L"ta"), b = DisplayId(L"tb"), c = DisplayId(L"tc"),
                       d = DisplayId(L"td");
    Open({{L"b1", {{L"priority", L"3"}, {L"description", L"x\ny"}, {L"related", a + L"\n" + b}}},
          {L"b2", {{L"priority", L"3"}, {L"description", L"two"}, {L"related", a + L"\n" + d}}},
          {L"b3", {{L"priority", L"3"}}},
          {L"b4", {{L"priority", L"2"}, {L"description", L"four"}, {L"related", b}}}});
    SelectRows({L"b1", L"b2", L"b3", L"b4"});
    // Another person deletes b3 before the batch reaches it.
    Act(lumarc::metadata::testing::LogOn(lumarc::store::sample::kBob), L"b3", L"Delete");
    const size_t boxes = Boxes().size();

    AnswerUpdateQuestions(true, false);
    PickAction(L"modify");
    ASSERT_EQ(m_driver.dialogs.size(), 1u) << "the multiple-update questions were asked";
    ASSERT_EQ(State(), CPFormView::Editing);
    ASSERT_EQ(ShownHeadline(), L"b1") << "the first selected record is shown for editing";
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString(DisplayId(L"b1").c_str()));

    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    // The same lines typed again: not a change.
    ASSERT_TRUE(SetFormField(SheetWindow(), L"description", L"x\r\ny"));
    // A, B becomes B, C.
    ASSERT_TRUE(SetFormField(SheetWindow(), L"related", b + L"\r\n" + c));
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    PumpMessages();

    EXPECT_EQ(Boxes().size(), boxes) << "the deleted record is passed over without a word";
    EXPECT_EQ(State(), CPFormView::Showing) << "the batch ended";
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString());
    EXPECT_EQ(RevertCommand().first, L"&Revert");

    const std::string related = "(SELECT group_concat(t.headline, ',') FROM (SELECT x.headline "
                                "FROM ref_list r JOIN Defect x ON x.dbid = r.target_dbid "
                                "WHERE r.entity_dbid = Defect.dbid ORDER BY x.headline) t)";
    const std::string description =
        "(SELECT replace(replace(m.text, char(13), '\\r'), char(10), '\\n') FROM multiline_text "
        "m WHERE m.entity_dbid = Defect.dbid AND m.entity_fielddef_id IN (SELECT id FROM "
        "fielddef WHERE name = 'description'))";
    const std::string m = ToUtf8(Marker());
    EXPECT_EQ(StoredRows({L"b1", L"b2", L"b3", L"b4"}, "priority, " + related),
              "b1|1|" + m + "tb," + m + "tc\nb2|1|" + m + "tc," + m + "td\nb4|1|" + m + "tb," + m +
                  "tc\n")
        << "A removed and C added whatever else each list holds; b3 stays deleted";
    EXPECT_EQ(StoredRows({L"b2", L"b4"}, description), "b2|two\nb4|four\n")
        << "a field the person left as it was is not carried";
    EXPECT_EQ(Stored("SELECT count(*) FROM history WHERE action_name = 'modify' AND entity_dbid "
                     "IN (" +
                     Dbid(L"b2") + ", " + Dbid(L"b4") + ");"),
              "2\n")
        << "each carried record was committed once";
}

TEST_F(BatchTest, ARecordThatFailsValidationIsShownWithTheChangesForCorrection) {
    Open({{L"v1", {{L"resolution", L"gone"}}}, {L"v2", {}}, {L"v3", {}}});
    Act(Session(), L"v2", L"Open");
    Act(Session(), L"v2", L"Resolve", {{L"resolution", L"fixed"}});
    SelectRows({L"v1", L"v2", L"v3"});

    AnswerUpdateQuestions(true, false);
    PickAction(L"modify");
    ASSERT_EQ(ShownHeadline(), L"v1");
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    ASSERT_TRUE(SetFormField(SheetWindow(), L"resolution", L""));
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    PumpMessages();

    // v2 is resolved: the carried empty resolution does not validate there.
    ASSERT_EQ(State(), CPFormView::Editing);
    ASSERT_EQ(ShownHeadline(), L"v2");
    EXPECT_EQ(FormFieldText(SheetWindow(), L"priority"), L"1") << "shown with the changes";
    EXPECT_EQ(FormFieldText(SheetWindow(), L"resolution"), L"");
    EXPECT_EQ(StoredRows({L"v2", L"v3"}), "v2||fixed\nv3||\n") << "nothing committed yet";

    ASSERT_TRUE(SetFormField(SheetWindow(), L"resolution", L"fixed again"));
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    PumpMessages();
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredRows({L"v1", L"v2", L"v3"}), "v1|1|\nv2|1|fixed again\nv3|1|\n")
        << "the batch went on after the corrected record";
}

TEST_F(BatchTest, RevertingTheFirstRecordMakesTheNextOneTheFirst) {
    Open({{L"r1", {{L"priority", L"3"}}},
          {L"r2", {{L"priority", L"3"}}},
          {L"r3", {{L"priority", L"3"}}}});
    SelectRows({L"r1", L"r2", L"r3"});
    AnswerUpdateQuestions(true, false);
    PickAction(L"modify");
    ASSERT_EQ(ShownHeadline(), L"r1");
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"5"));
    // The sheet's revert button skips this record while the batch runs.
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Revert));
    PumpMessages();

    ASSERT_EQ(State(), CPFormView::Editing) << "the next record is the first one now";
    ASSERT_EQ(ShownHeadline(), L"r2");
    EXPECT_EQ(FormFieldText(SheetWindow(), L"priority"), L"3") << "nothing carried from r1";
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    PumpMessages();
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(StoredRows({L"r1", L"r2", L"r3"}, "priority"), "r1|3\nr2|1\nr3|1\n");
}

TEST_F(BatchTest, SkipAllRevertsTheRecordShownAndDropsTheRest) {
    Open({{L"s1", {{L"priority", L"3"}}},
          {L"s2", {{L"priority", L"3"}}},
          {L"s3", {{L"priority", L"3"}}}});
    SelectRows({L"s1", L"s2", L"s3"});
    EXPECT_EQ(RevertCommand(), std::make_pair(std::wstring(L"&Revert"), false))
        << "nothing to revert before the batch";
    AnswerUpdateQuestions(true, true);
    PickAction(L"modify");
    EXPECT_EQ(RevertCommand(), std::make_pair(std::wstring(L"S&kip All"), true));
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    PumpMessages();

    // s2 is shown for review with the carried change, not yet committed.
    ASSERT_EQ(State(), CPFormView::Editing);
    ASSERT_EQ(ShownHeadline(), L"s2");
    EXPECT_EQ(FormFieldText(SheetWindow(), L"priority"), L"1");
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString(DisplayId(L"s2").c_str()));

    MenuCommand(kCommandRevertSkipAll);
    EXPECT_EQ(State(), CPFormView::Showing);
    EXPECT_EQ(RevertCommand(), std::make_pair(std::wstring(L"&Revert"), false));
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString());
    AdEntityPtr shown = FormDoc()->GetEntity();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->IsEditable()) << "the record shown was reverted";
    EXPECT_EQ(StoredRows({L"s1", L"s2", L"s3"}, "priority"), "s1|1\ns2|3\ns3|3\n");
}

// A selected record another user deleted meanwhile is named (the person learns why it was not
// deleted); the others are deleted.
TEST_F(BatchTest, DeletingTheSelectionNamesARecordAlreadyGone) {
    Open({{L"d1", {}}, {L"d2", {}}, {L"d3", {}}, {L"d4", {}}, {L"keep", {}}});
    SelectRows({L"d1", L"d2", L"d3", L"d4"});
    Act(lumarc::metadata::testing::LogOn(lumarc::store::sample::kBob), L"d2", L"Delete");
    std::map<std::wstring, ROWCOL> rows;
    for (const wchar_t *name : {L"d1", L"d2", L"d3", L"d4"})
        rows[name] = RowOf(name);
    const size_t boxes = Boxes().size();
    m_driver.messageBoxAnswers.push_back(IDYES);
    PickAction(L"Delete");

    ASSERT_EQ(Boxes().size(), boxes + 2) << "the confirmation, then the record gone";
    EXPECT_EQ(Boxes()[boxes], Text(1666));
    EXPECT_EQ(Boxes().back(), Text(1585, lumarc::text::FromUtf8(Dbid(L"d2")).c_str()));
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect WHERE dbid IN (" + Dbid(L"d1") + "," +
                     Dbid(L"d2") + "," + Dbid(L"d3") + "," + Dbid(L"d4") + "," + Dbid(L"keep") +
                     ");"),
              "1\n")
        << "only the unselected record is left";
    const ROWCOL headline = ColumnHeaded(L"headline");
    const std::wstring deleted = Text(1667);
    for (const wchar_t *name : {L"d1", L"d3", L"d4"})
        EXPECT_EQ(std::wstring(m_grid->GetValueRowCol(rows[name], headline)), deleted)
            << ToUtf8(name);
    EXPECT_EQ(std::wstring(m_grid->GetValueRowCol(rows[L"d2"], headline)), Marker() + L"d2")
        << "the row deleted by someone else is left as it was";
    EXPECT_EQ(State(), CPFormView::Showing);
}

// In a family's result the action need not be of the selected rows' type: the form shows a
// defect (so the popup offers Defect's actions) while the rows selected are two threads. Each
// row is read with its own record type, so the threads are not taken for records deleted
// meanwhile: each is shown and the store's refusal of a Defect action on it is told.
TEST_F(BatchTest, EachSelectedRowIsReadWithItsOwnRecordType) {
    MakeThreadAWorkItem();
    const long defect = AddDefect(L"shown");
    const std::vector<long> threads = {AddThread(L"first thread"), AddThread(L"second thread")};
    ASSERT_TRUE(OpenFamilyForm(L"Family batch", {defect, threads[0], threads[1]}));
    PumpMessages();
    // The defect clicked (the form shows it), the threads clicked with Ctrl, then the defect
    // again with Ctrl: it leaves the selection and stays shown.
    const ROWCOL defectRow = RowOfRecord(defect);
    for (auto [row, modifier] : {std::pair{defectRow, lumarc::grid::kNoModifier},
                                 std::pair{RowOfRecord(threads[0]), lumarc::grid::kControl},
                                 std::pair{RowOfRecord(threads[1]), lumarc::grid::kControl},
                                 std::pair{defectRow, lumarc::grid::kControl}}) {
        ASSERT_TRUE(lumarc::grid::ClickGridCell(Grid(), row, 1, modifier));
        PumpMessages();
    }
    ASSERT_EQ(FormDoc()->GetDBID(), CString(std::to_wstring(defect).c_str()));
    CDWordArray selected;
    ASSERT_TRUE(m_grid->IsMultipleSelection(&selected));
    ASSERT_EQ(selected.GetSize(), 2);
    const size_t boxes = Boxes().size();

    AnswerUpdateQuestions(false, true);
    PickAction(L"modify");
    // Each thread is shown (a type without a form: 1583) and the action refused on it.
    const std::vector<std::wstring> shown = Boxes();
    const std::wstring refusal = L"The record type \"Thread\" has no action \"modify\".";
    EXPECT_EQ(std::count(shown.begin() + static_cast<long>(boxes), shown.end(), refusal),
              static_cast<long>(threads.size()))
        << "one refusal for each thread";
    EXPECT_EQ(State(), CPFormView::Showing) << "the batch ended";
    EXPECT_EQ(Stored("SELECT count(*) FROM history WHERE entity_dbid IN (" +
                     std::to_string(threads[0]) + "," + std::to_string(threads[1]) +
                     ") AND action_name = 'modify';"),
              "0\n");
}

TEST_F(BatchTest, ClosingTheWindowWhileTheBatchWaitsLeavesNothingInEdit) {
    Open({{L"c1", {{L"priority", L"3"}}}, {L"c2", {{L"priority", L"3"}}}});
    SelectRows({L"c1", L"c2"});
    AnswerUpdateQuestions(true, true);
    PickAction(L"modify");
    ASSERT_EQ(State(), CPFormView::Editing);
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    AdEntityPtr editing = FormDoc()->GetEntity();

    // The person closes the window and lets the changes go.
    m_driver.messageBoxAnswers.push_back(IDOK);
    ::PostMessageW(FormFrame()->GetSafeHwnd(), WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_FALSE(editing->IsEditable());
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString());
    EXPECT_EQ(StoredRows({L"c1", L"c2"}, "priority"), "c1|3\nc2|3\n");
}

TEST_F(BatchTest, AWindowTheHostClosesWithoutAskingEndsTheBatch) {
    Open({{L"h1", {{L"priority", L"3"}}}, {L"h2", {{L"priority", L"3"}}}});
    SelectRows({L"h1", L"h2"});
    AnswerUpdateQuestions(true, true);
    PickAction(L"modify");
    ASSERT_EQ(State(), CPFormView::Editing);
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    AdEntityPtr editing = FormDoc()->GetEntity();

    // The host lets an editing window close without the question (UM_FORMMSG 118).
    Frame().m_formMayClose = 1;
    ::PostMessageW(FormFrame()->GetSafeHwnd(), WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_FALSE(editing->IsEditable());
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString());
    EXPECT_EQ(StoredRows({L"h1", L"h2"}, "priority"), "h1|3\nh2|3\n");
}

TEST_F(BatchTest, ABatchStepReachingAViewWhoseGridIsGoneEndsTheBatch) {
    Open({{L"g1", {{L"priority", L"3"}}}, {L"g2", {{L"priority", L"3"}}}});
    SelectRows({L"g1", L"g2"});
    AnswerUpdateQuestions(true, false);
    PickAction(L"modify");
    ASSERT_TRUE(SetFormField(SheetWindow(), L"priority", L"1"));
    // Apply asks for the next record with a posted step; the grid goes before it arrives.
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Apply));
    CPFormView *view = FormView();
    m_grid->DestroyWindow();
    m_grid = nullptr;
    PumpMessages();

    EXPECT_EQ(view->GetViewState(), CPFormView::Showing);
    EXPECT_EQ(Session()->GetNameValue(kBatchMode), CString());
    EXPECT_EQ(StoredRows({L"g1", L"g2"}, "priority"), "g1|1\ng2|3\n");
}

} // namespace
} // namespace recordform_test
