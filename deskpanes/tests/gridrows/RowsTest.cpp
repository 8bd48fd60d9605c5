// The grid's rows and the record form beside it: clicks and releases, double clicks, the arrow
// keys, the record form stepping through the rows through the grid document, a record chosen
// elsewhere while the form edits (the save prompt answered for the person), and a committed
// record's row drawn again with its new values.
#include "GridRowsFixture.h"

#include "CPFormDoc.h"
#include "CPFormView.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <RFormSheet.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/text.h>

namespace gridrows_test {
namespace {

using lumarc::grid::ClickGridCell;
using lumarc::grid::DragGridCells;
using lumarc::grid::PressGridKey;

class RowsTest : public GridRowsTest {
protected:
    // Eight defects "r1" .. "r8" in a grid sorted by nothing but their load order.
    void Open() {
        for (int i = 1; i <= 8; ++i)
            m_dbids.push_back(AddDefect(L"r" + std::to_wstring(i)));
        ASSERT_NE(RunQuery(L"Rows", {L"headline"}), nullptr);
        m_form = DYNAMIC_DOWNCAST(CPFormDoc, m_grid->GetDocument());
        ASSERT_NE(m_form, nullptr);
        m_formView = m_form->GetFormView();
        ASSERT_NE(m_formView, nullptr);
        ASSERT_NE(ColumnHeaded(L"dbid"), 0u) << "grid queries carry the record id";
        // The scroll to the last row lets the grid know every row.
        lumarc::grid::ScrollGrid(Grid(), SB_BOTTOM);
        lumarc::grid::ScrollGrid(Grid(), SB_TOP);
        lumarc::mfc::PumpMessages();
    }
    // The record of a grid row, as the form is asked for it.
    CString KeyOfRow(ROWCOL row) { return m_grid->GetValueRowCol(row, ColumnHeaded(L"dbid")); }
    // The database id of the record the form shows ("" when none).
    CString Shown() const { return m_form->GetDBID(); }
    std::vector<DeskClientMessage> Selections() { return Frame().Received(UM_RECORDSELECTION); }
    // The person's "Edit Record" in the record form's menu on the main window's bar.
    void EditShownRecord() { EXPECT_TRUE(EditRecordFromMenuBar()); }
    // The boxes asking to save the edited record (1825, its record filled in).
    size_t SavePrompts() const {
        std::wstring text = Text(1825);
        text = text.substr(0, text.find(L'%'));
        size_t prompts = 0;
        for (const auto &box : m_driver.messageBoxes)
            prompts += box.stringId == 1825 || box.text.rfind(text, 0) == 0;
        return prompts;
    }

