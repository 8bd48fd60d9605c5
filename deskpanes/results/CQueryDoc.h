// CQueryDoc: the document behind every result window. It is opened by a host template with the
// workspace item in place of a path, keeps that item as its command target (never owning it) and
// talks to it only through the item's OnCmdMsg. The item runs its query into the document with
// ExecuteQuery and reads the outcome with GetExecutionStatus.
//
// An execution adds the record id column ("dbid") to grid queries, the mastership column in a
// replicated database, asks for prompted filter values, offers the limit sheet when the rows were
// cut by a limit, and remembers which result columns hold history. The grid, chart, record-form
// and report documents derive from it.
#pragma once

#include "DeskpanesApi.h"

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <AdSession.h>
#include <afxtempl.h>
#include <afxwin.h>

class CPFormMgr;

class DESKPANES_API CQueryDoc : public CDocument {
    DECLARE_DYNCREATE(CQueryDoc)

public:
    // The outcome of the last execution: 0 cancelled, 1 failed or no data, 2 executed without a
    // chart, 3 executed.
    enum ExecuteStatus { Cancelled = 0, Failed = 1, ExecutedWithoutChart = 2, Executed = 3 };
    // The "Grid" setting "MaxBytesInMemory" when none is set: the result set's own bound.
    static constexpr DWORD kMaxBytesInMemory =
        static_cast<DWORD>(AdResultSet::kDefaultMaxBytesInMemory);

    CQueryDoc();
    // Releases the result set, then tells the item it is no longer used (UM_CLOSE); the item is
    // not touched afterwards.
    ~CQueryDoc() override;

    void Serialize(CArchive &ar) override;
    // A result document always belongs to an item: none is made empty.
    BOOL OnNewDocument() override { return FALSE; }
    // The "path" is the item: it becomes the command target, and the item is asked to run
    // (UM_RUN) into this document.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // The document has no path: what the template passes is the item, never read as text.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    // Asks whether a modified item is saved before the document closes.
    BOOL SaveModified() override;

    // The session and the form manager, asked of the item (empty without one).
    virtual AdSessionPtr GetSession();
    virtual CPFormMgr *GetFormMgr();
    // The primary record type of the item's query, and its name (null / empty without one).
    virtual AdEntityDef *GetEntityDef();
    virtual CString GetEntityName();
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

    // What the item answers (empty or null without an item).
    AdQueryDefPtr GetQueryDef();
    AdChartDef *GetChartDef();
    CString GetQueryPathName();

    // Whether the given definition (the document's own when null) groups its rows.
    BOOL IsAggregatedQuery(AdQueryDefPtr query = nullptr);
    BOOL IsChartQuery() { return IsAggregatedQuery(nullptr); }

    // 1 when the last execution appended the mastership column for its own use (the result's
    // last column, which the grid does not show), else 0.
    int GetExtraFieldsInResultSet() const;
    // Result position of the "vlmr_mastership" column, -1 without one.
    int GetVlmrMastershipColumn() const { return m_mastershipColumn; }
    // Result positions of the history fields.
    CArray<int, int> &GetHistoryColumn() { return m_historyColumns; }

    // -1 marks the item modified, 0 clears the mark, 1 marks it only when the definition's SQL
    // changed; other values do nothing.
    void SetQueryModified(int how);
    // Passed on to the document's grid view.
    void SetGridModified(int modified);
    // Rebuilds the title: "database  (display name  (record type))".
    void OnUpdateTitle();
    // The result set lost its connection: offers, once per result, to reconnect and run again.
    void ResultSetStale(CView *view);

    // The process-wide memory of the limit sheet: whether the remembered soft limit is used for
    // every query of the session, and the remembered soft and hard limits.
    static int s_useSessionSoftLimit;
    static long s_rememberedSoftLimit;
    static long s_rememberedHardLimit;

protected:
    // Whether opening asks the item to run into the document (UM_RUN); a report document is
    // run by its item instead.
    virtual BOOL RunsWhenOpened() const { return TRUE; }
    // The definition to run: the item's own, or a copy that shows the mastership column.
    AdQueryDefPtr PrepareVlmrMastership();

    CCmdTarget *m_pTreeQuery = nullptr;
    AdResultSetPtr m_resultSet;
    int m_extraFields = 0;
    int m_mastershipColumn = -1;
    CArray<int, int> m_historyColumns;
    DWORD m_rowBufferSize = 250;
    DWORD m_maxRowsInMemory = 2000;
    // The most memory those rows take, in bytes ("MaxBytesInMemory"; rows of megabytes leave
    // memory after a few, as narrow rows after the row count).
    DWORD m_maxBytesInMemory = kMaxBytesInMemory;
    int m_reconnectPrompted = 0;
    ExecuteStatus m_status = Failed;

    afx_msg void OnRunQuery();
    afx_msg void OnUpdateRunQuery(CCmdUI *pCmdUI);
    afx_msg void OnRequery();
    afx_msg void OnSaveQuery();
    afx_msg void OnUpdateSaveQuery(CCmdUI *pCmdUI);
    afx_msg void OnSaveQueryAs();
    afx_msg void OnRevert();
    afx_msg void OnUpdateRevert(CCmdUI *pCmdUI);
    afx_msg void OnNewRecord();
    afx_msg void OnUpdateNewRecord(CCmdUI *pCmdUI);
    afx_msg void OnNewAnyRecord();
    afx_msg void OnShowSql();
    afx_msg void OnSaveDefaultColumns();
    afx_msg void OnUpdateSaveDefaultColumns(CCmdUI *pCmdUI);
    afx_msg void OnUpdateTitleCommand();
    afx_msg BOOL OnGetDbId(void *extra);
    afx_msg BOOL OnSetQuery(void *extra);
    DECLARE_MESSAGE_MAP()

    // ---- query document: the steps of an execution ----
private:
    // Builds the item's query into a result set, asks for prompted values, executes it, offers
    // the limit sheet and keeps the result; throws what the platform throws.
    ExecuteStatus RunQuery(AdSessionPtr session, AdQueryDefPtr query);
    // Carries out the limit sheet's choice on the executed `rows`; Cancelled when no result is
    // to be shown (cancelled, or the whole result exported to a file).
    ExecuteStatus OfferLimitSheet(AdSessionPtr session, AdQueryDefPtr prepared,
                                  AdResultSetPtr rows);
    // Lists the result positions of the history fields of `query`.
    void FindHistoryColumns(AdQueryDefPtr query, long columns);
};
