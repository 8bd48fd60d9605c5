// The shared fixture of tests that drive deskpanes through the headless desktop client: the
// sample installation, a recording UI driver that answers for the person, and the client
// started and (on request) logged on; at the end the client is closed as a person closes it
// and its application object ends.
#pragma once

#include "DeskClientApp.h"

#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace deskclient::testing {

class DeskClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs on to the sample database as that account ("alice" unless told).
    bool LogOn(const std::wstring &login = L"alice");
    // Closes the main window as a person does (the close box), then delivers what was posted.
    void CloseClient();
    CDeskClientFrame &Frame() { return *m_app->GetMainFrame(); }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::wstring> Boxes() const;

    lumarc::mfc::RecordingUiDriver m_driver;
    lumarc::mfc::ScopedUiDriver m_installed{&m_driver};
    std::unique_ptr<CDeskClientApp> m_app;
};

} // namespace deskclient::testing
