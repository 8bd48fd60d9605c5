// The result grid tests' fixture (see GridFixture.h).
#include "GridFixture.h"

#include <CUtils.h>

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace grid_test {

void GridTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal assertion in the base set-up ends only that function, so without this check the
    // log-on would still be tried.
    if (HasFatalFailure())
        return;
    // Fatal on purpose of the callers: a derived SetUp, such as FetchTest's, asks
    // HasFatalFailure() before it goes on.
    ASSERT_TRUE(LogOn(L"alice"));
}

long GridTest::SaveQuery(const std::wstring &name, const std::vector<std::wstring> &fields,
                         const std::wstring &marker) {
    AdSessionPtr session = Session();
    AdBucketPtr folder = GetBucket(session, Personal(session));
    AdEntityDef *defects = GetEntityDefOrFamily(session, L"Defect");
    AdQueryDefPtr definition = BuildQueryDef(session, defects, 0);
    // The fields are added in the caller's order, which is the order of the grid's columns.
    for (const std::wstring &field : fields)
        EXPECT_GT(CUtils(session).AddFieldToQuery(definition, field.c_str()), 0)
            << "no field " << std::string(field.begin(), field.end());
    // An empty marker builds no filter node at all, so the query takes every defect.
    if (!marker.empty()) {
        AdFilterNode *top = definition->BuildFilter(nullptr, AD_BOOL_OP_AND);
        definition->BuildFilter(top, L"headline", AD_COMP_OP_LIKE, marker.c_str());
    }
    return BuildBucket(session, folder->GetUserId(), name.c_str(), AD_BUCKET_TYPE_QUERY, 0, folder,
                       defects, definition)
        ->GetDbId();
}

// Gets the grid by way of the tree and then looks for it among the open documents; null when the
// log-on, the entry, the double-click or the search fails.
CGridView *GridTest::Run(const std::wstring &name) {
    // The tree reads what was stored since as the person logs on again.
    if (!LogOn(L"alice"))
        return nullptr;
    lumarc::mfc::PumpMessages();
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    if (entry == nullptr)
        return nullptr;
    CWkspTree &tree = Workspace();
    tree.EnsureVisible(entry);
    if (!lumarc::mfc::DoubleClickTreeItem(tree.GetSafeHwnd(), entry))
        return nullptr;
    lumarc::mfc::PumpMessages();
    for (CDocument *document : GridDocuments()) {
        // The cast is unchecked: it relies on the grid template holding only CQueryDoc documents.
        auto *query = static_cast<CQueryDoc *>(document);
        // Find gives -1 when the name is nowhere in the path, and the place where it begins
        // otherwise, so the name may stand anywhere in it.
        if (query->GetQueryPathName().Find(name.c_str()) < 0)
            continue;
        if (auto *grid = static_cast<CGridView *>(query->GetView(RUNTIME_CLASS(CGridView))))
            return grid;
    }
    return nullptr;
}

// The checks are EXPECT, as an ASSERT cannot stand in a function that returns a value; a refused
// field is reported and the steps after it still run.
long GridTest::NewDefect(const std::wstring &headline,
                         const std::map<std::wstring, std::wstring> &values) {
    AdSessionPtr session = Session();
    AdEntityPtr record = BuildEntity(session, GetEntityDef(session, L"Defect"));
    EXPECT_EQ(record->SetFieldValue(L"headline", headline.c_str()), CString());
    // A map hands out its fields sorted by name, not in the order the caller wrote them.
    for (const auto &[field, value] : values)
        EXPECT_EQ(record->SetFieldValue(field.c_str(), value.c_str()), CString())
            << std::string(field.begin(), field.end());
    // An empty text means success here, as with SetFieldValue; any other text shows in the
    // failure.
    EXPECT_EQ(record->Validate(), CString());
    EXPECT_EQ(record->Commit(), CString());
    return record->GetDbId();
}

std::vector<std::wstring> GridTest::RowTexts(CGridView &grid, ROWCOL row) {
    std::vector<std::wstring> texts;
    // The bound is inclusive because column 0 is the row header: a grid of 3 columns gives 4
    // texts.
    for (ROWCOL col = 0; col <= grid.GetColCount(); ++col)
        texts.emplace_back(static_cast<const wchar_t *>(grid.GetValueRowCol(row, col)));
    return texts;
}

ROWCOL GridTest::ColumnOf(CGridView &grid, const std::wstring &label) {
    // Row 0 holds the headings. The search starts at 1, which leaves 0 free to mean that no column
    // matches.
    for (ROWCOL col = 1; col <= grid.GetColCount(); ++col)
        if (grid.GetValueRowCol(0, col) == label.c_str())
            return col;
    return 0;
}

std::vector<CDocument *> GridTest::GridDocuments() {
    std::vector<CDocument *> documents;
    CDocTemplate *grids = m_app->m_pGridTemplate;
    // GetNextDoc moves the position on itself and sets it to null after the last document.
    for (POSITION at = grids->GetFirstDocPosition(); at != nullptr;)
        documents.push_back(grids->GetNextDoc(at));
    return documents;
}

} // namespace grid_test
