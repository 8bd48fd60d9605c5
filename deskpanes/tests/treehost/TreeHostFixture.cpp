// The fixture of the workspace tree's host tests (see TreeHostFixture.h).
#include "TreeHostFixture.h"

#include "CPTreeNode.h"

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdBucketMgr.h>
#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmquery.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <vector>

namespace treehost_test {
namespace {

namespace sample = lumarc::store::sample;

// A grid query on defects with the record id, the id and a headline whose label needs quoting,
// finding the crash and the typo defect.
long DefectQueryItem(AdSessionPtr session, long folderId, const wchar_t *name) {
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    query->BuildField(L"dbid");
    query->BuildField(L"id");
    // The quotes are part of the label text, which lets tests see how a label with such characters
    // is written out.
    query->BuildField(L"headline")->SetLabel(L"Title \"short\"");
    const sample::SampleInstallation &installation = lumarc::store::testing::SampleStore();
    // The filter starts with one value and AddValue appends the second, so the IN comparison
    // accepts a record whose id equals either of them.
    query->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, installation.crashDefect.c_str())
        ->AddValue(installation.typoDefect.c_str());
    AdBucketPtr folder = GetBucket(session, folderId);
    // The new item takes its owner from the folder, so it belongs to whoever owns the place it is
    // put in. Its id is returned because it can be used to fetch the item again in another
    // session.
    return BuildBucket(session, folder->GetUserId(), name, AD_BUCKET_TYPE_QUERY, 0, folder, defect,
                       query)
        ->GetDbId();
}

} // namespace

// The items are created as alice whoever is asked for, and the change to another login comes
// afterwards. For "bob" that means logging on as alice, creating, logging off and logging on
// again. The function returns nothing because ASSERT_TRUE can be used just in void functions.
void TreeHostTest::Start(const std::wstring &login) {
    ASSERT_TRUE(LogOn(L"alice"));
    AdSessionPtr alice = Session();
    const long personal = Personal(alice);
    const long publicTop = PublicId();

    m_mine = DefectQueryItem(alice, personal, L"Mine");
    Query(personal, L"Trend", AD_BUCKET_TYPE_CHART);
    Item(personal, L"Summary", AD_BUCKET_TYPE_REPORT);
    Item(personal, L"Layout", AD_BUCKET_TYPE_REPORT_FORMAT);
    m_reports = Folder(personal, L"Reports");
    m_openDefects = Query(m_reports, L"Open defects");
    Folder(personal, L"Empty");
    // The innermost call runs first: "Deep" is created, then "Inner" inside it, then the query
    // inside that, and the id of the query is kept.
    m_buried = Query(Folder(Folder(personal, L"Deep"), L"Inner"), L"Buried");
    m_shared = Folder(publicTop, L"Shared");
    m_allDefects = Query(m_shared, L"All defects");
    m_eastern = Query(m_shared, L"Eastern");
    AdBucketPtr eastern = GetBucket(alice, m_eastern);
    // The item is created here like the others and then handed to the second site; Update has to
    // follow to store the change.
    eastern->SetMastership(alice->LookupReplicaByName(sample::kSecondSite));
    eastern->Update();
    CDWordArray startUp;
    startUp.Add(static_cast<DWORD>(m_mine));
    AdBucketMgr(alice).UpdateStartUpArrayBucket(startUp);

    if (login != L"alice") {
        m_app->LogOff();
        ASSERT_TRUE(LogOn(login));
    }
    // The tree is filled again as the host fills it at logon.
    Tree().EmptyTree();
    // The tree is emptied first, so entries from the earlier filling do not remain beside those
    // read for the current session.
    Tree().InitTree(Session());
    lumarc::mfc::PumpMessages();
    ASSERT_NE(Tree().GetPersonalFolderEntry(), nullptr);
    ASSERT_NE(Tree().GetPublicFolderEntry(), nullptr);
}

// Opens the path, then selects by a real click, so the tree's own mouse and selection handling
// runs. A path that cannot be opened gives null without a failure of its own, which is why callers
// check the result.
HTREEITEM TreeHostTest::Select(const std::wstring &path) {
    HTREEITEM entry = OpenEntry(path);
    if (entry == nullptr)
        return nullptr;
    Tree().EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::ClickTreeItem(TreeWindow(), entry));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Tree().GetSelectedItem(), entry);
    return entry;
}

int TreeHostTest::Command(UINT id) {
    // The id goes into the low word; a zero high word and a zero second parameter are the form of
    // a menu command, with no control behind it.
    const int handled = Tree().OnCommandPublic(MAKEWPARAM(id, 0), 0);
    lumarc::mfc::PumpMessages();
    return handled;
}

bool TreeHostTest::PickFromMenu(HTREEITEM entry, UINT id) {
    bool offered = false;
    // The choice is queued before the click, because the menu asks for it while the click is still
    // being handled.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        const UINT state = ::GetMenuState(request.menu, id, MF_BYCOMMAND);
        // GetMenuState gives -1 for an id that is not in the menu, so both a missing and a greyed
        // command count as not offered.
        offered = state != UINT(-1) && (state & MF_GRAYED) == 0;
        // Returning 0 closes the menu without a choice.
        return offered ? id : 0u;
    });
    Tree().EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(TreeWindow(), entry));
    lumarc::mfc::PumpMessages();
    // If no menu came up, the callback is still queued and refers to locals of this call, so it
    // must not outlive it.
    m_driver.popupMenuChoices.clear();
    return offered;
}

// Walks the tree with a list of entries still to visit instead of recursion. Just the entries
// present in the tree are counted; the contents of unread folders are not, and neither is the root
// entry itself.
int TreeHostTest::EntriesWithId(long id) {
    int count = 0;
    std::vector<HTREEITEM> pending{Tree().GetRootEntry()};
    while (!pending.empty()) {
        HTREEITEM entry = pending.back();
        pending.pop_back();
        for (HTREEITEM child = Tree().GetChildItem(entry); child != nullptr;
             child = Tree().GetNextSiblingItem(child)) {
            pending.push_back(child);
            // An entry may have no node, so the pointer is tested before its id is read.
            if (CPTreeNode *node = Tree().NodeOf(child);
                node != nullptr && node->GetBucketID() == id)
                ++count;
        }
    }
    return count;
}

} // namespace treehost_test
