// Message boxes go to the one UiDriver (or answer their default button), and the application
// object's start-up and shut-down.
#include <afxwin.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// With no driver installed, the answer comes from the MB_DEFBUTTON bits and the button set alone.
// The icon bits must not disturb it, so some rows mix them in.
TEST(MessageBox, WithoutADriverTheDefaultButtonAnswers) {
    ASSERT_EQ(lumarc::mfc::GetUiDriver(), nullptr);
    // MB_DEFBUTTON3 names a button only where the set has three: MB_YESNOCANCEL gives IDCANCEL,
    // while MB_YESNO has two buttons, so the choice falls back to the first, IDYES.
    const std::pair<UINT, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AfxMessageBox(L"question", c.first), c.second) << std::hex << c.first;
        EXPECT_EQ(MessageBoxW(nullptr, L"question", L"caption", c.first), c.second);
    }
}

TEST(MessageBox, EveryRequestReachesTheDriverWithWhatWasAsked) {
    // Declared outside the block so that its records can still be read after the installation has
    // ended.
    RecordingUiDriver driver;
    {
        ScopedUiDriver installed(&driver);
        // Two answers serve four boxes. Once they are used up, the last two calls get their
        // default buttons: IDCANCEL through MB_DEFBUTTON2, then IDOK.
        driver.messageBoxAnswers = {IDNO, IDRETRY};
        EXPECT_EQ(AfxMessageBox(L"Delete \u00E9\U0001F600?", MB_YESNO | MB_ICONQUESTION, 77), IDNO);
        EXPECT_EQ(AfxMessageBox(400, MB_RETRYCANCEL), IDRETRY);
        EXPECT_EQ(AfxMessageBox(401, MB_OKCANCEL | MB_DEFBUTTON2, 5), IDCANCEL);
        // The owner is an arbitrary number, not a window; it is only compared with the recorded
        // request below.
        EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(8), L"raw", nullptr, MB_OK), IDOK);
    }
    EXPECT_EQ(lumarc::mfc::GetUiDriver(), nullptr);

    ASSERT_EQ(driver.messageBoxes.size(), 4u);
    const auto &first = driver.messageBoxes[0];
    EXPECT_EQ(first.text, L"Delete \u00E9\U0001F600?");
    EXPECT_EQ(first.caption, AfxGetAppName());
    EXPECT_EQ(first.type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(first.helpId, 77u);
    EXPECT_EQ(first.stringId, 0u);
    const auto &byId = driver.messageBoxes[1];
    EXPECT_EQ(byId.text, L"Program: own text");
    EXPECT_EQ(byId.stringId, 400u);
    // Without a help id of its own, a box asked for by string id gets 0x30000 plus that id, here
    // 0x30190. The next request passed 5 and keeps it.
    EXPECT_EQ(byId.helpId, 0x30000u + 400u);
    EXPECT_EQ(driver.messageBoxes[2].helpId, 5u);
    const auto &raw = driver.messageBoxes[3];
    // A null caption is recorded as "Error", whereas AfxMessageBox supplied the application's
    // name.
    EXPECT_EQ(raw.caption, L"Error");
    EXPECT_EQ(raw.owner, reinterpret_cast<HWND>(8));
}

class CTestApp : public CWinApp {
public:
    explicit CTestApp(LPCTSTR name, BOOL initResult, int exitStatus)
        : CWinApp(name), initResult_(initResult), exitStatus_(exitStatus) {}
    BOOL InitInstance() override {
        ++initCalls;
        // Leaves the status where a quit message would have put it; the base ExitInstance, called
        // below, returns it as the exit status.
        AfxGetThreadState()->m_msgCur.wParam = static_cast<WPARAM>(exitStatus_);
        return initResult_;
    }
    int ExitInstance() override {
        ++exitCalls;
        return CWinApp::ExitInstance();
    }
    int initCalls = 0;
    int exitCalls = 0;

private:
    BOOL initResult_;
    int exitStatus_;
};

TEST(Application, StartUpRunsInitInstanceThenExitInstanceForTheExitStatus) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    // A copy, because constructing a CTestApp changes the name held in the module state.
    CString savedName = state->m_lpszCurrentAppName;
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(lumarc::mfc::RunApplication(), -1) << "no application object";
    {
        CTestApp app(L"Test \u00C4pp", FALSE, 3);
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(AfxGetAppName(), L"Test \u00C4pp");
        EXPECT_EQ(lumarc::mfc::RunApplication(), 3);
        EXPECT_EQ(app.initCalls, 1);
        EXPECT_EQ(app.exitCalls, 1) << "ExitInstance runs even when InitInstance fails";
        EXPECT_EQ(app.m_hInstance, GetModuleHandleW(nullptr));
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        // No window is created and no quit message posted here, so the run has to end by itself.
        CTestApp app(nullptr, TRUE, 0);
        EXPECT_EQ(lumarc::mfc::RunApplication(), 0);
        EXPECT_EQ(app.exitCalls, 1);
        ASSERT_NE(app.m_pszAppName, nullptr);
        EXPECT_STREQ(app.m_pszAppName, app.m_pszExeName)
            << "a nameless app takes the program's name";
    }
    AfxGetThreadState()->m_msgCur.wParam = 0;
    // The state holds a heap string released with free, so its replacement must come from wcsdup.
    std::free(const_cast<wchar_t *>(state->m_lpszCurrentAppName));
    state->m_lpszCurrentAppName = ::wcsdup(savedName);
}

} // namespace
