// The standard control classes: thin CWnd wrappers over the messages of the built-in "Edit",
// "Button", "Static", "ComboBox" and "ListBox" window procedures. Create makes the control
// as a child with the given id; DDX_Control or SubclassDlgItem attach one from a template.
#pragma once

#include "lumarc/mfc/control_messages.h"
#include "lumarc/mfc/window.h"

// Turns typed member calls into window messages for the standard controls. Apart from CStatic, the
// classes here reach their window through ControlMessages, whose Send, Int and Text pass the
// arguments to m_hWnd and cast the answer back. Texts, selections, check states and item data
// therefore live in the window, not in the C++ object, so a window must be created or attached
// before these members are of use. Errors come back as the control's negative codes, not as
// exceptions.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    virtual BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                        UINT nID = 0xffff);
    using CWnd::Create;
};

class CButton : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    virtual BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                        UINT nID);
    using CWnd::Create;
    int GetCheck() const { return static_cast<int>(Send(BM_GETCHECK)); }
    void SetCheck(int nCheck) { Send(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
    // The answer is a set of bits, so test it with a mask: a button both checked (0x0001) and
    // pushed (0x0004) gives 0x0005.
    UINT GetState() const { return static_cast<UINT>(Send(BM_GETSTATE)); }
    // Changes only the pushed look; the check mark is SetCheck's.
    void SetState(BOOL bHighlight) { Send(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
    // The BS_ bits fill the low word of the window style and the WS_ bits the high one, so
    // 0x50010009 gives 0x0009. Flags such as BS_MULTILINE stay in the result beside the button
    // type.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
};

// A push button with pictures; headless, the pictures are only remembered.
class CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    CBitmapButton() = default;
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0,
                     UINT nIDBitmapResourceFocus = 0, UINT nIDBitmapResourceDisabled = 0);
    BOOL AutoLoad(UINT nID, CWnd *pParent);
    // Does nothing, so the button keeps the size it was created with.
    void SizeToContent() {}

    UINT m_nIDBitmap = 0;
};

class CEdit : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;
    // Sends the same message as SetLimitText; 0 asks for the control's default maximum, not for an
    // edit that takes no text.
    void LimitText(int nChars = 0) { Send(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
    void SetLimitText(UINT nMax) { Send(EM_LIMITTEXT, nMax); }
    UINT GetLimitText() const { return static_cast<UINT>(Send(EM_GETLIMITTEXT)); }
    BOOL GetModify() const { return static_cast<BOOL>(Send(EM_GETMODIFY)); }
    void SetModify(BOOL bModified = TRUE) { Send(EM_SETMODIFY, static_cast<WPARAM>(bModified)); }
    // The result tells whether the message succeeded, not what the earlier setting was.
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
        return static_cast<BOOL>(Send(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
    }
    // A zero character turns masking off and shows the text again.
    void SetPasswordChar(TCHAR ch) { Send(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch)); }
    TCHAR GetPasswordChar() const { return static_cast<TCHAR>(Send(EM_GETPASSWORDCHAR)); }
    // The end is exclusive: 2 and 5 select characters 2, 3 and 4. 0 and -1 select the whole text.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int &nStartChar, int &nEndChar) const;
    // With nothing selected the text is inserted at the caret.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) {
        Send(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
    }
};

// CComboBox and CListBox share their item members' meaning; the numbers differ.
class CComboBox : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;
    // With CBS_SORT the new item lands at its sorted place, so use the returned index, not
    // GetCount() - 1, for a following SetItemData.
    int AddString(LPCTSTR lpszString) { return Text(CB_ADDSTRING, 0, lpszString); }
    // Index -1 appends; the list is not sorted, even with CBS_SORT.
    int InsertString(int nIndex, LPCTSTR lpszString) {
        return Text(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), lpszString);
    }
    // Later items move down by one: after deleting 1, the former item 2 is item 1. Loops that
    // delete should run from the highest index.
    int DeleteString(UINT nIndex) { return Int(CB_DELETESTRING, nIndex); }
    void ResetContent() { Int(CB_RESETCONTENT); }
    int GetCount() const { return Int(CB_GETCOUNT); }
    int GetCurSel() const { return Int(CB_GETCURSEL); }
    // -1 clears the selection and answers CB_ERR though nothing failed.
    int SetCurSel(int nSelect) { return Int(CB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    // The buffer must hold GetLBTextLen plus the terminating null: 6 characters for a text of 5.
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString &rString) const;
    int GetLBTextLen(int nIndex) const { return Int(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)); }
    DWORD_PTR GetItemData(int nIndex) const {
        // Uses Send, not Int, because a cast to int would cut a 64-bit value or pointer in half.
        return static_cast<DWORD_PTR>(Send(CB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return Int(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
    }
    // A failed lookup gives CB_ERR cast to a pointer, that is all bits set, not null.
    void *GetItemDataPtr(int nIndex) const { return reinterpret_cast<void *>(GetItemData(nIndex)); }
    // The control stores only the pointer value; the caller still owns the object and must free it
    // when the item goes.
    int SetItemDataPtr(int nIndex, void *pData) {
        return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
    }
    // Matches the start of an item's text, without case. The search begins after nStartAfter and
    // wraps round; -1 begins at the first item.
    int FindString(int nStartAfter, LPCTSTR lpszString) const {
        return Text(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), lpszString);
    }
    // The whole text must match, still without case.
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
        return Text(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), lpszFind);
    }
    // The first item after nStartAfter the text starts, without case; an empty text selects
    // nothing (CB_ERR) and leaves the selection.
    int SelectString(int nStartAfter, LPCTSTR lpszString) {
        return Text(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), lpszString);
    }
    int SetDroppedWidth(UINT nWidth) { return Int(CB_SETDROPPEDWIDTH, nWidth); }
    int GetDroppedWidth() const { return Int(CB_GETDROPPEDWIDTH); }
    BOOL LimitText(int nMaxChars) { return Int(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars)); }
};

