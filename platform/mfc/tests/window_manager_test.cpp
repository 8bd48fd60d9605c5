// The headless window manager as a Windows program sees it: classes and procedures, creation and
// destruction order, handles that are never reused, synchronous and posted messages, focus,
// capture, activation, timers on the message clock, key state, fixed metrics, painting and menus.
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>
#include <winbase.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One call of RecordingProcedure with its raw arguments. The handle may name a window that has
// since died, and an lParam pointer such as the one in WM_CREATE is valid only during that
// message, so later checks compare these values and do not follow them.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Shared by the tests and filled from inside window calls. Creating a window records messages too,
// so tests clear this just before the step whose messages they count or index.
std::vector<Seen> g_seen;
// A test's own handling: return true (and the result) to answer instead of the default.
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT &)> g_react;

// Window procedure of the RecordingWindow class. It logs the message, offers it to g_react, and
// falls back to DefWindowProcW when there is no reaction or the reaction returns false. A reaction
// can therefore just observe and leave the default behaviour in place.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before any handling, so when a handler sends further messages the outer one stands
    // ahead of the nested ones.
    g_seen.push_back({window, message, wParam, lParam});
    LRESULT result = 0;
    if (g_react && g_react(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the recording class for each test, and afterwards destroys what is left of the windows
// listed in made_ before removing the class again. Windows created without Make must be added to
// made_ or destroyed by the test itself.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &RecordingProcedure;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = L"RecordingWindow";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        g_seen.clear();
        g_react = nullptr;
    }

    void TearDown() override {
        // Must come before the windows are destroyed. The reactions capture locals of the test
        // body by reference, and those are gone by now, while DestroyWindow still sends messages
        // through RecordingProcedure.
        g_react = nullptr;
        // A listed window may already have died in the test or together with its parent or owner,
        // hence the IsWindow check. Since handles are not reused, an old entry cannot hit a newer
        // window.
        for (HWND window : made_) {
            if (IsWindow(window))
                DestroyWindow(window);
        }
        // Comes after the loop because a class that still has windows refuses to be unregistered.
        EXPECT_TRUE(UnregisterClassW(L"RecordingWindow", instance_));
        // Key state belongs to no window, so it would otherwise carry over into the next test.
        lumarc::mfc::ResetKeyState();
    }

    // Creates a RecordingWindow and notes it for TearDown. `rect` holds edges, not a size: {10,
    // 20, 310, 220} becomes position (10, 20) and size 300 by 200. `id` travels in the menu
    // argument, which is a control id only for a child window, so top-level windows leave it at 0.
    // Returns null, and notes nothing, when creation fails.
    HWND Make(DWORD style, HWND parent = nullptr, RECT rect = {0, 0, 100, 80}, int id = 0,
              LPCWSTR text = L"", LPVOID param = nullptr) {
        HWND window =
            CreateWindowExW(0, L"RecordingWindow", text, style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance_, param);
        if (window != nullptr)
            made_.push_back(window);
        return window;
    }

    // The messages of `window` (any window when null) among `interesting`, in order.
    static std::vector<UINT> MessagesOf(HWND window, const std::set<UINT> &interesting) {
        std::vector<UINT> messages;
        for (const Seen &seen : g_seen) {
            if ((window == nullptr || seen.window == window) && interesting.count(seen.message))
                messages.push_back(seen.message);
        }
        return messages;
    }

    // Counts exact matches of window and message in g_seen. Each comparison adds 0 or 1, and
    // unlike MessagesOf a null window is no wildcard here.
    static int Count(HWND window, UINT message) {
        int count = 0;
        for (const Seen &seen : g_seen)
            count += seen.window == window && seen.message == message;
        return count;
    }

    // Both registering and unregistering the class need the same instance, so it is kept with the
    // fixture.
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    std::vector<HWND> made_;
};

// Checks the messages while they arrive, through g_react, and again afterwards from g_seen. The
// reaction returns false throughout, so the default handling completes the creation.
TEST_F(WindowManagerTest, CreationSendsItsMessagesInWindowsOrder) {
    int marker = 0;
    bool createChecked = false;
    g_react = [&](HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT &) {
        if (message == WM_CREATE) {
            // The structure is read here because it exists only while WM_CREATE is being handled.
            // It carries the outer size, 310 - 10 = 300 by 220 - 20 = 200, and the caller's own
            // pointer.
            auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
            EXPECT_EQ(create->lpCreateParams, &marker);
            EXPECT_EQ(create->cx, 300);
            EXPECT_EQ(create->cy, 200);
            EXPECT_TRUE(create->style & WS_VISIBLE);
            // Not visible yet while it is being created.
            EXPECT_FALSE(IsWindowVisible(window));
            // Proves that the expectations above ran at all; without WM_CREATE they would be
            // skipped silently.
            createChecked = true;
        }
        return false;
    };
    HWND window =
        Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {10, 20, 310, 220}, 0, L"Title", &marker);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(createChecked);
    // The set only selects which messages count, so the order under test is that of the expected
    // vector. Showing, activation and focus come after WM_CREATE has been answered.
    EXPECT_EQ(MessagesOf(window, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                  WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                 WM_ACTIVATE, WM_SETFOCUS}));
    for (const Seen &seen : g_seen) {
        if (seen.message == WM_SIZE) {
            // A sizing frame of 4 on each side and a caption of 19.
            EXPECT_EQ(LOWORD(seen.lParam), 292);
            // Width 300 - 2 * 4 = 292, and height 200 - 2 * 4 - 19 = 173.
            EXPECT_EQ(HIWORD(seen.lParam), 173);
        }
        if (seen.message == WM_MOVE) {
            // WM_MOVE gives the client origin, not the window's corner: 10 + 4 = 14 across and 20
            // + 4 + 19 = 43 down.
            EXPECT_EQ(LOWORD(seen.lParam), 14);
            EXPECT_EQ(HIWORD(seen.lParam), 43);
        }
    }
    wchar_t text[16];
    // The returned length leaves out the terminating null.
    EXPECT_EQ(GetWindowTextW(window, text, 16), 5);
    EXPECT_STREQ(text, L"Title");
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
}

