// The messages between a record form's view and its form sheet. The sheet tells its parent what
// happened with kFormMsg (a code in wParam); the view tells the sheet what to do with kFormCmd (a
// code in wParam, the data in lParam). Both ids are fixed: the desktop client and the library
// that shows record forms use the same numbers.
#pragma once

#include <windows.h>

namespace lumarc::rform {

// Sheet -> parent (sent): what the sheet finished. lParam is the sheet's record (AdEntity*, may
// be null) for codes 101-104 and the request's data for 105 and 106.
constexpr UINT kFormMsg = WM_USER + 1000;
// Parent -> sheet (sent): what the sheet is to do.
constexpr UINT kFormCmd = WM_USER + 1001;

enum FormMsgCode : WPARAM {
    // The person closed the sheet: an edit under way ended first (saved, or dropped at the
    // person's word). The view closes its window.
    kFormClosed = 101,
    // The record was saved by the person (Save or Apply) or by kFormApply.
    kFormSaved = 102,
    // The person reverted the edit: the record left its action with nothing written.
    kFormReverted = 103,
    // kFormApply arrived while the sheet edited nothing: nothing was written.
    kFormUnchanged = 104,
    // A request for the main window: open the record a reference field names (lParam
    // RFormReference*, valid for the call). The answer is non-zero when it was opened.
    kFormOpenReference = 105,
    // A request for the main window: show a text in the status line (lParam const wchar_t*,
    // valid for the call).
    kFormStatusText = 106,
};

enum FormCmdCode : WPARAM {
    // lParam AdEntity* (0: none): show this record; the controls take input only while the
    // record is in an action.
    kFormShow = 113,
    // The view is going: the sheet lets its record go and notifies nobody any more.
    kFormViewDestroyed = 114,
    // lParam AdEntity*: edit the record; one not yet in an action is put into its modify action
    // through the store. Answers 1 when the sheet edits it.
    kFormStartEdit = 115,
    // lParam RFormButtonCaption*: a new caption for a button of the sheet.
    kFormSetCaption = 116,
    // lParam AdEntity*: apply the person's edits, validate and commit (as Save). Answers 1 when
    // saved (kFormSaved follows), 0 when refused (shown to the person; the edit goes on).
    kFormApply = 117,
};

// kFormSetCaption's data: which button (kRevertButton is the one the view renames, to "Skip"
// while a batch runs and back to "Revert") and its caption.
struct RFormButtonCaption {
    int button;
    const wchar_t *caption;
};
constexpr int kRevertButton = 2;

// kFormOpenReference's data: the record type and display id the reference names.
struct RFormReference {
    const wchar_t *entityDefName;
    const wchar_t *recordId;
};

} // namespace lumarc::rform
