// The workspace tree: dragging entries onto folders and the Cut, Copy and Paste commands. The
// tree decides between moving and copying, lets the items move or copy themselves in the store
// (their own checks and refusals come first) and then rebuilds the entries in their new place.
// Nothing goes to the system clipboard: the tree remembers one entry to paste.
#include "CWkspTree.h"

#include "CPTreeNode.h"
#include "StatusText.h"
#include "WorkspaceImages.h"

#include <afxres.h>
#include <lumarc/mfc/message_map.h>

namespace {

// Whether the handle still names an entry of the tree (handles of removed entries never come
// back, so an entry a folder read removed meanwhile reads as gone).
bool EntryExists(CTreeCtrl &tree, HTREEITEM entry) {
    if (entry == nullptr)
        return false;
    TVITEMW item{};
    item.mask = TVIF_HANDLE;
    item.hItem = entry;
    return tree.GetItem(&item) != FALSE;
}

bool CopyModifierHeld() { return GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0; }

// The marks a copied or moved entry never takes with it: it is not expanded yet, not cut, not
// selected and not a drop target.
constexpr UINT kTransientStates =
    TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_CUT | TVIS_SELECTED | TVIS_DROPHILITED;

} // namespace

void CWkspTree::OnBegindrag(NMHDR *header, LRESULT *result) {
    *result = 1;
    HTREEITEM entry = reinterpret_cast<NMTREEVIEW *>(header)->itemNew.hItem;
    if (entry == nullptr || entry == m_hRoot || GetParentItem(entry) == m_hRoot)
        return;
    SetFocus();
    m_bDragging = 1;
    m_hDragItem = entry;
    SelectItem(entry);
    m_hDropTarget = nullptr;
    delete m_pDragImage;
    m_pDragImage = CreateDragImage(entry);
    if (m_pDragImage != nullptr) {
        m_pDragImage->BeginDrag(0, CPoint(0, 0));
        CImageList::DragEnter(this, reinterpret_cast<NMTREEVIEW *>(header)->ptDrag);
    }
    SetCapture();
    *result = 0;
}

int CWkspTree::OKtoDrop(HTREEITEM entry) {
    if (entry == nullptr || entry == m_hRoot)
        return 0;
    if (entry == m_hDragItem || entry == GetParentItem(m_hDragItem))
        return 1;
    return IsFolder(entry) && IsWritable(entry);
}

void CWkspTree::OnMouseMove(UINT flags, CPoint point) {
    if (!m_bDragging) {
        CTreeCtrl::OnMouseMove(flags, point);
        return;
    }
    CImageList::DragMove(point);
    HTREEITEM entry = HitTest(point);
    if (entry == nullptr)
        return;
    CImageList::DragShowNolock(FALSE);
    if (OKtoDrop(entry)) {
        SelectDropTarget(entry);
        m_hDropTarget = entry;
        SetStatusText(GetItemText(entry));
    }
    EnsureVisible(entry);
    CImageList::DragShowNolock(TRUE);
}

void CWkspTree::OnLButtonUp(UINT flags, CPoint point) {
    // Outside a drag the release goes on as well: the platform's tree tells its parent of a
    // click on the release, which a person's click must still produce.
    if (m_bDragging) {
        HTREEITEM source = m_hDragItem;
        HTREEITEM target = m_hDropTarget;
        m_bDragging = 0;
        if (target == nullptr || IsRefusedTarget(target, source, true)) {
            MessageBeep(0);
        } else {
            CancelCut();
            HTREEITEM made = nullptr;
            if (MoveOrCopy(target, source,
                           CopyModifierHeld() || (flags & (MK_CONTROL | MK_SHIFT)) != 0, &made) &&
                made != nullptr) {
                EnsureVisible(made);
                SelectItem(made);
            }
        }
        EndDragging();
    }
    CTreeCtrl::OnLButtonUp(flags, point);
}

