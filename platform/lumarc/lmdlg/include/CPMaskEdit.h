// CPMaskEdit: an edit control with an optional input mask, attached to an edit of a dialog, and
// a date pop-up (a small calendar dialog) that writes the chosen date into the edit in the one
// date form the desktop shows and reads. Without a mask the text is taken as it is.
#pragma once

#include <afxwin.h>

class CPMaskEdit : public CEdit {
    DECLARE_DYNAMIC(CPMaskEdit)
public:
    CPMaskEdit();
    ~CPMaskEdit() override;

    // Subclasses the edit `id` of `parent`; FALSE when there is no such control.
    BOOL AttachEdit(UINT id, CWnd *parent);
    // The input mask; null for none.
    void SetMask(const wchar_t *mask);
    // The character shown where the mask waits for input.
    void SetPromptChar(wchar_t prompt);
    // Puts `data` into the edit (through the mask when there is one). The further arguments
    // are the callers' fixed 0, 0 and 1.
    void SetData(const CString &data, int reserved1, int reserved2, int reserved3);
    // Opens the date pop-up at `screen`; a date chosen there replaces the edit's text.
    void PopupCalc(CPoint screen);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_mask;
    wchar_t m_prompt = L'_';
};
