// The chart document and its chart view (CChartView.h).
#include "CChartView.h"

#include "DeskpanesIds.h"

// PLACEHOLDER bodies: the chart windows land with their own change.
IMPLEMENT_DYNCREATE(CChartDoc, CGridDoc)
IMPLEMENT_DYNCREATE(CChartView, CView)

static_assert(UM_QUERYDIRTY == CHARTOBJ_QUERYDIRTY && UM_DRILLDOWN == CHARTOBJ_DRILLDOWN &&
                  UM_EDITPROPERTIES == CHARTOBJ_EDITPROPERTIES && UM_OC2REPAINT == CHARTOBJ_REPAINT,
              "the chart object's notifications are the chart view's messages");

BEGIN_MESSAGE_MAP(CChartDoc, CGridDoc)
END_MESSAGE_MAP()

CChartDoc::CChartDoc() = default;
CChartDoc::~CChartDoc() = default;
void CChartDoc::Serialize(CArchive &) {}
BOOL CChartDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    return CQueryDoc::OnOpenDocument(lpszPathName);
}
BOOL CChartDoc::CanCloseFrame(CFrameWnd *pFrame) { return CDocument::CanCloseFrame(pFrame); }
CQueryDoc::ExecuteStatus CChartDoc::ExecuteQuery(CCmdTarget *item) {
    return CQueryDoc::ExecuteQuery(item);
}
void CChartDoc::SetFrameTab(int tab) { CGridDoc::SetFrameTab(tab); }
void CChartDoc::InstallRegistryValues() {}
void CChartDoc::InitChartDef(AdChartDef *) {}
CChartView *CChartDoc::GetChartView() const {
    return static_cast<CChartView *>(GetView(RUNTIME_CLASS(CChartView)));
}
BOOL CChartDoc::SetAxes() { return FALSE; }
BOOL CChartDoc::MakeChart() { return FALSE; }
void CChartDoc::OnEditProperties() {}
void CChartDoc::OnUpdateEditProperties(CCmdUI *) {}
void CChartDoc::OnFileRequery() {}

BEGIN_MESSAGE_MAP(CChartView, CView)
END_MESSAGE_MAP()

CChartView::CChartView() : m_pChartObj(new CPChartObj(0)) {}
CChartView::~CChartView() { delete m_pChartObj; }
CChartDoc *CChartView::GetDocument() const { return static_cast<CChartDoc *>(m_pDocument); }
AdSessionPtr CChartView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : AdSessionPtr();
}
BOOL CChartView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT &rect, CWnd *pParentWnd, UINT nID, CCreateContext *pContext) {
    return CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}
BOOL CChartView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CChartView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CChartView::OnInitialUpdate() { CView::OnInitialUpdate(); }
void CChartView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}
void CChartView::OnUpdate(CView *, LPARAM, CObject *) {}
void CChartView::OnDraw(CDC *) {}
BOOL CChartView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }
void CChartView::OnBeginPrinting(CDC *, CPrintInfo *) {}
void CChartView::OnEndPrinting(CDC *, CPrintInfo *) {}
void CChartView::OnPrint(CDC *, CPrintInfo *) {}
void CChartView::OnSize(UINT nType, int cx, int cy) { CView::OnSize(nType, cx, cy); }
void CChartView::OnSetFocus(CWnd *pOldWnd) { CView::OnSetFocus(pOldWnd); }
LRESULT CChartView::OnUpdateTitle(WPARAM, LPARAM) { return 0; }
LRESULT CChartView::OnQueryDirty(WPARAM, LPARAM) { return 0; }
LRESULT CChartView::OnDrillDown(WPARAM, LPARAM) { return 0; }
LRESULT CChartView::OnEditProperties(WPARAM, LPARAM) { return 0; }
LRESULT CChartView::OnRepaint(WPARAM, LPARAM) { return 1; }
BOOL CChartView::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
void CChartView::OnExport() {}
void CChartView::OnUpdateExport(CCmdUI *) {}
void CChartView::OnUpdatePrint(CCmdUI *) {}
void CChartView::OnUpdateDisabled(CCmdUI *) {}
