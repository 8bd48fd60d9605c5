// The report document (see CReportDoc.h).
#include "CReportDoc.h"

#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <lmcrdoc.h>

IMPLEMENT_DYNCREATE(CReportDoc, CQueryDoc)

BEGIN_MESSAGE_MAP(CReportDoc, CQueryDoc)
END_MESSAGE_MAP()

// PLACEHOLDER: rpt-doc replaces these bodies with the whole document.
CReportDoc::CReportDoc() : m_engine(new CCRDoc) {}

CReportDoc::~CReportDoc() {
    DeskpanesSilent<int>([&] {
        delete m_format;
        return 0;
    });
    m_format = nullptr;
    delete m_engine;
    m_engine = nullptr;
}

void CReportDoc::Serialize(CArchive &) {}
void CReportDoc::SetTitle(LPCTSTR lpszTitle) { CDocument::SetTitle(lpszTitle); }
void CReportDoc::SetPathName(LPCTSTR, BOOL) {}
void CReportDoc::DeleteContents() {
    if (m_engine != nullptr)
        m_engine->DeleteContents();
}
BOOL CReportDoc::OnNewDocument() { return CQueryDoc::OnNewDocument(); }
BOOL CReportDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    CQueryDoc::OnOpenDocument(lpszPathName);
    return TRUE;
}
BOOL CReportDoc::CanCloseFrame(CFrameWnd *pFrame) { return CQueryDoc::CanCloseFrame(pFrame); }
AdEntityDef *CReportDoc::GetEntityDef() { return nullptr; }
CString CReportDoc::GetEntityName() { return CString(); }
CQueryDoc::ExecuteStatus CReportDoc::ExecuteQuery(CCmdTarget *) { return Executed; }
void CReportDoc::SetFrameTab(int) {}

int CReportDoc::SetCRReport(CReportFormat *format, AdQueryDefPtr &query) {
    if (format != m_format) {
        DeskpanesSilent<int>([&] {
            delete m_format;
            return 0;
        });
        m_format = format;
    }
    m_query = query;
    return m_engine != nullptr ? m_engine->SetCRReport(m_format, m_query) : 0;
}

int CReportDoc::ReuseCRReport() {
    return m_engine != nullptr ? m_engine->SetCRReport(m_format, m_query) : 0;
}

void CReportDoc::SetPromptedResultSet(AdResultSetPtr resultSet) {
    if (m_engine != nullptr)
        m_engine->SetPromptedResultSet(resultSet);
}

CQueryDoc::ExecuteStatus CReportDoc::ExecuteReport(int) {
    if (m_engine == nullptr)
        return Cancelled;
    m_status = static_cast<ExecuteStatus>(m_engine->ExecuteReport(GetView()));
    return m_status;
}

unsigned CReportDoc::GetRecordCount() const {
    return m_engine != nullptr ? m_engine->GetRecordCount() : 0;
}

LMReportErrorInfo *CReportDoc::GetErrorInfoHolder() {
    return m_engine != nullptr ? m_engine->GetErrorInfoHolder() : nullptr;
}

void CReportDoc::ReportError() {
    if (m_engine != nullptr)
        m_engine->ReportError();
}

void CReportDoc::OnRequery() {}
void CReportDoc::OnUpdateRequery(CCmdUI *pCmdUI) { pCmdUI->Enable(m_engine != nullptr); }
void CReportDoc::OnUpdateTitleCommand() {}
