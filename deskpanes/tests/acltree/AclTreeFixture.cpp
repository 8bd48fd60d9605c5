// The permission-tree fixture (see AclTreeFixture.h).
#include "AclTreeFixture.h"

#include <AdAccessControl.h>
#include <AdBucketMgr.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/userdata/testing/WorkspaceFixture.h"
#include "testing/test_support.h"

namespace acltree::testing {

namespace sample = lumarc::store::sample;

// Builds a permission tree through an administrator session, then lets a test drive the
// permissions dialog in a second, logged-on session. Folders and grants are committed first, so
// the dialog loads them from the store; the two sessions share only folder ids. User input is
// scripted: answers are queued on the driver before the call that blocks on them. The remaining
// helpers turn trees, grid rows and stored permissions into plain values for tests to compare.
void AclTreeTest::SetUp() {
    DeskClientTest::SetUp();
    admin_ = lumarc::metadata::testing::LogOn(sample::kAdmin);
    ASSERT_TRUE(admin_);
    publicTop_ = GetPublicTopFolder(admin_);
    projects_ = MakeFolder(publicTop_, L"Projects");
    // Made out of alphabetical order on purpose of the comparison: FullTree expects alpha, Beta,
    // Zeta, so a tree that merely kept this order would not match.
    zeta_ = MakeFolder(projects_, L"Zeta");
    alpha_ = MakeFolder(projects_, L"alpha");
    beta_ = MakeFolder(projects_, L"Beta");
    deep_ = MakeFolder(beta_, L"Deep");
    Grant(projects_,
          {{L"Engineering", AD_PERMISSION_READ_ONLY}, {L"QA", AD_PERMISSION_READ_WRITE}});
    Grant(beta_, {{L"Engineering", AD_PERMISSION_NO_ACCESS},
                  {L"Support", AD_PERMISSION_LIMITED_READ},
                  {L"QA", AD_PERMISSION_CHANGE}});
    Grant(zeta_, {{L"QA", AD_PERMISSION_NO_ACCESS}});
}

AdBucketPtr AclTreeTest::MakeFolder(AdBucketPtr parent, const wchar_t *name) {
    AdBucketPtr made = BuildBucket(admin_, parent->GetUserId(), name, AD_BUCKET_TYPE_FOLDER, 0,
                                   parent, nullptr, nullptr, 0);
    // A failure is recorded but does not stop the test, because a fatal assertion cannot be used
    // in a function returning a value; callers may get null.
    EXPECT_TRUE(made) << "folder not made: " << lumarc::text::ToUtf8(name);
    return made;
}

AdBucketPtr AclTreeTest::MakeFolderStoredEarlier(AdBucketPtr parent, const std::string &sqlName) {
    AdBucketPtr made = MakeFolder(parent, L"Named by the shell");
    if (!made)
        return made;
    // The row is changed directly in the database, bypassing the store's name check. sqlName goes
    // in unquoted, so 'bell' || char(7) is evaluated by SQLite; -bail makes a failing statement
    // end the shell with an error status.
    const lumarc::testing::ProcessResult renamed = lumarc::testing::RunProcess(
        {"sqlite3", "-bail",
         lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase).string()},
        "UPDATE buckets SET name = " + sqlName +
            " WHERE dbid = " + std::to_string(made->GetDbId()) + ";");
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    return made;
}

void AclTreeTest::Grant(AdBucketPtr item,
                        std::initializer_list<std::pair<const wchar_t *, int>> grants) {
    AdFolderPtr folder = AdWorkspaceMgr::Get(admin_)->LookupFolder(item->GetDbId());
    folder->AddPermissions(lumarc::userdata::testing::PermissionSet(admin_, folder, grants));
    folder->CommitPermissions();
}

void AclTreeTest::WithDialog(const std::wstring &login,
                             const std::function<void(AclWkspace &)> &act, AdBucketPtr folder) {
    ASSERT_TRUE(LogOn(login));
    AdSessionPtr session = m_app->GetSession();
    // The caller's folder belongs to the administrator's session, so it is looked up again by id
    // in the session of the person logged on.
    AdBucketPtr item = GetBucket(session, (folder ? folder : projects_)->GetDbId());
    ASSERT_TRUE(item);
    AclWkspace dialog(session, item, &Frame());
    bool shown = false;
    // Queued before DoModal, which does not return until the dialog closes. The lambda refers to
    // locals of this call and must not stay queued after it.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        shown = request.templateId == IDD_ACL_WKSPACE;
        // A failed ASSERT inside act returns from act only, so the closing steps below still run.
        act(dialog);
        // Leaving: a pending change is discarded ("Discard Changes?" answered Yes).
        m_driver.dialogActions.push_front([](const lumarc::mfc::DialogRequest &question) {
            lumarc::mfc::ClickButton(question.dialog, IDOK);
        });
        lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
    });
    dialog.DoModal();
    // Without a pending change no question appears and its queued answer is left over; it would
    // otherwise answer a dialog of a later call.
    m_driver.dialogActions.clear();
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(shown) << "the permissions dialog was not shown";
}

