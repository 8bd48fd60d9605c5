// CReportDoc: the document of a report item. The item's report runner opens it through the
// host's report template, hands it the report format and the query definition (SetCRReport),
// runs it (ExecuteReport) and reads the record count and the error of the run.
//
// This is only the part of the report document the workspace items drive: the run builds the
// report's result set and counts its records. Laying the report out and showing it (the report
// engine document and its view) belong to the report windows, which are not built yet; the host
// derives its report document from this one.
#pragma once

#include "CQueryDoc.h"

#include <AdQueryDef.h>
#include <LMReportErrorInfo.h>

#include <memory>

class CReportFormat;

class DESKPANES_API CReportDoc : public CQueryDoc {
    DECLARE_DYNCREATE(CReportDoc)

public:
    CReportDoc();
    // Frees the format the document took over.
    ~CReportDoc() override;

    // Takes over `format` (a different format held before is freed; the same one is kept) and
    // keeps the query. Non-zero when the document can run them: both are given.
    int SetCRReport(CReportFormat *format, AdQueryDefPtr &query);
    // The result set whose prompted filters the person answered for this run; the next
    // ExecuteReport runs it instead of building one from the definition.
    void SetPromptedResultSet(AdResultSetPtr resultSet) { m_prompted = resultSet; }

    // Runs the query and counts the records: Executed (3) with records, Failed (1) without any
    // or when the run failed (the error is kept for ReportError). The argument is not used.
    virtual ExecuteStatus ExecuteReport(int unused);
    // The records of the last run.
    unsigned GetRecordCount() const { return m_recordCount; }
    // The error of the last run (the caller may add its context).
    LMReportErrorInfo *GetErrorInfoHolder() { return &m_errors; }
    // Shows the error of the last run in an OK box.
    void ReportError();

    CReportFormat *GetReportFormat() const { return m_format.get(); }
    AdQueryDefPtr GetReportQuery() const { return m_query; }

protected:
    // A report document is run by its item, never on opening.
    BOOL RunsWhenOpened() const override { return FALSE; }

private:
    struct FormatDeleter {
        void operator()(CReportFormat *format) const;
    };
    std::unique_ptr<CReportFormat, FormatDeleter> m_format;
    AdQueryDefPtr m_query;
    AdResultSetPtr m_prompted;
    unsigned m_recordCount = 0;
    LMReportErrorInfo m_errors;
};
