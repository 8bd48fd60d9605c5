// What a person does to a form sheet, for tests and demos that drive record forms as a person
// would. Each action goes through the sheet's own controls (lumarc/mfc/user_actions.h): a field
// on another page is reached by clicking its page's button first, and a control that takes no
// input (read-only, disabled, hidden) refuses, as it would refuse a person.
#pragma once

#include <windef.h>

#include <string>

namespace lumarc::rform {

enum class SheetButton { Save, Apply, Revert, Close };

// Types `value` into the field's control (an edit, or a drop-down that takes any text), or
// chooses the entry `value` of a drop-down list (an empty value chooses the empty entry).
// FALSE when the sheet shows no such field, the control takes no input or the list has no such
// entry.
BOOL SetFormField(HWND sheet, const wchar_t *fieldName, const std::wstring &value);
// Clicks one of the sheet's buttons; FALSE when it is disabled or missing.
BOOL PressSheetButton(HWND sheet, SheetButton button);
// Clicks the button of page `page`.
BOOL ShowSheetPage(HWND sheet, int page);
// Clicks the "open" button beside a reference field.
BOOL OpenFormReference(HWND sheet, const wchar_t *fieldName);
// What the field's control shows now, as a person reads it (line ends as the control holds them).
std::wstring FormFieldText(HWND sheet, const wchar_t *fieldName);
// Whether the field's control takes a person's input now.
bool FormFieldTakesInput(HWND sheet, const wchar_t *fieldName);

} // namespace lumarc::rform