class CListBox : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;
    int AddString(LPCTSTR lpszItem) { return Text(LB_ADDSTRING, 0, lpszItem); }
    int InsertString(int nIndex, LPCTSTR lpszItem) {
        return Text(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), lpszItem);
    }
    int DeleteString(UINT nIndex) { return Int(LB_DELETESTRING, nIndex); }
    void ResetContent() { Int(LB_RESETCONTENT); }
    int GetCount() const { return Int(LB_GETCOUNT); }
    int GetCurSel() const { return Int(LB_GETCURSEL); }
    // For single-selection lists; use SetSel when several entries can be selected.
    int SetCurSel(int nSelect) { return Int(LB_SETCURSEL, static_cast<WPARAM>(nSelect)); }
    // Size the buffer as GetTextLen plus one for the terminating null.
    int GetText(int nIndex, LPTSTR lpszBuffer) const;
    void GetText(int nIndex, CString &rString) const;
    int GetTextLen(int nIndex) const { return Int(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)); }
    DWORD_PTR GetItemData(int nIndex) const {
        // Full width through Send, since item data may be a pointer.
        return static_cast<DWORD_PTR>(Send(LB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) {
        return Int(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData));
    }
    void *GetItemDataPtr(int nIndex) const { return reinterpret_cast<void *>(GetItemData(nIndex)); }
    int SetItemDataPtr(int nIndex, void *pData) {
        return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
    }
    int FindString(int nStartAfter, LPCTSTR lpszItem) const {
        return Text(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), lpszItem);
    }
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
        return Text(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), lpszFind);
    }
    int SelectString(int nStartAfter, LPCTSTR lpszItem) {
        return Text(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), lpszItem);
    }

    // List boxes with several selectable entries (LBS_MULTIPLESEL, LBS_EXTENDEDSEL); the others
    // answer LB_ERR, except GetSel, which tells whether the entry is the selection.
    int SetSel(int nIndex, BOOL bSelect = TRUE) {
        // The flag travels in wParam and the index in lParam, the reverse of the other item
        // messages. Index -1 applies the flag to all entries.
        return Int(LB_SETSEL, static_cast<WPARAM>(bSelect), static_cast<LPARAM>(nIndex));
    }
    // Test for a result above 0: LB_ERR is -1 and would pass as true.
    int GetSel(int nIndex) const { return Int(LB_GETSEL, static_cast<WPARAM>(nIndex)); }
    int GetSelCount() const { return Int(LB_GETSELCOUNT); }
    // rgIndex needs room for nMaxItems ints; GetSelCount gives the number needed. The result is
    // how many were written.
    int GetSelItems(int nMaxItems, int *rgIndex) const {
        return Int(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems),
                   reinterpret_cast<LPARAM>(rgIndex));
    }
    // Both ends are included: 2 to 4 covers three entries.
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);
    int GetCaretIndex() const { return Int(LB_GETCARETINDEX); }
    // bScroll does not switch scrolling off: FALSE scrolls until the entry is fully visible, TRUE
    // is content with a partly visible one.
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) {
        return Int(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), bScroll);
    }
    int GetAnchorIndex() const { return Int(LB_GETANCHORINDEX); }
    void SetAnchorIndex(int nIndex) { Int(LB_SETANCHORINDEX, static_cast<WPARAM>(nIndex)); }
};