    std::vector<long> m_dbids;
    CPFormDoc *m_form = nullptr;
    CPFormView *m_formView = nullptr;
};

TEST_F(RowsTest, AClickShowsTheRowsRecordADragOnlyReportsTheSelectionCtrlShowsNothing) {
    Open();
    EXPECT_EQ(Shown(), KeyOfRow(1)) << "the loaded grid shows its first record";

    ASSERT_TRUE(ClickGridCell(Grid(), 5, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(5));
    ASSERT_NE(m_form->GetEntity(), nullptr);
    EXPECT_EQ(m_form->GetEntity()->GetEntityDef()->GetName(), CString(L"Defect"));
    EXPECT_EQ(m_formView->GetViewState(), CPFormView::Showing) << "shown, not edited";
    ASSERT_NE(m_formView->GetFormSheet(), nullptr);
    EXPECT_EQ(m_formView->GetFormSheet()->GetEntity(), m_form->GetEntity());
    for (const CDeskClientFormMgr::Call &call : m_app->m_formMgr.m_calls)
        EXPECT_FALSE(call.ownWindow) << "no read-only window of its own";
    ASSERT_FALSE(Selections().empty());
    const auto *info = reinterpret_cast<CRecordSelectionInfo *>(Selections().back().wParam);
    ASSERT_NE(info, nullptr) << "the host hears of the new current row";
    EXPECT_EQ(info->m_row, 5);
    EXPECT_EQ(info->m_keyValue, KeyOfRow(5));
    EXPECT_EQ(info->m_keyField.CompareNoCase(L"dbid"), 0);

    ASSERT_TRUE(DragGridCells(Grid(), 5, 1, 7, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(5)) << "pressed on one row, released on another: nothing shown";
    EXPECT_EQ(Selections().back().wParam, 0u);

    ASSERT_TRUE(ClickGridCell(Grid(), 3, 1, lumarc::grid::kControl));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(5)) << "Ctrl only selects";
}

TEST_F(RowsTest, ArrowKeysAskForTheNeighbourRowAndStopAtTheEnds) {
    Open();
    struct Step {
        UINT key;
        ROWCOL expected;
    };
    // From row 1: Up asks for row 1 again; Down walks; at the last row Down asks for it again.
    const std::vector<Step> steps{{VK_UP, 1}, {VK_DOWN, 2}, {VK_DOWN, 3}, {VK_UP, 2}};
    ASSERT_TRUE(ClickGridCell(Grid(), 1, 1));
    lumarc::mfc::PumpMessages();
    for (const Step &step : steps) {
        PressGridKey(Grid(), step.key);
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(Shown(), KeyOfRow(step.expected)) << step.key;
        EXPECT_EQ(m_grid->GetCurrentRow(), step.expected) << step.key;
    }
    ASSERT_TRUE(ClickGridCell(Grid(), 8, 1));
    lumarc::mfc::PumpMessages();
    PressGridKey(Grid(), VK_DOWN);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(8));
}

TEST_F(RowsTest, TheFormStepsThroughTheRowsAndKnowsTheFirstAndLast) {
    Open();
    m_form->ShowFirst();
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(1));
    EXPECT_TRUE(m_form->IsFirstShown());
    EXPECT_FALSE(m_form->IsLastShown());
    m_form->ShowPrev();
    EXPECT_EQ(m_grid->GetCurrentRow(), 1u) << "no row before the first";
    EXPECT_EQ(Shown(), KeyOfRow(1));
    m_form->ShowNext();
    EXPECT_EQ(Shown(), KeyOfRow(2));
    m_form->ShowLast();
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Shown(), KeyOfRow(8));
    EXPECT_EQ(m_grid->GetCurrentRow(), 8u);
    EXPECT_TRUE(m_form->IsLastShown()) << "the walk to the end made the last row known";
    EXPECT_FALSE(m_form->IsFirstShown());
    m_form->ShowNext();
    EXPECT_EQ(Shown(), KeyOfRow(8)) << "no row after the last";
    EXPECT_EQ(m_grid->GetCurrentRow(), 8u);
    m_form->ShowPrev();
    EXPECT_EQ(Shown(), KeyOfRow(7));
    EXPECT_FALSE(m_form->IsLastShown());
    m_form->ShowNext();
    EXPECT_TRUE(m_form->IsLastShown());
}

TEST_F(RowsTest, ARecordChosenElsewhereWaitsForTheEditingFormsAnswer) {
    Open();
    ASSERT_TRUE(ClickGridCell(Grid(), 2, 1));
    lumarc::mfc::PumpMessages();
    EditShownRecord();
    ASSERT_EQ(m_formView->GetViewState(), CPFormView::Editing);
    ASSERT_TRUE(lumarc::rform::SetFormField(m_formView->GetFormSheet()->GetSafeHwnd(), L"headline",
                                            Marker() + L"typed"));

    // Cancel: the grid stays on the edited record, which keeps the person's typing.
    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    int prompted = 0;
    EXPECT_FALSE(m_grid->SelectRecord(L"dbid", KeyOfRow(6), prompted));
    EXPECT_EQ(SavePrompts(), 1u);
    EXPECT_EQ(prompted, 0);
    EXPECT_EQ(m_grid->GetCurrentRow(), 2u);
    EXPECT_EQ(m_formView->GetViewState(), CPFormView::Editing);
    EXPECT_EQ(lumarc::rform::FormFieldText(m_formView->GetFormSheet()->GetSafeHwnd(), L"headline"),
              Marker() + L"typed");

    // The same record asks nothing; another one after the person drops the edit moves there.
    EXPECT_TRUE(m_grid->SelectRecord(L"dbid", KeyOfRow(2), prompted));
    EXPECT_EQ(SavePrompts(), 1u);
    m_driver.messageBoxAnswers.push_back(IDNO);
    EXPECT_TRUE(m_grid->SelectRecord(L"dbid", KeyOfRow(6), prompted));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(SavePrompts(), 2u);
    EXPECT_EQ(prompted, 1);
    EXPECT_EQ(m_grid->GetCurrentRow(), 6u);
    EXPECT_EQ(
        Stored("SELECT headline FROM Defect WHERE dbid = " + std::to_string(m_dbids[1]) + ";"),
        lumarc::text::ToUtf8(Marker() + L"r2") + "\n")
        << "the dropped edit wrote nothing";

    // A double click while the form edits is refused with the form's message.
    EditShownRecord();
    ASSERT_EQ(m_formView->GetViewState(), CPFormView::Editing);
    lumarc::grid::DoubleClickGridCell(Grid(), 4, 1);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Boxes().back(), Text(1644));
}

