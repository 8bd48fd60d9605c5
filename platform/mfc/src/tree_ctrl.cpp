// CTreeCtrl's members that take more than one message or build structures.
#include "lumarc/mfc/tree_ctrl.h"

#include <vector>

// Turns CTreeCtrl calls into tree-view window messages. The long InsertItem and SetItem forms fill
// a zeroed structure whose mask tells the control which fields count, and the shorter setters go
// through them. The getters query the control on each call and turn a failed query into an empty,
// zero or FALSE result. Image lists also need m_pImageLists, because the control knows only
// handles while callers expect their own CImageList objects back.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEM, 0, Ptr(lpInsertStruct)));
}

// Fields whose bit is missing from nMask are ignored by the control, so callers may pass 0 for
// them.
HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage,
                                UINT nState, UINT nStateMask, LPARAM lParam, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    TVINSERTSTRUCT insert{};
    insert.hParent = hParent;
    insert.hInsertAfter = hInsertAfter;
    insert.item.mask = nMask;
    // The structure's text pointer is non-const because the same type also serves for reading
    // text. Inserting only reads it.
    insert.item.pszText = const_cast<LPTSTR>(lpszItem);
    insert.item.iImage = nImage;
    insert.item.iSelectedImage = nSelectedImage;
    insert.item.state = nState;
    insert.item.stateMask = nStateMask;
    insert.item.lParam = lParam;
    return InsertItem(&insert);
}

// With TVIF_TEXT alone, the zeros for images, state and data are placeholders that the control
// does not look at.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage,
                      0, 0, 0, hParent, hInsertAfter);
}

// Changes only what nMask names. The single-property setters below rely on this to leave the
// item's other properties alone.
BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage,
                        int nSelectedImage, UINT nState, UINT nStateMask, LPARAM lParam) {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

// A failed query gives an empty string, which the caller cannot tell from an empty label.
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    // Labels have no length message; grow the buffer until the text fits.
    for (int size = 256;; size *= 2) {
        std::vector<wchar_t> buffer(static_cast<size_t>(size), L'\0');
        TVITEM item{};
        item.hItem = hItem;
        item.mask = TVIF_TEXT;
        item.pszText = buffer.data();
        item.cchTextMax = size;
        if (!GetItem(&item))
            return CString();
        // A text that fills the buffer may have been cut, so only a shorter one is accepted. With
        // size 256, 254 characters are returned at once, while 255 cause another try with 512. At
        // 1048576 characters the loop stops and returns what it has, so it ends for any label.
        if (static_cast<int>(wcslen(buffer.data())) < size - 1 || size >= (1 << 20))
            return CString(buffer.data());
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}

// Returns 0 both for a failed query and for an item whose stored value is 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
}

// Both outputs keep their old values when the query fails.
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int &nImage, int &nSelectedImage) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    if (!GetItem(&item))
        return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0,
                   0);
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_STATE;
    item.stateMask = nStateMask;
    // Masking again keeps out any state bits the caller did not ask for.
    return GetItem(&item) ? (item.state & nStateMask) : 0;
}

// Bits in nStateMask that are clear in nState are switched off, so a state of 0 with mask
// TVIS_BOLD removes bold. Bits outside the mask stay as they are.
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    return GetItem(&item) && item.cChildren != 0;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT *pFlags) const {
    TVHITTESTINFO info{};
    info.pt = pt;
    HTREEITEM item = HitTest(&info);
    // The flags are written even when no item was hit, as they also tell where outside the items
    // the point lies.
    if (pFlags != nullptr)
        *pFlags = info.flags;
    return item;
}

// The message expects the item handle in the first bytes of the rectangle and writes the result
// over it. The caller's old rectangle is therefore lost even when the call fails.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    if (lpRect == nullptr)
        return FALSE;
    *reinterpret_cast<HTREEITEM *>(lpRect) = hItem;
    return Bool(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), Ptr(lpRect));
}

// The edit window belongs to the tree control, which destroys it when editing ends, so the result
// must not be kept beyond that.
CEdit *CTreeCtrl::EditLabel(HTREEITEM hItem) {
    auto edit = reinterpret_cast<HWND>(Send(TVM_EDITLABEL, 0, Item(hItem)));
    return static_cast<CEdit *>(CWnd::FromHandle(edit));
}

CEdit *CTreeCtrl::GetEditControl() const {
    auto edit = reinterpret_cast<HWND>(Send(TVM_GETEDITCONTROL));
    return static_cast<CEdit *>(CWnd::FromHandle(edit));
}

// The caller owns the returned CImageList and must delete it.
CImageList *CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
    auto handle = reinterpret_cast<HIMAGELIST>(Send(TVM_CREATEDRAGIMAGE, 0, Item(hItem)));
    if (handle == nullptr)
        return nullptr;
    auto *list = new CImageList;
    list->Attach(handle);
    list->Add(static_cast<HICON>(nullptr));
    return list;
}

// The control gets the handle and m_pImageLists the pointer. The CImageList is not copied, so it
// must stay alive while it is set, since later calls read its handle. A null pImageList removes
// the list.
CImageList *CTreeCtrl::SetImageList(CImageList *pImageList, int nImageListType) {
    if (nImageListType < 0 || nImageListType >= 3)
        return nullptr;
    HIMAGELIST handle = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
    auto previous = reinterpret_cast<HIMAGELIST>(Send(
        TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(handle)));
    // The old pointer is read before its slot is overwritten, as it may be the return value.
    CImageList *known = m_pImageLists[nImageListType];
    m_pImageLists[nImageListType] = pImageList;
    // The remembered object is returned only if its handle is the one the control really had. A
    // list set by a raw message has no matching object here and gives null.
    return known != nullptr && known->GetSafeHandle() == previous && previous != nullptr ? known
                                                                                         : nullptr;
}

// Returns the remembered object only while the control still uses its handle, so a list replaced
// behind this class's back gives null.
CImageList *CTreeCtrl::GetImageList(int nImageListType) const {
    if (nImageListType < 0 || nImageListType >= 3)
        return nullptr;
    auto handle =
        reinterpret_cast<HIMAGELIST>(Send(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType)));
    CImageList *known = m_pImageLists[nImageListType];
    return known != nullptr && handle != nullptr && known->GetSafeHandle() == handle ? known
                                                                                     : nullptr;
}
