// The query document tests' fixture (see QueryDocFixture.h).
#include "QueryDocFixture.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CWkspTree.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace querydoc_test {

void QueryDocTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it is checked here
    // before logging on.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
}

// `shape` runs after the two default fields are built and before saving, so its changes are part
// of what is stored. The returned id is the one StoredData looks up.
long QueryDocTest::StoreQuery(const wchar_t *name,
                              const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr alice = Session();
    AdEntityDef *defect = GetEntityDef(alice, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(alice, defect, 0);
    query->BuildField(L"id");
    query->BuildField(L"headline");
    if (shape)
        shape(query);
    return StorePersonal(name, AD_BUCKET_TYPE_QUERY, query);
}

// Queue any dialog answers before calling this, since the run may open a dialog at once. A failed
// assertion here returns only from this helper, and the calling test goes on.
void QueryDocTest::RunFromTree(const wchar_t *name) {
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    ASSERT_NE(entry, nullptr) << "no entry for the query";
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(Workspace().GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
}

std::vector<CQueryDoc *> QueryDocTest::Grids() {
    std::vector<CQueryDoc *> found;
    POSITION position = m_app->m_pGridTemplate->GetFirstDocPosition();
    // GetNextDoc returns the current document and moves `position` on, leaving it null after the
    // last one.
    while (position != nullptr)
        found.push_back(static_cast<CQueryDoc *>(m_app->m_pGridTemplate->GetNextDoc(position)));
    return found;
}

// Returns null when no window shows the query. A second match fails the test without stopping it,
// and the last match is returned.
CQueryDoc *QueryDocTest::Grid(const wchar_t *name) {
    CQueryDoc *found = nullptr;
    // A modified item's name carries the modified mark.
    const CString label = name;
    for (CQueryDoc *document : Grids())
        if (document->GetQueryPathName() == label ||
            document->GetQueryPathName() == label + L" *") {
            EXPECT_EQ(found, nullptr) << "a second window of the query";
            found = document;
        }
    return found;
}

void QueryDocTest::Activate(CQueryDoc *document) {
    auto *frame = static_cast<CMDIChildWnd *>(document->GetView()->GetParentFrame());
    frame->MDIActivate();
    lumarc::mfc::PumpMessages();
}

void QueryDocTest::MenuCommand(UINT id) {
    Frame().SendMessage(WM_COMMAND, id, 0);
    lumarc::mfc::PumpMessages();
}

// Closing the frame can destroy the document, so don't use the pointer afterwards.
void QueryDocTest::CloseByHand(CQueryDoc *document) {
    document->GetView()->GetParentFrame()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    lumarc::mfc::PumpMessages();
}

std::vector<std::wstring> QueryDocTest::Columns(AdResultSetPtr rows) {
    std::vector<std::wstring> labels;
    // Column numbers start at 1, and a null result set gives an empty list.
    for (long column = 1; rows && column <= rows->GetColumnCount(); ++column)
        labels.push_back(std::wstring(rows->GetColumnLabel(column)));
    return labels;
}

// Hex turns the blob into plain text, so copies taken before and after a run can be compared
// exactly.
std::string QueryDocTest::StoredData(long id) {
    return Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

} // namespace querydoc_test