// Make returns null here, so the handle can be learned only inside the WM_CREATE handler. The
// failed window still gets WM_DESTROY and WM_NCDESTROY, which lets a program free what it set up
// earlier in the creation.
TEST_F(WindowManagerTest, ACreateAnsweredMinusOneDestroysTheNewWindow) {
    HWND created = nullptr;
    g_react = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT &result) {
        if (message != WM_CREATE)
            return false;
        created = window;
        result = -1;
        return true;
    };
    EXPECT_EQ(Make(WS_OVERLAPPED), nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(MessagesOf(created, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(created));
}

// Creates and destroys one window at a time, the pattern in which a freed handle would most easily
// be handed out again, then tries one of the dead handles on several calls.
TEST_F(WindowManagerTest, HandlesAreNeverReusedAndADeadHandleIsRefused) {
    std::set<HWND> handles;
    for (int i = 0; i < 50; ++i) {
        HWND window = Make(WS_POPUP);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window, GetDesktopWindow());
        // insert reports false in `second` if the handle was seen in an earlier round.
        EXPECT_TRUE(handles.insert(window).second);
        EXPECT_TRUE(DestroyWindow(window));
        EXPECT_FALSE(IsWindow(window));
    }
    HWND dead = *handles.begin();
    // Cleared first so that the error read below must come from the SendMessageW call.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(dead, WM_USER, 1, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageW(dead, WM_USER, 0, 0));
    EXPECT_FALSE(SetWindowTextW(dead, L"x"));
    EXPECT_FALSE(DestroyWindow(dead));
    EXPECT_FALSE(ShowWindow(dead, SW_SHOW));
    EXPECT_EQ(GetParent(dead), nullptr);
    EXPECT_EQ(SetFocus(dead), nullptr);
}

// Builds a tree with two children, a grandchild and an owned popup. The popup is linked to `top`
// as its owner, not as a child, and GetParent reports that owner for it.
TEST_F(WindowManagerTest, DestroyGoesParentsFirstThenFreesChildrenFirst) {
    HWND top = Make(WS_OVERLAPPED);
    HWND first = Make(WS_CHILD, top);
    HWND grandchild = Make(WS_CHILD, first);
    HWND second = Make(WS_CHILD, top);
    HWND owned = Make(WS_POPUP, top);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_EQ(GetParent(owned), top);
    // Inside WM_NCDESTROY the window is still there; afterwards it is not.
    std::vector<bool> aliveInNcDestroy;
    g_react = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message == WM_NCDESTROY)
            aliveInNcDestroy.push_back(IsWindow(window) != FALSE);
        return false;
    };
    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen &seen : g_seen) {
        if (seen.message == WM_DESTROY || seen.message == WM_NCDESTROY)
            order.emplace_back(seen.window, seen.message);
    }
    // The owned popup goes completely before `top` hears anything. WM_DESTROY then walks down from
    // the parent, and WM_NCDESTROY comes back up, so `grandchild` is finished before `first` and
    // `top` is last.
    std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY},        {owned, WM_NCDESTROY},    {top, WM_DESTROY},
        {first, WM_DESTROY},        {grandchild, WM_DESTROY}, {second, WM_DESTROY},
        {grandchild, WM_NCDESTROY}, {first, WM_NCDESTROY},    {second, WM_NCDESTROY},
        {top, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    // One entry for each of the five windows, all still valid during their last message.
    EXPECT_EQ(aliveInNcDestroy, std::vector<bool>(5, true));
    for (HWND window : {top, first, grandchild, second, owned})
        EXPECT_FALSE(IsWindow(window));
}

// Leaves a posted message and a running timer behind on the child, then destroys it. Both must
// vanish with the window, while the message posted to its parent is still delivered.
TEST_F(WindowManagerTest, ADestroyedWindowReceivesNothingMore) {
    HWND top = Make(WS_OVERLAPPED);
    HWND child = Make(WS_CHILD, top);
    SetTimer(child, 1, 10, nullptr);
    ASSERT_TRUE(PostMessageW(child, WM_USER + 7, 0, 0));
    ASSERT_TRUE(PostMessageW(top, WM_USER + 8, 0, 0));
    ASSERT_TRUE(DestroyWindow(child));
    g_seen.clear();
    // Well past the 10 of the child's timer, so a surviving timer would be due in the pump that
    // follows.
    lumarc::mfc::AdvanceMessageClock(100);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(child, WM_USER + 7), 0);
    EXPECT_EQ(Count(child, WM_TIMER), 0);
    EXPECT_EQ(Count(top, WM_USER + 8), 1);
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
}

