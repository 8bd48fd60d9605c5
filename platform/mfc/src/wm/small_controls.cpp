// The built-in up-down ("msctls_updown32"), animation ("SysAnimate32") and tooltip
// ("tooltips_class32") window procedures. An up-down keeps its range and position and writes the
// position into its buddy with UDS_SETBUDDYINT; an animation has no frames headless, only whether
// a clip is open and playing; a tooltip window only exists (CToolTipCtrl keeps its tools).
#include "window_manager.h"

#include <commctrl.h>
#include <lumarc/text.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>

namespace lumarc::mfc::wm {

namespace {

// The range may run backwards, with lower above upper, so code that needs ordered bounds takes the
// smaller and larger of the two. The buddy is a plain handle that can outlive its window, hence
// the IsWindow checks before its text is used.
struct UpDownData : WindowControlData {
    int lower = 0;
    int upper = 100;
    int position = 0;
    HWND buddy = nullptr;
};

// Does nothing without the style or a live buddy, so callers can call it after each change of
// position without checking first.
void ShowInBuddy(HWND window, const UpDownData &data) {
    if (!(StyleOf(window) & UDS_SETBUDDYINT) || !::IsWindow(data.buddy))
        return;
    ::SetWindowTextW(data.buddy, std::to_wstring(data.position).c_str());
}

// The buddy's text as the position; false when it holds no whole number.
bool ReadBuddy(HWND window, UpDownData &data) {
    // With no buddy to read, the stored position stands and counts as read successfully.
    if (!(StyleOf(window) & UDS_SETBUDDYINT) || !::IsWindow(data.buddy))
        return true;
    wchar_t text[32] = {};
    ::GetWindowTextW(data.buddy, text, 32);
    wchar_t *end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    // Parsing must consume the whole text. An empty text leaves end at the start, and "12a" stops
    // at the letter; both are refused and the position stays as it was.
    if (end == text || *end != L'\0')
        return false;
    data.position = static_cast<int>(value);
    return true;
}

// std::clamp needs its low bound not above its high one, so the bounds are ordered first: lower
// 100 and upper 0 clamp 150 to 100.
int Clamp(const UpDownData &data, int position) {
    return std::clamp(position, std::min(data.lower, data.upper), std::max(data.lower, data.upper));
}

LRESULT CALLBACK UpDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowControlData(window, std::make_unique<UpDownData>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // Null for messages that come before WM_NCCREATE has attached the data; those get the default
    // handling.
    auto *data = GetWindowControlData<UpDownData>(window);
    if (data == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // An auto buddy is the sibling created just before the up-down.
        if (StyleOf(window) & UDS_AUTOBUDDY) {
            HWND previous = ::GetWindow(window, GW_HWNDPREV);
            if (previous != nullptr) {
                data->buddy = previous;
                ShowInBuddy(window, *data);
            }
        }
        return 0;
    case UDM_SETRANGE:
        // The upper bound travels in the low word and the lower in the high word. The casts to
        // short restore the sign, so a word of 0xFFF6 becomes -10.
        data->upper = static_cast<short>(LOWORD(lParam));
        data->lower = static_cast<short>(HIWORD(lParam));
        return 0;
    case UDM_SETRANGE32:
        data->lower = static_cast<int>(wParam);
        data->upper = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(data->upper), static_cast<WORD>(data->lower));
    case UDM_GETRANGE32:
        if (wParam != 0)
            *reinterpret_cast<int *>(wParam) = data->lower;
        if (lParam != 0)
            *reinterpret_cast<int *>(lParam) = data->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int previous = data->position;
        // The 16-bit message carries a signed position in the low word, while the 32-bit one uses
        // the whole lParam. Both are clamped to the range, and the previous position is the
        // answer.
        data->position = Clamp(*data, message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam))
                                                            : static_cast<int>(lParam));
        ShowInBuddy(window, *data);
        return previous;
    }
    case UDM_GETPOS: {
        // The buddy is read first so that a number typed there becomes the position. On failure
        // the high word is 1 and the low word still holds the last good position.
        const bool read = ReadBuddy(window, *data);
        return MAKELONG(static_cast<WORD>(data->position), read ? 0 : 1);
    }
    case UDM_GETPOS32: {
        const bool read = ReadBuddy(window, *data);
        // The flag reports an error, so it is the reverse of what ReadBuddy returns.
        if (lParam != 0)
            *reinterpret_cast<BOOL *>(lParam) = read ? FALSE : TRUE;
        return data->position;
    }
    case UDM_SETBUDDY: {
        HWND previous = data->buddy;
        data->buddy = reinterpret_cast<HWND>(wParam);
        ShowInBuddy(window, *data);
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(data->buddy);
    case WM_KEYDOWN: {
        // A person's arrow: the parent may refuse the step (UDN_DELTAPOS answered nonzero);
        // otherwise the position moves, wrapping with UDS_WRAP, and the parent gets WM_VSCROLL.
        if (wParam != VK_UP && wParam != VK_DOWN)
            return 0;
        ReadBuddy(window, *data);
        // Up heads for the upper bound whichever way the range runs. With 0 to 100, Up gives 1 and
        // Down gives -1; with lower 100 and upper 0, Up gives -1.
        const int step = (wParam == VK_UP) == (data->lower <= data->upper) ? 1 : -1;
        NMUPDOWN notice{};
        notice.hdr.hwndFrom = window;
        notice.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(window));
        notice.hdr.code = UDN_DELTAPOS;
        notice.iPos = data->position;
        notice.iDelta = step;
        HWND parent = ::GetParent(window);
        if (parent != nullptr && ::SendMessageW(parent, WM_NOTIFY, notice.hdr.idFrom,
                                                reinterpret_cast<LPARAM>(&notice)) != 0)
            return 0;
        // The parent's handler may have destroyed the up-down, so the data is fetched again. The
        // bounds are read after this as well, because the handler may have changed the range.
        data = GetWindowControlData<UpDownData>(window);
        if (data == nullptr)
            return 0;
        const int low = std::min(data->lower, data->upper),
                  high = std::max(data->lower, data->upper);
        // The delta is taken from the notice, so the parent can alter the step while answering. In
        // a range of 0 to 100, a step of 1 from 100 gives 101, which becomes 0 with UDS_WRAP and
        // 100 without.
        int next = data->position + notice.iDelta;
        if (next > high)
            next = (StyleOf(window) & UDS_WRAP) ? low : high;
        else if (next < low)
            next = (StyleOf(window) & UDS_WRAP) ? high : low;
        data->position = next;
        ShowInBuddy(window, *data);
        // Writing the buddy's text can run other handlers, so the parent is checked again. The
        // message carries the low 16 bits of the position.
        if (parent != nullptr && ::IsWindow(parent))
            ::SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, next),
                           reinterpret_cast<LPARAM>(window));
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

