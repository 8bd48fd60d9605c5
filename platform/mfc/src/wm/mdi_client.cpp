// The built-in "MDIClient" window procedure: the window that holds the child frames of a
// multiple-document frame and keeps which of them is active.
#include "window_manager.h"

namespace lumarc::mfc::wm {

namespace {

struct MdiClientData : WindowControlData {
    HWND active = nullptr;
};

MdiClientData *MdiDataOf(HWND client) { return GetWindowControlData<MdiClientData>(client); }

// The active child, or null when it is gone.
HWND ActiveChild(HWND client) {
    MdiClientData *data = MdiDataOf(client);
    if (data == nullptr)
        return nullptr;
    if (data->active != nullptr && !::IsWindow(data->active))
        data->active = nullptr;
    return data->active;
}

void Activate(HWND client, HWND child) {
    MdiClientData *data = MdiDataOf(client);
    if (data == nullptr)
        return;
    HWND previous = ActiveChild(client);
    if (previous == child)
        return;
    data->active = child;
    if (previous != nullptr) {
        ::SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
        ::SendMessageW(previous, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(previous),
                       reinterpret_cast<LPARAM>(child));
    }
    if (child == nullptr || !::IsWindow(child) || ActiveChild(client) != child)
        return;
    ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SendMessageW(child, WM_NCACTIVATE, TRUE, 0);
    ::SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(previous),
                   reinterpret_cast<LPARAM>(child));
    // The activated child takes the keyboard when its main frame is the active window.
    if (::IsWindow(child) && ::GetActiveWindow() == ::GetAncestor(client, GA_ROOT))
        ::SetFocus(child);
}

// The child after `child` in z order (wrapping round), skipping hidden ones; null when none.
HWND NextChild(HWND client, HWND child) {
    HWND candidate = ::GetWindow(child, GW_HWNDNEXT);
    for (int guard = 0; guard < 100000; ++guard) {
        if (candidate == nullptr)
            candidate = ::GetWindow(client, GW_CHILD);
        if (candidate == nullptr || candidate == child)
            return nullptr;
        if (::IsWindowVisible(candidate))
            return candidate;
        candidate = ::GetWindow(candidate, GW_HWNDNEXT);
    }
    return nullptr;
}

} // namespace

LRESULT CALLBACK MdiClientProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        SetWindowControlData(window, std::make_unique<MdiClientData>());
        return 0;
    case WM_MDIGETACTIVE:
        if (lParam != 0)
            *reinterpret_cast<BOOL *>(lParam) = FALSE;
        return reinterpret_cast<LRESULT>(ActiveChild(window));
    case WM_MDIACTIVATE:
        Activate(window, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDINEXT: {
        HWND from = wParam != 0 ? reinterpret_cast<HWND>(wParam) : ActiveChild(window);
        if (from != nullptr) {
            if (HWND next = NextChild(window, from))
                Activate(window, next);
        }
        return 0;
    }
    case WM_MDIDESTROY: {
        auto child = reinterpret_cast<HWND>(wParam);
        // Another child takes over before this one goes, as on Windows.
        if (ActiveChild(window) == child)
            Activate(window, NextChild(window, child));
        ::DestroyWindow(child);
        return 0;
    }
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_DESTROY) {
            MdiClientData *data = MdiDataOf(window);
            if (data != nullptr && data->active == reinterpret_cast<HWND>(lParam))
                data->active = nullptr;
        }
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace lumarc::mfc::wm