// The handler sends the same message to itself with wParam one lower until it reaches 0, and each
// level adds 1 to the answer of the level below.
TEST_F(WindowManagerTest, SendMessageRunsOnTheCallersStackAndMayReenter) {
    HWND window = Make(WS_OVERLAPPED);
    int deepest = 0;
    g_react = [&](HWND self, UINT message, WPARAM wParam, LPARAM, LRESULT &result) {
        if (message != WM_USER + 1)
            return false;
        deepest = std::max(deepest, lumarc::mfc::DispatchDepth());
        result = wParam == 0 ? 0 : SendMessageW(self, WM_USER + 1, wParam - 1, 0) + 1;
        return true;
    };
    // wParam runs from 40 down to 0, which makes 41 nested dispatches and 40 additions. Once the
    // outermost call returns, the depth is back at 0.
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 40, 0), 40);
    EXPECT_EQ(deepest, 41);
    EXPECT_EQ(lumarc::mfc::DispatchDepth(), 0);
}

// Follows one queue through filtered peeks, a pump and a quit. The later counts depend on which
// messages the earlier steps removed.
TEST_F(WindowManagerTest, PostedMessagesWaitForThePumpAndKeepTheirOrder) {
    HWND first = Make(WS_OVERLAPPED);
    HWND second = Make(WS_OVERLAPPED);
    g_seen.clear();
    ASSERT_TRUE(PostMessageW(first, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(second, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageW(first, WM_USER + 3, 3, 0));
    EXPECT_TRUE(g_seen.empty());

    MSG msg{};
    // A window filter skips the others' messages; PM_NOREMOVE leaves the message queued.
    ASSERT_TRUE(PeekMessageW(&msg, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // Equal lower and upper bounds select a single message. It is taken out of turn from behind
    // the other two, and the same peek then finds nothing.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));

    // Two remain: the one the filters passed over, and the one that PM_NOREMOVE left in place.
    // They arrive in the order they were posted.
    EXPECT_EQ(lumarc::mfc::PumpMessages(), 2);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_USER + 2));

    // WM_QUIT comes after what was posted before it, and ends GetMessage.
    ASSERT_TRUE(PostMessageW(first, WM_USER + 4, 0, 0));
    PostQuitMessage(7);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 4));
    // A false return means that WM_QUIT was fetched, and the exit code 7 arrives in its wParam.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

// Works whichever thread comes first: the message is either queued already or ends the wait. The
// window handle is captured by value for the posting thread.
TEST_F(WindowManagerTest, APostFromAnotherThreadWakesAWaitingGetMessage) {
    HWND window = Make(WS_OVERLAPPED);
    std::thread poster([window] { PostMessageW(window, WM_USER + 9, 9, 0); });
    MSG msg{};
    // The filter keeps the wait from ending on any message other than the posted one.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_USER + 9, WM_USER + 9));
    poster.join();
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 9u);
}

LRESULT CALLBACK AnswerFortyTwo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 5)
        return 42;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The procedure that CloneHook passes on to. It must be set before a window of the cloned class is
// created, because creation already sends messages through CloneHook.
WNDPROC g_cloneBase = nullptr;

// Answers WM_USER + 6 itself and hands the rest to the base class procedure, as a cloned control
// class does.
LRESULT CALLBACK CloneHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 6)
        return 6;
    return CallWindowProcW(g_cloneBase, window, message, wParam, lParam);
}

// The outermost layer, put on a single window. For WM_USER + 5 it adds 100 to what the layers
// below answer, so the result shows that the whole chain ran.
LRESULT CALLBACK SubclassHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 5)
        return 100 + CallWindowProcW(&CloneHook, window, message, wParam, lParam);
    return CallWindowProcW(&CloneHook, window, message, wParam, lParam);
}

