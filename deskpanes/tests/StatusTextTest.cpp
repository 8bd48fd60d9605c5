// The status-line helper: the text reaches the host's main window, and nothing happens without one.
#include "StatusText.h"
#include "TestHost.h"

#include <gtest/gtest.h>

namespace {

using deskpanes_test::HostScope;

TEST(StatusText, GoesToTheMainWindowAsItsMessageString) {
    {
        HostScope host;
        SetStatusText(L"Running Open Defects");
        auto seen = host.app().Received(WM_SETMESSAGESTRING);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].wParam, 0u);
        EXPECT_STREQ(seen[0].text.GetString(), L"Running Open Defects");
    }
    // No application main window: no crash, nothing sent.
    ASSERT_EQ(AfxGetMainWnd(), nullptr);
    SetStatusText(L"nobody listens");
}

} // namespace
