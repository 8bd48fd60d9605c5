// Message maps as the system's classes use them: entries searched from a class to its bases,
// requests that carry pExtra, updates and the menu update loop, window messages with their
// arguments unpacked, reflection of control notifications, the disabled-command test, failures
// leaving a handler, and window objects that outlive their window until the dispatch returns.
#include <afxwin.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// Call log shared by the command targets below. The fixture empties it before each test, so a test
// sees just its own calls in order; the window classes keep their logs in the objects instead.
std::vector<std::string> g_calls;

class CRequestTarget : public CCmdTarget {
public:
    int lastRangeId = 0;
    BOOL requestAnswer = TRUE;
    bool continueRouting = false;

protected:
    void OnBaseCommand() { g_calls.push_back("base 100"); }
    void OnRange(UINT id) {
        lastRangeId = static_cast<int>(id);
        g_calls.push_back("range");
    }
    // The text proves that the handler ran, whichever way it then answers the router.
    void OnUpdateRange(CCmdUI *ui) {
        ui->SetText(L"ranged");
        if (continueRouting)
            ui->ContinueRouting();
    }
    // The caller must pass the address of an int. Writing 42 through it shows that pExtra arrived,
    // and requestAnswer lets a test tell a handler that refuses from an entry that was never
    // found.
    BOOL OnRequest(void *extra) {
        *static_cast<int *>(extra) = 42;
        g_calls.push_back("request");
        return requestAnswer;
    }
    BOOL OnExtended(UINT id) {
        g_calls.push_back("extended " + std::to_string(id));
        return FALSE;
    }

    DECLARE_MESSAGE_MAP()
};

// Both ends of a range belong to it: 200 and 209 reach OnRange, 210 does not.
BEGIN_MESSAGE_MAP(CRequestTarget, CCmdTarget)
ON_COMMAND(100, OnBaseCommand)
ON_COMMAND_RANGE(200, 209, OnRange)
ON_UPDATE_COMMAND_UI_RANGE(200, 209, OnUpdateRange)
ON_COMMAND_PEXTRA(300, OnRequest)
ON_COMMAND_EX(400, OnExtended)
END_MESSAGE_MAP()

class CDerivedTarget : public CRequestTarget {
protected:
    void OnDerivedCommand() { g_calls.push_back("derived 100"); }

    DECLARE_MESSAGE_MAP()
};

// Repeats id 100 from the base map. The search starts here, so OnBaseCommand is not reached for a
// CDerivedTarget, while 205 and 400 fall through to the base entries.
BEGIN_MESSAGE_MAP(CDerivedTarget, CRequestTarget)
ON_COMMAND(100, OnDerivedCommand)
END_MESSAGE_MAP()

// A CCmdUI that remembers what the handler did, as a toolbar button would.
class CRecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        enabled = bOn;
        // The override replaces the base class's Enable, so it has to set this flag itself to show
        // that the handler has decided on the enabled state.
        m_bEnableChanged = TRUE;
    }
    void SetText(LPCTSTR text) override { this->text = text; }
    BOOL enabled = -1;
    std::wstring text;
};

class MessageMapTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
};

