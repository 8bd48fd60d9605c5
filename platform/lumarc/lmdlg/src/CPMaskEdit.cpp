// The masked edit and its date pop-up (CPMaskEdit.h).
#include "CPMaskEdit.h"

#include "CPDatePopupDlg.h"

#include <ATLComTime.h>
#include <lumarc/mfc/message_map.h>

#include <algorithm>
#include <cwctype>

// Keeps the text of an edit control fitted to a mask and lets a date be picked into it. SetData
// and inserted text, which reaches OnReplaceSel as EM_REPLACESEL, both pass through FitToMask; an
// empty mask leaves text unchanged. PopupCalc reads the edit's date, runs the modal pop-up and
// writes the choice back. SetMask and SetPromptChar only store their values, so call them before
// setting the text they should shape.
IMPLEMENT_DYNAMIC(CPMaskEdit, CEdit)

BEGIN_MESSAGE_MAP(CPMaskEdit, CEdit)
ON_MESSAGE(EM_REPLACESEL, OnReplaceSel)
END_MESSAGE_MAP()

namespace {

bool IsSlot(wchar_t maskChar) { return maskChar == L'#' || maskChar == L'?' || maskChar == L'&'; }

bool FitsSlot(wchar_t maskChar, wchar_t ch) {
    switch (maskChar) {
    case L'#':
        return ch >= L'0' && ch <= L'9';
    case L'?':
        return std::iswalpha(static_cast<wint_t>(ch)) != 0;
    default:
        return std::iswprint(static_cast<wint_t>(ch)) != 0;
    }
}

} // namespace

CPMaskEdit::CPMaskEdit() = default;
CPMaskEdit::~CPMaskEdit() = default;

BOOL CPMaskEdit::AttachEdit(UINT id, CWnd *parent) {
    return parent != nullptr && parent->GetSafeHwnd() != nullptr && SubclassDlgItem(id, parent);
}

void CPMaskEdit::SetMask(const wchar_t *mask) { m_mask = mask != nullptr ? mask : L""; }

void CPMaskEdit::SetPromptChar(wchar_t prompt) { m_prompt = prompt; }

// One pass over the mask, so the result has exactly the mask's length. With ##/##/####, prompt _
// and text ab12x3, a and b are skipped, 12 fills two slots, x is skipped, 3 follows and prompts
// fill the rest: 12/3_/____.
CString CPMaskEdit::FitToMask(const CString &mask, wchar_t prompt, const CString &text) {
    if (mask.IsEmpty())
        return text;
    CString fitted;
    int next = 0;
    const int length = text.GetLength();
    for (int at = 0; at < mask.GetLength(); ++at) {
        const wchar_t maskChar = mask[at];
        if (!IsSlot(maskChar)) {
            fitted += maskChar;
            // A literal is consumed only where the text has it, so 12/05/2024 and 12052024 give
            // the same result.
            if (next < length && text[next] == maskChar)
                ++next;
            continue;
        }
        // A prompt character in the text is a slot the person left open.
        while (next < length && !FitsSlot(maskChar, text[next]) && text[next] != prompt)
            ++next;
        fitted += next < length ? text[next++] : prompt;
    }
    return fitted;
}

void CPMaskEdit::SetData(const CString &data, int, int, int) {
    if (GetSafeHwnd() != nullptr)
        SetWindowText(FitToMask(m_mask, m_prompt, data));
}

LRESULT CPMaskEdit::OnReplaceSel(WPARAM canUndo, LPARAM text) {
    if (m_mask.IsEmpty())
        return Default();
    // Typing replaces the selection; the whole result is then fitted into the mask, so literals
    // cannot be typed over and the text never outgrows the mask.
    CString current;
    GetWindowText(current);
    int start = 0;
    int end = 0;
    GetSel(start, end);
    start = std::min(start, current.GetLength());
    end = std::min(std::max(end, start), current.GetLength());
    const CString typed = text != 0 ? reinterpret_cast<const wchar_t *>(text) : L"";
    const CString fitted =
        FitToMask(m_mask, m_prompt, current.Left(start) + typed + current.Mid(end));
    // Selecting everything makes the fitted text replace the whole content. DefWindowProc goes to
    // the edit's own procedure; sending the message to the window would enter this handler again.
    DefWindowProc(EM_SETSEL, 0, -1);
    return DefWindowProc(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(fitted.GetString()));
}

void CPMaskEdit::PopupCalc(CPoint screen) {
    if (GetSafeHwnd() == nullptr)
        return;
    CString text;
    GetWindowText(text);
    COleDateTime start;
    if (!start.ParseDateTime(text, VAR_DATEVALUEONLY) || start.GetStatus() != COleDateTime::valid)
        start = COleDateTime::GetCurrentTime();
    CPDatePopupDlg popup(start, screen, this);
    if (popup.DoModal() != IDOK)
        return;
    // WM_SETTEXT tells the parent (EN_CHANGE) as a person's change does.
    SetWindowText(popup.Chosen());
    SetModify(TRUE);
}
