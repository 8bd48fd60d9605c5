// CChartDoc and CChartView: the document of a chart item (an aggregated query with a chart part)
// and the view that shows its chart. The chart's frame also holds the result grid of the
// aggregated rows; the document runs the query as every query document does, completes the
// chart's axes where they are missing and has the view's chart object draw the chart. It keeps
// the chart defaults of the settings store, which fill every new chart, and opens the chart
// property sheet for an existing chart. The view relays what the person does on the chart (a
// point picked for drill-down, properties wanted) to the document, prints the chart scaled to
// the page and exports it as a picture.
#pragma once

#include "CGridDoc.h"

#include <CPChartObj.h>

class CChartView;

class DESKPANES_API CChartDoc : public CGridDoc {
    DECLARE_DYNCREATE(CChartDoc)

public:
    ~CChartDoc() override;

    void Serialize(CArchive &ar) override;
    BOOL OnNewDocument() override { return FALSE; }
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // Closing a frame other than the document's first asks nothing.
    BOOL CanCloseFrame(CFrameWnd *pFrame) override;
    // Runs the query as an aggregated query and draws its chart: Executed when the chart was
    // built, ExecutedWithoutChart when the rows are shown without a chart.
    ExecuteStatus ExecuteQuery(CCmdTarget *item) override;
    // 0 the chart; else 1 (a built query) or 2 (declared SQL): the frame's data grid.
    void SetFrameTab(int tab) override;

    // Writes the "Chart" and "ChartDefaults" settings once per process, keeping values already
    // there.
    static void InstallRegistryValues();
    // Fills a new chart definition from "ChartDefaults".
    static void InitChartDef(AdChartDef *chart);

    // The document's chart view (null without one).
    CChartView *GetChartView() const;
    // Completes the axis fields from the query's shown fields: TRUE when both are set.
    BOOL SetAxes();
    // Has the chart view's chart object build the chart from the result: TRUE when it did.
    BOOL MakeChart();

    // Set by the chart view's first update.
    int m_viewInitialised = 0;

protected:
    CChartDoc();

    // Set during an execution when the chart's fields or axes had to be corrected.
    int m_chartAdjusted = 0;

    afx_msg void OnEditProperties();
    afx_msg void OnUpdateEditProperties(CCmdUI *pCmdUI);
    afx_msg void OnFileRequery();
    DECLARE_MESSAGE_MAP()
};

class DESKPANES_API CChartView : public CView {
    DECLARE_DYNCREATE(CChartView)

public:
    ~CChartView() override;

    CPChartObj *GetChartObj() const { return m_pChartObj; }
    CChartDoc *GetDocument() const;
    AdSessionPtr GetSession();

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                CWnd *pParentWnd, UINT nID, CCreateContext *pContext = nullptr) override;
    // The chart object first, then the view's own map; what neither handles goes to the
    // document's grid view while the frame shows its first tab.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    // The chart object, then the view's own map, never the grid view (the grid view's way to
    // the chart view).
    BOOL OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

protected:
    CChartView();

    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    // The chart window paints itself.
    void OnDraw(CDC *pDC) override;
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnPrint(CDC *pDC, CPrintInfo *pInfo) override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg LRESULT OnUpdateTitle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnQueryDirty(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrillDown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEditProperties(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRepaint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnExport();
    afx_msg void OnUpdateExport(CCmdUI *pCmdUI);
    afx_msg void OnUpdatePrint(CCmdUI *pCmdUI);
    afx_msg void OnUpdateDisabled(CCmdUI *pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    CPChartObj *m_pChartObj;
    // A view opened without being made visible hears of its document first through an update.
    int m_initialUpdateDone = 0;
};