// Builds three layers in turn: a base class, a class cloned from its registration, and one
// subclassed window. WM_USER + 5 is sent after the second and third steps to show how far a
// message travels.
TEST_F(WindowManagerTest, AClassClonedWithGetClassInfoReachesTheOriginalProcedure) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW base{};
    base.lpfnWndProc = &AnswerFortyTwo;
    base.hInstance = instance;
    base.lpszClassName = L"BaseControl";
    base.style = CS_GLOBALCLASS;
    ASSERT_NE(RegisterClassW(&base), 0);
    EXPECT_EQ(RegisterClassW(&base), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // A global class is found from any module, the built-in ones too.
    WNDCLASSW found{};
    // The name differs in case from the registered one, since class names are matched without
    // regard to case. The null instance works because the class is global.
    ASSERT_TRUE(GetClassInfoW(nullptr, L"basecontrol", &found));
    EXPECT_EQ(found.lpfnWndProc, &AnswerFortyTwo);
    WNDCLASSW builtIn{};
    ASSERT_TRUE(GetClassInfoW(nullptr, L"AfxWnd", &builtIn));
    EXPECT_EQ(builtIn.lpfnWndProc, &DefWindowProcW);
    EXPECT_FALSE(GetClassInfoW(instance, L"NoSuchClass", &builtIn));

    // The base procedure is saved before the field is overwritten, as `found` is then reused to
    // register the clone.
    g_cloneBase = found.lpfnWndProc;
    found.lpfnWndProc = &CloneHook;
    found.lpszClassName = L"ClonedControl";
    // Drops the global flag copied from the base, so the clone belongs to its module.
    found.style = 0;
    ASSERT_NE(RegisterClassW(&found), 0);
    WNDCLASSW clone{};
    ASSERT_TRUE(GetClassInfoW(instance, L"ClonedControl", &clone));
    EXPECT_EQ(clone.lpfnWndProc, &CloneHook);

    HWND window = CreateWindowExW(0, L"ClonedControl", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    // CloneHook does not know WM_USER + 5 and passes it to AnswerFortyTwo, whereas it answers
    // WM_USER + 6 by itself.
    EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 42);
    EXPECT_EQ(SendMessageW(window, WM_USER + 6, 0, 0), 6);
    wchar_t name[32];
    EXPECT_EQ(GetClassNameW(window, name, 32), 13);
    EXPECT_STREQ(name, L"ClonedControl");

    // The call returns the procedure it replaces, which is what a real subclass would keep to call
    // on.
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassHook)));
    EXPECT_EQ(previous, &CloneHook);
    // SubclassHook adds 100 to the 42 that comes up through CloneHook from AnswerFortyTwo.
    EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 142);

    EXPECT_FALSE(UnregisterClassW(L"ClonedControl", instance));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    // This window was not made through Make, so it has to be destroyed here; otherwise the class
    // could not be unregistered below.
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassW(L"ClonedControl", instance));
    EXPECT_TRUE(UnregisterClassW(L"BaseControl", instance));
}

