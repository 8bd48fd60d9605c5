// CListCtrl's members that build structures or take more than one message.
#include "lumarc/mfc/list_ctrl.h"

#include <vector>

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMN *pColumn) {
    return static_cast<int>(Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), Ptr(pColumn)));
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth,
                            int nSubItem) {
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPTSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

BOOL CListCtrl::GetColumn(int nCol, LVCOLUMN *pColumn) const {
    return Bool(LVM_GETCOLUMNW, static_cast<WPARAM>(nCol), Ptr(pColumn));
}

BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMN *pColumn) {
    return Bool(LVM_SETCOLUMNW, static_cast<WPARAM>(nCol), Ptr(pColumn));
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    return Bool(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0));
}

int CListCtrl::InsertItem(const LVITEM *pItem) {
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, Ptr(pItem)));
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask,
                          int nImage, LPARAM lParam) {
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // The control answers with the length it copied, so grow until the text fits.
    for (int size = 256;; size *= 4) {
        std::vector<wchar_t> buffer(static_cast<size_t>(size), L'\0');
        int length = GetItemText(nItem, nSubItem, buffer.data(), size);
        if (length < size - 1)
            return CString(buffer.data(), length);
    }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    if (lpszText != nullptr && nLen > 0)
        lpszText[0] = L'\0';
    return static_cast<int>(Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), Ptr(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPTSTR>(lpszText);
    return Bool(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), Ptr(&item));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEM item{};
    item.state = nState;
    item.stateMask = nMask;
    return Bool(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), Ptr(&item));
}

// A position is the selected index plus one, so that the first item is not the null position.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(first + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION &pos) const {
    const int index = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    const int next = GetNextItem(index, LVNI_SELECTED);
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
    return index;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return Bool(LVM_SORTITEMS, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare));
}

BOOL CListCtrl::SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return Bool(LVM_SORTITEMSEX, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare));
}

int CListCtrl::FindItem(LVFINDINFO *pFindInfo, int nStart) const {
    return static_cast<int>(Send(LVM_FINDITEMW, static_cast<WPARAM>(nStart), Ptr(pFindInfo)));
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
    return Bool(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    if (lpRect == nullptr)
        return FALSE;
    lpRect->left = static_cast<LONG>(nCode);
    return Bool(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), Ptr(lpRect));
}

int CListCtrl::HitTest(CPoint pt, UINT *pFlags) const {
    LVHITTESTINFO hit{};
    hit.pt = pt;
    const int index = HitTest(&hit);
    if (pFlags != nullptr)
        *pFlags = hit.flags;
    return index;
}

CImageList *CListCtrl::SetImageList(CImageList *pImageList, int nImageListType) {
    if (nImageListType < 0 || nImageListType >= 3)
        return nullptr;
    HIMAGELIST handle = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
    auto previous = reinterpret_cast<HIMAGELIST>(Send(
        LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(handle)));
    CImageList *known = m_pImageLists[nImageListType];
    m_pImageLists[nImageListType] = pImageList;
    return known != nullptr && known->GetSafeHandle() == previous && previous != nullptr ? known
                                                                                         : nullptr;
}

CImageList *CListCtrl::GetImageList(int nImageListType) const {
    if (nImageListType < 0 || nImageListType >= 3)
        return nullptr;
    auto handle =
        reinterpret_cast<HIMAGELIST>(Send(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType)));
    CImageList *known = m_pImageLists[nImageListType];
    return known != nullptr && known->GetSafeHandle() == handle && handle != nullptr ? known
                                                                                     : nullptr;
}
