// The workspace pane tests' fixture (see WkspTreeFixture.h).
#include "WkspTreeFixture.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <CPRegistry.h>
#include <winreg.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace wksptree_test {

// Gives each test a client without remembered open folders, stores items through the session, and
// reads or clicks the live tree control. The remembered folders are cleared before the base class
// starts the client. A fatal failure in the base SetUp only returns from that function, hence the
// check before logging on. Refill fills the tree anew, so entries and node pointers taken earlier
// must be looked up again.
void WkspTreeTest::SetUp() {
    ForgetSavedFolders();
    DeskClientTest::SetUp();
    if (HasFatalFailure() || Login().empty())
        return;
    ASSERT_TRUE(LogOn(Login()));
}

// The login name is copied first because it comes from the session that LogOff ends. Clearing
// between logoff and logon keeps anything saved by the logoff from reopening folders.
void WkspTreeTest::Refill() {
    const std::wstring login(Session()->GetSessionUserLoginName());
    m_app->LogOff();
    ForgetSavedFolders();
    ASSERT_TRUE(LogOn(login));
}

long WkspTreeTest::Query(long parent, const wchar_t *name, int type) {
    AdBucketPtr folder = GetBucket(Session(), parent);
    AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
    AdQueryDefPtr definition =
        BuildQueryDef(Session(), defects, type == AD_BUCKET_TYPE_CHART ? 1 : 0);
    definition->BuildField(L"headline");
    // The new item takes the folder's owner, not the session's user, so one placed in the public
    // folder belongs to no single person.
    return BuildBucket(Session(), folder->GetUserId(), name, type, 0, folder, defects, definition)
        ->GetDbId();
}

HTREEITEM WkspTreeTest::Shown(const std::wstring &path) {
    HTREEITEM entry = Tree().GetRootEntry();
    size_t start = 0;
    while (entry != nullptr && start <= path.size()) {
        // For L"A\\b" the first pass takes 0 to 1 and moves start to 2; the second finds no
        // separator, takes 2 to 3 and sets start to 4, past the size, which ends the walk.
        const size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring label = path.substr(start, end - start);
        HTREEITEM found = nullptr;
        for (HTREEITEM child = Tree().GetChildItem(entry); child != nullptr && found == nullptr;
             child = Tree().GetNextSiblingItem(child))
            if (Label(child) == label)
                found = child;
        // A missing label makes this null and stops the walk; among equal labels the first sibling
        // wins.
        entry = found;
        start = end + 1;
    }
    return entry;
}

std::wstring WkspTreeTest::Label(HTREEITEM entry) {
    return entry != nullptr ? std::wstring(Tree().GetItemText(entry)) : std::wstring();
}

int WkspTreeTest::Image(HTREEITEM entry) {
    // Starting at -1 keeps a failed lookup from passing as picture 0.
    int image = -1;
    int selected = -1;
    Tree().GetItemImage(entry, image, selected);
    EXPECT_EQ(image, selected) << "an entry shows one picture, selected or not";
    return image;
}

bool WkspTreeTest::Expanded(HTREEITEM entry) {
    return (Tree().GetItemState(entry, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void WkspTreeTest::Toggle(HTREEITEM entry) {
    ASSERT_NE(entry, nullptr);
    // The click needs the button on screen, so the entry is scrolled into view first.
    Tree().EnsureVisible(entry);
    ASSERT_TRUE(lumarc::mfc::ClickTreeButton(Tree().GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
}

void WkspTreeTest::Reopen(HTREEITEM entry) {
    // On a closed folder the two clicks would open and then close it, so the state is checked
    // before and between them.
    ASSERT_TRUE(Expanded(entry));
    Toggle(entry);
    ASSERT_FALSE(Expanded(entry));
    Toggle(entry);
}

namespace {

constexpr wchar_t kSavedFoldersKey[] = L"Workspace\\LastFolderName";

} // namespace

void WkspTreeTest::ForgetSavedFolders() {
    const std::wstring key = std::wstring(CPRegistry::SettingsRoot()) + L"\\" + kSavedFoldersKey;
    // The result is ignored because the key may not exist yet.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

std::wstring WkspTreeTest::SavedFolders(const std::wstring &valueName) {
    CPRegistry settings;
    settings.PushDirectory(kSavedFoldersKey);
    CString text;
    if (!settings.GetValue(valueName.c_str(), text))
        return L"(none)";
    return std::wstring(text);
}

// Entries without an item object, such as the placeholder, give null, so positions still match the
// children shown.
std::vector<CPTreeNode *> WkspTreeTest::ChildNodes(HTREEITEM entry) {
    std::vector<CPTreeNode *> nodes;
    for (HTREEITEM child = Tree().GetChildItem(entry); child != nullptr;
         child = Tree().GetNextSiblingItem(child))
        nodes.push_back(Tree().NodeOf(child));
    return nodes;
}

} // namespace wksptree_test
