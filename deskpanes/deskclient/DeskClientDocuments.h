// The client's result windows as stand-ins, until the library's own query, chart, report and
// record-form documents take their place in the templates: a document opened for a workspace
// item (the item comes in place of the path and stays the document's command target), a view
// that shows the document's title, a child frame with one view (charts, reports) and one with a
// grid and a record-form view side by side (grid queries). They talk to the item only through
// its OnCmdMsg, as the real documents do: UM_RUN when opened (not for reports), UM_GETDISPLAYNAME
// for the title, and on the way out UM_UPDATETITLEBAR (grid documents) and UM_CLOSE.
#pragma once

#include <afxwin.h>

class CDeskClientDoc : public CDocument {
    DECLARE_DYNCREATE(CDeskClientDoc)
public:
    CDeskClientDoc();
    ~CDeskClientDoc() override;

    // A result document always belongs to an item: none is made empty.
    BOOL OnNewDocument() override { return FALSE; }
    // The path is the item, handed on unread.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

    CCmdTarget *GetItem() const { return m_item; }
    // The item's answer to UM_RUN when the document opened (TRUE for reports, which are not run).
    BOOL m_runAnswer = FALSE;

private:
    CCmdTarget *m_item = nullptr;
    // The template's resource id at opening: the template may be gone by the destructor.
    UINT m_kind = 0;
};

class CDeskClientView : public CView {
    DECLARE_DYNCREATE(CDeskClientView)
public:
    CDeskClientDoc *GetDocument() const { return static_cast<CDeskClientDoc *>(m_pDocument); }

protected:
    void OnDraw(CDC *pDC) override;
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
