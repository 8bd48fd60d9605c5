// CListCtrl: the framework's wrapper of the "SysListView32" control in report view (columns,
// items with subitem texts, selection, sorting by a comparison callback). Every member is one or
// a few messages to the control, so a class cloned from it behaves the same.
#pragma once

#include "commctrl.h"
#include "lumarc/mfc/control_messages.h"
#include "lumarc/mfc/geometry.h"
#include "lumarc/mfc/image_list.h"
#include "lumarc/mfc/window.h"

class CListCtrl : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() = default;
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;

    // Columns. A width of -1 fits the heading; subitem -1 takes the column's position.
    int InsertColumn(int nCol, const LVCOLUMN *pColumn);
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return Bool(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)); }
    BOOL GetColumn(int nCol, LVCOLUMN *pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMN *pColumn);
    int GetColumnWidth(int nCol) const {
        return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
    }
    BOOL SetColumnWidth(int nCol, int cx);

    // Items: the index of the new item (sorted lists choose it), or -1.
    int InsertItem(const LVITEM *pItem);
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask,
                   int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem) { return Bool(LVM_DELETEITEM, static_cast<WPARAM>(nItem)); }
    BOOL DeleteAllItems() { return Bool(LVM_DELETEALLITEMS); }
    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }

    BOOL GetItem(LVITEM *pItem) const { return Bool(LVM_GETITEMW, 0, Ptr(pItem)); }
    BOOL SetItem(const LVITEM *pItem) { return Bool(LVM_SETITEMW, 0, Ptr(pItem)); }
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    UINT GetItemState(int nItem, UINT nMask) const {
        return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask));
    }
    // nItem -1 changes every item.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);

    // Selection.
    int GetNextItem(int nItem, int nFlags) const {
        return static_cast<int>(
            Send(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)); }
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION &pos) const;
    int GetSelectionMark() const { return static_cast<int>(Send(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int iIndex) {
        return static_cast<int>(Send(LVM_SETSELECTIONMARK, 0, iIndex));
    }

    // Sorting: the comparison gets the items' data (SortItemsEx: their indices) and
    // dwData; the order of equal items is kept.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    int FindItem(LVFINDINFO *pFindInfo, int nStart = -1) const;

    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    int HitTest(CPoint pt, UINT *pFlags = nullptr) const;
    int HitTest(LVHITTESTINFO *pHitTestInfo) const {
        return static_cast<int>(Send(LVM_HITTEST, 0, Ptr(pHitTestInfo)));
    }

    DWORD GetExtendedStyle() const {
        return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }
    DWORD SetExtendedStyle(DWORD dwNewStyle) {
        return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
    }
    CImageList *SetImageList(CImageList *pImageList, int nImageListType);
    CImageList *GetImageList(int nImageListType) const;

private:
    CImageList *m_pImageLists[3] = {};
};
