// The built-in dialog window procedure ("#32770") and the keyboard interface of dialogs
// (IsDialogMessageW): Enter presses the default button, Escape and the close box cancel, Tab
// moves between the controls that take it.
#include "window_manager.h"

#include <vector>

namespace lumarc::mfc::wm {

namespace {

struct DialogData : WindowControlData {
    // Zero stands for no id set; DM_GETDEFID then looks through the children instead.
    int defaultId = 0;
};

// Copies the handles of the direct children first, so a caller that sends messages while walking
// the list does not depend on the sibling chain staying unchanged. Grandchildren are not included.
std::vector<HWND> ChildrenOf(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// The id of the button Enter presses: the one the dialog names, else a default push button,
// else IDOK.
int DefaultId(HWND dialog) {
    LRESULT answer = ::SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(answer) == DC_HASDEFID)
        return LOWORD(answer);
    return IDOK;
}

// A missing control does not stop the command: WM_COMMAND still goes out with a null handle, which
// is how Escape cancels a dialog without a Cancel button. A button that exists but is disabled
// swallows the press.
void PressButton(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button != nullptr && !::IsWindowEnabled(button))
        return;
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
}

// Gathers the visible, enabled tab stops and hands the chosen one back to the dialog as
// WM_NEXTDLGCTL with TRUE, so the focus change itself happens in one place, in DialogProcedure.
void MoveFocus(HWND dialog, HWND from, bool backwards) {
    std::vector<HWND> stops;
    for (HWND child : ChildrenOf(dialog)) {
        DWORD style = StyleOf(child);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            stops.push_back(child);
    }
    if (stops.empty())
        return;
    size_t at = 0;
    // Both directions wrap. With three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
    // adding the size first keeps the unsigned index from going below zero. If the starting window
    // is not a stop, the first stop is taken.
    for (size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] == from)
            at = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
    }
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(stops[at]), TRUE);
}

} // namespace

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        PressButton(window, IDCANCEL);
        return 0;
    case DM_SETDEFID: {
        auto *data = GetWindowControlData<DialogData>(window);
        if (data == nullptr) {
            // The window takes ownership of the new data, so the pointer has to be looked up again
            // before use.
            SetWindowControlData(window, std::make_unique<DialogData>());
            data = GetWindowControlData<DialogData>(window);
        }
        if (data != nullptr)
            data->defaultId = static_cast<int>(wParam);
        return TRUE;
    }
    case DM_GETDEFID:
        if (auto *data = GetWindowControlData<DialogData>(window); data && data->defaultId != 0)
            return MAKELONG(static_cast<WORD>(data->defaultId), DC_HASDEFID);
        for (HWND child : ChildrenOf(window)) {
            // The low style bits mean something different in each window class, so the control
            // must also confirm through its dialog code that it is a default push button.
            if ((StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
                (::SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
                return MAKELONG(static_cast<WORD>(::GetDlgCtrlID(child)), DC_HASDEFID);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        // With lParam nonzero, wParam is the window to focus; with zero it is a direction, nonzero
        // meaning backwards. MoveFocus sends the first form, so the nesting stops after one level.
        HWND target = lParam != 0 ? reinterpret_cast<HWND>(wParam) : nullptr;
        if (lParam == 0)
            MoveFocus(window, ::GetFocus(), wParam != 0);
        else if (target != nullptr)
            ::SetFocus(target);
        // An edit reached from the keyboard has its whole text selected.
        HWND focus = ::GetFocus();
        if (focus != nullptr && (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
            ::SendMessageW(focus, EM_SETSEL, 0, -1);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace lumarc::mfc::wm

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG message) {
    using namespace lumarc::mfc::wm;
    // FALSE leaves the message for the caller to dispatch as usual, which covers everything except
    // key presses.
    if (dialog == nullptr || message == nullptr || message->message != WM_KEYDOWN)
        return FALSE;
    HWND target = message->hwnd;
    if (target != dialog && !::IsChild(dialog, target))
        return FALSE;
    // The control is asked with the actual key and message, so its answer may depend on them. The
    // dialog itself is not asked and claims nothing.
    LRESULT wants = target != dialog ? ::SendMessageW(target, WM_GETDLGCODE, message->wParam,
                                                      reinterpret_cast<LPARAM>(message))
                                     : 0;
    if (wants & DLGC_WANTALLKEYS)
        return FALSE;
    switch (message->wParam) {
    case VK_RETURN: {
        // Enter on a push button presses that button.
        if (target != dialog && (wants & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            PressButton(dialog, ::GetDlgCtrlID(target));
        else
            PressButton(dialog, DefaultId(dialog));
        return TRUE;
    }
    case VK_ESCAPE:
        PressButton(dialog, IDCANCEL);
        return TRUE;
    case VK_TAB:
        if (wants & DLGC_WANTTAB)
            return FALSE;
        // GetKeyState sets the high bit while a key is down, which makes the SHORT negative.
        MoveFocus(dialog, target, ::GetKeyState(VK_SHIFT) < 0);
        return TRUE;
    default:
        return FALSE;
    }
}