TEST_F(MessageMapTest, AClassMapIsSearchedBeforeItsBasesMaps) {
    CDerivedTarget target;
    EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(205, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(target.lastRangeId, 205);
    // One past the end of the range, and no other entry holds it.
    EXPECT_FALSE(target.OnCmdMsg(210, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"derived 100", "range"}));
    // An EX handler's FALSE means "not handled" to the router.
    EXPECT_FALSE(target.OnCmdMsg(400, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(g_calls.back(), "extended 400");
}

TEST_F(MessageMapTest, ARequestAnswersWithItsHandlersResultForCodeZeroOnly) {
    CRequestTarget target;
    int value = 0;
    // Code 0 is the value of CN_COMMAND, so a request travels as an ordinary command with a
    // non-null pExtra.
    EXPECT_TRUE(target.OnCmdMsg(300, 0, &value, nullptr));
    EXPECT_EQ(value, 42);
    target.requestAnswer = FALSE;
    EXPECT_FALSE(target.OnCmdMsg(300, 0, &value, nullptr));
    EXPECT_EQ(g_calls.size(), 2u);

    value = 0;
    // The codes that must not match include the update code, -1, and two pointer-sized values, an
    // address and a number that needs more than 32 bits. If one matched, the handler would set
    // value to 42 and add a call.
    const INT_PTR codes[] = {1, CN_UPDATE_COMMAND_UI, reinterpret_cast<INT_PTR>(&value),
                             static_cast<INT_PTR>(0x1234567890LL)};
    for (INT_PTR code : codes)
        EXPECT_FALSE(target.OnCmdMsg(300, code, &value, nullptr)) << code;
    EXPECT_EQ(value, 0);
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_FALSE(target.OnCmdMsg(301, 0, &value, nullptr));
}

TEST_F(MessageMapTest, AHandlerProbeFindsTheHandlerWithoutCallingIt) {
    CRequestTarget target;
    // Passing this structure turns OnCmdMsg into a question: it fills in the target and the
    // handler and answers TRUE, leaving pExtra untouched.
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    int value = 0;
    EXPECT_TRUE(target.OnCmdMsg(300, CN_COMMAND, &value, &info));
    EXPECT_EQ(info.pTarget, &target);
    EXPECT_NE(info.pmf, nullptr);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(target.OnCmdMsg(999, CN_COMMAND, nullptr, &info));
}

TEST_F(MessageMapTest, AnUpdateStopsTheRouteUnlessItsHandlerContinuesIt) {
    CRequestTarget target;
    CRecordingCmdUI ui;
    ui.m_nID = 203;
    EXPECT_TRUE(target.OnCmdMsg(203, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_EQ(ui.text, L"ranged");
    target.continueRouting = true;
    // The handler runs again, but its ContinueRouting makes the answer FALSE so that the next
    // target would be asked. The flag is reset before OnCmdMsg returns; otherwise it would leak
    // into the next use of the same ui.
    EXPECT_FALSE(target.OnCmdMsg(203, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_FALSE(ui.m_bContinueRouting);
    // The update's code may also arrive as the unsigned value of -1.
    target.continueRouting = false;
    // In a 64-bit INT_PTR this is 4294967295, not -1, so a plain comparison with
    // CN_UPDATE_COMMAND_UI would miss it.
    EXPECT_TRUE(target.OnCmdMsg(203, static_cast<INT_PTR>(0xFFFFFFFFu), &ui, nullptr));
}

// ---- the menu update loop ----

class CMenuOwner : public CCmdTarget {
public:
    bool rebuild = true;

protected:
    void OnUpdateChecked(CCmdUI *ui) {
        ui->Enable(TRUE);
        ui->SetCheck(1);
    }
    // Empty on purpose: its map entry is what counts. The update loop finds a command handler for
    // 502 and leaves the item enabled, while 501, with no entry, is greyed.
    void OnCommandOnly() {}
    // Reached through the "Sub" item, which stands for its first command, 503. Disabling here must
    // grey neither the popup item nor the item inside it.
    void OnUpdateSubFirst(CCmdUI *ui) { ui->Enable(FALSE); }
    // Replaces its own item by three, as a list of recent items is kept in a menu.
    void OnUpdatePlaceholder(CCmdUI *ui) {
        if (!rebuild)
            return;
        CMenu *menu = ui->m_pMenu;
        // Deleting by command frees the placeholder's position, which m_nIndex still names, so the
        // new items go in exactly there.
        menu->DeleteMenu(600, MF_BYCOMMAND);
        for (UINT i = 0; i < 3; ++i) {
            CString text;
            text.Format(L"&%d Recent", i + 1);
            // Advances the index with each insertion: starting at 1, the items land at 1, 2 and 3
            // and the index ends at 4.
            menu->InsertMenu(ui->m_nIndex++, MF_BYPOSITION | MF_STRING, 610 + i, text);
        }
        // Steps back to the last inserted item, 3, because the loop advances by one itself and
        // must go on with 501 at 4.
        ui->m_nIndex--;
        // The menu grew from 8 items to 10. With the old maximum the loop would stop before the
        // last two.
        ui->m_nIndexMax = menu->GetMenuItemCount();
        // Marks the enabled state as settled. Otherwise the loop, finding no command handler for
        // 600, would grey the item now at m_nIndex, which is 612.
        ui->m_bEnableChanged = TRUE;
    }
    void OnUpdateRenamed(CCmdUI *ui) {
        ui->SetText(L"&Print Grid...\tCtrl+P");
        ui->Enable(FALSE);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuOwner, CCmdTarget)
ON_UPDATE_COMMAND_UI(500, OnUpdateChecked)
ON_COMMAND(502, OnCommandOnly)
ON_UPDATE_COMMAND_UI(503, OnUpdateSubFirst)
ON_UPDATE_COMMAND_UI(600, OnUpdatePlaceholder)
ON_UPDATE_COMMAND_UI(700, OnUpdateRenamed)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, TheUpdateLoopRunsOverThePopupAsTheFrameDoes) {
    CMenuOwner owner;
    CMenu popup;
    CMenu sub;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    sub.AppendMenu(MF_STRING, 503, L"Sub first");
    sub.AppendMenu(MF_STRING, 504, L"Sub second");
    popup.AppendMenu(MF_STRING, 500, L"Checked");
    popup.AppendMenu(MF_STRING, 600, L"<recent>");
    popup.AppendMenu(MF_STRING, 501, L"No handler");
    popup.AppendMenu(MF_STRING, 502, L"Command only");
    popup.AppendMenu(MF_SEPARATOR);
    // Detach hands the submenu to the popup, which destroys it together with itself. If sub kept
    // the handle, both objects would try to destroy it.
    popup.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"Sub");
    popup.AppendMenu(MF_STRING | MF_CHECKED, 700, L"&Print");
    popup.AppendMenu(MF_STRING, 0xF060, L"Close");

    // TRUE asks for items without a handler to be disabled, which the row for 501 depends on.
    lumarc::mfc::UpdateMenuPopup(&owner, &popup, TRUE);

    struct Expected {
        UINT id;
        UINT state;
    };
    // In menu order after the update: the placeholder has become 610 to 612, and 700 keeps its
    // check mark although its handler changed the text and greyed it.
    const Expected expected[] = {
        {500, MF_CHECKED},
        {610, 0},
        {611, 0},
        {612, 0},
        {501, MF_GRAYED | MF_DISABLED},
        {502, 0},
        {0, MF_SEPARATOR},
        {static_cast<UINT>(-1), 0},
        {700, MF_GRAYED | MF_DISABLED | MF_CHECKED},
        // System commands are never disabled for want of a handler.
        {0xF060, 0},
    };
    ASSERT_EQ(popup.GetMenuItemCount(), std::size(expected));
    for (UINT i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(popup.GetMenuItemID(static_cast<int>(i)), expected[i].id) << i;
        // For a submenu GetMenuState returns the item count in the high byte, where MF_SEPARATOR
        // also lies, so these flags can't be compared as for the other items.
        if (expected[i].id != static_cast<UINT>(-1)) {
            EXPECT_EQ(popup.GetMenuState(i, MF_BYPOSITION) &
                          (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR),
                      expected[i].state)
                << i;
        }
    }
    CString text;
    popup.GetMenuString(700, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"&Print Grid...\tCtrl+P"));
    // A popup item routes its first item's update, but is never disabled for want of a handler.
    CMenu *submenu = popup.GetSubMenu(7);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(popup.GetMenuState(7, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(submenu->GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
}

TEST_F(MessageMapTest, AMenuChangeBeyondTheCountedItemsIsRefused) {
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 10, L"Only");
    CCmdUI ui;
    ui.m_pMenu = &popup;
    ui.m_nID = 10;
    // Index 1 with a maximum of 1 lies just outside the counted items, whose only valid index is
    // 0.
    ui.m_nIndex = 1;
    ui.m_nIndexMax = 1;
    // MFC exceptions are thrown as pointers, so the helper also has to delete what it catches.
    EXPECT_TRUE(
        lumarc::mfc::testing::ThrowsAndDeletes<CInvalidArgException>([&] { ui.Enable(FALSE); }));
    // With the maximum raised, a position past the end changes nothing.
    ui.m_nIndexMax = 2;
    // The index now passes the check against the maximum, but the menu has no item there. The flag
    // is set all the same and item 0 stays enabled.
    ui.Enable(FALSE);
    EXPECT_TRUE(ui.m_bEnableChanged);
    EXPECT_EQ(popup.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, 0u);
    ui.m_nIndex = 0;
    ui.Enable(FALSE);
    EXPECT_EQ(popup.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
}

// ---- windows ----

class CProbeWnd : public CWnd {
public:
    // Kept per object, not in g_calls, so that child controls can write into their parent's log
    // and the order between them shows.
    std::vector<std::string> seen;
    bool disableMenuCommand = false;
    bool throwOnUser = false;
    bool throwInCreate = false;

protected:
    int OnCreate(LPCREATESTRUCT create) {
        // Throws before anything is recorded and before the base class runs. The exception leaves
        // through the window procedure's dispatch, which has to turn it into a failed creation.
        if (throwInCreate)
            throw new CFileException(CFileException::accessDenied, -1, L"probe.txt");
        seen.push_back("create");
        return CWnd::OnCreate(create);
    }
    void OnSize(UINT type, int cx, int cy) {
        seen.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" +
                       std::to_string(cy));
    }
    void OnLButtonDown(UINT flags, CPoint point) {
        seen.push_back("lbutton " + std::to_string(flags) + " " + std::to_string(point.x) + "," +
                       std::to_string(point.y));
    }
    void OnActivate(UINT state, CWnd *other, BOOL minimized) {
        seen.push_back("activate " + std::to_string(state) +
                       (other == nullptr ? " none" : " other") + (minimized ? " minimized" : ""));
        CWnd::OnActivate(state, other, minimized);
    }
    // Combines both parameters so that a swap would show: 4 and 2 give 42, 1 and 1 give 11.
    LRESULT OnUser(WPARAM wParam, LPARAM lParam) {
        if (throwOnUser)
            throw new CFileException(CFileException::fileNotFound, -1, L"missing.txt");
        return static_cast<LRESULT>(wParam * 10 + static_cast<WPARAM>(lParam));
    }
    // Needs no return value, since AfxThrowUserException does not return.
    LRESULT OnUserSilent(WPARAM, LPARAM) { AfxThrowUserException(); }
    void OnMenuCommand() { seen.push_back("menu command"); }
    // Consulted before OnMenuCommand runs: disabling the command here keeps WM_COMMAND 500 from
    // reaching it.
    void OnUpdateMenuCommand(CCmdUI *ui) { ui->Enable(!disableMenuCommand); }
    void OnButtonClicked() { seen.push_back("parent clicked"); }
    void OnEditChanged() { seen.push_back("parent edit changed"); }
    // What is stored in result becomes the answer to WM_NOTIFY, so the sender gets 3 when the
    // parent handles the notification.
    void OnDoubleClick(NMHDR *header, LRESULT *result) {
        seen.push_back("parent double click " + std::to_string(header->idFrom));
        *result = 3;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_ACTIVATE()
ON_MESSAGE(WM_USER + 1, OnUser)
ON_MESSAGE(WM_USER + 2, OnUserSilent)
ON_COMMAND(500, OnMenuCommand)
ON_UPDATE_COMMAND_UI(500, OnUpdateMenuCommand)
ON_BN_CLICKED(10, OnButtonClicked)
ON_EN_CHANGE(11, OnEditChanged)
ON_NOTIFY(NM_DBLCLK, 12, OnDoubleClick)
END_MESSAGE_MAP()

// A control that handles some of its own notifications.
class CReflectingChild : public CWnd {
public:
    bool takeClicks = true;
    // Must be set before the first reflected message, as the handlers use it without a check. The
    // tests point it at the parent's log.
    std::vector<std::string> *log = nullptr;

protected:
    // Under the EX macro the return value decides: TRUE keeps the click from the parent, FALSE
    // passes it on.
    BOOL OnReflectedClick() {
        log->push_back("child clicked");
        return takeClicks;
    }
    // Without EX a handled notification ends at the control, and its result, 7, is the answer the
    // sender gets.
    void OnReflectedDoubleClick(NMHDR *, LRESULT *result) {
        log->push_back("child double click");
        *result = 7;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingChild, CWnd)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnReflectedClick)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnReflectedDoubleClick)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, WindowMessagesReachTheirHandlersWithTheirArguments) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, L"probe", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(probe.m_hWnd), &probe);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(probe.m_hWnd, GWLP_WNDPROC)),
              AfxGetAfxWndProc());
    // At least two, since showing or activating a window may add further entries; the order of the
    // first two is what matters.
    ASSERT_GE(probe.seen.size(), 2u);
    EXPECT_EQ(probe.seen[0], "create");
    // A bare WS_POPUP window has no border or caption, so its client area is the full 40x30. Type
    // 0 is SIZE_RESTORED.
    EXPECT_EQ(probe.seen[1], "size 0 40x30");

    probe.seen.clear();
    // The x coordinate travels as the word 0xFFFD and must be widened with its sign, or the
    // handler would see 65533 instead of -3.
    probe.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 9));
    EXPECT_EQ(probe.seen, std::vector<std::string>{"lbutton 1 -3,9"});
    EXPECT_EQ(probe.SendMessage(WM_USER + 1, 4, 2), 42);
    // Messages without an entry get the default processing.
    probe.SetWindowText(L"changed");
    CString text;
    probe.GetWindowText(text);
    EXPECT_EQ(text, CString(L"changed"));
    probe.DestroyWindow();
    EXPECT_EQ(probe.m_hWnd, nullptr);
}

