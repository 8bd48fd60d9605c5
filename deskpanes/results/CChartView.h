// CChartDoc and CChartView: the chart document (a grid document whose result is drawn as a chart
// beside its data grid) and its chart view. Only their run-time classes and the command hand-over
// the grid relies on exist until the chart windows land.
#pragma once

#include "CGridDoc.h"

class DESKPANES_API CChartDoc : public CGridDoc {
    DECLARE_DYNCREATE(CChartDoc)
protected:
    CChartDoc();
};

class DESKPANES_API CChartView : public CView {
    DECLARE_DYNCREATE(CChartView)
public:
    CChartView();
    // The view's own command handling, without passing the command on.
    BOOL OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

protected:
    void OnDraw(CDC *pDC) override;
};
