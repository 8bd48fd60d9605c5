// A person's mouse and keyboard actions on a grid window.
#include "lumarc/grid/grid_actions.h"

#include "lumarc/grid/grid_core.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace lumarc::grid {

namespace {

// FromHandlePermanent finds only a CWnd already attached to the handle. A bare window, or one
// whose class is not a CGXGridCore, gives null, and CellPoint then refuses the action.
CGXGridCore *GridOf(HWND grid) {
    CWnd *window = CWnd::FromHandlePermanent(grid);
    return dynamic_cast<CGXGridCore *>(window);
}

// The middle of a cell the grid shows, in client coordinates; FALSE when a person could not
// reach it.
BOOL CellPoint(HWND grid, ROWCOL row, ROWCOL col, LPARAM &point) {
    CGXGridCore *core = GridOf(grid);
    if (core == nullptr || !IsWindowVisible(grid) || !IsWindowEnabled(grid))
        return FALSE;
    // A cell scrolled out of view has no rectangle here and a hidden column has one of zero width.
    // Both come back empty and are refused.
    CRect rect = core->CalcRectFromRowCol(row, col);
    if (rect.IsRectEmpty())
        return FALSE;
    CRect client;
    GetClientRect(grid, &client);
    // Only the part inside the window can be clicked.
    rect.IntersectRect(&rect, &client);
    if (rect.IsRectEmpty())
        return FALSE;
    // The middle is taken after clipping: a cell from x 180 to 250 in a client area 200 wide is
    // clicked at 190, not at 215, which lies outside.
    point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return TRUE;
}

// Holds the modifier keys down for the lifetime of the object.
class HeldModifiers {
public:
    explicit HeldModifiers(UINT modifiers) : modifiers_(modifiers) {
        if (modifiers_ & kShift)
            lumarc::mfc::SetKeyState(VK_SHIFT, true);
        if (modifiers_ & kControl)
            lumarc::mfc::SetKeyState(VK_CONTROL, true);
    }
    ~HeldModifiers() {
        if (modifiers_ & kShift)
            lumarc::mfc::SetKeyState(VK_SHIFT, false);
        if (modifiers_ & kControl)
            lumarc::mfc::SetKeyState(VK_CONTROL, false);
    }
    // A copy would release the keys in its own destructor while the first object still needs them
    // down.
    HeldModifiers(const HeldModifiers &) = delete;
    HeldModifiers &operator=(const HeldModifiers &) = delete;
    // Mouse messages carry the modifiers in wParam as well, so a handler sees the same state there
    // as in the key state.
    WPARAM Flags() const {
        return ((modifiers_ & kShift) ? MK_SHIFT : 0) | ((modifiers_ & kControl) ? MK_CONTROL : 0);
    }

private:
    UINT modifiers_;
};

} // namespace

BOOL ClickGridCell(HWND grid, ROWCOL row, ROWCOL col, UINT modifiers) {
    LPARAM point = 0;
    if (!CellPoint(grid, row, col, point))
        return FALSE;
    // Created only once the cell is known to be reachable, so a refused click leaves the key state
    // alone. The keys stay down until the function returns, after the button is up.
    HeldModifiers held(modifiers);
    SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON | held.Flags(), point);
    SendMessageW(grid, WM_LBUTTONUP, held.Flags(), point);
    return TRUE;
}

BOOL DoubleClickGridCell(HWND grid, ROWCOL row, ROWCOL col) {
    return DoubleClickGridCell(grid, row, col, kNoModifier);
}

// dp5-rowtests: a double click with Shift or Ctrl held.
BOOL DoubleClickGridCell(HWND grid, ROWCOL row, ROWCOL col, UINT modifiers) {
    LPARAM point = 0;
    if (!CellPoint(grid, row, col, point))
        return FALSE;
    HeldModifiers held(modifiers);
    SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON | held.Flags(), point);
    SendMessageW(grid, WM_LBUTTONUP, held.Flags(), point);
    // The second press of a double click arrives as WM_LBUTTONDBLCLK.
    if (IsWindow(grid) && CellPoint(grid, row, col, point)) {
        // The first click may have destroyed the window or scrolled the cell, so the handle is
        // checked and the point worked out again before this press.
        SendMessageW(grid, WM_LBUTTONDBLCLK, MK_LBUTTON | held.Flags(), point);
        SendMessageW(grid, WM_LBUTTONUP, held.Flags(), point);
    }
    return TRUE;
}

BOOL RightClickGridCell(HWND grid, ROWCOL row, ROWCOL col) {
    LPARAM point = 0;
    if (!CellPoint(grid, row, col, point))
        return FALSE;
    SendMessageW(grid, WM_RBUTTONDOWN, MK_RBUTTON, point);
    SendMessageW(grid, WM_RBUTTONUP, 0, point);
    return TRUE;
}

BOOL DragGridCells(HWND grid, ROWCOL fromRow, ROWCOL fromCol, ROWCOL toRow, ROWCOL toCol) {
    LPARAM from = 0, to = 0;
    // Both ends are resolved before the button goes down, so a refused drag sends no messages.
    if (!CellPoint(grid, fromRow, fromCol, from) || !CellPoint(grid, toRow, toCol, to))
        return FALSE;
    SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, from);
    SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, to);
    SendMessageW(grid, WM_LBUTTONUP, 0, to);
    return TRUE;
}

void PressGridKey(HWND grid, UINT virtualKey, UINT modifiers) {
    HeldModifiers held(modifiers);
    lumarc::mfc::PressKey(grid, virtualKey);
}

// Each wchar_t goes out as its own WM_CHAR with a repeat count of 1, with no key-down or key-up
// around it.
void TypeGridText(HWND grid, const std::wstring &text) {
    for (wchar_t ch : text)
        SendMessageW(grid, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void ScrollGrid(HWND grid, UINT scrollCode, int bar) {
    // Any value of bar other than SB_HORZ scrolls vertically. The position half of wParam is 0.
    SendMessageW(grid, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(scrollCode, 0), 0);
}

} // namespace lumarc::grid
