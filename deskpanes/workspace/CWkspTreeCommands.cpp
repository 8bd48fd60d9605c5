// PLACEHOLDER - to be written: The workspace tree: commands, keys, mouse and the context menu.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

BOOL CWkspTree::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    return CTreeCtrl::OnNotify(wParam, lParam, pResult);
}
BOOL CWkspTree::PreTranslateMessage(MSG *pMsg) { return CTreeCtrl::PreTranslateMessage(pMsg); }
LRESULT CWkspTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}
void CWkspTree::UpdateToolbar(CPTreeNode *) {}
int CWkspTree::HasFocus() { return 0; }
void CWkspTree::OpenLeafNode(int) {}
void CWkspTree::BuildPopupMenu(CMenu &, HTREEITEM) {}
ITEMKIND CWkspTree::KindOf(CPTreeNode *) { return ITEMKIND_FOLDER; }
int CWkspTree::OnMouseActivate(CWnd *desktop, UINT hitTest, UINT message) {
    return CTreeCtrl::OnMouseActivate(desktop, hitTest, message);
}
void CWkspTree::OnKillFocus(CWnd *newWindow) { CTreeCtrl::OnKillFocus(newWindow); }
void CWkspTree::OnActivate(UINT state, CWnd *other, BOOL minimized) {
    CTreeCtrl::OnActivate(state, other, minimized);
}
void CWkspTree::OnLButtonDown(UINT flags, CPoint point) { CTreeCtrl::OnLButtonDown(flags, point); }
void CWkspTree::OnLButtonDblClk(UINT flags, CPoint point) { CTreeCtrl::OnLButtonDblClk(flags, point); }
void CWkspTree::OnRButtonDown(UINT flags, CPoint point) { CTreeCtrl::OnRButtonDown(flags, point); }
void CWkspTree::OnRButtonUp(UINT flags, CPoint point) { CTreeCtrl::OnRButtonUp(flags, point); }
void CWkspTree::OnBeginLabelEdit(NMHDR *, LRESULT *result) { *result = 1; }
void CWkspTree::OnEndLabelEdit(NMHDR *, LRESULT *result) { *result = 0; }
void CWkspTree::OnSelChanged(NMHDR *, LRESULT *result) { *result = 0; }
BOOL CWkspTree::OnHelpInfo(HELPINFO *) { return TRUE; }
void CWkspTree::OnFileRun() {}
void CWkspTree::OnUpdateFileRun(CCmdUI *) {}
void CWkspTree::OnUpdateFileOpen(CCmdUI *) {}
void CWkspTree::OnEditProperties() {}
void CWkspTree::OnUpdateEditProperties(CCmdUI *) {}
void CWkspTree::OnEditModify() {}
void CWkspTree::OnUpdateEditModify(CCmdUI *) {}
void CWkspTree::OnFileSaveHandler() {}
void CWkspTree::OnUpdateFileSave(CCmdUI *) {}
void CWkspTree::OnFileSaveAllHandler() {}
void CWkspTree::OnUpdateFileSaveAll(CCmdUI *) {}
void CWkspTree::OnFileRevert() {}
void CWkspTree::OnUpdateFileRevert(CCmdUI *) {}
void CWkspTree::OnFileExport() {}
void CWkspTree::OnUpdateFileExport(CCmdUI *) {}
void CWkspTree::OnEditRename() {}
void CWkspTree::OnUpdateEditRename(CCmdUI *) {}
void CWkspTree::OnEditDelete() {}
void CWkspTree::OnUpdateEditDelete(CCmdUI *) {}
void CWkspTree::OnUpdateFilePrint(CCmdUI *) {}
void CWkspTree::OnHelp() {}
void CWkspTree::OnUpdateHelp(CCmdUI *) {}
void CWkspTree::OnFileOpenObject() {}
void CWkspTree::OnFileSave() {}
void CWkspTree::OnFileSaveAll() {}
