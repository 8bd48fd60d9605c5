// The client around the record form, driven as a person drives it: a record opened from a grid
// row and edited in its sheet (saved: the sqlite3 shell shows the change and its history line;
// dropped or kept at the save prompt when another record is chosen; the window closed while it
// edits), the rows stepped through from the menu, the record form's menu on the main window's bar
// with its Actions popup rebuilt by the view, F1 in the form, and the main window carrying out
// the sheet's requests: a referenced record opened in a window of its own, a status-line text.
#include "RecordFormFixture.h"

#include "CActionList.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>

#include <algorithm>
#include <string>
#include <vector>

namespace recordform_test {
namespace {

using lumarc::rform::FormFieldText;
using lumarc::rform::PressSheetButton;
using lumarc::rform::SetFormField;
using lumarc::rform::SheetButton;

constexpr UINT kSavePrompt = 1825;
constexpr UINT kDiscardPrompt = 1538;

class ClientRecordFormTest : public RecordFormTest {
protected:
    // Defects "one" .. "four" in a grid query beside the record form.
    void Open() {
        for (const wchar_t *name : {L"one", L"two", L"three", L"four"})
            m_dbids.push_back(AddDefect(name));
        ASSERT_TRUE(OpenForm(L"Form", {L"headline"}));
    }
    // A menu choice on the main window's bar.
    void Pick(UINT command) { EXPECT_TRUE(PickFromMenuBar(command)) << command; }
    // The database id of the record the form shows, as a number (0 when none).
    long ShownDbId() const {
        return FormDoc() != nullptr ? wcstol(FormDoc()->GetDBID(), nullptr, 10) : 0;
    }
    // The boxes shown from that string (by id, or by its text when the caller filled it in).
    size_t BoxesOf(UINT id) const {
        std::wstring text = Text(id);
        const size_t fill = text.find(L'%');
        text = text.substr(0, fill == std::wstring::npos ? text.size() : fill);
        size_t count = 0;
        for (const auto &box : m_driver.messageBoxes)
            count += box.stringId == id || (box.stringId == 0 && box.text.rfind(text, 0) == 0);
        return count;
    }
    std::string StoredHeadline(long dbid) {
        return Stored("SELECT headline FROM Defect WHERE dbid = " + std::to_string(dbid) + ";");
    }
    static std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

    std::vector<long> m_dbids;
};

TEST_F(ClientRecordFormTest, ARecordOpenedFromARowIsEditedInItsSheetAndSaved) {
    Open();
    ClickRow(2);
    ASSERT_EQ(ShownDbId(), m_dbids[1]);
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + L"two");
    EXPECT_FALSE(lumarc::rform::FormFieldTakesInput(SheetWindow(), L"headline"))
        << "a shown record takes no typing";
    const std::string historyBefore = Stored(
        "SELECT count(*) FROM history WHERE entity_dbid = " + std::to_string(m_dbids[1]) + ";");

    ASSERT_TRUE(EditRecordFromMenuBar());
    ASSERT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Marker() + L"two, saved"));
    Frame().m_received.clear();
    ASSERT_TRUE(PressSheetButton(SheetWindow(), SheetButton::Save));
    lumarc::mfc::PumpMessages();

    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Showing);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StoredHeadline(m_dbids[1]), Utf8(Marker() + L"two, saved") + "\n");
    EXPECT_EQ(Stored("SELECT count(*) FROM history WHERE entity_dbid = " +
                     std::to_string(m_dbids[1]) + ";"),
              std::to_string(std::stoi(historyBefore) + 1) + "\n");
    EXPECT_EQ(Stored("SELECT user_name, action_name FROM history WHERE entity_dbid = " +
                     std::to_string(m_dbids[1]) + " ORDER BY history_id DESC LIMIT 1;"),
              "alice|modify\n");
    EXPECT_EQ(m_grid->GetValueRowCol(2, ColumnHeaded(L"headline")),
              CString((Marker() + L"two, saved").c_str()))
        << "the grid's row shows the saved record";

    // The sheet's status text reached the main window's status line, copied while it was valid.
    std::vector<DeskClientMessage> texts =
        RecordedOf(Frame().Received(UM_FORMMSG), &DeskClientMessage::wParam,
                   static_cast<WPARAM>(lumarc::rform::kFormStatusText));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].text.Find(FormDoc()->GetEntity()->GetDisplayName()), -1) << texts[0].text;
    EXPECT_NE(std::find(m_driver.statusTexts.begin(), m_driver.statusTexts.end(),
                        std::wstring(texts[0].text.GetString())),
              m_driver.statusTexts.end());
}

