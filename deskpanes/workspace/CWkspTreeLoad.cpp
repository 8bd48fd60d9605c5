// PLACEHOLDER - to be written: The workspace tree: loading, folder reads and the building blocks.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

AdSessionPtr CWkspTree::GetSession() { return m_session; }
void CWkspTree::SetSession(AdSessionPtr session) { m_session = session; }
void CWkspTree::InitTree() {}
void CWkspTree::InitTree(AdSessionPtr) {}
void CWkspTree::EmptyTree() {}
CPTreeNode *CWkspTree::CurrentSelection() { return nullptr; }
HTREEITEM CWkspTree::GetTreeItemForBucket(AdBucketPtr) { return nullptr; }
BOOL CWkspTree::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CTreeCtrl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
HTREEITEM CWkspTree::MakeRootNode() { return nullptr; }
HTREEITEM CWkspTree::MakeNode(HTREEITEM, int, const CString &, LPARAM, HTREEITEM) { return nullptr; }
HTREEITEM CWkspTree::AddDirectory(HTREEITEM, long, const CString &, HTREEITEM, int, int) { return nullptr; }
HTREEITEM CWkspTree::AddLeaf(HTREEITEM, long, const CString &, int, int, int, int) { return nullptr; }
HTREEITEM CWkspTree::GetUserFolder(int) { return nullptr; }
HTREEITEM CWkspTree::LoadTopLevelFolder(long, const CString &) { return nullptr; }
int CWkspTree::ExpandDirectory(HTREEITEM) { return 0; }
void CWkspTree::RemoveNonexistantNodes(HTREEITEM) {}
HTREEITEM CWkspTree::NodeExists(HTREEITEM, long, int) { return nullptr; }
void CWkspTree::SortChildren(HTREEITEM) {}
int CALLBACK CWkspTree::CompareWorkspaceItems(LPARAM, LPARAM, LPARAM) { return 0; }
int CWkspTree::IsWritable(HTREEITEM) { return 0; }
int CWkspTree::IsEditable(HTREEITEM) { return 0; }
int CWkspTree::IsWholeSubTreeEditable(HTREEITEM) { return 0; }
int CWkspTree::IsFolder(HTREEITEM) { return 0; }
int CWkspTree::IsSameRoots(HTREEITEM, HTREEITEM) { return 0; }
int CWkspTree::IsChildNodeOf(HTREEITEM, HTREEITEM) { return 0; }
int CWkspTree::GetImage(AdBucketPtr) { return 0; }
void CWkspTree::DeleteNode(HTREEITEM, int, int, int) {}
void CWkspTree::DeleteItemData(HTREEITEM, int) {}
CString CWkspTree::GetItemTextReal(HTREEITEM) { return CString(); }
int CWkspTree::OnCreate(LPCREATESTRUCT createStruct) { return CTreeCtrl::OnCreate(createStruct); }
void CWkspTree::OnDestroy() { CTreeCtrl::OnDestroy(); }
void CWkspTree::OnItemExpanded(NMHDR *, LRESULT *result) { *result = 0; }