// The visible top-level window takes the focus when created and its children do not, which gives
// the starting point for every move below.
TEST_F(WindowManagerTest, FocusMovesWithKillAndSetFocusAndLeavesWindowsThatCannotHoldIt) {
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE);
    HWND first = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10}, 1);
    HWND second = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10}, 2);
    ASSERT_EQ(GetFocus(), top);
    EXPECT_EQ(SetFocus(first), top);
    g_seen.clear();
    // SetFocus returns the previous holder. The loser is told first and learns who gains the
    // focus, then the winner learns who lost it, each through wParam.
    EXPECT_EQ(SetFocus(second), first);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].window, first);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(reinterpret_cast<HWND>(g_seen[0].wParam), second);
    EXPECT_EQ(g_seen[1].window, second);
    EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(reinterpret_cast<HWND>(g_seen[1].wParam), first);

    EnableWindow(first, FALSE);
    // A disabled window is refused with null, and the focus stays where it was.
    EXPECT_EQ(SetFocus(first), nullptr);
    EXPECT_EQ(GetFocus(), second);
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_TRUE(EnableWindow(first, TRUE));

    // Disabling the focus window drops the focus; hiding or destroying it hands it to the
    // parent.
    EnableWindow(second, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EnableWindow(second, TRUE);
    // Enabling the window again does not bring the focus back, so it is set anew before the hiding
    // case.
    SetFocus(second);
    ShowWindow(second, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
    SetFocus(first);
    DestroyWindow(first);
    EXPECT_EQ(GetFocus(), top);
}

TEST_F(WindowManagerTest, CaptureMovesWithAChangedNoticeAndLeavesADestroyedWindow) {
    HWND first = Make(WS_OVERLAPPED);
    HWND second = Make(WS_OVERLAPPED);
    EXPECT_EQ(SetCapture(first), nullptr);
    g_seen.clear();
    EXPECT_EQ(SetCapture(second), first);
    ASSERT_EQ(MessagesOf(first, {WM_CAPTURECHANGED}), std::vector<UINT>{WM_CAPTURECHANGED});
    // Reading the first entry relies on g_seen having been cleared just before SetCapture. lParam
    // names the window that takes over the capture.
    EXPECT_EQ(reinterpret_cast<HWND>(g_seen[0].lParam), second);
    DestroyWindow(second);
    // The capture is dropped, not handed back to the window that held it earlier.
    EXPECT_EQ(GetCapture(), nullptr);
    SetCapture(first);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowManagerTest, ActivationPassesBetweenTopLevelWindows) {
    HWND first = Make(WS_OVERLAPPED | WS_VISIBLE);
    // Removes the first window's own activation from the log. The loop below assigns its flags
    // instead of combining them, so the last WM_ACTIVATE of a window decides.
    g_seen.clear();
    HWND second = Make(WS_OVERLAPPED | WS_VISIBLE);
    EXPECT_EQ(GetActiveWindow(), second);
    bool sawInactive = false;
    bool sawActive = false;
    for (const Seen &seen : g_seen) {
        if (seen.message != WM_ACTIVATE)
            continue;
        if (seen.window == first) {
            // Both sides get WM_ACTIVATE, with the state in the low word of wParam and the other
            // window in lParam.
            sawInactive =
                LOWORD(seen.wParam) == WA_INACTIVE && reinterpret_cast<HWND>(seen.lParam) == second;
        }
        if (seen.window == second) {
            sawActive =
                LOWORD(seen.wParam) == WA_ACTIVE && reinterpret_cast<HWND>(seen.lParam) == first;
        }
    }
    EXPECT_TRUE(sawInactive);
    EXPECT_TRUE(sawActive);
    DestroyWindow(second);
    // Activation and focus both return to the remaining visible top-level window.
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(GetFocus(), first);
}

// Creates a window for each style, compares its client area with the table, then goes the other
// way and grows the client size back to the window width.
TEST_F(WindowManagerTest, ClientAreasFollowTheFixedMetrics) {
    struct Case {
        DWORD style;
        DWORD exStyle;
        SIZE window;
        SIZE client;
    };
    // A plain border takes 1 from each side, so 100 becomes 98, and a scroll bar takes 16 more,
    // leaving 82. A client edge takes 2 from each side. A caption brings a frame of 3 and a height
    // of 19: 200 - 6 = 194 and 100 - 6 - 19 = 75. The sizing frame takes 4 instead of 3.
    const Case cases[] = {
        {WS_CHILD, 0, {100, 80}, {100, 80}},
        {WS_CHILD | WS_BORDER, 0, {100, 80}, {98, 78}},
        {WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, {100, 80}, {82, 62}},
        {WS_CHILD, WS_EX_CLIENTEDGE, {100, 80}, {96, 76}},
        {WS_POPUP | WS_CAPTION, 0, {200, 100}, {194, 75}},
        {WS_OVERLAPPEDWINDOW, 0, {300, 200}, {292, 173}},
        // An overlapped window always has a caption.
        {WS_OVERLAPPED, 0, {300, 200}, {294, 175}},
    };
    HWND top = Make(WS_OVERLAPPED);
    for (const Case &c : cases) {
        // Called directly because Make has no extended style, so the window is added to made_ by
        // hand.
        HWND window = CreateWindowExW(
            c.exStyle, L"RecordingWindow", L"", c.style, 0, 0, c.window.cx, c.window.cy,
            (c.style & WS_CHILD) ? top : nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(window, nullptr);
        made_.push_back(window);
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        EXPECT_EQ(client.right, c.client.cx) << std::hex << c.style;
        EXPECT_EQ(client.bottom, c.client.cy) << std::hex << c.style;
        RECT adjusted{0, 0, c.client.cx, c.client.cy};
        // WS_OVERLAPPED is zero and cannot announce its caption in the style bits, so the caption
        // is added here for windows that are neither child nor popup. For the last case, 294 grows
        // back to 300.
        AdjustWindowRectEx(&adjusted,
                           (c.style & WS_CHILD) || (c.style & WS_POPUP) ? c.style
                                                                        : c.style | WS_CAPTION,
                           FALSE, c.exStyle);
        EXPECT_EQ(adjusted.right - adjusted.left, c.window.cx);
    }
    const std::pair<int, int> metrics[] = {{SM_CXVSCROLL, 16}, {SM_CYCAPTION, 19}, {SM_CXBORDER, 1},
                                           {SM_CXFRAME, 4},    {SM_CYFRAME, 4},    {SM_CXEDGE, 2},
                                           {SM_CYMENU, 19},    {SM_CXSCREEN, 1024}};
    for (const auto &metric : metrics)
        EXPECT_EQ(GetSystemMetrics(metric.first), metric.second) << metric.first;
}

TEST_F(WindowManagerTest, MovingReportsTheNewClientSizeOnceAndMapsPoints) {
    HWND top = Make(WS_POPUP | WS_BORDER, nullptr, {100, 50, 400, 350});
    HWND child = Make(WS_CHILD | WS_BORDER, top, {10, 20, 110, 100});
    POINT point{5, 6};
    ASSERT_TRUE(ClientToScreen(child, &point));
    // top's client starts at (101, 51); the child's window at +(10, 20), its client 1 further.
    EXPECT_EQ(point.x, 101 + 10 + 1 + 5);
    EXPECT_EQ(point.y, 51 + 20 + 1 + 6);
    // Goes back through `top` alone, so what remains is the point's place in the client area of
    // `top`: 16 across and 27 down.
    ASSERT_TRUE(ScreenToClient(top, &point));
    EXPECT_EQ(point.x, 10 + 1 + 5);
    EXPECT_EQ(point.y, 20 + 1 + 6);

    g_seen.clear();
    // The new outer size 52 by 42 loses the border of 1 on each side, which gives a client area of
    // 50 by 40.
    MoveWindow(child, 0, 0, 52, 42, TRUE);
    ASSERT_EQ(Count(child, WM_SIZE), 1);
    for (const Seen &seen : g_seen) {
        if (seen.message == WM_SIZE) {
            EXPECT_EQ(seen.lParam, MAKELPARAM(50, 40));
        }
    }
    g_seen.clear();
    // SWP_NOSIZE makes the two zeros ignored, so the window keeps its size and reports only the
    // move.
    SetWindowPos(child, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Count(child, WM_SIZE), 0);
    EXPECT_EQ(Count(child, WM_MOVE), 1);
    // Showing a scroll bar takes its width off the client area.
    g_seen.clear();
    ShowScrollBar(child, SB_VERT, TRUE);
    RECT client;
    GetClientRect(child, &client);
    // The client width was 50, and the bar takes 16 of it.
    EXPECT_EQ(client.right, 34);
    EXPECT_EQ(Count(child, WM_SIZE), 1);
}

// GetKeyState returns a signed value: negative while the key is down, with the lowest bit as the
// toggle. The exact value 1 below depends on key state starting out reset.
TEST_F(WindowManagerTest, KeyStateIsWhatThePersonPressed) {
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    lumarc::mfc::SetKeyState(VK_SHIFT, true);
    // Pressing the general shift key also counts as pressing the left one.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    lumarc::mfc::SetKeyState(VK_SHIFT, false);
    // Released, but toggled by one press, so the value is exactly 1.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);
    // The right-hand key counts for the key too.
    lumarc::mfc::SetKeyState(VK_RCONTROL, true);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    lumarc::mfc::SetKeyState(VK_CAPITAL, true);
    lumarc::mfc::SetKeyState(VK_CAPITAL, false);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    // A second press and release flips the toggle back to 0.
    lumarc::mfc::SetKeyState(VK_CAPITAL, true);
    lumarc::mfc::SetKeyState(VK_CAPITAL, false);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

// A global because a timer callback receives no pointer of the caller's. The test sets it to 0
// before use.
int g_callbackTicks = 0;

void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_callbackTicks; }

// Runs a window timer of 100 and a callback timer of 50 on a clock that the test moves by hand, so
// nothing depends on real time.
TEST_F(WindowManagerTest, TimersFireOnceDueOnTheMessageClock) {
    HWND window = Make(WS_OVERLAPPED);
    ASSERT_EQ(SetTimer(window, 5, 100, nullptr), 5u);
    g_callbackTicks = 0;
    // Without a window the id passed in is not used; the returned id is the one needed to kill the
    // timer.
    UINT_PTR callbackTimer = SetTimer(nullptr, 0, 50, &CountTick);
    ASSERT_NE(callbackTimer, 0u);
    g_seen.clear();
    lumarc::mfc::PumpMessages();
    lumarc::mfc::AdvanceMessageClock(99);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(window, WM_TIMER), 0);
    // At 99 the callback timer is past its 50 and fires once, while the window timer is still 1
    // short.
    EXPECT_EQ(g_callbackTicks, 1);
    lumarc::mfc::AdvanceMessageClock(1);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(window, WM_TIMER), 1);
    // However late, a timer gives one WM_TIMER.
    lumarc::mfc::AdvanceMessageClock(10000);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(window, WM_TIMER), 2);
    EXPECT_TRUE(KillTimer(window, 5));
    EXPECT_FALSE(KillTimer(window, 5));
    EXPECT_TRUE(KillTimer(nullptr, callbackTimer));
    lumarc::mfc::AdvanceMessageClock(10000);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(window, WM_TIMER), 2);
    // The callback fired at 99 and again after the first long jump. It did not fire at 100, so its
    // next period runs from when it fired, to 149, and not from when it was due. After KillTimer
    // the second jump adds nothing.
    EXPECT_EQ(g_callbackTicks, 2);
}

