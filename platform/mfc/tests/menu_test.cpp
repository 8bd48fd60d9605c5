// Menus as resources and popup menus: templates read from the module's menus file (and rejected
// by the parser and the build's generator alike when malformed), TrackPopupMenu preparing the menu
// through its owner, letting the UiDriver pick and delivering the pick, and the sample view's
// context menu picked by the driver through the main frame's command route.
#include <afxwin.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"
#include "sample_app.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

constexpr UINT IDR_TEST_BAR = 5011;

TEST(MenuTemplates, LoadMenuBuildsTheResourceWithItsStatesAndSubmenus) {
    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(IDR_TEST_BAR));
    ASSERT_EQ(bar.GetMenuItemCount(), 2u);
    EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));
    EXPECT_NE(bar.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, 0u);
    CMenu *file = bar.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemID(0), 100u);
    EXPECT_EQ(file->GetMenuState(100, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    CString text;
    file->GetMenuString(101, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Save && close"));
    EXPECT_EQ(bar.GetSubMenu(1)->GetMenuItemCount(), 0u);

    // The sample popup: separators give 0, submenus and positions past the end -1, and the
    // default item is the one the file marks.
    HMENU loaded = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(sample::IDR_NOTE_POPUP));
    ASSERT_NE(loaded, nullptr);
    HMENU note = GetSubMenu(loaded, 0);
    const UINT ids[] = {sample::ID_NOTE_RENAME, 0, static_cast<UINT>(-1), sample::ID_NOTE_SAVE,
                        static_cast<UINT>(-1)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GetMenuItemID(note, i), ids[i]) << i;
    EXPECT_EQ(GetMenuDefaultItem(note, TRUE, 0), 3u);
    wchar_t save[32];
    GetMenuStringW(note, sample::ID_NOTE_SAVE, save, 32, MF_BYCOMMAND);
    EXPECT_STREQ(save, L"&Save\tCtrl+S");
    // Each load is a menu of its own.
    HMENU second = LoadMenuW(nullptr, MAKEINTRESOURCE(sample::IDR_NOTE_POPUP));
    EXPECT_NE(second, loaded);
    EXPECT_TRUE(DestroyMenu(loaded));
    EXPECT_FALSE(IsMenu(note));
    EXPECT_TRUE(IsMenu(second));
    EXPECT_TRUE(DestroyMenu(second));

    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(4999));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(missing.m_hMenu, nullptr);
    EXPECT_EQ(LoadMenuW(nullptr, L"Named"), nullptr);
    // A CMenu that already holds a menu does not load over it.
    EXPECT_FALSE(bar.LoadMenu(sample::IDR_NOTE_POPUP));
}

TEST(MenuTemplates, MalformedFilesFailInTheParserAndInTheBuild) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"item\t1\t0\tA\n", "outside a menu"},
        {"menu\t1\nitem\t2\t0\tA\n", "no 'end'"},
        {"menu\t1\npopup\t0\tP\nitem\t2\t0\tA\nend\n", "no 'end'"},
        {"menu\t1\nend\nend\n", "outside a menu"},
        {"menu\t1\nend\nmenu\t1\nend\n", "appears twice"},
        {"menu\t0\nend\n", "out of 1..65535"},
        {"menu\t1\nitem\t0\t0\tA\nend\n", "out of 1..65535"},
        {"menu\t1\nitem\t2\t0x10\tA\nend\n", "flags may hold only"},
        {"menu\t1\nitem\t2\tx\tA\nend\n", "bad flags"},
        {"menu\t1\nitem\t2\t0\nend\n", "expected 'item"},
        {"menu\t1\nseparator\tx\nend\n", "alone"},
        {"menu\t1\nitem\t2\t0\tA\\q\nend\n", "unknown escape"},
        {"menu\t1\nbar\nend\n", "unknown record"},
    };
    const std::string dir = lumarc::testing::MakeScratchDir("menus");
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        try {
            lumarc::mfc::ParseMenuTemplates(lumarc::text::FromUtf8(text));
            ADD_FAILURE() << "accepted: " << expected;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        const std::string input = dir + "/bad.mnu";
        lumarc::testing::WriteFile(input, text);
        auto result = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), MFCTEST_MENU_GENERATOR, input, dir + "/bad.cpp"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    }
}

