// The status-line helper: the text reaches the host's main window, and nothing happens without one.
#include "StatusText.h"
#include "DeskClientFixture.h"

#include <gtest/gtest.h>

namespace {

using deskclient::testing::EndClient;
using deskclient::testing::StartClient;

TEST(StatusText, GoesToTheMainWindowAsItsMessageString) {
    {
        std::unique_ptr<CDeskClientApp> host;
        ASSERT_TRUE(StartClient(host));
        host->GetMainFrame()->m_received.clear();
        SetStatusText(L"Running Open Defects");
        auto seen = host->GetMainFrame()->Received(WM_SETMESSAGESTRING);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].wParam, 0u);
        EXPECT_STREQ(seen[0].text.GetString(), L"Running Open Defects");
        EndClient(host);
    }
    // No application main window: no crash, nothing sent.
    ASSERT_EQ(AfxGetMainWnd(), nullptr);
    SetStatusText(L"nobody listens");
}

} // namespace
