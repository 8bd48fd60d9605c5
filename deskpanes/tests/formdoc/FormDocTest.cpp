// The record-form document in the desktop client on the sample installation: the record of a
// clicked grid row becomes the document's, a record type without a form, typed short numbers
// made into full ids, records not found, records opened read-only in windows of the client's
// form manager, the other windows of a record told of a change, and deletes judged by the
// sqlite3 shell.
#include "RecordFormFixture.h"

#include "CScrollingMsgBox.h"
#include "DeskClientApp.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>

#include <string>
#include <vector>

namespace recordform_test {
namespace {

using lumarc::mfc::DialogRequest;
using lumarc::text::ToUtf8;

constexpr UINT kNoFormForType = 1583;
constexpr UINT kRecordNotFound = 1826;
constexpr UINT kRecordToDeleteNotFound = 1585;
constexpr UINT kDeleteFailedHeading = 1668;
constexpr UINT kRecordActiveElsewhere = 1528;
constexpr UINT kViewWhileEditing = 1537;
constexpr UINT kDiscardChanges = 1538;

// A view that only records the updates its document sends it.
class RecordingView : public CView {
public:
    struct Update {
        CView *sender;
        LPARAM hint;
        CObject *hintObject;
    };
    std::vector<Update> updates;

protected:
    void OnDraw(CDC *) override {}
    void OnUpdate(CView *sender, LPARAM hint, CObject *hintObject) override {
        updates.push_back({sender, hint, hintObject});
    }
};

// Adds a recording view to a document for the scope, and takes it away again before the
// document's frame goes.
class ScopedRecordingView {
public:
    explicit ScopedRecordingView(CDocument *document) : m_document(document) {
        m_document->AddView(&m_view);
    }
    ~ScopedRecordingView() { m_document->RemoveView(&m_view); }
    ScopedRecordingView(const ScopedRecordingView &) = delete;
    ScopedRecordingView &operator=(const ScopedRecordingView &) = delete;

    std::vector<RecordingView::Update> &Updates() { return m_view.updates; }
    CView *View() { return &m_view; }

private:
    CDocument *m_document;
    RecordingView m_view;
};

class FormDocTest : public RecordFormTest {
protected:
    // Three defects of this test and the record form over them, showing their ids.
    void OpenThree() {
        m_dbids = {AddDefect(L"first"), AddDefect(L"second"), AddDefect(L"third")};
        ASSERT_TRUE(OpenForm(L"Form", {L"id", L"headline"}));
        ASSERT_EQ(m_grid->GetRowCount(), 3u);
    }
    // The display id the store keeps for the record.
    static std::wstring StoredId(const CString &dbid) {
        std::string id =
            Stored("SELECT id FROM Defect WHERE dbid = " + ToUtf8(dbid.GetString()) + ";");
        if (!id.empty() && id.back() == '\n')
            id.pop_back();
        return lumarc::text::FromUtf8(id);
    }
    static bool StoredRow(long dbid) {
        return Stored("SELECT count(*) FROM Defect WHERE dbid = " + std::to_string(dbid) + ";") ==
               "1\n";
    }
    AdActionDef *DeleteAction() {
        return GetEntityDef(Session(), L"Defect")->LookupActionDef(L"Delete");
    }
    // The headline of the record the document holds (read from the record object itself).
    std::wstring HeldHeadline() {
        AdEntityPtr record = FormDoc()->GetEntity();
        return record ? std::wstring(record->GetFieldValue(L"headline")->GetValue().GetString())
                      : std::wstring();
    }

