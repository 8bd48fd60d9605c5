// CTreeCtrl: MFC's tree control class over the messages of the built-in "SysTreeView32" window
// procedure. Everything goes through messages, so a class cloned from the tree's with its own
// procedure in front sees every call.
#pragma once

#include "commctrl.h"
#include "lumarc/mfc/control_messages.h"
#include "lumarc/mfc/controls.h"
#include "lumarc/mfc/geometry.h"
#include "lumarc/mfc/image_list.h"
#include "lumarc/mfc/window.h"

// Wraps a tree window so that callers work with item handles and plain arguments instead of raw
// TVM_ messages. The items live in the window, not in this object, whose own data is just the
// image list pointers, so a window must be attached before items are added or queried. Handles
// come from inserting, navigating or hit testing and go back in as arguments until the item is
// deleted. The short inline methods funnel into a few general ones: navigation into GetNextItem,
// selection and scrolling into Select.
class CTreeCtrl : public lumarc::mfc::ControlMessages<CWnd> {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() = default;
    // Declaring Create here would hide the base class overloads by name, hence the
    // using-declaration that follows.
    virtual BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
    using CWnd::Create;

    HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct);
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage,
                         HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    // The item's whole subtree goes with it, so handles to its descendants become invalid too.
    BOOL DeleteItem(HTREEITEM hItem) { return Bool(TVM_DELETEITEM, 0, Item(hItem)); }
    BOOL DeleteAllItems() { return Bool(TVM_DELETEITEM, 0, Item(TVI_ROOT)); }

    // The caller fills in hItem and mask first; with TVIF_TEXT, pszText and cchTextMax must also
    // describe a buffer.
    BOOL GetItem(TVITEM *pItem) const { return Bool(TVM_GETITEM, 0, Ptr(pItem)); }
    BOOL SetItem(TVITEM *pItem) { return Bool(TVM_SETITEM, 0, Ptr(pItem)); }
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage,
                 UINT nState, UINT nStateMask, LPARAM lParam);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    // Only bits in nStateMask change: state 0x10 with mask 0x12 sets 0x10, clears 0x02 and leaves
    // the rest.
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL ItemHasChildren(HTREEITEM hItem) const;

    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
        // NULL means there is no such item, which ends a sibling walk. When deleting during a
        // walk, fetch the next sibling before deleting the current item.
        return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, nCode, Item(hItem)));
    }
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const {
        return GetNextItem(hItem, TVGN_PREVIOUS);
    }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    // This is the first top-level item, not the TVI_ROOT constant; further top-level items are its
    // next siblings.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const {
        return GetNextItem(hItem, TVGN_NEXTVISIBLE);
    }
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const {
        return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE);
    }

    BOOL Expand(HTREEITEM hItem, UINT nCode) { return Bool(TVM_EXPAND, nCode, Item(hItem)); }
    BOOL EnsureVisible(HTREEITEM hItem) { return Bool(TVM_ENSUREVISIBLE, 0, Item(hItem)); }
    // Takes the same TVGN_ codes as GetNextItem. A null item with TVGN_CARET clears the selection.
    BOOL Select(HTREEITEM hItem, UINT nCode) { return Bool(TVM_SELECTITEM, nCode, Item(hItem)); }
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
    BOOL SortChildren(HTREEITEM hItem) { return Bool(TVM_SORTCHILDREN, 0, Item(hItem)); }
    // The parent is named in pSort->hParent, and the callback compares the items' lParam values,
    // not their handles.
    BOOL SortChildrenCB(LPTVSORTCB pSort) { return Bool(TVM_SORTCHILDRENCB, 0, Ptr(pSort)); }

    HTREEITEM HitTest(CPoint pt, UINT *pFlags = nullptr) const;
    // The caller sets pt in client coordinates; the control writes flags and hItem back into the
    // structure.
    HTREEITEM HitTest(TVHITTESTINFO *pHitTestInfo) const {
        return reinterpret_cast<HTREEITEM>(Send(TVM_HITTEST, 0, Ptr(pHitTestInfo)));
    }
    // Check the result before using lpRect: an item under a collapsed parent has no rectangle.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;

    // The control destroys the edit when editing ends, so the pointer must not be kept.
    CEdit *EditLabel(HTREEITEM hItem);
    CEdit *GetEditControl() const;
    // TRUE discards the typed text, FALSE keeps it.
    BOOL EndEditLabelNow(BOOL fCancelWithoutSave) {
        return Bool(TVM_ENDEDITLABELNOW, static_cast<WPARAM>(fCancelWithoutSave));
    }
    // A new image list the caller deletes.
    CImageList *CreateDragImage(HTREEITEM hItem);
    CImageList *SetImageList(CImageList *pImageList, int nImageListType);
    CImageList *GetImageList(int nImageListType) const;

    UINT GetCount() const { return static_cast<UINT>(Send(TVM_GETCOUNT)); }
    UINT GetIndent() const { return static_cast<UINT>(Send(TVM_GETINDENT)); }
    SHORT GetItemHeight() const { return static_cast<SHORT>(Send(TVM_GETITEMHEIGHT)); }
    // Counts the items that fit in the window, so it can exceed GetCount.
    UINT GetVisibleCount() const { return static_cast<UINT>(Send(TVM_GETVISIBLECOUNT)); }

private:
    // The handle is passed as a number and never dereferenced, so special values such as TVI_ROOT
    // pass through unchanged.
    static LPARAM Item(HTREEITEM hItem) { return reinterpret_cast<LPARAM>(hItem); }

    // The lists given to SetImageList, so that it and GetImageList answer with the caller's
    // objects while the control still holds their handles.
    CImageList *m_pImageLists[3] = {};
};
