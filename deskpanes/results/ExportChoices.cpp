// The export dialogs' shared choices (see ExportChoices.h).
#include "ExportChoices.h"

#include "DeskpanesStrings.h"

#include <afxdlgs.h>

namespace deskpanes {

namespace {} // namespace

// Turns what a person picks in an export dialog into a full path and a one-character delimiter.
// The tab and newline entries are added from string resources and recognised by comparing with
// those same resources, so filling and reading must keep using the same ids.
void FillDelimiterChoices(CComboBox &choices) {
    choices.AddString(DeskpanesText(IDS_DELIMITER_TAB));
    for (const wchar_t *choice : {L",", L"*", L"#", L":", L";", L"|"})
        choices.AddString(choice);
    choices.AddString(DeskpanesText(IDS_DELIMITER_NEWLINE));
}

BOOL DelimiterFromChoice(CString &delimiter) {
    if (delimiter == DeskpanesText(IDS_DELIMITER_TAB)) {
        delimiter = L"\t";
        return TRUE;
    }
    if (delimiter == DeskpanesText(IDS_DELIMITER_NEWLINE)) {
        delimiter = L"\n";
        return TRUE;
    }
    // A delimiter that was already converted, such as the tab itself, has length 1 and passes
    // unchanged, so converting twice does no harm.
    if (delimiter.GetLength() == 1)
        return TRUE;
    AfxMessageBox(IDS_DELIMITER_ONE_CHARACTER, MB_OK | MB_ICONSTOP);
    return FALSE;
}

BOOL CheckExportChoice(const CString &fileName, CString &delimiter) {
    // The name is checked first: with both choices wrong one message appears and the delimiter
    // stays unconverted.
    if (fileName.IsEmpty()) {
        AfxMessageBox(IDS_FILE_NAME_EMPTY, MB_OK);
        return FALSE;
    }
    return DelimiterFromChoice(delimiter);
}

BOOL BrowseForExportFile(CString &fileName, const wchar_t *defaultExtension, const wchar_t *filter,
                         CWnd *parent) {
    CFileDialog dialog(FALSE, defaultExtension, fileName.IsEmpty() ? nullptr : fileName.GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    const CString title = DeskpanesText(IDS_EXPORT_QUERY_TITLE);
    // The structure keeps just the pointer, so the string must be a local that outlives DoModal.
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    fileName = dialog.GetPathName();
    return TRUE;
}

} // namespace deskpanes
