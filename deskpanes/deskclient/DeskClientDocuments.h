// The client's result windows until the library's own grid, chart, report and record-form
// documents take their place in the templates: the library's result document base (the item
// comes in place of the path, stays the document's command target and is asked to run, except
// for reports), titled from UM_GETDISPLAYNAME and telling the host through its item that the
// title bar changes (grid documents); a view that shows the document's title, a child frame with
// one view (charts, reports) and one with a grid and a record-form view side by side (grid
// queries).
#pragma once

#include "CQueryDoc.h"

#include <afxwin.h>

#include <vector>

// Titles a result document with its item's display name (UM_GETDISPLAYNAME).
void TitleFromItem(CQueryDoc &document);

class CDeskClientDoc : public CQueryDoc {
    DECLARE_DYNCREATE(CDeskClientDoc)
public:
    CDeskClientDoc();
    ~CDeskClientDoc() override;

    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;

protected:
    BOOL RunsWhenOpened() const override;

private:
    // The template's resource id at opening: the template may be gone by the destructor.
    UINT m_kind = 0;
};

class CDeskClientView : public CView {
    DECLARE_DYNCREATE(CDeskClientView)
public:
    CDeskClientDoc *GetDocument() const { return static_cast<CDeskClientDoc *>(m_pDocument); }

    // The hints of the document's updates, in order.
    std::vector<LPARAM> m_hints;

protected:
    void OnDraw(CDC *pDC) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    // The record form's "Revert/Skip All" is recorded by the main window (the view may be about
    // to go).
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CDeskClientChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CDeskClientChildFrame)
};

// The grid query's frame: the grid view and the record-form view of one document.
class CDeskClientFormFrame : public CDeskClientChildFrame {
    DECLARE_DYNCREATE(CDeskClientFormFrame)

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
};
