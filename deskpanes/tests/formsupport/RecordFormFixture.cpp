// The record form's test fixture (see RecordFormFixture.h).
#include "RecordFormFixture.h"

#include "CActionList.h"
#include "DeskClientDocuments.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdSchema.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/metadata/testing/PlatformTestSupport.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/Schema.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/text.h>

#include <cwctype>

namespace recordform_test {

namespace {

// Collects what an update handler says of a command without a menu item to change.
class EnabledProbe : public CCmdUI {
public:
    // The base version would change a menu item or a control, and this probe has neither, so the
    // answer is just kept. m_bEnableChanged is set as the base would, since CCmdUI reads it to
    // learn whether a handler spoke.
    void Enable(BOOL bOn = TRUE) override {
        m_enabled = bOn != FALSE;
        m_bEnableChanged = TRUE;
    }
    bool m_enabled = false;
};

} // namespace

bool RecordFormTest::OpenForm(const std::wstring &name, const std::vector<std::wstring> &fields) {
    // Cleared first, so that a query that fails leaves no document of an earlier one for FormView
    // and Sheet to reach.
    m_formDoc = nullptr;
    CGridView *grid = RunQuery(name, fields);
    EXPECT_NE(grid, nullptr) << "the query opened no grid";
    if (grid == nullptr)
        return false;
    m_formDoc = DYNAMIC_DOWNCAST(CPFormDoc, grid->GetDocument());
    EXPECT_NE(m_formDoc, nullptr) << "a grid query opens a record-form document";
    EXPECT_NE(FormView(), nullptr) << "the record form's view is beside the grid";
    return m_formDoc != nullptr && FormView() != nullptr;
}

void RecordFormTest::StoreThreadQuery(const std::wstring &name) {
    AdSessionPtr session = Session();
    AdEntityDef *thread = GetEntityDef(session, L"Thread");
    AdQueryDefPtr query = BuildQueryDef(session, thread, 0);
    query->BuildField(L"id");
    AdBucketPtr folder = GetBucket(session, Personal(session));
    BuildBucket(session, folder->GetUserId(), name.c_str(), AD_BUCKET_TYPE_QUERY, 0, folder, thread,
                query);
}

// The schema is checked out, changed, saved, validated and checked in before the database can be
// upgraded to the new revision. A failed ASSERT leaves just this method, so a caller tests
// HasFatalFailure before it goes on.
void RecordFormTest::MakeThreadAWorkItem() {
    namespace sample = lumarc::store::sample;
    AdSessionPtr admin = lumarc::metadata::testing::LogOnDesigner(sample::kAdmin);
    AdSchema *schema = GetSchema(admin, L"sample");
    // Kept from the check-out, because the upgrade after the check-in asks for the schema by this
    // revision.
    const long rev = schema->CheckOut(L"a family of two record types")->GetRev();
    std::vector<long> &members =
        GetEntityDefFamily(admin, L"WorkItems")->WorkingDef().familyMembers;
    // members is a reference into the family's working definition, so the push changes the
    // definition that SaveWork stores, not a copy.
    members.push_back(GetEntityDef(admin, L"Thread")->GetDbId());
    schema->SaveWork(nullptr);
    CStringArray problems;
    ASSERT_EQ(schema->Validate(problems), 1)
        << (problems.GetSize() > 0 ? lumarc::text::ToUtf8(problems[0].GetString()) : "");
    schema->CheckIn(L"a family of two record types");
    // Upgrade reports by text: an empty string means success, and anything else is shown as the
    // failure.
    ASSERT_EQ(GetDatabase(admin, sample::kDatabase)->Upgrade(schema->GetSchemaRev(rev)), CString());
    DesignerLogoff(admin);
    // The session alice had was opened before the upgrade; the new logon makes another, and the
    // count of two members proves that it sees Thread beside Defect.
    m_app->LogOff();
    ASSERT_TRUE(LogOn(L"alice"));
    ASSERT_EQ(GetEntityDefFamily(Session(), L"WorkItems")->NumFamilyMembers(), 2);
}

long RecordFormTest::AddThread(const std::wstring &text) {
    AdEntityPtr record = BuildEntity(Session(), GetEntityDef(Session(), L"Thread"));
    EXPECT_EQ(record->SetFieldValue(L"Text", (Marker() + text).c_str()), CString());
    EXPECT_EQ(record->Validate(), CString());
    EXPECT_EQ(record->Commit(), CString());
    return record->GetDbId();
}

bool RecordFormTest::OpenFamilyForm(const std::wstring &name, const std::vector<long> &dbids) {
    m_formDoc = nullptr;
    AdSessionPtr session = Session();
    AdEntityDef *family = GetEntityDefFamily(session, L"WorkItems");
    AdQueryDefPtr query = BuildQueryDef(session, family, 0);
    query->BuildField(L"id");
    query->BuildField(L"headline");
    // One IN filter takes all the ids as text: for dbids 5 and 9 it gets two values, "5" and "9",
    // and finds either record.
    AdFieldFilter *ids = query->BuildFilter(nullptr, L"dbid", AD_COMP_OP_IN, nullptr, 0);
    for (long dbid : dbids)
        ids->AddValue(std::to_wstring(dbid).c_str());
    AdBucketPtr folder = GetBucket(session, Personal(session));
    BuildBucket(session, folder->GetUserId(), name.c_str(), AD_BUCKET_TYPE_QUERY, 0, folder, family,
                query);
    CGridView *grid = RunStoredQuery(name);
    EXPECT_NE(grid, nullptr) << "the query opened no grid";
    if (grid == nullptr)
        return false;
    EXPECT_EQ(grid->GetRowCount(), dbids.size());
    m_formDoc = DYNAMIC_DOWNCAST(CPFormDoc, grid->GetDocument());
    EXPECT_NE(m_formDoc, nullptr) << "a grid query opens a record-form document";
    return m_formDoc != nullptr && FormView() != nullptr;
}

ROWCOL RecordFormTest::RowOfRecord(long dbid) {
    const CString wanted(std::to_wstring(dbid).c_str());
    // Rows count from 1, which leaves 0 free to mean not found. The ids are compared as text,
    // because the grid hands out cell values as strings.
    for (ROWCOL row = 1; row <= m_grid->GetRowCount(); ++row)
        if (DbIdOfRow(row) == wanted)
            return row;
    return 0;
}

CPFormView *RecordFormTest::FormView() const {
    return m_formDoc != nullptr ? m_formDoc->GetFormView() : nullptr;
}

RFormSheet *RecordFormTest::Sheet() const {
    CPFormView *view = FormView();
    return view != nullptr ? view->GetFormSheet() : nullptr;
}

CDeskClientFormFrame *RecordFormTest::FormFrame() const {
    CPFormView *view = FormView();
    return view != nullptr ? dynamic_cast<CDeskClientFormFrame *>(view->GetParentFrame()) : nullptr;
}

CDeskClientFormMgr &RecordFormTest::FormManager() { return m_app->m_formMgr; }

void RecordFormTest::ClickRow(ROWCOL row) {
    EXPECT_TRUE(lumarc::grid::ClickGridCell(Grid(), row, 1)) << "row " << row;
    lumarc::mfc::PumpMessages();
}

int RecordFormTest::State() const {
    CPFormView *view = FormView();
    return view != nullptr ? static_cast<int>(view->GetViewState()) : -1;
}

std::wstring RecordFormTest::Field(const wchar_t *field) const {
    RFormSheet *sheet = Sheet();
    // An empty text is the answer both for an empty field and for no sheet, so a test that must
    // tell them apart has to check Sheet as well.
    return sheet != nullptr ? lumarc::rform::FormFieldText(sheet->GetSafeHwnd(), field)
                            : std::wstring();
}

void RecordFormTest::Command(UINT id) {
    CFrameWnd *frame = FormFrame();
    ASSERT_NE(frame, nullptr);
    frame->SendMessage(WM_COMMAND, id);
    lumarc::mfc::PumpMessages();
}

bool RecordFormTest::Enabled(UINT id) {
    CFrameWnd *frame = FormFrame();
    if (frame == nullptr)
        return false;
    EnabledProbe probe;
    probe.m_nID = id;
    // FALSE turns off MFC's own rule, which would enable a command that has a handler but no
    // update handler; the probe then hears just what update handlers say.
    probe.DoUpdate(frame, FALSE);
    return probe.m_enabled;
}

UINT RecordFormTest::ActionCommand(const wchar_t *name) const {
    CActionList *list = FormView() != nullptr ? FormView()->GetActionList() : nullptr;
    AdActionDefSetPtr actions = list != nullptr ? list->ActionDefs() : nullptr;
    if (!actions)
        return 0;
    // The command is the first action id plus the place in the list, so the third action, index 2,
    // gets kActionCommandFirst + 2. The number holds as long as the list keeps its order.
    for (int i = 0; i < actions->GetLength(); ++i)
        if (actions->GetItem(i)->GetName() == name)
            return kActionCommandFirst + static_cast<UINT>(i);
    return 0;
}

CString RecordFormTest::DbIdOfRow(ROWCOL row) {
    return m_grid->GetValueRowCol(row, ColumnHeaded(L"dbid"));
}

HWND RecordFormTest::SheetWindow() const {
    RFormSheet *sheet = Sheet();
    return sheet != nullptr ? sheet->GetSafeHwnd() : nullptr;
}

void RecordFormTest::MenuCommand(UINT id) {
    ::PostMessageW(Frame().GetSafeHwnd(), WM_COMMAND, id, 0);
    // The command was posted, as Windows does for a menu, so it runs inside this pump, and so does
    // a modal dialog it opens.
    lumarc::mfc::PumpMessages();
}

namespace {

bool IsActionLine(UINT id) {
    return (id >= kActionCommandFirst && id <= kActionCommandLast) || id == kMastershipCommand;
}

// The Actions popup of the main window's bar (the record-form window's menu while it is active):
// the popup holding the action items, the placeholder or the notice; its position.
HMENU ActionsPopup(HWND mainWindow, int &position) {
    HMENU bar = ::GetMenu(mainWindow);
    const int count = bar != nullptr ? ::GetMenuItemCount(bar) : 0;
    for (position = 0; position < count; ++position) {
        HMENU popup = ::GetSubMenu(bar, position);
        for (int i = 0; popup != nullptr && i < ::GetMenuItemCount(popup); ++i)
            if (IsActionLine(::GetMenuItemID(popup, i)))
                return popup;
    }
    return nullptr;
}

} // namespace

std::vector<MenuLine> RecordFormTest::OpenActionsMenu() {
    int position = 0;
    HMENU popup = ActionsPopup(Frame().GetSafeHwnd(), position);
    if (popup == nullptr) {
        ADD_FAILURE() << "the record-form window's menu has no Actions popup";
        return {};
    }
    ::SendMessageW(Frame().GetSafeHwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                   position);
    std::vector<MenuLine> lines;
    // TRUE asks for the position rather than the id; with no default the result is -1 as an
    // unsigned number, which no index matches.
    const UINT defaultItem = ::GetMenuDefaultItem(popup, TRUE, 0);
    bool reached = false;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        MenuLine line;
        line.id = ::GetMenuItemID(popup, i);
        const UINT state = ::GetMenuState(popup, i, MF_BYPOSITION);
        line.separator = (state & MF_SEPARATOR) != 0;
        line.greyed = (state & (MF_GRAYED | MF_DISABLED)) != 0;
        line.isDefault = defaultItem == static_cast<UINT>(i);
        wchar_t text[256] = {0};
        ::GetMenuStringW(popup, i, text, 255, MF_BYPOSITION);
        // A mark is dropped unless another follows it: "&Open" gives "Open", and "A&&B" keeps the
        // first of the pair and gives "A&B".
        for (const wchar_t *c = text; *c != 0; ++c)
            if (*c != L'&' || c[1] == L'&')
                line.label += *c;
        // "1 Open" reads as the action's label "Open".
        const size_t blank = line.label.find(L' ');
        // Just the action items lose a number, so other labels stay whole. For "12 Modify" the
        // blank is at 2 and three characters go, leaving "Modify".
        if (line.id >= kActionCommandFirst && line.id <= kActionCommandLast &&
            blank != std::wstring::npos && blank > 0 && std::iswdigit(line.label[0]))
            line.label.erase(0, blank + 1);
        // Stays true once set, so separators and later items are kept while items above the first
        // action line are left out.
        reached = reached || IsActionLine(line.id);
        if (reached)
            lines.push_back(line);
    }
    return lines;
}

void RecordFormTest::PickAction(const std::wstring &label) {
    // Opening the menu on each call gives ids that fit the record as it is now. The first item
    // with the label wins.
    for (const MenuLine &line : OpenActionsMenu()) {
        if (line.label == label && !line.separator) {
            ASSERT_FALSE(line.greyed) << lumarc::text::ToUtf8(label) << " is greyed";
            MenuCommand(line.id);
            return;
        }
    }
    FAIL() << "the Actions menu has no item " << lumarc::text::ToUtf8(label);
}

} // namespace recordform_test
