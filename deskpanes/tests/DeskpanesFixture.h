// The fixture of deskpanes' tests on the sample installation: alice's and bob's sessions and
// folders (the shared workspace fixture), the library's open-item list from Initialize to
// Terminate, the desktop client as the host (its main frame records what the library sends it), a
// recording UI driver answering every question, and a
// workspace tree stand-in that hands items alice's session.
#pragma once

#include "CUtils.h"
#include "DeskClientApp.h"

#include <lumarc/ui_driver.h>
#include <lumarc/userdata/testing/WorkspaceFixture.h>

#include <afxcmn.h>

#include <memory>

namespace deskpanes_test {

// Answers the items' session request the way the workspace tree does.
class SessionTree : public CTreeCtrl {
public:
    explicit SessionTree(AdSessionPtr session) : m_session(session) {}
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

private:
    AdSessionPtr m_session;
};

class DeskpanesTest : public lumarc::userdata::testing::WorkspaceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // alice's record type of defects.
    AdEntityDef *Defects();
    // The texts of the message boxes shown so far.
    std::vector<std::wstring> Boxes() const;

    lumarc::mfc::RecordingUiDriver driver_;
    std::unique_ptr<lumarc::mfc::ScopedUiDriver> installed_;
    // The host's main frame, which records the messages the library sends and posts it.
    CDeskClientFrame &Frame() { return *host_->GetMainFrame(); }

    std::unique_ptr<CDeskClientApp> host_;
    std::unique_ptr<SessionTree> tree_;
};

} // namespace deskpanes_test