TEST_F(MessageMapTest, AnObjectThatGoesTakesItsWindowWithIt) {
    HWND window = nullptr;
    {
        // DestroyWindow is not called here: leaving the block must both destroy the window and
        // remove its handle from the permanent map.
        CProbeWnd probe;
        ASSERT_TRUE(probe.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        window = probe.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST_F(MessageMapTest, AnObjectInFrontOfAnotherProcedurePassesWhatItLeavesToThatProcedure) {
    WNDCLASSW base{};
    // WM_USER + 5 has no entry in CProbeWnd's map, so an answer of 42 can come only from this
    // procedure.
    base.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 5)
            return 42;
        return DefWindowProcW(window, message, wParam, lParam);
    };
    base.hInstance = AfxGetInstanceHandle();
    base.lpszClassName = L"ForeignControl";
    ASSERT_NE(RegisterClassW(&base), 0);
    HWND foreign = CreateWindowExW(0, L"ForeignControl", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, AfxGetInstanceHandle(), nullptr);
    ASSERT_NE(foreign, nullptr);
    {
        CProbeWnd probe;
        // Puts the MFC procedure in front of the window's own and keeps the old one in m_pfnSuper,
        // where unhandled messages go on to.
        ASSERT_TRUE(probe.SubclassWindow(foreign));
        EXPECT_EQ(probe.m_pfnSuper, base.lpfnWndProc);
        EXPECT_EQ(probe.SendMessage(WM_USER + 5), 42);
        EXPECT_EQ(probe.SendMessage(WM_USER + 1, 1, 1), 11);
        // Has to happen before probe goes out of scope, because its destructor would otherwise
        // destroy the foreign window. It also puts the original procedure back.
        EXPECT_EQ(probe.UnsubclassWindow(), foreign);
    }
    EXPECT_TRUE(IsWindow(foreign));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(foreign, GWLP_WNDPROC)),
              base.lpfnWndProc);
    // The window goes first, since a class can't be unregistered while a window of it exists.
    DestroyWindow(foreign);
    UnregisterClassW(L"ForeignControl", AfxGetInstanceHandle());
}