TEST_F(WindowManagerTest, PaintComesForVisibleWindowsOnceTheQueueIsEmpty) {
    HWND hidden = Make(WS_POPUP, nullptr, {0, 0, 50, 50});
    HWND shown = Make(WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 50, 50});
    // Uses up the painting caused by creating the visible window, so the counts below belong to
    // the calls to InvalidateRect.
    lumarc::mfc::PumpMessages();
    RECT part{5, 5, 10, 10};
    InvalidateRect(hidden, nullptr, TRUE);
    // The two invalid parts are joined into one area from (5, 5) to (30, 30) and painted together.
    // The request to erase survives the second call, which does not ask for it.
    InvalidateRect(shown, &part, TRUE);
    RECT other{20, 20, 30, 30};
    InvalidateRect(shown, &other, FALSE);
    PAINTSTRUCT painted{};
    g_react = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message != WM_PAINT)
            return false;
        // BeginPaint marks the area as valid. A handler that skipped it would leave the window
        // invalid, and WM_PAINT would keep coming.
        BeginPaint(window, &painted);
        EndPaint(window, &painted);
        return true;
    };
    g_seen.clear();
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Count(hidden, WM_PAINT), 0);
    EXPECT_EQ(Count(shown, WM_PAINT), 1);
    EXPECT_EQ(Count(shown, WM_ERASEBKGND), 1);
    EXPECT_EQ(painted.rcPaint.left, 5);
    EXPECT_EQ(painted.rcPaint.bottom, 30);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(shown, &update, FALSE));
    // UpdateWindow paints at once, and only when something is invalid.
    g_seen.clear();
    // Nothing is invalid after the paint above, so no message is sent.
    UpdateWindow(shown);
    EXPECT_EQ(Count(shown, WM_PAINT), 0);
    InvalidateRect(shown, nullptr, FALSE);
    UpdateWindow(shown);
    EXPECT_EQ(Count(shown, WM_PAINT), 1);
}

TEST_F(WindowManagerTest, TextIsKeptAndCutToTheCallersBuffer) {
    HWND window = Make(WS_OVERLAPPED);
    ASSERT_TRUE(SetWindowTextW(window, L"Caf\u00E9 \U0001F600 long"));
    // The length counts wchar_t units: 5 before the emoji, 1 for it and 5 after it. This takes a
    // wchar_t wide enough for the whole character; a 16-bit one would need 2 units and give 12.
    EXPECT_EQ(GetWindowTextLengthW(window), 11);
    wchar_t buffer[6];
    // Six places hold five characters and the terminating null, so the text is cut right before
    // the emoji.
    EXPECT_EQ(GetWindowTextW(window, buffer, 6), 5);
    EXPECT_STREQ(buffer, L"Caf\u00E9 ");
    ASSERT_TRUE(SetWindowTextW(window, nullptr));
    EXPECT_EQ(GetWindowTextLengthW(window), 0);
    // The log was not cleared after Make, so exactly two entries also show that the text given at
    // creation sends no WM_SETTEXT.
    EXPECT_EQ(MessagesOf(window, {WM_SETTEXT}), (std::vector<UINT>{WM_SETTEXT, WM_SETTEXT}));
}

