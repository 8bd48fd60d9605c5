// The client's result windows. Grid queries open the library's record-form document in a frame
// with the grid view and the record form's view; the frame carries the record form's menu (with
// its Actions popup) on the main window's menu bar while it is the active window. Charts open the
// library's chart document in a frame with the chart view and the grid of its rows. Every result
// document is titled by the library. A view that shows the document's title (reports, and
// scripted templates of tests), a child frame with one view, and the tabbed result frames of
// grids and charts, which keep the tab their document posts.
#pragma once

#include "CPFormView.h"
#include "CQueryDoc.h"

#include <afxwin.h>

#include <vector>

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

// A result frame with tabs: it keeps the tab its document posts (UM_SETFRAMETAB) and answers it
// (UM_GETFRAMETAB), shows itself once its grid is loaded, and remembers the grid's column widths
// when it goes.
class CDeskClientResultFrame : public CDeskClientChildFrame {
    DECLARE_DYNCREATE(CDeskClientResultFrame)
public:
    // Every tab posted, in order, and the current one.
    std::vector<int> m_tabs;
    int m_tab = 0;
    // The size requests received from the views (UM_SETFORMSIZE; a size of (-1, -1) asks,
    // another size is taken).
    std::vector<CSize> m_sizeRequests;

protected:
    afx_msg LRESULT OnSetFrameTab(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetFrameTab(WPARAM wParam, LPARAM lParam);
    // The grid hides the frame while it sets itself up; the frame shows itself once the grid
    // says it is loaded (UM_GRIDLOADED), with or without a result.
    afx_msg LRESULT OnGridLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFormSize(WPARAM wParam, LPARAM lParam);
    // The host remembers the grid's column widths when the window goes.
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// The grid query's frame: the template's view (the grid) and the record-form view of one
// document. While it is the active window, the main window's menu bar carries the record form's
// menu after its own popups, so the framework's update of a popup opened there, and the command
// a person picks in it, reach the active view of this frame.
class CDeskClientFormFrame : public CDeskClientResultFrame {
    DECLARE_DYNCREATE(CDeskClientFormFrame)
public:
    // The record-form view (null before the client area is made).
    CPFormView *GetFormView() const;
    // The record form's menu (empty when the library has none).
    CMenu &GetFormMenu() { return m_formMenu; }
    // The Actions popup of that menu: the popup holding the action items (or their placeholder,
    // or the mastership notice); null when there is none.
    CMenu *GetActionsMenu();

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *pDeactivateWnd);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CMenu m_formMenu;
};

// A chart's frame: tab 0 the template's view (the chart), the others the library's grid of the
// aggregated rows behind it. The chart view asks it for its size (UM_SETFORMSIZE).
class CDeskClientChartFrame : public CDeskClientResultFrame {
    DECLARE_DYNCREATE(CDeskClientChartFrame)
protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
    DECLARE_MESSAGE_MAP()
};

// The main window keeps the record form's "Revert/Skip All" that reached `view` (the view may be
// about to go).
void RecordRevertSkipAll(CView &view, WPARAM wParam);
