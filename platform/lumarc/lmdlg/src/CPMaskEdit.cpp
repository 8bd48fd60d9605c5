// The masked edit and its date pop-up (CPMaskEdit.h).
#include "CPMaskEdit.h"

// PLACEHOLDER bodies until the masked edit lands.
IMPLEMENT_DYNAMIC(CPMaskEdit, CEdit)

BEGIN_MESSAGE_MAP(CPMaskEdit, CEdit)
END_MESSAGE_MAP()

CPMaskEdit::CPMaskEdit() = default;
CPMaskEdit::~CPMaskEdit() = default;
BOOL CPMaskEdit::AttachEdit(UINT id, CWnd *parent) {
    return parent != nullptr && SubclassDlgItem(id, parent);
}
void CPMaskEdit::SetMask(const wchar_t *mask) { m_mask = mask != nullptr ? mask : L""; }
void CPMaskEdit::SetPromptChar(wchar_t prompt) { m_prompt = prompt; }
void CPMaskEdit::SetData(const CString &data, int, int, int) {
    if (GetSafeHwnd() != nullptr)
        SetWindowText(data);
}
void CPMaskEdit::PopupCalc(CPoint) {}