// While the form edits, another row clicked leaves the edit shown (a double click says to finish
// the edit first); a record chosen elsewhere (the host's UM_SELECTRECORD) asks whether to
// save: Cancel keeps the edit, No drops it and shows the chosen record.
TEST_F(ClientRecordFormTest, AnotherRecordWhileEditingIsRefusedOnAClickAndAskedAboutWhenChosen) {
    Open();
    ClickRow(1);
    ASSERT_TRUE(EditRecordFromMenuBar());
    ASSERT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    AdEntityPtr edited = FormDoc()->GetEntity();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Marker() + L"typed"));

    // A click leaves the edited record shown; a double click says to finish the edit first.
    ClickRow(3);
    EXPECT_EQ(ShownDbId(), m_dbids[0]);
    EXPECT_TRUE(BoxIds().empty());
    ASSERT_TRUE(lumarc::grid::DoubleClickGridCell(Grid(), 3, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_FALSE(BoxIds().empty());
    EXPECT_EQ(BoxIds().back(), 1644u);
    EXPECT_EQ(ShownDbId(), m_dbids[0]);
    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + L"typed");

    const std::wstring third = std::to_wstring(m_dbids[2]);
    FormSelectRecord chosen{L"dbid", third.c_str()};
    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    FormView()->SendMessage(UM_SELECTRECORD, 0, reinterpret_cast<LPARAM>(&chosen));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(BoxesOf(kSavePrompt), 1u);
    EXPECT_EQ(ShownDbId(), m_dbids[0]) << "Cancel stays on the edited record";
    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + L"typed");

    m_driver.messageBoxAnswers.push_back(IDNO);
    FormView()->SendMessage(UM_SELECTRECORD, 0, reinterpret_cast<LPARAM>(&chosen));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(BoxesOf(kSavePrompt), 2u);
    EXPECT_EQ(ShownDbId(), m_dbids[2]);
    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Showing);
    EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + L"three");
    EXPECT_FALSE(edited->IsEditable()) << "the dropped edit left its action";
    EXPECT_EQ(StoredHeadline(m_dbids[0]), Utf8(Marker() + L"one") + "\n");
}

TEST_F(ClientRecordFormTest, ClosingTheWindowWhileEditingAsksBeforeTheChangesAreDropped) {
    Open();
    ClickRow(2);
    ASSERT_TRUE(EditRecordFromMenuBar());
    ASSERT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    AdEntityPtr edited = FormDoc()->GetEntity();
    ASSERT_TRUE(SetFormField(SheetWindow(), L"headline", Marker() + L"typed"));
    HWND frame = FormFrame()->GetSafeHwnd();

    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    ::SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(BoxesOf(kDiscardPrompt), 1u);
    ASSERT_TRUE(::IsWindow(frame)) << "Cancel keeps the window";
    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + L"typed");

    m_driver.messageBoxAnswers.push_back(IDOK);
    ::SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    lumarc::mfc::PumpMessages();
    m_formDoc = nullptr;
    EXPECT_EQ(BoxesOf(kDiscardPrompt), 2u);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_FALSE(edited->IsEditable());
    EXPECT_EQ(StoredHeadline(m_dbids[1]), Utf8(Marker() + L"two") + "\n");
}

TEST_F(ClientRecordFormTest, TheMenuStepsThroughTheRowsAndGreysWhatLeadsNowhere) {
    Open();
    ClickRow(1);
    ASSERT_EQ(ShownDbId(), m_dbids[0]);
    EXPECT_FALSE(MenuBarOffers(ID_VIEW_FIRST));
    EXPECT_FALSE(MenuBarOffers(ID_VIEW_PREVIOUS));
    EXPECT_TRUE(MenuBarOffers(ID_VIEW_NEXT));
    EXPECT_TRUE(MenuBarOffers(ID_VIEW_LAST));

    const std::vector<std::wstring> names{L"one", L"two", L"three", L"four"};
    struct Step {
        UINT command;
        size_t row;
    };
    for (const Step &step :
         {Step{ID_VIEW_NEXT, 1}, Step{ID_VIEW_LAST, 3}, Step{ID_VIEW_PREVIOUS, 2},
          Step{ID_VIEW_FIRST, 0}, Step{ID_VIEW_LAST, 3}}) {
        SCOPED_TRACE(step.command);
        Pick(step.command);
        EXPECT_EQ(ShownDbId(), m_dbids[step.row]);
        EXPECT_EQ(FormFieldText(SheetWindow(), L"headline"), Marker() + names[step.row]);
    }
    EXPECT_FALSE(MenuBarOffers(ID_VIEW_NEXT));
    EXPECT_FALSE(MenuBarOffers(ID_VIEW_LAST));
    EXPECT_TRUE(MenuBarOffers(ID_VIEW_FIRST));
    EXPECT_EQ(m_grid->GetCurrentRow(), 4u) << "the grid follows the form";
}

