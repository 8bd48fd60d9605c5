// CPMaskEdit: an edit control with an optional input mask, attached to an edit of a dialog, and
// a date pop-up (a small calendar dialog) that writes the chosen date into the edit in the store's
// date form "yyyy-mm-dd", which the desktop's date reading also takes. Without a mask the text is
// taken as it is.
//
// A mask is a pattern of slots and literals: "#" waits for a digit, "?" for a letter, "&" for any
// character; every other character is a literal shown as it is (e.g. "##/##/####"). Text put in
// (SetData) or typed is fitted into the mask: literals stay where the mask has them, each slot
// takes the next character that fits it, characters that fit no slot are dropped, and slots left
// open show the prompt character.
#pragma once

#include <afxwin.h>

// The date pop-up's template and controls (for UI drivers).
constexpr UINT LMDLG_IDD_DATE_POPUP = 12720;
constexpr int LMDLG_IDC_DATE_YEAR = 12721;
constexpr int LMDLG_IDC_DATE_MONTH = 12722; // drop-down list, January first
constexpr int LMDLG_IDC_DATE_DAY = 12723;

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

    // `text` fitted into `mask` with `prompt` in the open slots; `text` itself without a mask.
    static CString FitToMask(const CString &mask, wchar_t prompt, const CString &text);

protected:
    afx_msg LRESULT OnReplaceSel(WPARAM canUndo, LPARAM text);

    DECLARE_MESSAGE_MAP()

private:
    CString m_mask;
    wchar_t m_prompt = L'_';
};
