// What a person does to controls, for UI drivers and tests: each action goes through the
// control's own window procedure, so notifications, the modify flag, limits and automatic
// buttons behave as they do for a person, and refuses what a person could not do (a disabled
// or hidden control, a read-only edit).
#pragma once

#include "commctrl.h"
#include "winuser.h"

#include <string>

namespace lumarc::mfc {

// Clicks the dialog's control `id` (BM_CLICK). FALSE when it is missing, disabled or hidden.
BOOL ClickButton(HWND dialog, int id);
// Replaces the whole text of an edit (or of a drop-down combo box) as typing would: limited by
// the control's limit, marked modified, EN_CHANGE sent. FALSE for a read-only, disabled or
// hidden edit.
BOOL TypeText(HWND control, const std::wstring &text);
// Selects item `index` of a combo box or list box as a click would, with CBN_SELCHANGE or (with
// LBS_NOTIFY) LBN_SELCHANGE. FALSE when the index or the control is not usable. In a list box with
// several selectable entries it is ClickListBoxItem without keys (which toggles the item in
// LBS_MULTIPLESEL).
BOOL ChooseItem(HWND control, int index);
// Clicks item `index` of a list box ("ListBox") with the keys `keys` held (MK_CONTROL, MK_SHIFT):
// LBS_MULTIPLESEL toggles the item; LBS_EXTENDEDSEL selects it alone, toggles it with control,
// selects from the anchor (the last item clicked without shift) to it with shift, and adds that
// range with both; a single-selection list box selects it. The item gets the focus rectangle
// (LB_GETCARETINDEX) and the parent LBN_SELCHANGE when the list has LBS_NOTIFY. FALSE when the
// list is not usable or has no such item.
BOOL ClickListBoxItem(HWND list, int index, UINT keys = 0);
// Double-clicks item `index` of a list box: the click above without keys, then the second press
// that the list reads as a double click. A single-selection list selects the item; with LBS_NOTIFY
// the parent gets LBN_SELCHANGE, then LBN_DBLCLK. FALSE when the list is not usable or has no
// such item.
BOOL DoubleClickListBoxItem(HWND list, int index);
// Presses a key with the focus on `window`: the message goes through the PreTranslateMessage
// chain up to the top-level window (where dialogs handle Enter, Escape and Tab) and, when none
// used it, to the window.
void PressKey(HWND window, UINT virtualKey);

// Tree controls ("SysTreeView32" and classes cloned from it). Each action aims at the middle of
// the item's label, so the item must be on screen (EnsureVisible first); FALSE when the tree is
// not usable or the item is not shown.
//
// Presses and releases the left button on the item: it becomes selected (TVN_SELCHANGING/
// SELCHANGED by mouse) and the parent gets NM_CLICK.
BOOL ClickTreeItem(HWND tree, HTREEITEM item);
// A double click: the click above, then NM_DBLCLK and, unless the handler answers nonzero, the
// item expands or collapses with notifications (a person's expansion always notifies).
BOOL DoubleClickTreeItem(HWND tree, HTREEITEM item);
// A right click: NM_RCLICK, then, when that is answered 0, WM_CONTEXTMENU at the point.
BOOL RightClickTreeItem(HWND tree, HTREEITEM item);
// Clicks the item's expand button.
BOOL ClickTreeButton(HWND tree, HTREEITEM item);
// Presses the left button on the item and moves past the drag distance: the tree raises
// TVN_BEGINDRAG (unless it has TVS_DISABLEDRAGDROP). The button stays down; the test goes on
// with the moves and the WM_LBUTTONUP that the drag handler waits for.
BOOL DragTreeItem(HWND tree, HTREEITEM item);
// Edits the item's label as a person does: selects it, starts the edit (TVN_BEGINLABELEDIT may
// refuse: FALSE), types `text` into the edit and ends with Enter (accept) or Escape (cancel).
BOOL EditTreeLabel(HWND tree, HTREEITEM item, const std::wstring &text, bool accept);

// Menus. The command of the item whose text a person reads as `text` (mnemonic '&' marks and the
// accelerator part after a tab left out; "&&" reads as "&"), searched depth first through the
// submenus; 0 when there is none. A popup menu's driver answers with it.
UINT MenuCommandByText(HMENU menu, const std::wstring &text);

// List controls ("SysListView32" in report view). Each action aims at the middle of the item's
// row (or of the column's heading); FALSE when the list is not usable, or the item is not on
// screen (EnsureVisible first) or the column does not exist.
//
// Presses and releases the left button on the item: it alone becomes selected and focused
// (LVN_ITEMCHANGING/ITEMCHANGED), then the parent gets NM_CLICK.
BOOL ClickListItem(HWND list, int item);
// The click above, then NM_DBLCLK.
BOOL DoubleClickListItem(HWND list, int item);
// A right click: an unselected item becomes the selection, NM_RCLICK, then, when that is
// answered 0, WM_CONTEXTMENU at the point.
BOOL RightClickListItem(HWND list, int item);
// Clicks the heading of column `column` (by position): LVN_COLUMNCLICK with its subitem, unless
// the list has LVS_NOSORTHEADER.
BOOL ClickListColumn(HWND list, int column);

} // namespace lumarc::mfc