// Reports its own destruction by raising a counter that belongs to the test, which must therefore
// outlive the window.
struct CountedData : lumarc::mfc::WindowControlData {
    explicit CountedData(int &freed) : freed_(freed) {}
    ~CountedData() override { ++freed_; }
    int &freed_;
};

TEST_F(WindowManagerTest, ControlDataLivesUntilTheWindowIsDestroyed) {
    HWND window = Make(WS_OVERLAPPED);
    int freed = 0;
    bool presentInNcDestroy = false;
    // Ownership passes to the window here, so the test keeps just the counter to watch the
    // object's lifetime.
    ASSERT_TRUE(lumarc::mfc::SetWindowControlData(window, std::make_unique<CountedData>(freed)));
    g_react = [&](HWND self, UINT message, WPARAM, LPARAM, LRESULT &) {
        // The data must still be reachable in the last message, where a control does its final
        // clean-up; it is freed after that.
        if (message == WM_NCDESTROY)
            presentInNcDestroy = lumarc::mfc::GetWindowControlData<CountedData>(self) != nullptr;
        return false;
    };
    EXPECT_EQ(freed, 0);
    DestroyWindow(window);
    EXPECT_TRUE(presentInNcDestroy);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(lumarc::mfc::GetWindowControlData(window), nullptr);
}

// The outer message (wParam 1) sends the inner one (wParam 0), which defers two pieces of work and
// cancels one. The log shows that the end of the inner dispatch is not enough to run the rest.
TEST_F(WindowManagerTest, DeferredWorkWaitsForTheOutermostDispatch) {
    HWND window = Make(WS_OVERLAPPED);
    std::vector<std::string> events;
    int key = 0;
    int cancelled = 0;
    g_react = [&](HWND self, UINT message, WPARAM wParam, LPARAM, LRESULT &) {
        if (message != WM_USER)
            return false;
        if (wParam == 0) {
            // The address of a local serves as the key by which CancelDeferred finds the work. The
            // work captures `events` by reference, which holds because it runs before the outer
            // SendMessageW returns to the test.
            lumarc::mfc::DeferUntilDispatchEnds(&key, [&] { events.push_back("deferred"); });
            lumarc::mfc::DeferUntilDispatchEnds(&cancelled, [&] { events.push_back("no"); });
            lumarc::mfc::CancelDeferred(&cancelled);
            events.push_back("inner");
        } else {
            SendMessageW(self, WM_USER, 0, 0);
            events.push_back("outer");
        }
        return true;
    };
    SendMessageW(window, WM_USER, 1, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"inner", "outer", "deferred"}));
    events.clear();
    // With no dispatch under way there is nothing to wait for, so the work runs inside the call.
    lumarc::mfc::DeferUntilDispatchEnds(&key, [&] { events.push_back("at once"); });
    EXPECT_EQ(events, std::vector<std::string>{"at once"});
}

TEST_F(WindowManagerTest, ChildrenAreEnumeratedDepthFirstUntilTheCallbackStops) {
    HWND top = Make(WS_OVERLAPPED);
    HWND first = Make(WS_CHILD, top);
    HWND inner = Make(WS_CHILD, first);
    HWND second = Make(WS_CHILD, top);
    // The callback cannot capture anything, because it is passed as a plain function pointer, so
    // its state travels through the LPARAM as the address of this object.
    struct Walk {
        std::vector<HWND> seen;
        HWND stopAt = nullptr;
    } walk;
    auto record = [](HWND window, LPARAM data) -> BOOL {
        auto *state = reinterpret_cast<Walk *>(data);
        state->seen.push_back(window);
        // While stopAt is null the comparison holds for every window and the walk goes on to the
        // end.
        return window != state->stopAt;
    };
    EXPECT_TRUE(EnumChildWindows(top, record, reinterpret_cast<LPARAM>(&walk)));
    EXPECT_EQ(walk.seen, (std::vector<HWND>{first, inner, second}));
    walk.seen.clear();
    walk.stopAt = inner;
    EXPECT_FALSE(EnumChildWindows(top, record, reinterpret_cast<LPARAM>(&walk)));
    // The window that stops the walk is recorded before the callback answers, so `inner` is in the
    // list and `second` is not reached.
    EXPECT_EQ(walk.seen, (std::vector<HWND>{first, inner}));
}

TEST(WindowManagerSounds, BeepsAndHelpCallsAreReportedToTheDriver) {
    lumarc::mfc::RecordingUiDriver driver;
    // Declared after the driver, so it is destroyed first and the driver outlives its
    // installation.
    lumarc::mfc::ScopedUiDriver installed(&driver);
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_TRUE(WinHelpW(nullptr, L"NOTES.HLP", HELP_CONTENTS, 4711));
    EXPECT_EQ(driver.beeps, std::vector<UINT>{0});
    // Stops the test if the call is missing, as the lines below index the first element.
    ASSERT_EQ(driver.helpCalls.size(), 1u);
    EXPECT_EQ(driver.helpCalls[0].file, L"NOTES.HLP");
    EXPECT_EQ(driver.helpCalls[0].command, static_cast<UINT>(HELP_CONTENTS));
    EXPECT_EQ(driver.helpCalls[0].data, 4711u);
}

