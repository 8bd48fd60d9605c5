// Person actions on a form sheet (see lumarc/rform/rform_actions.h).
#include "lumarc/rform/rform_actions.h"

#include "RFormSheet.h"

#include <lumarc/mfc/user_actions.h>

namespace lumarc::rform {
namespace {

RFormSheet *SheetOf(HWND sheet) {
    // Only windows with a CWND attached are in the permanent map, and the cast gives null for
    // another class, so a foreign handle ends as null.
    return dynamic_cast<RFormSheet *>(CWnd::FromHandlePermanent(sheet));
}

bool IsDropDownList(HWND control) {
    wchar_t kind[16] = {};
    ::GetClassNameW(control, kind, 16);
    // The low two style bits are one number, not flags: simple is 1, drop-down 2, drop-down list
    // 3, so both bits are compared.
    return std::wstring(kind) == L"ComboBox" &&
           (::GetWindowLongW(control, GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
}

// The field's control, with its page brought up as a person would; null when not shown.
HWND ReachField(HWND sheet, const wchar_t *fieldName) {
    RFormSheet *form = SheetOf(sheet);
    if (form == nullptr)
        return nullptr;
    int page = form->PageOfField(fieldName);
    if (page < 0)
        return nullptr;
    // The switch goes through the page's button, so when that click fails the caller gets null
    // instead of a control on a hidden page.
    if (page != form->CurrentPage() && !ShowSheetPage(sheet, page))
        return nullptr;
    return form->FieldControl(fieldName);
}

} // namespace

BOOL SetFormField(HWND sheet, const wchar_t *fieldName, const std::wstring &value) {
    HWND control = ReachField(sheet, fieldName);
    if (control == nullptr)
        return FALSE;
    if (!IsDropDownList(control))
        return lumarc::mfc::TypeText(control, value);
    // Starting at -1 searches from the first item for the whole text, ignoring case; a value not
    // in the list leaves the selection alone.
    LRESULT index = ::SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(value.c_str()));
    if (index == CB_ERR)
        return FALSE;
    return lumarc::mfc::ChooseItem(control, static_cast<int>(index));
}

BOOL PressSheetButton(HWND sheet, SheetButton button) {
    // In the order of SheetButton.
    static constexpr int kIds[] = {RFORM_IDC_SAVE, RFORM_IDC_APPLY, RFORM_IDC_REVERT,
                                   RFORM_IDC_CLOSE};
    // The enum value is the index, so a change to the order of SheetButton must be made in kIds
    // too.
    return lumarc::mfc::ClickButton(sheet, kIds[static_cast<int>(button)]);
}

BOOL ShowSheetPage(HWND sheet, int page) {
    return lumarc::mfc::ClickButton(sheet, RFORM_IDC_FIRST_PAGE + page);
}

BOOL OpenFormReference(HWND sheet, const wchar_t *fieldName) {
    HWND control = ReachField(sheet, fieldName);
    if (control == nullptr)
        return FALSE;
    // Halving maps two neighbouring control ids to one reference button: offsets 6 and 7 both give
    // 3.
    int index = (::GetDlgCtrlID(control) - RFORM_IDC_FIRST_CONTROL) / 2;
    return lumarc::mfc::ClickButton(sheet, RFORM_IDC_FIRST_REFERENCE + index);
}

std::wstring FormFieldText(HWND sheet, const wchar_t *fieldName) {
    RFormSheet *form = SheetOf(sheet);
    return form != nullptr ? std::wstring(form->FieldText(fieldName).GetString()) : L"";
}

bool FormFieldTakesInput(HWND sheet, const wchar_t *fieldName) {
    RFormSheet *form = SheetOf(sheet);
    HWND control = form != nullptr ? form->FieldControl(fieldName) : nullptr;
    if (control == nullptr || !::IsWindowEnabled(control))
        return false;
    // The list is asked first because ES_READONLY is an edit style; on a combo box the same bit
    // means something else.
    return IsDropDownList(control) || (::GetWindowLongW(control, GWL_STYLE) & ES_READONLY) == 0;
}

} // namespace lumarc::rform
