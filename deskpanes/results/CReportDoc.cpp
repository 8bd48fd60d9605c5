// The report document's run (see CReportDoc.h).
#include "CReportDoc.h"

#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdQueryFunctions.h>
#include <lmcrdoc.h>

IMPLEMENT_DYNCREATE(CReportDoc, CQueryDoc)

namespace {

// Rows read ahead and kept behind while counting: the count walks the rows once, so memory stays
// bounded whatever the size of the result.
constexpr long kCountingRows = 1024;

} // namespace

void CReportDoc::FormatDeleter::operator()(CReportFormat *format) const {
    DeskpanesSilent<int>([&] {
        delete format;
        return 0;
    });
}

CReportDoc::CReportDoc() = default;

CReportDoc::~CReportDoc() = default;

int CReportDoc::SetCRReport(CReportFormat *format, AdQueryDefPtr &query) {
    if (format != m_format.get())
        m_format.reset(format);
    m_query = query;
    return m_format != nullptr && m_query;
}

CQueryDoc::ExecuteStatus CReportDoc::ExecuteReport(int) {
    m_recordCount = 0;
    m_errors.Clear();
    AdResultSetPtr resultSet = m_prompted;
    m_prompted = AdResultSetPtr();
    try {
        if (!m_query || m_format == nullptr)
            AfxThrowInvalidArgException();
        if (!resultSet)
            resultSet = BuildResultSet(GetSession(), m_query);
        resultSet->SetBufferSize(kCountingRows);
        resultSet->SetMaxRowsInMemory(kCountingRows);
        resultSet->Execute();
        unsigned count = 0;
        int row = AD_ROW_NONE;
        for (resultSet->MoveFirst(row); row == AD_ROW_OK || row == AD_ROW_DELETED;
             resultSet->MoveNext(row))
            ++count;
        m_recordCount = count;
        m_resultSet = resultSet;
        m_status = count > 0 ? Executed : Failed;
        if (count == 0) {
            CString text;
            text.LoadString(IDS_QUERY_NO_DATA);
            m_errors.SetDetails(text);
        }
    } catch (CException *failure) {
        wchar_t text[2048] = {};
        failure->GetErrorMessage(text, 2048);
        failure->Delete();
        m_errors.SetDetails(text);
        m_status = Failed;
    }
    return m_status;
}

void CReportDoc::ReportError() {
    const CString text = m_errors.GetText();
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
