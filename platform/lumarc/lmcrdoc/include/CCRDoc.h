// CCRDoc: the report engine document - runs a report format over a query's rows through the
// report engine, writes the report as an HTML page into the person's report folder and lays it
// out for its view (CCRView) and the printer. The report document owns it and the format it is
// given; the engine document only holds them.
#pragma once

#include "LMReportErrorInfo.h"

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <ReportEngine.h>
#include <afxwin.h>

class CReportFormat;

class CCRDoc : public CObject {
public:
    // How a run ended: 0 cancelled, 1 failed (the error info says why), 2 executed without rows,
    // 3 executed (the record count is valid).
    enum ExecuteStatus { Cancelled = 0, Failed = 1, ExecutedEmpty = 2, Executed = 3 };

    CCRDoc();
    ~CCRDoc() override;

    // `path` names the report (the item's full path): the HTML page is named after its last part.
    virtual BOOL OnOpenDocument(const wchar_t *path);
    virtual void DeleteContents();
    virtual BOOL CanCloseFrame(CFrameWnd *frame);
    // Runs the held format over the held query into `view` (a CCRView, or null) and the HTML page.
    virtual ExecuteStatus ExecuteReport(CWnd *view);
    virtual void close_engine();
    virtual BOOL InitEngine();
    virtual BOOL InitEngine(const wchar_t *engine);

    void SetReportNode(CCmdTarget *item) { m_item = item; }
    // Holds (never owns) the format and the query of the next runs; non-zero when both are given.
    int SetCRReport(CReportFormat *format, AdQueryDefPtr &query);
    // The result set whose prompted values the person gave: every following run (a requery
    // too) binds them, until another result set or none is given.
    void SetPromptedResultSet(AdResultSetPtr prompted) { m_prompted = prompted; }
    // Shows the error of the last run (OK box, through the UiDriver).
    void ReportError();
    LMReportErrorInfo *GetErrorInfoHolder() { return &m_errors; }
    unsigned GetRecordCount() const { return m_records; }

    // The HTML page of the last run ("" before a run or when it could not be written).
    CString GetOutputPath() const { return m_output; }
    // The last run laid out for the view and the printer.
    const lumarc::report::ReportPages &GetPages() const { return m_pages; }

private:
    CCmdTarget *m_item = nullptr;
    CReportFormat *m_format = nullptr;
    AdQueryDefPtr m_query;
    AdResultSetPtr m_prompted;
    CString m_name;
    CString m_output;
    unsigned m_records = 0;
    LMReportErrorInfo m_errors;
    lumarc::report::ReportPages m_pages;
};