    // The Edit Record command chosen in the document's record-form window (a menu choice: the
    // command to the window's frame), and "modify" picked from the choice of modify actions it
    // offers; the document's form then edits its record.
    void EditRecordIn(CPFormDoc *document) {
        ASSERT_NE(document->GetFormView(), nullptr);
        CFrameWnd *frame = document->GetFormView()->GetParentFrame();
        ASSERT_NE(frame, nullptr);
        m_driver.popupMenuChoices.push_back([](const lumarc::mfc::PopupMenuRequest &request) {
            for (int i = 0; i < ::GetMenuItemCount(request.menu); ++i) {
                wchar_t text[64] = {0};
                ::GetMenuStringW(request.menu, i, text, 63, MF_BYPOSITION);
                if (std::wstring(text) == L"modify")
                    return ::GetMenuItemID(request.menu, i);
            }
            ADD_FAILURE() << "no modify action offered";
            return 0u;
        });
        frame->SendMessage(WM_COMMAND, ID_EDIT_MODIFY_ENTITY);
        lumarc::mfc::PumpMessages();
        m_driver.popupMenuChoices.clear();
        ASSERT_EQ(document->GetFormView()->GetViewState(), CPFormView::Editing);
    }
    static HWND SheetOf(CPFormDoc *document) {
        RFormSheet *sheet = document->GetFormView()->GetFormSheet();
        return sheet != nullptr ? sheet->GetSafeHwnd() : nullptr;
    }
    // The headline as the store keeps it.
    static std::string StoredHeadline(long dbid) {
        return Stored("SELECT headline FROM Defect WHERE dbid = " + std::to_string(dbid) + ";");
    }
    // Two record-form windows of the same query over this test's records, both showing the
    // first row's record; the second one's grid is m_grid.
    std::pair<CPFormDoc *, CPFormDoc *> OpenTwoWindows() {
        std::vector<CPFormDoc *> documents;
        for (const wchar_t *name : {L"First window", L"Second window"})
            StoreQuery(name, {L"id", L"headline"});
        for (const wchar_t *name : {L"First window", L"Second window"}) {
            CGridView *grid = documents.empty() ? RunStoredQuery(name) : OpenStoredQuery(name);
            EXPECT_NE(grid, nullptr) << lumarc::text::ToUtf8(name);
            documents.push_back(grid != nullptr ? DYNAMIC_DOWNCAST(CPFormDoc, grid->GetDocument())
                                                : nullptr);
        }
        return {documents[0], documents[1]};
    }