// Builds a menu of a command, a separator and a submenu, then edits it by position and by command.
// The order matters: each step counts on the positions left by the one before.
TEST(WindowManagerMenus, ItemsAreFoundByPositionAndByCommandInSubmenus) {
    HMENU popup = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 200, L"Inner"));
    ASSERT_TRUE(AppendMenuW(popup, MF_STRING, 100, L"&Run\tCtrl+R"));
    ASSERT_TRUE(AppendMenuW(popup, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More"));
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(GetMenuItemID(popup, 0), 100u);
    EXPECT_EQ(GetMenuItemID(popup, 1), 0u);
    // An item that opens a submenu has no command id and gives the same -1 as a position past the
    // end.
    EXPECT_EQ(GetMenuItemID(popup, 2), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuItemID(popup, 3), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(popup, 2), sub);
    EXPECT_EQ(GetSubMenu(popup, 0), nullptr);

    // By command reaches into the submenu.
    EXPECT_EQ(EnableMenuItem(popup, 200, MF_BYCOMMAND | MF_GRAYED), 0u);
    EXPECT_EQ(GetMenuState(sub, 0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(popup, 0, MF_BYPOSITION | MF_CHECKED), 0u);
    // Returns the check mark set by position just before, which shows that position 0 and command
    // 100 reach the same item.
    EXPECT_EQ(CheckMenuItem(popup, 100, MF_BYCOMMAND | MF_UNCHECKED),
              static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(popup, 999, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
    EXPECT_EQ(EnableMenuItem(popup, 7, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(-1));

    wchar_t text[32];
    // The text is stored raw: the ampersand, three letters, the tab and six characters of the
    // shortcut make 11.
    EXPECT_EQ(GetMenuStringW(popup, 100, text, 32, MF_BYCOMMAND), 11);
    EXPECT_STREQ(text, L"&Run\tCtrl+R");
    // A position past the end appends.
    ASSERT_TRUE(InsertMenuW(popup, 99, MF_BYPOSITION | MF_STRING, 101, L"Last"));
    EXPECT_EQ(GetMenuItemID(popup, 3), 101u);
    // By command, the new item goes in front of the one named, so 102 takes position 3 and 101
    // moves to 4.
    ASSERT_TRUE(InsertMenuW(popup, 101, MF_BYCOMMAND | MF_STRING, 102, L"Before last"));
    EXPECT_EQ(GetMenuItemID(popup, 3), 102u);
    ASSERT_TRUE(SetMenuDefaultItem(popup, 3, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(popup, TRUE, 0), 3u);
    // Deleting through the parent removes the item from the submenu that holds it.
    ASSERT_TRUE(DeleteMenu(popup, 200, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(sub), 0);
    // Deleting a popup item destroys its submenu.
    ASSERT_TRUE(DeleteMenu(popup, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_TRUE(DestroyMenu(popup));
    EXPECT_FALSE(IsMenu(popup));
    EXPECT_EQ(GetMenuItemCount(popup), -1);
}

TEST(WindowManagerRectangles, ArithmeticAsWindowsDoesIt) {
    struct Case {
        RECT first;
        RECT second;
        BOOL intersects;
        RECT intersection;
        RECT united;
    };
    // The right and bottom edges lie outside a rectangle, so the second pair touches at 10 without
    // intersecting. The first rectangle of the third pair has no width, counts as empty, and adds
    // nothing to the union.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}},
        {{0, 0, 0, 10}, {2, 2, 4, 4}, FALSE, {0, 0, 0, 0}, {2, 2, 4, 4}},
    };
    for (const Case &c : cases) {
        RECT result;
        // The result is written even when the rectangles do not meet: it becomes all zeros, which
        // the next line checks.
        EXPECT_EQ(IntersectRect(&result, &c.first, &c.second), c.intersects);
        EXPECT_TRUE(EqualRect(&result, &c.intersection));
        UnionRect(&result, &c.first, &c.second);
        EXPECT_TRUE(EqualRect(&result, &c.united));
    }
    RECT remaining;
    RECT whole{0, 0, 10, 10};
    RECT topStrip{0, 0, 10, 4};
    // The strip covers the full width, so what is left is still one rectangle, starting at 4.
    EXPECT_TRUE(SubtractRect(&remaining, &whole, &topStrip));
    EXPECT_EQ(remaining.top, 4);
    RECT middle{2, 2, 4, 4};
    // Cutting a hole from the middle would not leave a rectangle, so the whole is returned
    // unchanged.
    EXPECT_TRUE(SubtractRect(&remaining, &whole, &middle));
    EXPECT_TRUE(EqualRect(&remaining, &whole));
    // x = 10 lies on the right edge and is outside, whereas x = 0 on the left edge is inside.
    EXPECT_FALSE(PtInRect(&whole, POINT{10, 5}));
    EXPECT_TRUE(PtInRect(&whole, POINT{0, 9}));
}

} // namespace