TEST_F(MessageMapTest, AMenuCommandThatItsUpdateDisablesIsDropped) {
    CProbeWnd probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    probe.seen.clear();
    // A high word of 0 and no control handle mean a menu pick; a high word of 1, used below, means
    // an accelerator. Both must pass the same update test, and a dropped command answers 0.
    EXPECT_EQ(probe.SendMessage(WM_COMMAND, 500), 1);
    probe.disableMenuCommand = true;
    EXPECT_EQ(probe.SendMessage(WM_COMMAND, MAKEWPARAM(500, 1)), 0);
    EXPECT_EQ(probe.seen, std::vector<std::string>{"menu command"});
    probe.DestroyWindow();
}

TEST_F(MessageMapTest, ControlNotificationsAreOfferedToTheControlBeforeItsParent) {
    CProbeWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CReflectingChild button;
    button.log = &parent.seen;
    // The last argument is the control's id. The parent's map expects clicks from 10, edit changes
    // from 11 and double clicks from 12.
    ASSERT_TRUE(button.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 10));
    CReflectingChild list;
    list.log = &parent.seen;
    ASSERT_TRUE(list.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 12));
    // A plain window, with no object to reflect to.
    HWND edit = CreateWindowExW(0, L"AfxWnd", L"", WS_CHILD, 0, 0, 5, 5, parent.m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(11)),
                                AfxGetInstanceHandle(), nullptr);
    ASSERT_NE(edit, nullptr);
    // Creating the parent has already logged its create and size messages.
    parent.seen.clear();

    // Builds what a button sends to its parent: id and code in wParam and its own handle in
    // lParam, by which the control's object is found.
    auto click = [&] {
        return parent.SendMessage(WM_COMMAND, MAKEWPARAM(10, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(button.m_hWnd));
    };
    click();
    // The first click stopped at the child. This one is refused by it, so it appears twice in the
    // log, once from the child and once from the parent.
    button.takeClicks = false;
    click();
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(11, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(parent.seen, (std::vector<std::string>{"child clicked", "child clicked",
                                                     "parent clicked", "parent edit changed"}));

    parent.seen.clear();
    NMHDR header{list.m_hWnd, 12, static_cast<UINT>(NM_DBLCLK)};
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&header)), 7);
    // The plain window is renumbered to 12 so that the same ON_NOTIFY entry fits. Having no object
    // to reflect to, its notification goes straight to the parent, which answers 3.
    NMHDR plain{edit, 12, static_cast<UINT>(NM_DBLCLK)};
    ::SetWindowLongPtrW(edit, GWLP_ID, 12);
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&plain)), 3);
    EXPECT_EQ(parent.seen,
              (std::vector<std::string>{"child double click", "parent double click 12"}));
    parent.DestroyWindow();
    // Destroying the parent destroys its children too, and their objects must let go of the
    // handles.
    EXPECT_EQ(button.m_hWnd, nullptr);
}

