// The report document (see CReportDoc.h).
#include "CReportDoc.h"

#include "CPTreeReport.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <AdMetadataFunctions.h>
#include <lmcrdoc.h>

IMPLEMENT_DYNCREATE(CReportDoc, CQueryDoc)

namespace {

// The report window's "Requery" command.
constexpr UINT kReportRequery = 33212;

// Frees a format the document held; a failure of its destructor is no reason to stop.
void FreeFormat(CReportFormat *format) {
    DeskpanesSilent<int>([&] {
        delete format;
        return 0;
    });
}

// Whether `document` is the only document open in the application's templates.
BOOL IsOnlyOpenDocument(const CDocument *document) {
    CWinApp *app = AfxGetApp();
    if (app == nullptr)
        return FALSE;
    for (POSITION templates = app->GetFirstDocTemplatePosition(); templates != nullptr;) {
        CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
        for (POSITION documents = docTemplate->GetFirstDocPosition(); documents != nullptr;)
            if (docTemplate->GetNextDoc(documents) != document)
                return FALSE;
    }
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CReportDoc, CQueryDoc)
ON_COMMAND(kReportRequery, OnRequery)
ON_UPDATE_COMMAND_UI(kReportRequery, OnUpdateRequery)
ON_COMMAND(UM_UPDATETITLE, OnUpdateTitleCommand)
END_MESSAGE_MAP()

CReportDoc::CReportDoc() : m_engine(new CCRDoc) {}

CReportDoc::~CReportDoc() {
    // The client's record count display shows nothing once no result window is left.
    if (IsOnlyOpenDocument(this))
        if (CWnd *main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
            main->PostMessage(UM_RECORDCOUNT, 0, 0);
    FreeFormat(m_format);
    m_format = nullptr;
    delete m_engine;
    m_engine = nullptr;
    m_report = nullptr;
}

// A report document stores and loads nothing.
void CReportDoc::Serialize(CArchive &) {}

void CReportDoc::SetTitle(LPCTSTR lpszTitle) { CDocument::SetTitle(lpszTitle); }

// The "path" is the item: there is no path to keep.
void CReportDoc::SetPathName(LPCTSTR, BOOL) {}

void CReportDoc::DeleteContents() {
    if (m_engine != nullptr)
        m_engine->DeleteContents();
}

BOOL CReportDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    DeleteContents();
    return TRUE;
}

BOOL CReportDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    auto *item = reinterpret_cast<CCmdTarget *>(const_cast<wchar_t *>(lpszPathName));
    // Only a report item answers with a report: another item would write its own kind of answer
    // (a query definition) into the report's place.
    if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(CPTreeReport)))
        item->OnCmdMsg(UM_GETQUERYDEF, 0, &m_report, nullptr);
    CQueryDoc::OnOpenDocument(lpszPathName);
    if (m_engine != nullptr && item != nullptr) {
        m_engine->SetReportNode(item);
        CString path;
        item->OnCmdMsg(UM_GETFULLPATHNAME, 0, &path, nullptr);
        m_engine->OnOpenDocument(path);
    }
    return TRUE;
}

BOOL CReportDoc::CanCloseFrame(CFrameWnd *pFrame) {
    if (m_engine != nullptr && !m_engine->CanCloseFrame(pFrame))
        return FALSE;
    return CDocument::CanCloseFrame(pFrame);
}

AdEntityDef *CReportDoc::GetEntityDef() {
    if (m_report == nullptr)
        return nullptr;
    const CString name = m_report->GetEntityDefName();
    AdSessionPtr session = GetSession();
    // A name that is no record type may name a family; its failure is the caller's.
    AdEntityDef *type =
        DeskpanesSilent<AdEntityDef *>([&] { return ::GetEntityDef(session, name); });
    return type != nullptr ? type : ::GetEntityDefFamily(session, name);
}

CString CReportDoc::GetEntityName() {
    return m_report != nullptr ? m_report->GetEntityDefName() : CString();
}

// The report item runs the report (ExecuteReport); a query run never reaches it.
CQueryDoc::ExecuteStatus CReportDoc::ExecuteQuery(CCmdTarget *) { return Executed; }

// A report window has no tabs.
void CReportDoc::SetFrameTab(int) {}

int CReportDoc::SetCRReport(CReportFormat *format, AdQueryDefPtr &query) {
    if (format != m_format) {
        FreeFormat(m_format);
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

void CReportDoc::OnRequery() {
    if (ReuseCRReport())
        ExecuteReport(0);
}

void CReportDoc::OnUpdateRequery(CCmdUI *pCmdUI) { pCmdUI->Enable(m_engine != nullptr); }

void CReportDoc::OnUpdateTitleCommand() { CQueryDoc::OnUpdateTitle(); }
