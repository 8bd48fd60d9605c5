// PLACEHOLDER - to be written: The workspace tree: new items, item import and first saves.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

void CWkspTree::OnFileNewQuery(int, CString) {}
void CWkspTree::OnFileNewReport(int, CString) {}
void CWkspTree::OnFileNewReportFormat(int, CString) {}
void CWkspTree::OnQueryNewReportFormat() {}
void CWkspTree::OnQueryNewReportFormat(int, CString) {}
void CWkspTree::BuildReportFormatAux(int, CString, HTREEITEM, CPTreeNode *, int) {}
LRESULT CWkspTree::OnAddNode(WPARAM, LPARAM) { return 0; }
void CWkspTree::OnFileNewFolder() {}
void CWkspTree::OnFileNewList() {}
void CWkspTree::OnFileNewChart() {}
void CWkspTree::OnFileNewReport() {}
void CWkspTree::OnFileNewReportFormat() {}
void CWkspTree::OnUpdateFileNew(CCmdUI *) {}
void CWkspTree::OnFileImport() {}
void CWkspTree::OnUpdateFileImport(CCmdUI *) {}