namespace {

// Siblings are walked by the loop and children by recursion, so each item is followed by its whole
// subtree. Deep, at depth 2 under Projects and Beta, gets four blanks.
void AppendItems(const CTreeCtrl &tree, HTREEITEM item, int depth, std::string &text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        text += std::string(2 * depth, ' ') +
                lumarc::text::ToUtf8(static_cast<const wchar_t *>(tree.GetItemText(item))) + "\n";
        AppendItems(tree, tree.GetChildItem(item), depth + 1, text);
    }
}

} // namespace

std::string AclTreeTest::TreeText(const CTreeCtrl &tree) {
    std::string text;
    AppendItems(tree, tree.GetRootItem(), 0, text);
    return text;
}

// Within a folder the group lines come before the subfolders, and a group without a permission of
// its own there has no line: Support appears under Beta but not under Projects.
std::string AclTreeTest::FullTree(const char *engineering) {
    return std::string("Projects\n"
                       "  Engineering:") +
           engineering +
           "\n"
           "  QA:Read-Write\n"
           "  alpha\n"
           "  Beta\n"
           "    Engineering:No-Access\n"
           "    QA:Change-Permission\n"
           "    Support:Read-Limited\n"
           "    Deep\n"
           "  Zeta\n"
           "    QA:No-Access\n";
}

HTREEITEM AclTreeTest::FindItem(const CTreeCtrl &tree,
                                std::initializer_list<const wchar_t *> labels) {
    HTREEITEM item = nullptr;
    HTREEITEM candidates = tree.GetRootItem();
    for (const wchar_t *label : labels) {
        // Cleared for each label so that a match from the level above cannot pass for one here.
        // For {Projects, Zeta} the first pass searches the roots, the second the children of
        // Projects; the first equal label wins.
        item = nullptr;
        for (HTREEITEM at = candidates; at != nullptr; at = tree.GetNextSiblingItem(at)) {
            if (tree.GetItemText(at) == label) {
                item = at;
                break;
            }
        }
        if (item == nullptr)
            return nullptr;
        candidates = tree.GetChildItem(item);
    }
    return item;
}

void AclTreeTest::Click(CTreeCtrl &tree, HTREEITEM item) {
    ASSERT_NE(item, nullptr);
    tree.EnsureVisible(item);
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.GetSafeHwnd(), item));
    lumarc::mfc::PumpMessages();
}

ROWCOL AclTreeTest::GroupRow(AclWkspace &dialog, const wchar_t *group) {
    CGXGridWndder &grid = dialog.GetGrid();
    // Group rows count from 1, which leaves 0 free to mean that no row was found. Column 2 holds
    // the group name, column 1 the change mark.
    for (ROWCOL row = 1; row <= grid.GetGroupCount(); ++row) {
        if (grid.GetValueRowCol(row, 2) == group)
            return row;
    }
    return 0;
}

void AclTreeTest::SetPermissionInGrid(AclWkspace &dialog, const wchar_t *group, UINT command) {
    ROWCOL row = GroupRow(dialog, group);
    ASSERT_NE(row, 0u) << "no grid row for the group";
    HWND grid = dialog.GetGrid().GetSafeHwnd();
    ASSERT_TRUE(lumarc::grid::ClickGridCell(grid, row, 2));
    // The answer must be waiting before the right click, as the menu is answered while it is open.
    // An empty queue afterwards shows that the menu really took it.
    m_driver.popupMenuAnswers.push_back(command);
    ASSERT_TRUE(lumarc::grid::RightClickGridCell(grid, row, 2));
    lumarc::mfc::PumpMessages();
    ASSERT_TRUE(m_driver.popupMenuAnswers.empty()) << "no context menu was shown";
}

int AclTreeTest::EntryIndex(CWnd &dialog, int listId, const wchar_t *text) {
    auto *list = static_cast<CComboBox *>(dialog.GetDlgItem(listId));
    // A missing control gives -1 just as a missing entry does. An empty text is a valid search: it
    // finds the blank entry that stands for all groups.
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CString entry;
        list->GetLBText(i, entry);
        if (entry == text)
            return i;
    }
    return -1;
}

long AclTreeTest::GroupId(const wchar_t *name) const {
    // The group must exist, since the lookup result is used unchecked.
    return AdAccessControlMgr::Get(admin_)->GetGroupByName(name)->GetDbId();
}

std::string AclTreeTest::StoredKinds(AdBucketPtr folder, const wchar_t *group) const {
    // Reads the database rather than the dialog's folder object, so a pending change does not
    // show. Engineering's read-only grant on Projects gives "2" and a line end; no stored row
    // gives an empty string.
    return Stored("SELECT kind FROM folder_permissions WHERE folder_dbid = " +
                  std::to_string(folder->GetDbId()) +
                  " AND group_dbid = " + std::to_string(GroupId(group)) + " ORDER BY kind;");
}

} // namespace acltree::testing