void CWkspTree::EndDragging() {
    // A drop has ended the drag already; a drag that ends otherwise (Escape, or its entry going)
    // is cancelled, and the person hears it.
    if (m_bDragging)
        MessageBeep(0);
    m_bDragging = 0;
    CImageList::DragLeave(this);
    CImageList::EndDrag();
    if (CWnd *main = AfxGetMainWnd(); CWnd::GetSafeHwndOf(main) != nullptr)
        main->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    if (GetCapture() == this)
        ReleaseCapture();
    SelectDropTarget(nullptr);
    m_hDragItem = nullptr;
    m_hDropTarget = nullptr;
}

bool CWkspTree::IsRefusedTarget(HTREEITEM target, HTREEITEM source, bool refuseParent) {
    return target == source || (refuseParent && target == GetParentItem(source)) ||
           IsChildNodeOf(target, source);
}

int CWkspTree::MoveOrCopy(HTREEITEM target, HTREEITEM source, bool copyAsked, HTREEITEM *newEntry) {
    // A subtree holding anything this user may not change, or one going to the other top-level
    // folder, is copied: its original stays where the others still find it. Folders not opened
    // yet are read first: what they hold counts too.
    ReadSubtree(source);
    if (!EntryExists(*this, source) || !EntryExists(*this, target))
        return 0;
    bool copy = copyAsked || !IsWholeSubTreeEditable(source) || !IsSameRoots(target, source);
    return copy ? CopyItem(target, source, newEntry) : MoveItem(target, source, newEntry);
}

int CWkspTree::MoveItem(HTREEITEM target, HTREEITEM source, HTREEITEM *newEntry) {
    *newEntry = nullptr;
    ExpandDirectory(target);
    ExpandDirectory(source);
    CPTreeNode *sourceNode = NodeOf(source);
    if (sourceNode == nullptr) {
        if (EntryExists(*this, source))
            DeleteNode(source, 1, 0, 0);
        return 0;
    }
    CPTreeNode *targetNode = NodeOf(target);
    if (targetNode == nullptr || !EntryExists(*this, target))
        return 0;
    if (!sourceNode->Rename(targetNode, nullptr))
        return 0;
    HTREEITEM moved = MoveTreeNodes(target, source);
    // The items now belong to the new entries. Every old entry goes - also one this user could
    // not edit, which would otherwise stay behind holding an item a new entry holds.
    DeleteNode(source, 0, 0, 1);
    sourceNode->SetItem(moved);
    *newEntry = moved;
    return 1;
}

HTREEITEM CWkspTree::MoveTreeNodes(HTREEITEM newParent, HTREEITEM entry) {
    TVITEMW item{};
    item.mask =
        TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    item.stateMask = static_cast<UINT>(-1);
    item.hItem = entry;
    if (!GetItem(&item))
        return nullptr;
    CString label = GetItemText(entry);

    TVINSERTSTRUCTW insert{};
    insert.hParent = newParent;
    insert.hInsertAfter = TVI_LAST;
    insert.item = item;
    insert.item.mask =
        TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.hItem = nullptr;
    insert.item.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(label));
    if (item.state & TVIS_EXPANDED) {
        insert.item.iImage = IMAGE_CLOSED_FOLDER;
        insert.item.iSelectedImage = IMAGE_CLOSED_FOLDER;
    }
    insert.item.state = item.state & ~kTransientStates;
    insert.item.stateMask = item.stateMask;
    HTREEITEM made = InsertItem(&insert);
    if (made == nullptr)
        return nullptr;
    if (auto *node = reinterpret_cast<CPTreeNode *>(item.lParam))
        node->SetItem(made);
    for (HTREEITEM child = GetChildItem(entry); child != nullptr; child = GetNextSiblingItem(child))
        MoveTreeNodes(made, child);
    return made;
}

