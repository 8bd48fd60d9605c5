// The record form's test fixture (see RecordFormFixture.h).
#include "RecordFormFixture.h"

#include "CActionList.h"
#include "DeskClientDocuments.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>

namespace recordform_test {

namespace {

// Collects what an update handler says of a command without a menu item to change.
class EnabledProbe : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override {
        m_enabled = bOn != FALSE;
        m_bEnableChanged = TRUE;
    }
    bool m_enabled = false;
};

} // namespace

bool RecordFormTest::OpenForm(const std::wstring &name, const std::vector<std::wstring> &fields) {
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
    probe.DoUpdate(frame, FALSE);
    return probe.m_enabled;
}

UINT RecordFormTest::ActionCommand(const wchar_t *name) const {
    CActionList *list = FormView() != nullptr ? FormView()->GetActionList() : nullptr;
    AdActionDefSetPtr actions = list != nullptr ? list->ActionDefs() : nullptr;
    if (!actions)
        return 0;
    for (int i = 0; i < actions->GetLength(); ++i)
        if (actions->GetItem(i)->GetName() == name)
            return kActionCommandFirst + static_cast<UINT>(i);
    return 0;
}

CString RecordFormTest::DbIdOfRow(ROWCOL row) {
    return m_grid->GetValueRowCol(row, ColumnHeaded(L"dbid"));
}

} // namespace recordform_test
