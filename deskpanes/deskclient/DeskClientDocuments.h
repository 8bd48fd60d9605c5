// The client's result windows. Grid queries open the library's record-form document and grid
// view; until the record form itself is there, the document and the form view are doubles that
// record what the grid asks of the form and answer with values tests set. Charts open the
// library's chart document in a frame with the chart view and the grid of its rows. Every result
// document is titled by the library. A view that shows the document's title (reports, and
// scripted templates of tests), a child frame with one view, and the tabbed result frames of
// grids and charts, which keep the tab their document posts.
#pragma once

#include "CPFormDoc.h"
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

// One call of the record form's DisplayForm (readOnly 0) or DisplayReadOnlyForm (readOnly 1).
struct FormDisplayCall {
    CString recordId;
    CString entityDefName;
    int reload = 0;
    int readOnly = 0;
};

// The record-form document of a grid query until the record form is there: it records every
// request to show a record and answers with `m_displayResult`.
class CDeskClientFormDoc : public CPFormDoc {
    DECLARE_DYNCREATE(CDeskClientFormDoc)
public:
    using CPFormDoc::DisplayForm;
    using CPFormDoc::DisplayReadOnlyForm;
    BOOL DisplayForm(const CString &recordId, const wchar_t *entityDefName, int reload) override;
    BOOL DisplayReadOnlyForm(const CString &recordId, const wchar_t *entityDefName) override;

    std::vector<FormDisplayCall> m_displayCalls;
    BOOL m_displayResult = TRUE;

    // The record form's "Revert/Skip All" that reaches the document goes to its form view.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
};

// The record form's view beside the grid until the record form is there: a state, a shown record
// and a save answer that tests set, and the hints of the document's updates.
class CDeskClientFormView : public CPFormView {
    DECLARE_DYNCREATE(CDeskClientFormView)
public:
    ViewState GetViewState() { return m_viewState; }
    // The set record, when `m_entityDefName` is not empty; the key field is the preferred one
    // when given, else `m_keyField`.
    BOOL GetCurrentEntityInfo(CString &entityDefName, CString &keyField, CString &keyValue,
                              const wchar_t *preferred);
    // Counts the prompts and answers `m_promptAnswer`.
    BOOL PromptSaveForm();

    ViewState m_viewState = NoForm;
    CString m_entityDefName;
    CString m_keyField;
    CString m_keyValue;
    BOOL m_promptAnswer = TRUE;
    int m_prompts = 0;
    // The hints of the document's updates, in order.
    std::vector<LPARAM> m_hints;

protected:
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    // "Revert/Skip All" is recorded by the main window, as the client's other views do.
    afx_msg void OnRevertSkipAll();
    DECLARE_MESSAGE_MAP()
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
// document.
class CDeskClientFormFrame : public CDeskClientResultFrame {
    DECLARE_DYNCREATE(CDeskClientFormFrame)
    DECLARE_MESSAGE_MAP()
public:
    // The record-form view (null before the client area is made).
    CPFormView *GetFormView() const;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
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

// The record-form view of a grid document's frame (null for other documents).
CDeskClientFormView *FormViewOf(CDocument *document);
