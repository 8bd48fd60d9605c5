// What the record print format tests share: report formats of Defect made for a test, the
// person's answers to the report format picker, the association items read back with the sqlite3
// shell and the controls of the dialog and of the options page by their role.
#pragma once

#include "DialogControls.h"
#include "LMPrintDefect.h"
#include "LMPrintRecordSetup.h"

#include <lumarc/ui_driver.h>

#include <functional>
#include <string>

namespace printformat_test {

// The controls of one of the two windows.
struct Window {
    int recordType, instruction, message, associate, publicBox, undo, editFormat;
};
constexpr Window kDialog{LMPrintDefect::IDC_PRINT_RECORD_TYPE, LMPrintDefect::IDC_PRINT_INSTRUCTION,
                         LMPrintDefect::IDC_PRINT_MESSAGE,     LMPrintDefect::IDC_PRINT_ASSOCIATE,
                         LMPrintDefect::IDC_PRINT_PUBLIC,      LMPrintDefect::IDC_PRINT_UNDO,
                         LMPrintDefect::IDC_PRINT_EDIT_FORMAT};
constexpr Window kPage{
    LMPrintRecordSetup::IDC_PAGE_RECORD_TYPE, LMPrintRecordSetup::IDC_PAGE_INSTRUCTION,
    LMPrintRecordSetup::IDC_PAGE_MESSAGE,     LMPrintRecordSetup::IDC_PAGE_ASSOCIATE,
    LMPrintRecordSetup::IDC_PAGE_PUBLIC,      LMPrintRecordSetup::IDC_PAGE_UNDO,
    LMPrintRecordSetup::IDC_PAGE_EDIT_FORMAT};

// A report format of Defect stored in the session user's personal folder (made when missing) as
// the store's API stores it; its id.
long StoreFormat(AdSessionPtr session, const wchar_t *name);
// The path the picker gives for an item of the personal folder.
std::wstring PersonalPath(const wchar_t *name);

// Queues the person's answer to the next modal dialog.
void WhenShown(lumarc::mfc::RecordingUiDriver &driver, std::function<void(HWND)> person);
// Queues the person's answer to the report format picker: the personal folder opened and the
// item chosen with OK (an empty name: OK with nothing chosen; `before` runs just before OK).
void PickFormat(lumarc::mfc::RecordingUiDriver &driver, const std::wstring &name,
                std::function<void()> before = {});
// Queues Cancel in the picker.
void CancelPicker(lumarc::mfc::RecordingUiDriver &driver);

// The association items (type 16, subtype 4) as "owner|name|text|record type id" lines, sorted.
std::string Associations();

using deskpanes_test::Checked;
using deskpanes_test::Enabled;
// Chooses the record type in the list as a person does.
bool ChooseRecordType(HWND window, const Window &controls, const wchar_t *name);

} // namespace printformat_test