TEST_F(ClientRecordFormTest, TheMainBarCarriesTheFormsMenuWhoseActionsPopupTheViewRebuilds) {
    HMENU bar = ::GetMenu(Frame().GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    const int ownPopups = ::GetMenuItemCount(bar);
    Open();
    ClickRow(1);
    CDeskClientFormFrame *frame = FormFrame();
    ASSERT_NE(frame, nullptr);
    CMenu *actions = frame->GetActionsMenu();
    ASSERT_NE(actions, nullptr) << "the record form's menu has an Actions popup";
    ASSERT_GT(::GetMenuItemCount(bar), ownPopups) << "the active form window's menu is on the bar";
    EXPECT_EQ(::GetSubMenu(bar, 0), ::GetSubMenu(bar, kQueryMenuPosition));

    // The person opens the Actions popup on the bar: the view replaces the placeholder by the
    // record's legal actions.
    int position = -1;
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i)
        if (::GetSubMenu(bar, i) == actions->GetSafeHmenu())
            position = i;
    ASSERT_GE(position, ownPopups);
    Frame().SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(actions->GetSafeHmenu()),
                        position);
    UINT modify = 0;
    for (int i = 0; i < ::GetMenuItemCount(actions->GetSafeHmenu()); ++i) {
        CString text;
        actions->GetMenuString(i, text, MF_BYPOSITION);
        const UINT id = ::GetMenuItemID(actions->GetSafeHmenu(), i);
        EXPECT_NE(text, CString(L"<Action List>"));
        if (text.Find(L"modify") != -1 && id >= kActionCommandFirst && id <= kActionCommandLast)
            modify = id;
    }
    ASSERT_NE(modify, 0u) << "the record's modify action is offered";
    EXPECT_FALSE(::GetMenuState(actions->GetSafeHmenu(), modify, MF_BYCOMMAND) & MF_GRAYED);
    Pick(modify);
    EXPECT_EQ(FormView()->GetViewState(), CPFormView::Editing);
    EXPECT_TRUE(FormDoc()->GetEntity()->IsEditable());

    // Closed, the window takes its menu off the bar.
    m_driver.messageBoxAnswers.push_back(IDOK);
    ::SendMessageW(frame->GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    lumarc::mfc::PumpMessages();
    m_formDoc = nullptr;
    EXPECT_EQ(::GetMenuItemCount(bar), ownPopups);
}

TEST_F(ClientRecordFormTest, F1InTheFormShowsTheDefaultTopic) {
    Open();
    ClickRow(1);
    ASSERT_NE(Sheet(), nullptr);
    HWND field = Sheet()->FieldControl(L"headline");
    ASSERT_NE(field, nullptr);
    ::SetFocus(field);
    const size_t before = m_driver.helpCalls.size();
    lumarc::mfc::PressKey(field, VK_F1);
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(m_driver.helpCalls.size(), before + 1);
    EXPECT_EQ(m_driver.helpCalls.back().file, L"lm_native_client/default_topic.htm");
}

TEST_F(ClientRecordFormTest, TheMainWindowOpensAReferencedRecordInAWindowOfItsOwn) {
    const auto &sample = lumarc::store::testing::SampleStore();
    m_dbids.push_back(AddDefect(L"with customer", {{L"customer", sample.customer}}));
    ASSERT_TRUE(OpenForm(L"Form", {L"headline"}));
    ClickRow(1);
    const std::vector<CDeskClientFormMgr::Call> &calls = m_app->m_formMgr.m_calls;
    const size_t before = calls.size();

    ASSERT_TRUE(lumarc::rform::OpenFormReference(SheetWindow(), L"customer"));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_TRUE(calls.back().ownWindow);
    EXPECT_EQ(calls.back().entityDefName, CString(L"Customer"));
    EXPECT_EQ(calls.back().parent, Frame().GetSafeHwnd());
    auto *window = dynamic_cast<CDeskClientFormWnd *>(CWnd::FromHandlePermanent(calls.back().made));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetSheet()->GetEntity(), nullptr);
    EXPECT_EQ(window->GetSheet()->GetEntity()->GetDisplayName(), CString(sample.customer.c_str()));
    EXPECT_EQ(::GetWindow(window->GetSafeHwnd(), GW_OWNER), Frame().GetSafeHwnd());
    EXPECT_TRUE(Boxes().empty());

    // The sheet's request as it arrives for a record type with a stored form, and for a record
    // that is gone: a message, nothing opened, answer 0.
    lumarc::rform::RFormReference typo{L"Defect", sample.typoDefect.c_str()};
    EXPECT_NE(Frame().SendMessage(UM_FORMMSG, lumarc::rform::kFormOpenReference,
                                  reinterpret_cast<LPARAM>(&typo)),
              0);
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_TRUE(calls.back().stored);
    EXPECT_EQ(calls.back().formName, CString(L"Defect_Base"));
    EXPECT_TRUE(calls.back().ownWindow);

    lumarc::rform::RFormReference gone{L"Defect", L"SAMPL99999999"};
    EXPECT_EQ(Frame().SendMessage(UM_FORMMSG, lumarc::rform::kFormOpenReference,
                                  reinterpret_cast<LPARAM>(&gone)),
              0);
    EXPECT_EQ(calls.size(), before + 2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(L"SAMPL99999999"), std::wstring::npos) << Boxes()[0];
}

} // namespace
} // namespace recordform_test
