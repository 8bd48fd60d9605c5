// PLACEHOLDER - to be written: The workspace tree: dragging and the clipboard commands.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

void CWkspTree::OnBegindrag(NMHDR *, LRESULT *result) { *result = 1; }
void CWkspTree::OnMouseMove(UINT flags, CPoint point) { CTreeCtrl::OnMouseMove(flags, point); }
void CWkspTree::OnLButtonUp(UINT flags, CPoint point) { CTreeCtrl::OnLButtonUp(flags, point); }
int CWkspTree::OKtoDrop(HTREEITEM) { return 0; }
int CWkspTree::MoveItem(HTREEITEM, HTREEITEM, HTREEITEM *) { return 0; }
int CWkspTree::CopyItem(HTREEITEM, HTREEITEM, HTREEITEM *) { return 0; }
HTREEITEM CWkspTree::MoveTreeNodes(HTREEITEM, HTREEITEM) { return nullptr; }
void CWkspTree::CancelCut() {}
void CWkspTree::EndDragging() {}
void CWkspTree::OnEditCopy() {}
void CWkspTree::OnUpdateEditCopy(CCmdUI *) {}
void CWkspTree::OnEditCut() {}
void CWkspTree::OnUpdateEditCut(CCmdUI *) {}
void CWkspTree::OnEditPaste() {}
void CWkspTree::OnUpdateEditPaste(CCmdUI *) {}