struct AnimateData : WindowControlData {
    bool open = false;
    bool playing = false;
    UINT from = 0, to = 0;
    int repeat = 0;
};

LRESULT CALLBACK AnimateProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowControlData(window, std::make_unique<AnimateData>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    auto *data = GetWindowControlData<AnimateData>(window);
    if (data == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case ACM_OPENW:
        // Headless there are no frames to read: any clip named opens; none closes.
        data->open = lParam != 0;
        // Opening with a null name closes the clip, which also ends its playing.
        data->playing = data->open && (StyleOf(window) & ACS_AUTOPLAY);
        return data->open;
    case ACM_PLAY:
        if (!data->open)
            return FALSE;
        data->repeat = static_cast<int>(wParam);
        data->from = LOWORD(lParam);
        data->to = HIWORD(lParam);
        // A repeat count of zero does not play; any other, negative ones included, does. Nothing
        // here counts repeats down, so the clip reports itself as playing until it is stopped,
        // opened again or played with zero.
        data->playing = data->repeat != 0;
        return TRUE;
    case ACM_STOP:
        data->playing = false;
        return TRUE;
    case ACM_ISPLAYING:
        return data->playing;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ToolTipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// The procedures have internal linkage, so these accessors are how code outside this file obtains
// their addresses.
WNDPROC UpDownWindowProcedure() { return &UpDownProcedure; }
WNDPROC AnimateWindowProcedure() { return &AnimateProcedure; }
WNDPROC ToolTipWindowProcedure() { return &ToolTipProcedure; }

} // namespace lumarc::mfc::wm
