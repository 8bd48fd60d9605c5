// PLACEHOLDER - to be written: The workspace tree: favourites, start-up items and the query menu.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

void CWkspTree::RunStartUpQuery() {}
int CWkspTree::UpdateQueryMenu(CCmdUI *) { return 0; }
void CWkspTree::RunByIndex(UINT) {}
CPTreeLeaf *CWkspTree::GetTreeLeafbyID(long) { return nullptr; }
void CWkspTree::OnFileFavorite() {}
void CWkspTree::OnUpdateFileFavorite(CCmdUI *) {}
void CWkspTree::OnFileStartUp() {}
void CWkspTree::OnUpdateFileStartUp(CCmdUI *) {}
