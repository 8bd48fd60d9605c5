// The fixture of the item base tests: the desktop client logged on (alice unless a test says
// otherwise) with its stand-in workspace tree, a session of bob beside it, stored folders and
// queries made for a test, and the sqlite3 shell over the sample database.
#pragma once

#include "CPTreeNode.h"
#include "DeskClientFixture.h"

#include <lumarc/CStringText.h>

#include <string>

namespace nodes_test {

// A text as UTF-8, for comparing with what the sqlite3 shell prints.
using lumarc::testing::Utf8;

class NodesTest : public deskclient::testing::ItemTreeTest {
protected:
    void SetUp() override;
    // Drops the store faults a test armed and did not use.
    void TearDown() override;

    // The account the client logs on as.
    virtual std::wstring Login() const { return L"alice"; }

    AdSessionPtr Session() { return m_app->GetSession(); }

    // A new folder or grid query in `parent`, owned by the parent's owner, written with the
    // session given.
    static long Folder(AdSessionPtr session, long parent, const wchar_t *name);
    static long Query(AdSessionPtr session, long parent, const wchar_t *name);

    // The folder "Reports" holding the grid query "Weekly" in the logged-on user's personal
    // folder, which most tests start from; its id.
    long Reports();

    // The node of the entry at `path` (labels from the top down, joined by "\").
    CPTreeNode *Node(const wchar_t *path);

    AdSessionPtr bob_;
};

} // namespace nodes_test
