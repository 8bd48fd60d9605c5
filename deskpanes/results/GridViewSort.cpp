// Sorting the result grid by one column on the client, without running the query again.
#include "CGridView.h"

// PLACEHOLDER (grid-rows): filled by the sorting work.
void CGridView::DoSortByColumn(ROWCOL, int) {}
BOOL CGridView::Sort(long) { return FALSE; }
void CGridView::OnSort() {}
void CGridView::OnSortAscending() {}
void CGridView::OnSortDescending() {}
