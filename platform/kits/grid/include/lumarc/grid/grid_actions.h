// What a person does to a grid window, for UI drivers and tests: each action aims the mouse at
// the middle of a cell the grid shows (and is refused, FALSE, when the cell is not on screen or
// the window is disabled or hidden) and goes through the window's own message handling; keys
// use lumarc::mfc::PressKey. Modifier keys are held with the key state for the action.
#pragma once

#include "lumarc/grid/range.h"

#include <string>

namespace lumarc::grid {

enum GridModifier : UINT { kNoModifier = 0, kShift = 1, kControl = 2 };

BOOL ClickGridCell(HWND grid, ROWCOL row, ROWCOL col, UINT modifiers = kNoModifier);
BOOL DoubleClickGridCell(HWND grid, ROWCOL row, ROWCOL col);
// dp5-rowtests: a double click with Shift or Ctrl held (kShift, kControl).
BOOL DoubleClickGridCell(HWND grid, ROWCOL row, ROWCOL col, UINT modifiers);
BOOL RightClickGridCell(HWND grid, ROWCOL row, ROWCOL col);
// Presses the left button on one cell, moves to the other and releases there.
BOOL DragGridCells(HWND grid, ROWCOL fromRow, ROWCOL fromCol, ROWCOL toRow, ROWCOL toCol);
// A key with modifiers held (through the PreTranslateMessage chain, as PressKey does).
void PressGridKey(HWND grid, UINT virtualKey, UINT modifiers = kNoModifier);
// Types characters (WM_CHAR each) into the focused grid.
void TypeGridText(HWND grid, const std::wstring &text);
// A click on the vertical scroll bar (SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, ...).
void ScrollGrid(HWND grid, UINT scrollCode, int bar = SB_VERT);

} // namespace lumarc::grid
