// The fixture of the workspace pane's tests: the desktop client logged on (alice unless a test
// says otherwise), stored folders and items made for a test through the store as another client
// would make them, and the pane's tree as a person sees it (labels, pictures, open folders).
#pragma once

#include "CWkspTree.h"
#include "DeskClientFixture.h"

#include <lumarc/CStringText.h>

#include <string>
#include <vector>

namespace wksptree_test {

using Labels = std::vector<std::wstring>;

// A text as UTF-8, for comparing with what the sqlite3 shell prints.
using lumarc::testing::Utf8;

class WkspTreeTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    // The account the client logs on as; empty: the test logs on itself.
    virtual std::wstring Login() const { return L"alice"; }
    AdSessionPtr Session() { return m_app->GetSession(); }
    CWkspTree &Tree() { return Workspace(); }

    // A new stored grid query or chart in the folder `parent`, owned by the folder's owner: a
    // definition on defects showing the headline (a chart's too). Folders and other items are
    // made with the client fixture's makers.
    long Query(long parent, const wchar_t *name, int type = AD_BUCKET_TYPE_QUERY);
    long PersonalId() { return Personal(Session()); }

    // The client logs off and on again (the tree is filled anew), remembering no open folders.
    void Refill();

    // The entry at `path` below the root without opening anything; null when not shown.
    HTREEITEM Shown(const std::wstring &path);
    std::wstring Label(HTREEITEM entry);
    int Image(HTREEITEM entry);
    bool Expanded(HTREEITEM entry);
    // A person closes (or opens) the folder with its expand button.
    void Toggle(HTREEITEM entry);
    // A person closes the folder and opens it again: the tree compares it with the store.
    void Reopen(HTREEITEM entry);
    // Forgets the open folders every database's tree remembered (tests share the settings).
    static void ForgetSavedFolders();
    // The remembered open folders of the database `valueName` ("set:=database"); "(none)".
    static std::wstring SavedFolders(const std::wstring &valueName);

    // The item objects of the entry's children, in order.
    std::vector<CPTreeNode *> ChildNodes(HTREEITEM entry);
};

} // namespace wksptree_test
