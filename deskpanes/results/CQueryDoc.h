// CQueryDoc: the document behind every result window. It is opened by a host template with the
// workspace item in place of a path, keeps that item as its command target (never owning it) and
// talks to it only through the item's OnCmdMsg. The item runs its query into the document with
// ExecuteQuery and reads the outcome with GetExecutionStatus.
//
// This is the part of the document the workspace items drive; the grid, chart, record-form and
// report documents derive from it and the result windows add the rest.
#pragma once

#include "DeskpanesApi.h"

#include <AdResultSet.h>
#include <AdSession.h>
#include <afxwin.h>

class CPFormMgr;

class DESKPANES_API CQueryDoc : public CDocument {
    DECLARE_DYNCREATE(CQueryDoc)

public:
    // The outcome of the last execution: 0 cancelled, 1 failed or no data, 2 executed without a
    // chart, 3 executed.
    enum ExecuteStatus { Cancelled = 0, Failed = 1, ExecutedWithoutChart = 2, Executed = 3 };

    CQueryDoc();
    // Tells the item it is no longer used (UM_CLOSE); the item is not touched afterwards.
    ~CQueryDoc() override;

    // A result document always belongs to an item: none is made empty.
    BOOL OnNewDocument() override { return FALSE; }
    // The "path" is the item: it becomes the command target, and the item is asked to run
    // (UM_RUN) into this document.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // The document has no path: what the template passes is the item, never read as text.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

    // The session and the form manager, asked of the item (empty without one).
    virtual AdSessionPtr GetSession();
    virtual CPFormMgr *GetFormMgr();
    // Runs the item's query into this document (`item`, when given, becomes the command target)
    // and returns the new execution status.
    virtual ExecuteStatus ExecuteQuery(CCmdTarget *item);
    // Shows the tab of the document's frame after an execution (0 results, 1 definition); the
    // documents with a tabbed frame override it.
    virtual void SetFrameTab(int tab);

    // The view that shows the document's title, which an item tells when its label changes
    // (UM_UPDATETITLE): the first view here; the grid and report documents name their own.
    virtual CView *GetMainView() const { return GetView(); }

    CCmdTarget *GetTreeQuery() const { return m_pTreeQuery; }
    void SetTreeQuery(CCmdTarget *item) { m_pTreeQuery = item; }
    // The first view of the document that is of `viewClass` (any view when null), or null.
    CView *GetView(CRuntimeClass *viewClass = nullptr) const;
    AdResultSetPtr GetResultSet() const { return m_resultSet; }
    ExecuteStatus GetExecutionStatus() const { return m_status; }

protected:
    // Whether opening asks the item to run into the document (UM_RUN); a report document is
    // run by its item instead.
    virtual BOOL RunsWhenOpened() const { return TRUE; }

    CCmdTarget *m_pTreeQuery = nullptr;
    AdResultSetPtr m_resultSet;
    ExecuteStatus m_status = Failed;
};