TEST_F(RowsTest, ACommittedRecordsRowIsDrawnWithItsNewValues) {
    Open();
    const ROWCOL row =
        static_cast<ROWCOL>(m_grid->GetRowByDBID(std::to_wstring(m_dbids[3]).c_str(), nullptr));
    ASSERT_GT(row, 0u);
    AdEntityDef *defect = GetEntityDef(Session(), L"Defect");
    AdEntityPtr record = GetEntityById(Session(), defect, m_dbids[3]);
    EditEntity(Session(), record, defect->LookupActionDef(L"modify"));
    ASSERT_EQ(record->SetFieldValue(L"headline", (Marker() + L"renamed").c_str()), CString());
    ASSERT_EQ(record->Commit(), CString());
    EXPECT_EQ(Stored("SELECT headline LIKE '%renamed' FROM Defect WHERE dbid = " +
                     std::to_string(m_dbids[3]) + ";"),
              "1\n")
        << "the change is stored";

    // The record form hands the committed record to the grid.
    EXPECT_TRUE(
        static_cast<CCmdTarget *>(m_grid)->OnCmdMsg(UM_UPDATEROWFROMENTITY, 0, &record, nullptr));
    EXPECT_EQ(m_grid->GetValueRowCol(row, ColumnHeaded(L"headline")),
              CString((Marker() + L"renamed").c_str()));
    EXPECT_EQ(m_grid->GetValueRowCol(row + 1, ColumnHeaded(L"headline")),
              CString((Marker() + L"r5").c_str()))
        << "the next row keeps its own values";
}

// Two grid windows of different counts: the grid of the window a person brings forward (the
// Window menu's choice) gets the focus and tells the host its own count, each time, so the host
// never shows the other window's.
TEST_F(RowsTest, EachGridTellsItsOwnCountWhenItGetsTheFocus) {
    for (const wchar_t *headline : {L"a1", L"a2", L"a3", L"b1", L"b2"})
        AddDefect(headline);
    StoreQuery(L"Every row", {L"headline"});
    {
        // The same query, of the "a" records only.
        AdSessionPtr session = Session();
        AdEntityDef *defect = GetEntityDef(session, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
        query->BuildField(L"headline");
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, (Marker() + L"a").c_str());
        AdBucketPtr folder = GetBucket(session, Personal(session));
        BuildBucket(session, folder->GetUserId(), L"Some rows", AD_BUCKET_TYPE_QUERY, 0, folder,
                    defect, query);
    }
    CGridView *every = RunStoredQuery(L"Every row");
    ASSERT_NE(every, nullptr);
    CGridView *some = OpenStoredQuery(L"Some rows");
    ASSERT_NE(some, nullptr);
    ASSERT_NE(some, every);
    auto lastCount = [&]() -> LPARAM {
        std::vector<DeskClientMessage> counts = Frame().Received(UM_RECORDCOUNT);
        if (counts.empty() || counts.back().wParam != 1)
            return -1;
        return counts.back().lParam;
    };
    struct Step {
        CGridView *grid;
        LPARAM count;
    } steps[] = {{every, 5}, {some, 3}, {every, 5}, {some, 3}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.count);
        Frame().MDIActivate(step.grid->GetParentFrame());
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(::GetFocus(), step.grid->GetSafeHwnd());
        EXPECT_EQ(lastCount(), step.count);
    }
}

} // namespace
} // namespace gridrows_test
