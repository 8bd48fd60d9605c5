// What the export dialogs of the result windows share: the delimiter choices offered in their
// combo boxes, the reading of the chosen delimiter into the one character written between
// fields, and the save-file dialog behind their Browse buttons.
#pragma once

#include <afxwin.h>

namespace deskpanes {

// Fills the combo box with "<tab>", ",", "*", "#", ":", ";", "|" and "<newline>", in that order.
void FillDelimiterChoices(CComboBox &choices);

// Turns the chosen text into the delimiter written: "<tab>" a tab, "<newline>" a line feed (both
// compared case-sensitively), any other single character itself. Anything else tells the person
// that the delimiter can only be one character and gives FALSE, leaving `delimiter` as it was.
BOOL DelimiterFromChoice(CString &delimiter);

// The save-file dialog of an export: `fileName` is its initial name and, unless the person
// cancels, becomes the chosen full path (TRUE).
BOOL BrowseForExportFile(CString &fileName, const wchar_t *defaultExtension, const wchar_t *filter,
                         CWnd *parent);

} // namespace deskpanes
