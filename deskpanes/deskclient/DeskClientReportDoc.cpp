// The client's report window (see DeskClientReportDoc.h).
#include "DeskClientReportDoc.h"

IMPLEMENT_DYNCREATE(CDeskClientReportDoc, CReportDoc)
IMPLEMENT_DYNCREATE(CDeskClientReportView, CDeskClientView)

void CDeskClientReportView::OnDraw(CDC *pDC) {
    CDeskClientReportDoc *document = GetDocument();
    if (document == nullptr)
        return;
    CString count;
    count.Format(L"%u records", document->GetRecordCount());
    pDC->TextOut(0, 0, document->GetTitle());
    pDC->TextOut(0, 20, count);
}
