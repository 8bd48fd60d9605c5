// The tool-help pop-up: shown at its point over its owner and reported to the UI driver, closed
// by the person in each of the ways a person closes it, and gone with its owner. The object
// deletes itself each time (the leak checker of the test build would see one that did not).
#include "LMToolHelpDlg.h"

#include "lumarc/mfc/user_actions.h"
#include "lumarc/ui_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using lumarc::mfc::PopupWindowRequest;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

class ToolHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner_.CreateEx(0, nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                    400, 300, nullptr, nullptr));
        ASSERT_TRUE(child_.CreateEx(0, nullptr, L"view", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                                    owner_.GetSafeHwnd(), nullptr));
    }
    void TearDown() override {
        if (::IsWindow(owner_.GetSafeHwnd()))
            owner_.DestroyWindow();
    }

    // Shows a pop-up over the child window; its handle, or null when none was shown.
    HWND Show(const CString &text) {
        size_t before = driver_.popupWindows.size();
        if (!(new LMToolHelpDlg(&child_))->Create(CPoint(120, 80), text))
            return nullptr;
        EXPECT_EQ(driver_.popupWindows.size(), before + 1);
        return driver_.popupWindows.back().window;
    }

    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
    CWnd owner_;
    CWnd child_;
};

TEST_F(ToolHelpTest, ShowsTheTextAtThePointOwnedByTheTopLevelWindow) {
    HWND popup = Show(L"Resolve: marks the record as fixed.\nAsks for a resolution.");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(::IsWindowVisible(popup));
    EXPECT_EQ(::GetWindow(popup, GW_OWNER), owner_.GetSafeHwnd());
    RECT rect{};
    ::GetWindowRect(popup, &rect);
    EXPECT_EQ(rect.left, 120);
    EXPECT_EQ(rect.top, 80);
    EXPECT_GE(rect.right - rect.left, 35 * 7) << "wide enough for the longest line";
    EXPECT_GE(rect.bottom - rect.top, 2 * 16);
    wchar_t text[128] = {};
    ::GetDlgItemTextW(popup, LMToolHelpDlg::kTextId, text, 128);
    EXPECT_EQ(std::wstring(text), L"Resolve: marks the record as fixed.\nAsks for a resolution.");
    const PopupWindowRequest &request = driver_.popupWindows.back();
    EXPECT_EQ(request.text, text);
    EXPECT_EQ(request.point.x, 120);
    EXPECT_EQ(request.point.y, 80);
    ::SendMessageW(popup, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(popup));
}

TEST_F(ToolHelpTest, ThePersonClosesItWithAKeyOrAClick) {
    const std::pair<const char *, std::function<void(HWND)>> ways[] = {
        {"Escape", [](HWND popup) { lumarc::mfc::PressKey(popup, VK_ESCAPE); }},
        {"Enter", [](HWND popup) { lumarc::mfc::PressKey(popup, VK_RETURN); }},
        {"a click", [](HWND popup) { ::SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, 0); }},
    };
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        HWND popup = Show(L"Help text");
        ASSERT_NE(popup, nullptr);
        close(popup);
        EXPECT_FALSE(::IsWindow(popup));
    }
    // Another key leaves it open.
    HWND popup = Show(L"Help text");
    lumarc::mfc::PressKey(popup, VK_DOWN);
    EXPECT_TRUE(::IsWindow(popup));
}

TEST_F(ToolHelpTest, TheDriverMayCloseItAndTheOwnerTakesItAlong) {
    driver_.popupWindowActions.push_back([](const PopupWindowRequest &request) {
        lumarc::mfc::PressKey(request.window, VK_ESCAPE);
    });
    HWND closed = Show(L"Closed by the driver");
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(::IsWindow(closed));

    HWND left = Show(L"Left open");
    ASSERT_TRUE(::IsWindow(left));
    owner_.DestroyWindow();
    EXPECT_FALSE(::IsWindow(left));
}

TEST_F(ToolHelpTest, AnEmptyTextShowsNothing) {
    EXPECT_EQ(Show(L""), nullptr);
    EXPECT_TRUE(driver_.popupWindows.empty());
}

} // namespace
