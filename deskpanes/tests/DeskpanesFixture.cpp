// The fixture of deskpanes' tests (see DeskpanesFixture.h).
#include "DeskpanesFixture.h"

#include "DeskClientFixture.h"

#include "CPTreeNode.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>

namespace deskpanes_test {

BOOL SessionTree::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra,
                           AFX_CMDHANDLERINFO *pHandlerInfo) {
    // A request without a pointer has nowhere to put the session, so it is not answered here and
    // goes on to the tree control's own routing.
    if (nID == UM_GETSESSION && nCode == 0 && pExtra != nullptr) {
        *static_cast<AdSessionPtr *>(pExtra) = m_session;
        return TRUE;
    }
    return CTreeCtrl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void DeskpanesTest::SetUp() {
    WorkspaceTest::SetUp();
    installed_ = std::make_unique<lumarc::mfc::ScopedUiDriver>(&driver_);
    ASSERT_TRUE(deskclient::testing::StartClient(host_));
    tree_ = std::make_unique<SessionTree>(alice_);
    CPTreeNode::m_pWorkspaceTree = tree_.get();
    CUtils::Initialize();
}

void DeskpanesTest::TearDown() {
    // Undoes SetUp in reverse order: the library terminates while the tree, the host and the UI
    // driver still exist, and the shared tree pointer is cleared before its tree is destroyed, so
    // it never dangles.
    CUtils::Terminate();
    CPTreeNode::m_pWorkspaceTree = nullptr;
    tree_.reset();
    deskclient::testing::EndClient(host_);
    installed_.reset();
}

AdEntityDef *DeskpanesTest::Defects() { return GetEntityDef(alice_, L"Defect"); }

std::vector<std::wstring> DeskpanesTest::Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto &box : driver_.messageBoxes)
        texts.push_back(box.text);
    return texts;
}

} // namespace deskpanes_test
