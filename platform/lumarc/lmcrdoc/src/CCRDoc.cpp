// The report engine document (see CCRDoc.h).
#include "CCRDoc.h"

#include <AdQueryFunctions.h>
#include <AdSession.h>

// PLACEHOLDER: rpt-doc replaces these bodies (the run below only counts the rows, as the report
// document did before the engine existed).
CCRDoc::CCRDoc() = default;
CCRDoc::~CCRDoc() = default;

BOOL CCRDoc::OnOpenDocument(const wchar_t *path) {
    m_name = path;
    return TRUE;
}

void CCRDoc::DeleteContents() {}

BOOL CCRDoc::CanCloseFrame(CFrameWnd *) { return TRUE; }

CCRDoc::ExecuteStatus CCRDoc::ExecuteReport(CWnd *) {
    m_records = 0;
    m_errors.Clear();
    AdResultSetPtr resultSet = m_prompted;
    m_prompted = AdResultSetPtr();
    try {
        if (!m_query || m_format == nullptr)
            AfxThrowInvalidArgException();
        if (!resultSet)
            resultSet = BuildResultSet(m_query->GetSession(), m_query);
        resultSet->SetBufferSize(1024);
        resultSet->SetMaxRowsInMemory(1024);
        resultSet->Execute();
        unsigned count = 0;
        int row = AD_ROW_NONE;
        for (resultSet->MoveFirst(row); row == AD_ROW_OK || row == AD_ROW_DELETED;
             resultSet->MoveNext(row))
            ++count;
        m_records = count;
        if (count == 0) {
            CString text;
            text.LoadString(1581); // the client's "no records" text
            m_errors.SetDetails(text);
            return Failed;
        }
        return Executed;
    } catch (CException *failure) {
        wchar_t text[2048] = {};
        failure->GetErrorMessage(text, 2048);
        failure->Delete();
        m_errors.SetDetails(text);
        return Failed;
    }
}

void CCRDoc::close_engine() {}

BOOL CCRDoc::InitEngine() { return TRUE; }

BOOL CCRDoc::InitEngine(const wchar_t *) { return TRUE; }

int CCRDoc::SetCRReport(CReportFormat *format, AdQueryDefPtr &query) {
    m_format = format;
    m_query = query;
    return m_format != nullptr && m_query;
}

void CCRDoc::ReportError() {
    const CString text = m_errors.GetText();
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
