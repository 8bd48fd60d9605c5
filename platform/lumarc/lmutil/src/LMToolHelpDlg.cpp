// The tool-help pop-up (see LMToolHelpDlg.h).
#include "LMToolHelpDlg.h"

#include <lumarc/ui_driver.h>

#include <algorithm>

namespace {

// The headless screen's one font: 7 x 16 pixels a character.
constexpr int kCharWidth = 7;
constexpr int kLineHeight = 16;
constexpr int kPadding = 4;

// Carriage returns take no width, and the longest line sets the width: "ab\ncde" has two lines and
// at most three characters, so it measures 21 x 32 pixels.
CSize TextSize(const CString &text) {
    int lines = 1;
    int longest = 0;
    int current = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'\n') {
            ++lines;
            current = 0;
        } else if (text[i] != L'\r') {
            longest = std::max(longest, ++current);
        }
    }
    return CSize(longest * kCharWidth, lines * kLineHeight);
}

} // namespace

LMToolHelpDlg::LMToolHelpDlg(CWnd *parent) : m_parent(parent) {}

LMToolHelpDlg::~LMToolHelpDlg() = default;

// Runs as the last step of the window's destruction and frees the object, so it must live on the
// heap and no caller may delete it after its window has gone.
void LMToolHelpDlg::PostNcDestroy() { delete this; }

BOOL LMToolHelpDlg::Create(CPoint screen, const CString &text) {
    HWND owner = nullptr;
    if (CWnd *parent = m_parent != nullptr ? m_parent : AfxGetMainWnd())
        owner = parent->GetTopLevelParent() != nullptr ? parent->GetTopLevelParent()->GetSafeHwnd()
                                                       : parent->GetSafeHwnd();
    // The window adds the padding on both sides and two pixels more: a text of 21 x 32 gets a
    // window of 31 x 42.
    CSize size = TextSize(text);
    if (text.IsEmpty() ||
        !CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, L"", WS_POPUP | WS_BORDER, screen.x,
                  screen.y, size.cx + 2 * kPadding + 2, size.cy + 2 * kPadding + 2, owner,
                  nullptr)) {
        delete this;
        return FALSE;
    }
    ::CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT, kPadding, kPadding,
                      size.cx, size.cy, GetSafeHwnd(),
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
    ShowWindow(SW_SHOW);
    HWND window = GetSafeHwnd();
    lumarc::mfc::ReportPopupWindow({window, std::wstring(text.GetString()), {screen.x, screen.y}});
    return TRUE;
}

LRESULT LMToolHelpDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    bool closes = false;
    switch (message) {
    case WM_KEYDOWN:
        closes = wParam == VK_ESCAPE || wParam == VK_RETURN;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        closes = true;
        break;
    case WM_ACTIVATE:
        closes = LOWORD(wParam) == WA_INACTIVE;
        break;
    default:
        break;
    }
    // Destroying an active window makes it inactive, which sends WM_ACTIVATE back in here; the
    // flag keeps that call from destroying it twice. After DestroyWindow the object is already
    // deleted, so the code returns at once and touches no member.
    if (closes && !m_closing) {
        m_closing = true;
        DestroyWindow();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
