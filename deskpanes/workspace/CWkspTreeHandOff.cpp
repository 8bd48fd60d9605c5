// PLACEHOLDER - to be written: The workspace tree: result export, chart view, mastership and permissions.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

void CWkspTree::OnEditMastership() {}
void CWkspTree::OnUpdateEditMastership(CCmdUI *) {}
void CWkspTree::OnAccessCtrl() {}
void CWkspTree::OnUpdateAccessCtrl(CCmdUI *) {}
void CWkspTree::OnExportResultSet() {}
void CWkspTree::OnUpdateExportResultSet(CCmdUI *) {}
void CWkspTree::OnShowAsChart() {}
void CWkspTree::OnUpdateShowAsChart(CCmdUI *) {}