TEST_F(MessageMapTest, AFailureLeavingAHandlerIsReportedAndTheMessageAnswersAsFailed) {
    RecordingUiDriver driver;
    // Declared after driver, so it is uninstalled before the driver it points to is gone.
    ScopedUiDriver installed(&driver);
    CProbeWnd probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    probe.throwOnUser = true;
    // Without the exception the answer would be 42. The failure is caught inside the dispatch,
    // shown as one box, and the message answers 0.
    EXPECT_EQ(probe.SendMessage(WM_USER + 1, 4, 2), 0);
    ASSERT_EQ(driver.messageBoxes.size(), 1u);
    EXPECT_EQ(driver.messageBoxes[0].text, L"missing.txt was not found.");
    EXPECT_EQ(driver.messageBoxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // A user exception says the user was told already.
    EXPECT_EQ(probe.SendMessage(WM_USER + 2), 0);
    // Still one box: the second failure answered 0 as well, but silently.
    EXPECT_EQ(driver.messageBoxes.size(), 1u);
    probe.DestroyWindow();

    // Failing in WM_CREATE fails the creation.
    CProbeWnd failing;
    failing.throwInCreate = true;
    // The exception thrown in OnCreate makes WM_CREATE fail, so the system gives up the window and
    // the object ends without a handle, while the cause is still reported.
    EXPECT_FALSE(failing.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(failing.m_hWnd, nullptr);
    ASSERT_EQ(driver.messageBoxes.size(), 2u);
    EXPECT_EQ(driver.messageBoxes[1].text, L"Access to probe.txt was denied.");
}

// A window object that deletes itself, as frames and views do.
class CSelfDeletingWnd : public CWnd {
public:
    explicit CSelfDeletingWnd(std::vector<std::string> &log, const char *name)
        : log_(log), name_(name) {}
    ~CSelfDeletingWnd() override { log_.push_back(name_ + " deleted"); }
    // The window asked to do the destroying; the object to be destroyed is passed to it in lParam.
    CSelfDeletingWnd *victim = nullptr;

protected:
    void PostNcDestroy() override { delete this; }
    // Asks the other window to destroy this one, then goes on using its own members.
    LRESULT OnCloseMeThroughOther(WPARAM, LPARAM) {
        // SendMessage to a window of the same thread returns only after the other handler has
        // finished, so by the next line this object's window is already destroyed. Reading m_hWnd,
        // name_ and log_ there works only because the delete is put off.
        victim->SendMessage(WM_USER + 11, 0, reinterpret_cast<LPARAM>(this));
        log_.push_back(name_ + " window " + (m_hWnd == nullptr ? "gone" : "still there") +
                       ", object alive");
        return 1;
    }
    LRESULT OnDestroyOther(WPARAM, LPARAM lParam) {
        // Saved first, since DestroyWindow clears m_hWnd.
        HWND handle = reinterpret_cast<CWnd *>(lParam)->m_hWnd;
        reinterpret_cast<CWnd *>(lParam)->DestroyWindow();
        log_.push_back(std::string("destroyed, ") + (::IsWindow(handle) ? "alive" : "dead") +
                       ", depth " + std::to_string(lumarc::mfc::DispatchDepth()));
        return 1;
    }

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string> &log_;
    std::string name_;
};

BEGIN_MESSAGE_MAP(CSelfDeletingWnd, CWnd)
ON_MESSAGE(WM_USER + 10, OnCloseMeThroughOther)
ON_MESSAGE(WM_USER + 11, OnDestroyOther)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, AWindowObjectOutlivesItsWindowUntilTheOutermostDispatchReturns) {
    std::vector<std::string> log;
    auto *first = new CSelfDeletingWnd(log, "first");
    auto *second = new CSelfDeletingWnd(log, "second");
    ASSERT_TRUE(first->CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(second->CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Kept because first is deleted by the time SendMessageW returns and must not be used after
    // it.
    HWND firstWindow = first->m_hWnd;
    first->victim = second;
    EXPECT_EQ(::SendMessageW(firstWindow, WM_USER + 10, 0, 0), 1);
    // The order is the point: the window dies at depth 2, the outer handler goes on with a live
    // object, and only when that dispatch ends is the object deleted.
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed, dead, depth 2",
                                             "first window gone, object alive", "first deleted"}));
    EXPECT_FALSE(::IsWindow(firstWindow));
    // Destroyed from outside any dispatch, the object goes before DestroyWindow returns.
    log.clear();
    // No handler is running, so nothing delays the delete, and second is a dangling pointer from
    // here on.
    second->DestroyWindow();
    EXPECT_EQ(log, std::vector<std::string>{"second deleted"});
}

} // namespace