int CWkspTree::CopyItem(HTREEITEM target, HTREEITEM source, HTREEITEM *newEntry) {
    *newEntry = nullptr;
    ExpandDirectory(target);
    if (!EntryExists(*this, source))
        return 0;
    int image = 0;
    int selectedImage = 0;
    GetItemImage(source, image, selectedImage);
    UINT state = GetItemState(source, static_cast<UINT>(-1));
    bool hasChildren = GetChildItem(source) != nullptr;
    CPTreeNode *sourceNode = NodeOf(source);
    if (sourceNode == nullptr) {
        DeleteNode(source, 1, 0, 0);
        return 0;
    }
    CPTreeNode *targetNode = NodeOf(target);
    if (targetNode == nullptr || !EntryExists(*this, target))
        return 0;
    // The item's own name: the label may carry the modified mark.
    CString label = sourceNode->GetName();
    CPTreeNode *copy = nullptr;
    if (!sourceNode->Copy(targetNode, &copy) || copy == nullptr)
        return 0;

    // A copy is mastered here and is nobody's start-up item: it shows its kind's plain picture.
    // A folder copy is read from the store when it is first opened, as any folder.
    HTREEITEM made = nullptr;
    if (image == IMAGE_OPEN_FOLDER || image == IMAGE_CLOSED_FOLDER) {
        const long id = copy->GetBucketID();
        delete copy;
        made = AddDirectory(target, id, label, TVI_LAST, 1, hasChildren ? 1 : 0);
    } else {
        made = MakeNode(target, deskpanes::PlainImage(image), label, reinterpret_cast<LPARAM>(copy),
                        TVI_LAST);
        if (made == nullptr)
            delete copy;
        else
            copy->SetItem(made);
    }
    if (made == nullptr)
        return 0;
    SetItemState(made, state & ~kTransientStates, static_cast<UINT>(-1));
    *newEntry = made;
    return 1;
}

void CWkspTree::CancelCut() {
    if (m_hPasteSource != nullptr && EntryExists(*this, m_hPasteSource))
        SetItemState(m_hPasteSource, 0, TVIS_CUT);
    m_hPasteSource = nullptr;
    m_bCutPending = 0;
}

void CWkspTree::OnEditCopy() {
    CancelCut();
    m_hPasteSource = GetSelectedItem();
}

void CWkspTree::OnUpdateEditCopy(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    pCmdUI->Enable(selected != nullptr && selected != m_hRoot);
}

void CWkspTree::OnEditCut() {
    CancelCut();
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr)
        return;
    m_bCutPending = 1;
    m_hPasteSource = selected;
    SetItemState(selected, TVIS_CUT, TVIS_CUT);
}

void CWkspTree::OnUpdateEditCut(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    pCmdUI->Enable(selected != nullptr && selected != m_hRoot &&
                   GetParentItem(selected) != m_hRoot && IsEditable(selected));
}

bool CWkspTree::CanPasteInto(HTREEITEM target) {
    return target != nullptr && m_hPasteSource != nullptr && IsFolder(target) &&
           IsWritable(target) && !IsRefusedTarget(target, m_hPasteSource, m_bCutPending != 0);
}

void CWkspTree::OnEditPaste() {
    HTREEITEM target = GetSelectedItem();
    if (target == nullptr || m_hPasteSource == nullptr || target == m_hPasteSource)
        return;
    if (!CanPasteInto(target)) {
        MessageBeep(0);
        return;
    }
    CWaitCursor wait;
    HTREEITEM made = nullptr;
    if (!MoveOrCopy(target, m_hPasteSource, m_bCutPending == 0, &made) || made == nullptr)
        return;
    SetItemState(made, 0, TVIS_CUT);
    CancelCut();
    EnsureVisible(made);
    SelectItem(made);
}

void CWkspTree::OnUpdateEditPaste(CCmdUI *pCmdUI) {
    pCmdUI->Enable(CanPasteInto(GetSelectedItem()));
}