// An owner window that logs the menu messages it gets and greys command 12 whenever a menu is
// prepared.
std::vector<std::pair<UINT, WPARAM>> &OwnerLog() {
    static std::vector<std::pair<UINT, WPARAM>> log;
    return log;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITMENUPOPUP || message == WM_COMMAND) {
        OwnerLog().emplace_back(message, wParam);
        if (message == WM_INITMENUPOPUP)
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), 12, MF_BYCOMMAND | MF_GRAYED);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        OwnerLog().clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PopupOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, L"PopupOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        menu_ = CreatePopupMenu();
        sub_ = CreatePopupMenu();
        AppendMenuW(sub_, MF_STRING, 20, L"Inner");
        AppendMenuW(menu_, MF_STRING, 10, L"Open");
        AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu_, MF_STRING, 12, L"Greyed by the owner");
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), L"More");
    }
    void TearDown() override {
        DestroyMenu(menu_);
        DestroyWindow(owner_);
        lumarc::mfc::PumpMessages();
    }

    std::vector<std::pair<UINT, WPARAM>> Pumped() {
        lumarc::mfc::PumpMessages();
        return OwnerLog();
    }

    HWND owner_ = nullptr;
    HMENU menu_ = nullptr;
    HMENU sub_ = nullptr;
    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
};

using Messages = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(PopupMenuTest, ThePickIsReturnedOrPostedAfterTheOwnerPreparedTheMenu) {
    const auto menuWord = reinterpret_cast<WPARAM>(menu_);
    driver_.popupMenuAnswers = {10};
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON, 30, 40, 0, owner_, nullptr),
              10);
    EXPECT_EQ(Pumped(), (Messages{{WM_INITMENUPOPUP, menuWord}}));
    ASSERT_EQ(driver_.popupMenus.size(), 1u);
    EXPECT_EQ(driver_.popupMenus[0].menu, menu_);
    EXPECT_EQ(driver_.popupMenus[0].owner, owner_);
    EXPECT_EQ(driver_.popupMenus[0].point.x, 30);
    EXPECT_EQ(driver_.popupMenus[0].point.y, 40);

    // Without TPM_RETURNCMD the command arrives as a posted WM_COMMAND after the call.
    OwnerLog().clear();
    driver_.popupMenuAnswers = {10};
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RIGHTBUTTON, 0, 0, 0, owner_, nullptr), TRUE);
    EXPECT_EQ(OwnerLog(), (Messages{{WM_INITMENUPOPUP, menuWord}}));
    EXPECT_EQ(Pumped(), (Messages{{WM_INITMENUPOPUP, menuWord}, {WM_COMMAND, 10}}));

    // A pick inside a submenu opens it first; with TPM_NONOTIFY the owner neither prepares the
    // menu (so 12 stays enabled) nor hears of it.
    OwnerLog().clear();
    driver_.popupMenuAnswers = {20};
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 20);
    EXPECT_EQ(Pumped(), (Messages{{WM_INITMENUPOPUP, menuWord},
                                  {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub_)}}));
    OwnerLog().clear();
    EnableMenuItem(menu_, 12, MF_BYCOMMAND | MF_ENABLED);
    driver_.popupMenuAnswers = {12};
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner_, nullptr), 12);
    EXPECT_EQ(Pumped(), Messages{});
}

TEST_F(PopupMenuTest, AChoiceByTheShownTextFindsTheCommandInSubmenus) {
    AppendMenuW(sub_, MF_STRING, 21, L"Save && &Close\tCtrl+W");
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(menu_, L"Open"), 10u);
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(menu_, L"Save & Close"), 21u);
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(menu_, L"More"), 0u);
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(menu_, L"Missing"), 0u);
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(nullptr, L"Open"), 0u);

    driver_.popupMenuChoices.push_back([](const lumarc::mfc::PopupMenuRequest &request) {
        return lumarc::mfc::MenuCommandByText(request.menu, L"Inner");
    });
    driver_.popupMenuAnswers = {10};
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 20);
    // The choice is used up; the queued answer comes next.
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 10);
}

TEST_F(PopupMenuTest, APickNoPersonCouldMakeDismissesTheMenu) {
    // A greyed item, a separator's 0, a submenu's handle and an id not in the menu.
    const UINT picks[] = {12, 0, static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub_)), 99};
    for (UINT pick : picks) {
        SCOPED_TRACE(pick);
        OwnerLog().clear();
        driver_.popupMenuAnswers = {pick};
        EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
        driver_.popupMenuAnswers = {pick};
        EXPECT_EQ(TrackPopupMenu(menu_, 0, 0, 0, 0, owner_, nullptr), TRUE);
        for (const auto &[message, wParam] : Pumped())
            EXPECT_NE(message, static_cast<UINT>(WM_COMMAND)) << wParam;
    }
    // Without a driver the menu is dismissed; bad handles fail.
    {
        ScopedUiDriver none(nullptr);
        EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
    }
    EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner_, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
