// PLACEHOLDER - to be written: Recording and replaying the open entries of a tree; the workspace tree keeps them per database.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

#include "CTreeExpandState.h"

CTreeExpandState::CTreeExpandState(CTreeCtrl *tree) : m_pTree(tree) {}
void CTreeExpandState::Reset() {}
void CTreeExpandState::Push(HTREEITEM, WORD) {}
void CTreeExpandState::Pop(HTREEITEM &entry, WORD &skip) { entry = nullptr; skip = 1; }
HTREEITEM CTreeExpandState::FindChildByLabel(HTREEITEM, const CString &) { return nullptr; }
void CTreeExpandState::AppendToken(const CString &) {}
CString CTreeExpandState::GetExpandedState(HTREEITEM) { return CString(); }
int CTreeExpandState::RestoreExpandedState(HTREEITEM, const CString &) { return 0; }
void CTreeExpandState::Record(HTREEITEM) {}
void CWkspTree::SaveExpandedFolders() {}
int CWkspTree::ExpandSavedFolders() { return 0; }
