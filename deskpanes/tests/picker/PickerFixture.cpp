// The picker tests' fixture (see PickerFixture.h).
#include "PickerFixture.h"

#include "lumarc/store/FaultInjection.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

namespace picker_test {

// --- The tree as a person sees it --------------------------------------------------------------

CDisplayWkspTree &TreeView::Picker() const {
    // FromHandlePermanent looks only in the permanent handle map, so it yields the dialog's own
    // C++ tree object and never a temporary CWnd wrapper; the dynamic downcast then checks that
    // the object really is a picker.
    auto *picker = DYNAMIC_DOWNCAST(CDisplayWkspTree, CWnd::FromHandlePermanent(m_tree));
    EXPECT_NE(picker, nullptr) << "the window is no picker tree";
    return *picker;
}

HTREEITEM TreeView::Root() const {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

// An entry that cannot be read gives an empty string, the same as an entry whose label is empty.
std::wstring TreeView::Label(HTREEITEM entry) const {
    wchar_t text[512] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = entry;
    // The control copies the label into this buffer, so a label longer than 511 characters comes
    // back cut.
    item.pszText = text;
    item.cchTextMax = 512;
    if (!::SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return L"";
    return text;
}

// Reads the direct children in sibling order, expanded or not, so comparing the result also checks
// the sorting. A missing parent and a parent without children both give an empty list; use Entry
// to tell them apart.
std::vector<std::wstring> TreeView::Labels(HTREEITEM parent) const {
    std::vector<std::wstring> labels;
    if (parent == nullptr)
        return labels;
    for (auto child = reinterpret_cast<HTREEITEM>(
             ::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
         child != nullptr;
         child = reinterpret_cast<HTREEITEM>(
             ::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
        labels.push_back(Label(child));
    return labels;
}

// Walks down from the root one label at a time. The root's own label is no part of the path: "A\B"
// looks for A below the root, then for B below A. Labels must match exactly, case included, and
// the first match wins. Only entries already in the tree are found, so a folder that has not been
// read must be opened before its children can be looked up.
HTREEITEM TreeView::Entry(const std::wstring &path) const {
    HTREEITEM at = Root();
    size_t start = 0;
    // The `<=` lets an empty path, or one ending in a backslash, look for an entry with an empty
    // label; an empty path therefore does not mean the root.
    while (at != nullptr && start <= path.size()) {
        size_t end = path.find(L'\\', start);
        std::wstring name = path.substr(start, end == std::wstring::npos ? end : end - start);
        HTREEITEM found = nullptr;
        for (auto child = reinterpret_cast<HTREEITEM>(
                 ::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(at)));
             child != nullptr && found == nullptr;
             child = reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                reinterpret_cast<LPARAM>(child))))
            if (Label(child) == name)
                found = child;
        // A level without a match makes `at` null, which ends the loop and becomes the answer.
        at = found;
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return at;
}

int TreeView::Image(HTREEITEM entry) const {
    TVITEMW item{};
    item.mask = TVIF_IMAGE;
    item.hItem = entry;
    ::SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

bool TreeView::Expanded(HTREEITEM entry) const {
    TVITEMW item{};
    item.mask = TVIF_STATE;
    // The control fills in only the state bits named in the mask.
    item.stateMask = TVIS_EXPANDED;
    item.hItem = entry;
    ::SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return (item.state & TVIS_EXPANDED) != 0;
}

// An entry that is already expanded gets no click, since a click on its button would collapse it;
// the answer is still true. A test that needs a folder read again must therefore call Close first.
bool TreeView::Open(HTREEITEM entry) const {
    if (entry == nullptr)
        return false;
    if (Expanded(entry))
        return true;
    ::SendMessageW(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
    return lumarc::mfc::ClickTreeButton(m_tree, entry) != FALSE;
}

// Unlike Open, this answers false when the entry is already in the state asked for, so a test
// notices that there was nothing to close.
bool TreeView::Close(HTREEITEM entry) const {
    if (entry == nullptr || !Expanded(entry))
        return false;
    ::SendMessageW(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
    return lumarc::mfc::ClickTreeButton(m_tree, entry) != FALSE;
}

bool TreeView::Click(HTREEITEM entry) const {
    ::SendMessageW(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
    return entry != nullptr && lumarc::mfc::ClickTreeItem(m_tree, entry) != FALSE;
}

bool TreeView::DoubleClick(HTREEITEM entry) const {
    ::SendMessageW(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(entry));
    return entry != nullptr && lumarc::mfc::DoubleClickTreeItem(m_tree, entry) != FALSE;
}

// --- The fixture -------------------------------------------------------------------------------

void PickerTest::SetUp() {
    // The base set-up comes first because the next statement already uses m_app.
    DeskClientTest::SetUp();
    // The pickers fill their own trees; the workspace pane stays empty, so that what they make
    // and report is theirs alone.
    m_app->m_showWorkspace = FALSE;
    // Login() is virtual, so a derived fixture changes the account by overriding it. A fatal
    // failure here keeps the test body from running.
    ASSERT_TRUE(LogOn(Login()));
}

void PickerTest::TearDown() {
    // Cleared before the base tears down, so that no armed fault is left to hit the store during
    // that work.
    lumarc::store::ClearInjectedFaults();
    DeskClientTest::TearDown();
}

long PickerTest::Folder(AdSessionPtr session, long parent, const wchar_t *name) {
    return Item(session, parent, name, AD_BUCKET_TYPE_FOLDER);
}

// The record type may also name a family, and only the chart type asks for a chart definition.
long PickerTest::Query(AdSessionPtr session, long parent, const wchar_t *name,
                       const wchar_t *recordType, int type, const wchar_t *declaredSql) {
    AdBucketPtr folder = GetBucket(session, parent);
    AdEntityDef *entityDef = GetEntityDefOrFamily(session, recordType);
    AdQueryDefPtr definition =
        BuildQueryDef(session, entityDef, type == AD_BUCKET_TYPE_CHART ? 1 : 0);
    // Without declared SQL the definition stays as it was built, which is what tells a plain grid
    // from a grid by SQL in the kind filter tests.
    if (declaredSql != nullptr)
        definition->SetDeclaredSQL(declaredSql);
    return BuildBucket(session, folder->GetUserId(), name, type, 0, folder, entityDef, definition)
        ->GetDbId();
}

long PickerTest::Item(AdSessionPtr session, long parent, const wchar_t *name, int type) {
    AdBucketPtr folder = GetBucket(session, parent);
    return BuildBucket(session, folder->GetUserId(), name, type, 0, folder, nullptr, nullptr, 0)
        ->GetDbId();
}

long PickerTest::PublicId() { return GetPublicTopFolder(Session())->GetDbId(); }

std::wstring PickerTest::PersonalLabel() {
    return std::wstring(GetPersonalFolderNameFromResource());
}

std::wstring PickerTest::PublicLabel() { return std::wstring(GetPublicFolderNameFromResource()); }

// The definition is only in memory; it reaches the store when a dialog or Save writes it.
AdQueryDefPtr PickerTest::Definition(const wchar_t *sql, int chart) {
    AdQueryDefPtr definition = BuildQueryDef(Session(), GetEntityDef(Session(), L"Defect"), chart);
    definition->SetDeclaredSQL(sql);
    return definition;
}

CString PickerTest::DeclaredSqlOf(long id) {
    AdQueryDefPtr stored = GetBucket(Session(), id)->GetQueryDef();
    return stored ? stored->GetDeclaredSQL() : CString(L"(none)");
}

INT_PTR PickerTest::Run(CDialog &dialog, int treeId,
                        const std::function<void(HWND dialog, const TreeView &tree)> &act) {
    bool shown = false;
    // Queued before DoModal because that call returns only when the dialog has ended. A failed
    // ASSERT inside `act` leaves only that function; the statements after Run still execute.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        shown = true;
        act(request.dialog, TreeView(::GetDlgItem(request.dialog, treeId)));
    });
    INT_PTR answer = dialog.DoModal();
    EXPECT_TRUE(shown) << "the dialog was not shown";
    return answer;
}

// The output ends with a newline and is empty when no item has the id.
std::string PickerTest::Row(long id) {
    return Stored("SELECT dbid, type, parent_dbid, name, length(data) FROM buckets WHERE dbid = " +
                  std::to_string(id) + ";");
}

} // namespace picker_test
