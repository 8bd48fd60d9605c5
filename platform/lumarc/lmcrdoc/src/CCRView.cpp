// The window of a report run (see CCRView.h).
#include "CCRView.h"

#include "CCRDoc.h"

IMPLEMENT_DYNCREATE(CCRView, CView)

BEGIN_MESSAGE_MAP(CCRView, CView)
END_MESSAGE_MAP()

// PLACEHOLDER: rpt-doc replaces these bodies.
CCRView::CCRView() = default;
CCRView::~CCRView() = default;

void CCRView::OnDraw(CDC *) {}

BOOL CCRView::OnPreparePrinting(CPrintInfo *info) { return CView::OnPreparePrinting(info); }

void CCRView::OnPrint(CDC *dc, CPrintInfo *info) { CView::OnPrint(dc, info); }

LRESULT CCRView::OnUpdateTitle(WPARAM, LPARAM) { return 0; }