    std::vector<long> m_dbids;
};

TEST_F(FormDocTest, TheClickedRowsRecordBecomesTheDocumentsWithItsTypeAndForm) {
    OpenThree();
    for (ROWCOL row : {2u, 3u, 1u}) {
        SCOPED_TRACE(row);
        ClickRow(row);
        const CString dbid = DbIdOfRow(row);
        ASSERT_FALSE(dbid.IsEmpty());
        EXPECT_EQ(FormDoc()->GetDBID(), dbid);
        EXPECT_EQ(std::wstring(FormDoc()->GetCurrentID().GetString()), StoredId(dbid));
        ASSERT_TRUE(FormDoc()->GetEntity());
        EXPECT_EQ(FormDoc()->GetEntity()->GetDbId(), _wtol(dbid));
        ASSERT_NE(FormDoc()->GetEntityDef(), nullptr);
        EXPECT_EQ(FormDoc()->GetEntityDef()->GetName(), CString(L"Defect"));
        EXPECT_STREQ(FormDoc()->FormName(), L"Defect_Base");
        EXPECT_EQ(FormDoc()->FormsInDB(), 1);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Thread has no form: the result warns once it is loaded, the document names no form, and a
// record opened read-only gets a window laid out with every field (a named form, no name).
TEST_F(FormDocTest, ARecordTypeWithoutAFormIsWarnedAndOpensThroughANamedForm) {
    StoreThreadQuery(L"Threads");
    ASSERT_NE(RunStoredQuery(L"Threads"), nullptr);
    auto *document = DYNAMIC_DOWNCAST(CPFormDoc, m_grid->GetDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_GT(m_grid->GetRowCount(), 0u);
    ASSERT_FALSE(BoxIds().empty());
    EXPECT_EQ(BoxIds().front(), kNoFormForType);
    EXPECT_STREQ(document->FormName(), L"");
    EXPECT_EQ(document->FormsInDB(), 0);
    ASSERT_NE(document->GetEntityDef(), nullptr);
    EXPECT_EQ(document->GetEntityDef()->GetName(), CString(L"Thread"));

    const size_t calls = FormManager().m_calls.size();
    ASSERT_TRUE(lumarc::grid::DoubleClickGridCell(Grid(), 1, 1, lumarc::grid::kControl));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(FormManager().m_calls.size(), calls + 1);
    const CDeskClientFormMgr::Call &call = FormManager().m_calls.back();
    EXPECT_FALSE(call.stored);
    EXPECT_EQ(call.formName, CString());
    EXPECT_EQ(call.entityDefName, CString(L"Thread"));
    EXPECT_NE(call.made, nullptr);
    EXPECT_TRUE(call.ownWindow);
    EXPECT_EQ(BoxIds().back(), kNoFormForType);
}

TEST_F(FormDocTest, ATypedNumberIsCompletedFromTheCurrentIdAndTheSitePrefix) {
    OpenThree();
    ClickRow(1);
    // The sample's display ids are the site and an eight-digit number.
    const CString current = FormDoc()->GetCurrentID();
    ASSERT_EQ(current.GetLength(), 13);
    ASSERT_EQ(current.Left(5), CString(lumarc::store::sample::kMainSite));
    ASSERT_EQ(current.Mid(5).SpanIncluding(L"0123456789"), current.Mid(5));
    struct Case {
        const wchar_t *typed;
        const wchar_t *full;
    };
    for (const Case &c :
         {Case{L"123", L"SAMPL00000123"}, Case{L"sampl77", L"SAMPL00000077"},
          Case{L"SaMpL0042", L"SAMPL00000042"}, Case{L"123456789", L"SAMPL123456789"},
          Case{L"12345678", L"SAMPL12345678"}, Case{L"7x", L"SAMPL0000007x"},
          Case{L"", L"SAMPL00000000"}}) {
        SCOPED_TRACE(c.typed);
        CString full = L"untouched";
        EXPECT_EQ(FormDoc()->ConstructID(full, c.typed), 1);
        EXPECT_EQ(full, CString(c.full));
    }
}

TEST_F(FormDocTest, AShortNumberFindsItsRecordAndAnUnknownIdIsReportedAsTyped) {
    OpenThree();
    ClickRow(1);
    const CString secondDbId = DbIdOfRow(2);
    const std::wstring secondId = StoredId(secondDbId);
    // "SAMPL00000123" typed as "123": the digits without the site and the leading zeros.
    std::wstring shortNumber = secondId.substr(5);
    shortNumber.erase(0, shortNumber.find_first_not_of(L'0'));
    ASSERT_FALSE(shortNumber.empty());

    EXPECT_EQ(FormDoc()->DisplayForm(shortNumber.c_str(), L"Defect", 0), 1);
    EXPECT_EQ(std::wstring(FormDoc()->GetCurrentID().GetString()), secondId);
    EXPECT_EQ(FormDoc()->GetDBID(), secondDbId);
    EXPECT_TRUE(Boxes().empty()) << "a record found through its short number is shown silently";

    // Neither a record of that dbid or display id, nor of the completed id.
    EXPECT_EQ(FormDoc()->DisplayForm(L"987654321", L"Defect", 0), 0);
    ASSERT_EQ(BoxIds().size(), 1u);
    EXPECT_EQ(Boxes().back(), Text(kRecordNotFound, L"987654321"));
    EXPECT_EQ(std::wstring(FormDoc()->GetCurrentID().GetString()), secondId)
        << "the record shown stays";
    ASSERT_TRUE(FormDoc()->GetEntity());
    EXPECT_EQ(FormDoc()->GetEntity()->GetDbId(), _wtol(secondDbId));

    // A record deleted meanwhile is not found either, and is never taken as the record.
    AdEntityPtr third = GetEntity(Session(), GetEntityDef(Session(), L"Defect"), DbIdOfRow(3));
    DeleteEntity(Session(), third, DeleteAction());
    EXPECT_EQ(FormDoc()->DisplayForm(DbIdOfRow(3), L"Defect", 0), 0);
    EXPECT_EQ(Boxes().back(), Text(kRecordNotFound, DbIdOfRow(3)));
    EXPECT_EQ(FormDoc()->GetDBID(), secondDbId);
}

TEST_F(FormDocTest, TheRecordShownIsFetchedAgainOnlyOnReload) {
    OpenThree();
    ClickRow(1);
    const CString id = FormDoc()->GetCurrentID();
    const std::wstring before = HeldHeadline();
    // Another window changes the record in the store.
    AdEntityPtr other = GetEntity(Session(), GetEntityDef(Session(), L"Defect"), id);
    EditEntity(Session(), other, GetEntityDef(Session(), L"Defect")->LookupActionDef(L"modify"));
    ASSERT_EQ(other->SetFieldValue(L"headline", (Marker() + L"changed elsewhere").c_str()),
              CString());
    ASSERT_EQ(other->Validate(), CString());
    ASSERT_EQ(other->Commit(), CString());

    EXPECT_EQ(FormDoc()->DisplayForm(id, L"Defect", 0), 1);
    EXPECT_EQ(HeldHeadline(), before) << "the same id without reload keeps the record as it was";
    EXPECT_EQ(FormDoc()->DisplayForm(id, L"Defect", 1), 1);
    EXPECT_EQ(HeldHeadline(), Marker() + L"changed elsewhere");
    EXPECT_EQ(FormDoc()->GetCurrentID(), id);
}

TEST_F(FormDocTest, ARecordOpenedReadOnlyGetsAStoredFormWindowOfItsOwnType) {
    OpenThree();
    ClickRow(1);
    const CString shownDbId = FormDoc()->GetDBID();
    const size_t calls = FormManager().m_calls.size();
    ASSERT_TRUE(lumarc::grid::DoubleClickGridCell(Grid(), 2, ColumnHeaded(L"headline"),
                                                  lumarc::grid::kShift));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(FormManager().m_calls.size(), calls + 1);
    {
        const CDeskClientFormMgr::Call &call = FormManager().m_calls.back();
        EXPECT_TRUE(call.stored);
        EXPECT_EQ(call.entityDefName, CString(L"Defect"));
        EXPECT_EQ(call.formName, CString(L"Defect_Base"));
        EXPECT_EQ(call.flags, (std::vector<int>{1, 0, 1, 0, 0, 0, 1, 0}));
        EXPECT_EQ(call.parent, Frame().GetSafeHwnd()) << "the main window owns it";
        EXPECT_NE(call.made, nullptr);
        EXPECT_TRUE(call.ownWindow);
    }
    EXPECT_EQ(FormDoc()->GetDBID(), shownDbId) << "a read-only window leaves the record shown";

    // Asked through the family, the window is made for the record's own type.
    EXPECT_EQ(FormDoc()->DisplayReadOnlyForm(DbIdOfRow(3), L"WorkItems"), 1);
    ASSERT_EQ(FormManager().m_calls.size(), calls + 2);
    EXPECT_EQ(FormManager().m_calls.back().entityDefName, CString(L"Defect"));
    EXPECT_EQ(FormManager().m_calls.back().formName, CString(L"Defect_Base"));
    EXPECT_TRUE(Boxes().empty());

    // A record of a type without a stored form (a thread, shown from the defects' window) opens
    // in a form of every field.
    AdEntityPtr thread = GetEntity(Session(), GetEntityDef(Session(), L"Thread"),
                                   lumarc::store::testing::SampleStore().openThread.c_str());
    ASSERT_TRUE(thread);
    EXPECT_NE(FormDoc()->StartForm(thread, FormDoc()->GetEntityDef(), nullptr), nullptr);
    ASSERT_EQ(FormManager().m_calls.size(), calls + 3);
    EXPECT_FALSE(FormManager().m_calls.back().stored);
    EXPECT_EQ(FormManager().m_calls.back().formName, CString());
    EXPECT_EQ(FormManager().m_calls.back().entityDefName, CString(L"Thread"));
    EXPECT_TRUE(Boxes().empty());

    // No id or no type: nothing opens.
    EXPECT_EQ(FormDoc()->DisplayReadOnlyForm(CString(), L"Defect"), 0);
    EXPECT_EQ(FormDoc()->DisplayReadOnlyForm(DbIdOfRow(2), nullptr), 0);
    EXPECT_EQ(FormManager().m_calls.size(), calls + 3);
}

// Two record-form windows that show the same record: a change saved in one is told to the
// other's views only (hint 0x10); without a sender the document's own views hear it.
TEST_F(FormDocTest, AChangeIsToldToTheOtherWindowsOfTheSameRecordOnly) {
    m_dbids = {AddDefect(L"first"), AddDefect(L"second")};
    std::vector<CPFormDoc *> documents;
    for (const wchar_t *name : {L"One", L"Two", L"Three"})
        StoreQuery(name, {L"id", L"headline"});
    for (const wchar_t *name : {L"One", L"Two", L"Three"}) {
        CGridView *grid = documents.empty() ? RunStoredQuery(name) : OpenStoredQuery(name);
        ASSERT_NE(grid, nullptr) << lumarc::text::ToUtf8(name);
        documents.push_back(DYNAMIC_DOWNCAST(CPFormDoc, grid->GetDocument()));
        ASSERT_NE(documents.back(), nullptr);
    }
    CPFormDoc *one = documents[0], *two = documents[1], *three = documents[2];
    ClickRow(2);
    ASSERT_NE(one, two);
    ASSERT_FALSE(one->GetCurrentID().IsEmpty());
    ASSERT_EQ(one->GetCurrentID(), two->GetCurrentID());
    ASSERT_NE(three->GetCurrentID(), one->GetCurrentID());

    ScopedRecordingView inOne(one), inTwo(two), inThree(three);
    AdEntityPtr record = one->GetEntity();
    one->UpdateAllViews(one->GetFormView(), kHintRecordSaved, record.get());
    EXPECT_TRUE(inOne.Updates().empty()) << "the sender's own document";
    EXPECT_TRUE(inThree.Updates().empty()) << "another record";
    ASSERT_EQ(inTwo.Updates().size(), 1u);
    EXPECT_EQ(inTwo.Updates()[0].sender, one->GetFormView());
    EXPECT_EQ(inTwo.Updates()[0].hint, static_cast<LPARAM>(kHintRecordSaved));
    EXPECT_EQ(inTwo.Updates()[0].hintObject, record.get());

    one->UpdateAllViews(nullptr, kHintRecordSaved, nullptr);
    ASSERT_EQ(inOne.Updates().size(), 1u);
    EXPECT_EQ(inOne.Updates()[0].sender, nullptr);
    EXPECT_EQ(inTwo.Updates().size(), 1u);
}

TEST_F(FormDocTest, DeletingARecordRemovesItsRowAndARecordAlreadyGoneIsNamed) {
    OpenThree();
    ClickRow(1);
    const long doomed = m_dbids[1];
    ASSERT_TRUE(StoredRow(doomed));
    EXPECT_EQ(FormDoc()->DeleteEntity(DeleteAction(), CString(std::to_wstring(doomed).c_str())), 1);
    EXPECT_FALSE(StoredRow(doomed));
    EXPECT_TRUE(StoredRow(m_dbids[0]));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(m_driver.dialogs.empty());

    // Deleted meanwhile: the lookup finds nothing, the answer is 0 and the person is told that
    // the record is not in the database.
    const CString goneDbId(std::to_wstring(doomed).c_str());
    EXPECT_EQ(FormDoc()->DeleteEntity(DeleteAction(), goneDbId), 0);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{Text(kRecordToDeleteNotFound, goneDbId)});
    EXPECT_TRUE(m_driver.dialogs.empty()) << "no refusal of the store";
    EXPECT_FALSE(FormDoc()->GetEntity()) << "nothing found is never held as the record";
    // Nor is the id of the record gone taken as shown.
    const CString goneId = FormDoc()->GetCurrentID();
    ASSERT_FALSE(goneId.IsEmpty());
    EXPECT_EQ(FormDoc()->DisplayForm(goneId, L"Defect", 0), 0);
    ASSERT_EQ(BoxIds().size(), 2u);
    EXPECT_EQ(Boxes().back(), Text(kRecordNotFound, goneId));
    EXPECT_EQ(FormDoc()->DeleteEntity(DeleteAction(), CString()), 0);
}

TEST_F(FormDocTest, ARefusedDeleteIsShownInTheScrollingBoxAndTheRecordStays) {
    OpenThree();
    const std::wstring eastId = lumarc::store::testing::SampleStore().eastDefect;
    std::string eastDbId = Stored("SELECT dbid FROM Defect WHERE id = '" + ToUtf8(eastId) + "';");
    ASSERT_FALSE(eastDbId.empty());
    eastDbId.pop_back();
    std::wstring heading, text;
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_SCROLLING_MSG_BOX));
        heading = ControlText(request.dialog, IDC_SCROLLING_HEADING);
        text = ControlText(request.dialog, IDC_SCROLLING_TEXT);
        ASSERT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(FormDoc()->DeleteEntity(DeleteAction(), lumarc::text::FromUtf8(eastDbId).c_str()), 0);
    ASSERT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_EQ(heading, Text(kDeleteFailedHeading));
    EXPECT_NE(text.find(eastId), std::wstring::npos)
        << "the store's reason names the record: " << ToUtf8(text);
    EXPECT_NE(text.find(L"mastered"), std::wstring::npos) << ToUtf8(text);
    EXPECT_TRUE(Boxes().empty()) << "shown once, in the scrolling box only";
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect WHERE dbid = " + eastDbId + ";"), "1\n");
}

// While one window edits a record, no other window opens it (the editing one comes forward and
// 1528 is shown) and the editing window itself refuses a read-only view of it (1537), a load or
// a delete; once the edit ends the read-only window opens.
TEST_F(FormDocTest, ARecordEditedInOneWindowOpensNowhereElseUntilTheEditEnds) {
    m_dbids = {AddDefect(L"first"), AddDefect(L"second")};
    auto [editing, other] = OpenTwoWindows();
    ASSERT_NE(editing, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(editing->GetDBID().IsEmpty());
    ASSERT_EQ(editing->GetDBID(), other->GetDBID());
    const CString dbid = editing->GetDBID();
    const ROWCOL row = m_grid->GetRowByDBID(dbid, L"dbid");
    ASSERT_GT(row, 0);
    EditRecordIn(editing);
    // The person goes to the other window: it is on top of the windows of the main frame.
    HWND editingFrame = editing->GetFormView()->GetParentFrame()->GetSafeHwnd();
    CFrameWnd *otherFrame = other->GetFormView()->GetParentFrame();
    Frame().MDIActivate(otherFrame);
    otherFrame->BringWindowToTop();
    auto topWindow = [&] { return ::GetTopWindow(::GetParent(editingFrame)); };
    ASSERT_EQ(topWindow(), otherFrame->GetSafeHwnd());

    const size_t calls = FormManager().m_calls.size();
    const ROWCOL headline = ColumnHeaded(L"headline");
    ASSERT_TRUE(lumarc::grid::DoubleClickGridCell(Grid(), row, headline, lumarc::grid::kShift));
    lumarc::mfc::PumpMessages();
    ASSERT_FALSE(BoxIds().empty());
    EXPECT_EQ(BoxIds().back(), kRecordActiveElsewhere);
    EXPECT_EQ(FormManager().m_calls.size(), calls) << "no window opens";
    EXPECT_EQ(topWindow(), editingFrame) << "the editing window comes forward";

    // In the editing window itself: no read-only view, no other record, no delete.
    EXPECT_EQ(editing->DisplayReadOnlyForm(dbid, L"Defect"), 0);
    EXPECT_EQ(BoxIds().back(), kViewWhileEditing);
    EXPECT_EQ(editing->DisplayForm(CString(std::to_wstring(m_dbids[1]).c_str()), L"Defect", 0), 0);
    EXPECT_EQ(editing->GetDBID(), dbid);
    const size_t boxes = BoxIds().size();
    AdActionDef *remove = GetEntityDef(Session(), L"Defect")->LookupActionDef(L"Delete");
    EXPECT_EQ(editing->DeleteEntity(remove, dbid), 0);
    EXPECT_EQ(BoxIds().size(), boxes);
    EXPECT_TRUE(StoredRow(_wtol(dbid)));
    EXPECT_EQ(FormManager().m_calls.size(), calls);

    // The edit ends (the sheet's Revert): the other window opens the record read-only.
    ASSERT_TRUE(
        lumarc::rform::PressSheetButton(SheetOf(editing), lumarc::rform::SheetButton::Revert));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(editing->GetFormView()->GetViewState(), CPFormView::Showing);
    ASSERT_TRUE(lumarc::grid::DoubleClickGridCell(Grid(), row, headline, lumarc::grid::kShift));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(FormManager().m_calls.size(), calls + 1);
    EXPECT_TRUE(FormManager().m_calls.back().ownWindow);
    EXPECT_EQ(BoxIds().size(), boxes);
}

// Closing a record-form window while it edits: the host may let it go without a word (2024/118);
// otherwise the person is asked (1538) and Cancel keeps the window and the change, OK discards
// the change and closes it. The store never sees the change.
TEST_F(FormDocTest, ClosingAnEditingWindowAsksUnlessTheHostLetsItGo) {
    m_dbids = {AddDefect(L"kept")};
    const std::string before = StoredHeadline(m_dbids[0]);
    struct Case {
        const char *name;
        int hostLetsGo;
        int answer;
        bool closes;
    };
    for (const Case &c :
         {Case{"Cancel keeps it", 0, IDCANCEL, false}, Case{"OK discards", 0, IDOK, true},
          Case{"the host lets it go", 1, 0, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenForm(CString(c.name).GetString(), {L"id", L"headline"}));
        CPFormDoc *document = FormDoc();
        EditRecordIn(document);
        ASSERT_TRUE(lumarc::rform::SetFormField(SheetOf(document), L"headline",
                                                Marker() + L"not to be kept"));
        Frame().m_formMayClose = c.hostLetsGo;
        if (c.answer != 0)
            m_driver.messageBoxAnswers.push_back(c.answer);
        const size_t boxes = BoxIds().size();
        HWND frame = document->GetFormView()->GetParentFrame()->GetSafeHwnd();
        // The window's close box.
        ::SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(::IsWindow(frame) == FALSE, c.closes);
        if (c.answer != 0) {
            ASSERT_EQ(BoxIds().size(), boxes + 1);
            EXPECT_EQ(BoxIds().back(), kDiscardChanges);
        } else {
            EXPECT_EQ(BoxIds().size(), boxes) << "no prompt";
        }
        EXPECT_FALSE(Frame().Received(UM_FORMMSG).empty());
        EXPECT_EQ(Frame().Received(UM_FORMMSG).back().wParam, kFormMsgMayClose);
        if (!c.closes) {
            EXPECT_EQ(document->GetFormView()->GetViewState(), CPFormView::Editing);
            EXPECT_EQ(lumarc::rform::FormFieldText(SheetOf(document), L"headline"),
                      Marker() + L"not to be kept");
            // Leave it as a person would: revert, then close.
            ASSERT_TRUE(lumarc::rform::PressSheetButton(SheetOf(document),
                                                        lumarc::rform::SheetButton::Revert));
            lumarc::mfc::PumpMessages();
            ::SendMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
            lumarc::mfc::PumpMessages();
            EXPECT_FALSE(::IsWindow(frame));
        }
        Frame().m_formMayClose = 0;
        EXPECT_EQ(StoredHeadline(m_dbids[0]), before);
    }
}

} // namespace
} // namespace recordform_test
