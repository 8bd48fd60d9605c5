// The result grid's export to a text file, record printing through a report format, and the
// values of an aging grid.
#include "CGridView.h"

// PLACEHOLDER (grid-rows): filled by the export and printing work.
void CGridView::OnFileExport() {}
void CGridView::OnFileCRPrintrecords() {}
BOOL CGridView::PutIDsInQuery(AdQueryDefPtr, CDWordArray *, int) { return FALSE; }
BOOL CGridView::GetAgingValue(int, int, int, CString &) { return FALSE; }
