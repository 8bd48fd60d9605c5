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

AdQueryDefPtr DefectQuery(AdSessionPtr session, int chart) {
    AdQueryDefPtr query = BuildQueryDef(session, GetEntityDef(session, L"Defect"), chart);
    query->BuildField(L"dbid");
    query->BuildField(L"id");
    query->BuildField(L"headline")->SetLabel(L"Title \"short\"");
    const sample::SampleInstallation &installation = lumarc::store::testing::SampleStore();
    query->BuildFilter(nullptr, L"id", AD_COMP_OP_IN, installation.crashDefect.c_str())
        ->AddValue(installation.typoDefect.c_str());
    return query;
}

long Item(AdSessionPtr session, long owner, AdBucketPtr folder, const wchar_t *name, int type) {
    AdQueryDefPtr query;
    if (type == AD_BUCKET_TYPE_QUERY || type == AD_BUCKET_TYPE_CHART)
        query = DefectQuery(session, type == AD_BUCKET_TYPE_CHART);
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdBucketPtr made = BuildBucket(session, owner, name, type, 0, folder, defect, query);
    return made ? made->GetDbId() : 0;
}

AdBucketPtr NewFolder(AdSessionPtr session, long owner, AdBucketPtr parent, const wchar_t *name) {
    return BuildBucket(session, owner, name, AD_BUCKET_TYPE_FOLDER, 0, parent, nullptr, nullptr, 0);
}

} // namespace

void TreeHostTest::Start(const std::wstring &login) {
    ASSERT_TRUE(LogOn(L"alice"));
    AdSessionPtr alice = Session();
    const long me = alice->GetSessionUserId();
    AdBucketPtr personal = GetBucket(alice, Personal(alice));
    AdBucketPtr publicTop = GetPublicTopFolder(alice);
    ASSERT_TRUE(personal && publicTop);

    m_mine = Item(alice, me, personal, L"Mine", AD_BUCKET_TYPE_QUERY);
    Item(alice, me, personal, L"Trend", AD_BUCKET_TYPE_CHART);
    Item(alice, me, personal, L"Summary", AD_BUCKET_TYPE_REPORT);
    Item(alice, me, personal, L"Layout", AD_BUCKET_TYPE_REPORT_FORMAT);
    AdBucketPtr reports = NewFolder(alice, me, personal, L"Reports");
    m_reports = reports->GetDbId();
    m_openDefects = Item(alice, me, reports, L"Open defects", AD_BUCKET_TYPE_QUERY);
    NewFolder(alice, me, personal, L"Empty");
    AdBucketPtr inner = NewFolder(alice, me, NewFolder(alice, me, personal, L"Deep"), L"Inner");
    m_buried = Item(alice, me, inner, L"Buried", AD_BUCKET_TYPE_QUERY);
    AdBucketPtr shared = NewFolder(alice, 0, publicTop, L"Shared");
    m_shared = shared->GetDbId();
    m_allDefects = Item(alice, 0, shared, L"All defects", AD_BUCKET_TYPE_QUERY);
    m_eastern = Item(alice, 0, shared, L"Eastern", AD_BUCKET_TYPE_QUERY);
    AdBucketPtr eastern = GetBucket(alice, m_eastern);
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
    Tree().InitTree(Session());
    lumarc::mfc::PumpMessages();
    ASSERT_NE(Tree().GetPersonalFolderEntry(), nullptr);
    ASSERT_NE(Tree().GetPublicFolderEntry(), nullptr);
}

std::wstring TreeHostTest::PersonalLabel() {
    return std::wstring(Tree().GetItemText(Tree().GetPersonalFolderEntry()));
}

std::wstring TreeHostTest::PublicLabel() {
    return std::wstring(Tree().GetItemText(Tree().GetPublicFolderEntry()));
}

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
    const int handled = Tree().OnCommandPublic(MAKEWPARAM(id, 0), 0);
    lumarc::mfc::PumpMessages();
    return handled;
}

bool TreeHostTest::PickFromMenu(HTREEITEM entry, UINT id) {
    bool offered = false;
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        const UINT state = ::GetMenuState(request.menu, id, MF_BYCOMMAND);
        offered = state != UINT(-1) && (state & MF_GRAYED) == 0;
        return offered ? id : 0u;
    });
    Tree().EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(TreeWindow(), entry));
    lumarc::mfc::PumpMessages();
    m_driver.popupMenuChoices.clear();
    return offered;
}

int TreeHostTest::ImageOf(HTREEITEM entry) {
    int image = -1;
    int selected = -1;
    Tree().GetItemImage(entry, image, selected);
    return image;
}

int TreeHostTest::EntriesWithId(long id) {
    int count = 0;
    std::vector<HTREEITEM> pending{Tree().GetRootEntry()};
    while (!pending.empty()) {
        HTREEITEM entry = pending.back();
        pending.pop_back();
        for (HTREEITEM child = Tree().GetChildItem(entry); child != nullptr;
             child = Tree().GetNextSiblingItem(child)) {
            pending.push_back(child);
            if (CPTreeNode *node = Tree().NodeOf(child);
                node != nullptr && node->GetBucketID() == id)
                ++count;
        }
    }
    return count;
}

} // namespace treehost_test
