// CReportDoc: the document of a report item. The item's report runner opens it through the
// host's report template, hands it the report format and the query definition (SetCRReport),
// runs it (ExecuteReport) and reads the record count and the error of the run. The document
// does not run its query itself: it wraps the report engine document (lmcrdoc's CCRDoc), which
// lays the format out over the query's rows into the engine's view (CCRView) and an HTML page.
#pragma once

#include "CQueryDoc.h"

#include <AdQueryDef.h>
#include <CCRDoc.h>
#include <LMReportErrorInfo.h>

class CCReport;
class CReportFormat;

class DESKPANES_API CReportDoc : public CQueryDoc {
    DECLARE_DYNCREATE(CReportDoc)

public:
    CReportDoc();
    // Frees the format the document took over, then the engine document.
    ~CReportDoc() override;

    void Serialize(CArchive &ar) override;
    void SetTitle(LPCTSTR lpszTitle) override;
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    // The "path" is the report item: its report is asked for (UM_GETQUERYDEF), the engine
    // document gets the item and its full path.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL CanCloseFrame(CFrameWnd *pFrame) override;

    AdEntityDef *GetEntityDef() override;
    CString GetEntityName() override;
    // A report document runs nothing here: 3 at once.
    ExecuteStatus ExecuteQuery(CCmdTarget *item) override;
    void SetFrameTab(int tab) override;

    // Takes over `format` (a different format held before is freed; the same one is kept) and
    // keeps the query; hands both to the engine document and answers its answer (0 without one).
    int SetCRReport(CReportFormat *format, AdQueryDefPtr &query);
    // Hands the held format and query to the engine document again.
    int ReuseCRReport();
    // The result set whose prompted filters the person answered for this run; the next
    // ExecuteReport binds those answers.
    void SetPromptedResultSet(AdResultSetPtr resultSet);

    // Runs the report into the first view through the engine document and answers its status
    // unchanged (0 without an engine document). The argument is not used.
    virtual ExecuteStatus ExecuteReport(int unused);
    // What the engine document says of its last run (0 / null without one).
    unsigned GetRecordCount() const;
    LMReportErrorInfo *GetErrorInfoHolder();
    void ReportError();

    CCRDoc *GetEngineDocument() const { return m_engine; }
    CReportFormat *GetReportFormat() const { return m_format; }
    AdQueryDefPtr GetReportQuery() const { return m_query; }
    CCReport *GetReport() const { return m_report; }

protected:
    // A report document is run by its item, never on opening.
    BOOL RunsWhenOpened() const override { return FALSE; }

    afx_msg void OnRequery();
    afx_msg void OnUpdateRequery(CCmdUI *pCmdUI);
    afx_msg void OnUpdateTitleCommand();
    DECLARE_MESSAGE_MAP()

private:
    CCRDoc *m_engine = nullptr;
    CCReport *m_report = nullptr;
    CReportFormat *m_format = nullptr;
    AdQueryDefPtr m_query;
};
