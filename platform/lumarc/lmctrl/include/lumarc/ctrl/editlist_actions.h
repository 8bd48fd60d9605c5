// What a person does to an in-place editable list box (CPEditListBox), for UI drivers and tests:
// each action uses the list's own gestures (clicks, double clicks, keys, typing into the
// in-place edit) so the list's notifications run as they do for a person. Each answers FALSE
// when the gesture could not be made (a disabled list, no such entry, no in-place edit opened).
#pragma once

#include <windows.h>

#include <string>

namespace lumarc::ctrl {

// Adds an entry at the end: Down on the last entry (a double click in an empty list), the text
// typed, Enter.
BOOL AddListEntry(HWND list, const std::wstring &text);
// Inserts an entry before entry `index`: the entry clicked, Insert, the text typed, Enter.
BOOL InsertListEntry(HWND list, int index, const std::wstring &text);
// Deletes entry `index`: the entry clicked, Delete.
BOOL DeleteListEntry(HWND list, int index);
// Changes entry `index`: the entry opened with F2, the text typed, then Enter (accept) or Escape.
BOOL EditListEntry(HWND list, int index, const std::wstring &text, bool accept = true);
// Adds an entry at the end with a double click in the empty space below the last entry (FALSE
// when the list shows no space there), the text typed, Enter.
BOOL AddListEntryBelow(HWND list, const std::wstring &text);
// Changes entry `index`: the entry double-clicked, the text typed, Enter.
BOOL EditListEntryByDoubleClick(HWND list, int index, const std::wstring &text);

} // namespace lumarc::ctrl
