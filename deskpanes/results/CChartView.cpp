// The chart document's and view's run-time classes (see CChartView.h).
#include "CChartView.h"

IMPLEMENT_DYNCREATE(CChartDoc, CGridDoc)
IMPLEMENT_DYNCREATE(CChartView, CView)

CChartDoc::CChartDoc() = default;
CChartView::CChartView() = default;
BOOL CChartView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CChartView::OnDraw(CDC *) {}
