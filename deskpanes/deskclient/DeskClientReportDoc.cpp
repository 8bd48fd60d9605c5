// The client's report window (see DeskClientReportDoc.h).
#include "DeskClientReportDoc.h"

#include "DeskpanesIds.h"

IMPLEMENT_DYNCREATE(CDeskClientReportDoc, CReportDoc)
IMPLEMENT_DYNCREATE(CDeskClientReportView, CCRView)

void CDeskClientReportView::OnInitialUpdate() {
    if (CDeskClientReportDoc *document = GetDocument())
        SetEngineDocument(document->GetEngineDocument());
    CCRView::OnInitialUpdate();
}

void CDeskClientReportView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    m_hints.push_back(lHint);
    CCRView::OnUpdate(pSender, lHint, pHint);
}

BOOL CDeskClientReportView::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCommandRevertSkipAll) {
        RecordRevertSkipAll(*this, wParam);
        return TRUE;
    }
    return CCRView::OnCommand(wParam, lParam);
}
