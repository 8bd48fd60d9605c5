// The result document's base (see CQueryDoc.h): the members the workspace items drive. The full
// query document - the record id and mastership columns, prompted filters, row limits and their
// sheet, hidden history columns, titles and the save prompt - is built with the result windows;
// this base opens for an item, runs the item's query through lmquery and lets the item go.
#include "CQueryDoc.h"

#include "CReportDoc.h"

#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdEntityDef.h>
#include <AdQueryFunctions.h>

IMPLEMENT_DYNCREATE(CQueryDoc, CDocument)

int CQueryDoc::s_useSessionSoftLimit = 0;
long CQueryDoc::s_rememberedSoftLimit = 0;
long CQueryDoc::s_rememberedHardLimit = 0;

BEGIN_MESSAGE_MAP(CQueryDoc, CDocument)
END_MESSAGE_MAP()

CQueryDoc::CQueryDoc() = default;

CQueryDoc::~CQueryDoc() {
    if (m_resultSet) {
        AdSessionPtr session = GetSession();
        AdResultSetPtr rows = m_resultSet;
        m_resultSet = nullptr;
        if (session)
            DeskpanesSilent<int>([&] {
                UnbuildResultSet(session, rows);
                return 0;
            });
    }
    // The item hears of the document last and is never touched again: it may free itself.
    CCmdTarget *item = m_pTreeQuery;
    m_pTreeQuery = nullptr;
    if (item != nullptr)
        item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr);
}

BOOL CQueryDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    m_pTreeQuery = reinterpret_cast<CCmdTarget *>(const_cast<wchar_t *>(lpszPathName));
    if (m_pTreeQuery == nullptr)
        return FALSE;
    if (RunsWhenOpened())
        m_pTreeQuery->OnCmdMsg(UM_RUN, 0, nullptr, nullptr);
    OnUpdateTitle();
    return TRUE;
}

void CQueryDoc::SetPathName(LPCTSTR, BOOL) {}

AdSessionPtr CQueryDoc::GetSession() {
    AdSessionPtr session;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr);
    return session;
}

CPFormMgr *CQueryDoc::GetFormMgr() {
    CPFormMgr *manager = nullptr;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETFORMMGR, 0, &manager, nullptr);
    return manager;
}

CQueryDoc::ExecuteStatus CQueryDoc::ExecuteQuery(CCmdTarget *item) {
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
    CWaitCursor wait;
    if (item != nullptr)
        m_pTreeQuery = item;
    m_status = Failed;
    AdQueryDefPtr query;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETQUERYDEF, 0, &query, nullptr);
    AdSessionPtr session = GetSession();
    if (!query || !session)
        return m_status;
    AdResultSetPtr rows = DeskpanesReported<AdResultSetPtr>([&] {
        AdResultSetPtr built = BuildResultSet(session, query);
        built->Execute();
        return built;
    });
    if (!rows)
        return m_status;
    int fetched = AD_FETCH_NO_ROWS;
    rows->GetFetchStatus(fetched);
    if (fetched != AD_FETCH_ROWS) {
        AfxMessageBox(IDS_QUERY_NO_DATA, MB_OK);
        return m_status;
    }
    if (m_resultSet)
        DeskpanesSilent<int>([&] {
            UnbuildResultSet(session, m_resultSet);
            return 0;
        });
    m_resultSet = rows;
    m_status = Executed;
    return m_status;
}

void CQueryDoc::SetFrameTab(int) {}

CView *CQueryDoc::GetView(CRuntimeClass *viewClass) const {
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView *view = GetNextView(position);
        if (view != nullptr && (viewClass == nullptr || view->IsKindOf(viewClass)))
            return view;
    }
    return nullptr;
}

// PLACEHOLDER (querydoc): the members below are filled by the query document's own work.
void CQueryDoc::Serialize(CArchive &) {}
BOOL CQueryDoc::SaveModified() { return TRUE; }
AdEntityDef *CQueryDoc::GetEntityDef() {
    AdQueryDefPtr query = GetQueryDef();
    return query ? query->LookupPrimaryEntity() : nullptr;
}
CString CQueryDoc::GetEntityName() {
    AdEntityDef *type = GetEntityDef();
    return type != nullptr ? type->GetName() : CString();
}
AdQueryDefPtr CQueryDoc::GetQueryDef() {
    AdQueryDefPtr query;
    // A report item answers this request with its report, which is no query definition.
    if (m_pTreeQuery != nullptr && !IsKindOf(RUNTIME_CLASS(CReportDoc)))
        m_pTreeQuery->OnCmdMsg(UM_GETQUERYDEF, 0, &query, nullptr);
    return query;
}
AdChartDef *CQueryDoc::GetChartDef() { return nullptr; }
CString CQueryDoc::GetQueryPathName() {
    CString name;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
    return name;
}
BOOL CQueryDoc::IsAggregatedQuery(AdQueryDefPtr query) {
    if (!query)
        query = GetQueryDef();
    return query ? query->IsAggregated() : FALSE;
}
void CQueryDoc::SetQueryModified(int) {}
void CQueryDoc::SetGridModified(int) {}
void CQueryDoc::OnUpdateTitle() {
    CString database;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr);
    const CString name = GetQueryPathName();
    const CString recordType = GetEntityName();
    CString title;
    title.Format(L"%s  (%s  (%s))", static_cast<LPCTSTR>(database), static_cast<LPCTSTR>(name),
                 static_cast<LPCTSTR>(recordType));
    SetTitle(title);
}
void CQueryDoc::ResultSetStale(CView *) {}
AdQueryDefPtr CQueryDoc::PrepareVlmrMastership() { return GetQueryDef(); }
void CQueryDoc::OnRunQuery() {}
void CQueryDoc::OnUpdateRunQuery(CCmdUI *) {}
void CQueryDoc::OnRequery() {}
void CQueryDoc::OnSaveQuery() {}
void CQueryDoc::OnUpdateSaveQuery(CCmdUI *) {}
void CQueryDoc::OnSaveQueryAs() {}
void CQueryDoc::OnRevert() {}
void CQueryDoc::OnUpdateRevert(CCmdUI *) {}
void CQueryDoc::OnNewRecord() {}
void CQueryDoc::OnUpdateNewRecord(CCmdUI *) {}
void CQueryDoc::OnNewAnyRecord() {}
void CQueryDoc::OnShowSql() {}
void CQueryDoc::OnSaveDefaultColumns() {}
void CQueryDoc::OnUpdateSaveDefaultColumns(CCmdUI *) {}
void CQueryDoc::OnUpdateTitleCommand() {}
BOOL CQueryDoc::OnGetDbId(void *) { return FALSE; }
BOOL CQueryDoc::OnSetQuery(void *) { return FALSE; }
