// The standard control classes' members that are more than one message.
#include "lumarc/mfc/controls.h"
#include "lumarc/mfc/common_controls.h"
#include "lumarc/mfc/list_ctrl.h"
#include "lumarc/mfc/tree_ctrl.h"

#include "internal.h"

#include <lumarc/text.h>

#include <string>
#include <utility>

// Creates the standard controls by their window class names and wraps the messages that need more
// than a plain send. List and combo box texts go through ItemText, which the dialog data exchange
// uses too. NewTemporaryWindow goes the opposite way, from an existing handle's class name to the
// matching C++ class.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace lumarc::mfc::internal {

// Works for list and combo boxes alike, since the caller supplies the message pair. A bad index,
// including -1 for no selection, makes the length negative and yields an empty string.
CString ItemText(HWND control, UINT lengthMessage, UINT textMessage, LRESULT index) {
    LRESULT length = ::SendMessageW(control, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length < 0)
        return CString();
    // The length leaves out the terminator that the control writes as well, hence one more
    // character.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(control, textMessage, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data()));
    // Going through c_str() ends the string at the first null, so a reported length larger than
    // the text leaves no padding behind.
    return CString(text.c_str());
}

// The control's WM_COMMAND notice with `code` to its parent, as a control tells what the user did.
void NotifyCommand(HWND control, UINT code) {
    HWND parent = ::GetParent(control);
    if (parent == nullptr)
        return;
    // The id goes in the low word and the code in the high word: id 100 with EN_CHANGE (0x0300)
    // gives 0x03000064.
    WPARAM wParam = MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(control)), static_cast<WORD>(code));
    ::SendMessageW(parent, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control));
}

} // namespace lumarc::mfc::internal

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                     UINT nID) {
    return CWnd::Create(L"Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                     UINT nID) {
    return CWnd::Create(L"Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    Send(BM_SETSTYLE, nStyle, static_cast<LPARAM>(bRedraw));
}

BOOL CBitmapButton::LoadBitmaps(UINT nIDBitmapResource, UINT, UINT, UINT) {
    m_nIDBitmap = nIDBitmapResource;
    return TRUE;
}

BOOL CBitmapButton::AutoLoad(UINT nID, CWnd *pParent) { return SubclassDlgItem(nID, pParent); }

BOOL CEdit::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(L"Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}

// A start of 0 with an end of -1 selects the whole text.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    Send(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}

void CEdit::GetSel(int &nStartChar, int &nEndChar) const {
    // EM_GETSEL writes full 32-bit positions through these pointers; its packed return value has
    // only 16 bits for each.
    DWORD start = 0;
    DWORD end = 0;
    Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(L"ComboBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    return Text(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), lpszText);
}

void CComboBox::GetLBText(int nIndex, CString &rString) const {
    rString = lumarc::mfc::internal::ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(L"ListBox", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    // After the swap the order of the ends no longer depends on the caller, so it is free to carry
    // the select or deselect meaning below.
    if (nFirstItem > nLastItem)
        std::swap(nFirstItem, nLastItem);
    // LB_SELITEMRANGEEX selects a range given in either order when its ends are equal, so a
    // single entry is taken away with LB_SETSEL.
    if (!bSelect && nFirstItem == nLastItem)
        return SetSel(nFirstItem, FALSE);
    // LB_SELITEMRANGEEX selects when the first end is the smaller and deselects when it is the
    // larger. Deselecting 2 to 5 therefore sends 5, then 2.
    return bSelect ? Int(LB_SELITEMRANGEEX, static_cast<WPARAM>(nFirstItem), nLastItem)
                   : Int(LB_SELITEMRANGEEX, static_cast<WPARAM>(nLastItem), nFirstItem);
}

int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const {
    return Text(LB_GETTEXT, static_cast<WPARAM>(nIndex), lpszBuffer);
}

void CListBox::GetText(int nIndex, CString &rString) const {
    rString = lumarc::mfc::internal::ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, nIndex);
}

namespace lumarc::mfc::internal {

// The handle serves only to read the class name; the new object is not attached to it here, and
// the caller takes ownership. A button always becomes a plain CButton, as the class name cannot
// tell a CBitmapButton apart.
CWnd *NewTemporaryWindow(HWND handle) {
    wchar_t name[32] = {};
    ::GetClassNameW(handle, name, 32);
    // Window class names ignore case, so "Button" and "BUTTON" must both match the lower-case
    // names below.
    std::wstring kind = text::FoldCase(name);
    if (kind == L"edit")
        return new CEdit;
    if (kind == L"button")
        return new CButton;
    if (kind == L"static")
        return new CStatic;
    if (kind == L"combobox")
        return new CComboBox;
    if (kind == L"listbox")
        return new CListBox;
    if (kind == L"systreeview32")
        return new CTreeCtrl;
    if (kind == L"syslistview32")
        return new CListCtrl;
    if (kind == L"msctls_updown32")
        return new CSpinButtonCtrl;
    if (kind == L"sysanimate32")
        return new CAnimateCtrl;
    if (kind == L"tooltips_class32")
        return new CToolTipCtrl;
    // Other classes, and a handle whose name could not be read, get the general wrapper.
    return new CWnd;
}

} // namespace lumarc::mfc::internal
