// The query document (see CQueryDoc.h): the requests to its item, its commands, the execution of
// the item's query with the record id and mastership columns, prompted values and the limit
// sheet, the title, the save prompt, the reconnect prompt and the default columns.
#include "CQueryDoc.h"

#include "CGridView.h"
#include "CReportDoc.h"
#include "CResultSetSheet.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdBucket.h>
#include <AdDiagnostic.h>
#include <AdEntityDef.h>
#include <AdEntityMgr.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPPromptQueryDlg.h>
#include <CPRegistry.h>
#include <CPStatusMessage.h>
#include <afxdb.h>

// Turns the query of an item into the result set that the document's views show. The item is
// reached through command messages: a request passes a variable for the item to fill, which stays
// null or empty without an item. ExecuteQuery obtains the definition and session, RunQuery builds
// and executes the rows, and OfferLimitSheet steps in when a limit matters; only a run that ends
// as Executed replaces m_resultSet. The remembered limits are static, so all query documents in
// the process share them. Closing returns the result set before the item is let go, because the
// session comes from the item.
IMPLEMENT_DYNCREATE(CQueryDoc, CDocument)

int CQueryDoc::s_useSessionSoftLimit = 0;
long CQueryDoc::s_rememberedSoftLimit = 0;
long CQueryDoc::s_rememberedHardLimit = 0;

namespace {

// Menu commands of the host that the document answers.
constexpr UINT kRunQuery = 33166;
constexpr UINT kRequery = 33164;
constexpr UINT kReconnectRequery = 33212;
constexpr UINT kSaveQuery = 33167;
constexpr UINT kSaveQueryAs = 33168;
constexpr UINT kRevert = 33165;
constexpr UINT kNewRecord = 33205;
constexpr UINT kNewAnyRecord = 33204;
constexpr UINT kShowSql = 33252;
constexpr UINT kSaveDefaultColumns = 33273;

// The result set option every execution sets, and the diagnostic category that traces query
// runs (with it on, the pre-execution step is left out so the trace shows the plain run).
constexpr long kResultSetOption = 268;
constexpr int kQueryTraceCategory = 203;

// The field type of history fields.
constexpr int kHistoryFieldType = 10;

// RunQuery adds this field and OfferLimitSheet hides it for an export, so both must use the same
// name.
constexpr wchar_t kRecordIdField[] = L"dbid";
constexpr wchar_t kMastershipField[] = L"vlmr_mastership";
constexpr wchar_t kResultExportOptions[] = L"INCLUDE_HEADER=1;QUOTE_FIELDS=1;CHARSET=UTF-16";

// A result set built for a run that does not keep it is given back to the session.
class ResultSetHold {
public:
    ResultSetHold(AdSessionPtr session, AdResultSetPtr rows) : m_session(session), m_rows(rows) {}
    // Runs on every way out of RunQuery, including an exception. Errors are kept silent here
    // because a second exception leaving a destructor during unwinding would end the process.
    ~ResultSetHold() {
        if (m_rows)
            DeskpanesSilent<int>([&] {
                UnbuildResultSet(m_session, m_rows);
                return 0;
            });
    }
    // Two holders of the same rows would give them back twice, so copying is ruled out.
    ResultSetHold(const ResultSetHold &) = delete;
    ResultSetHold &operator=(const ResultSetHold &) = delete;
    AdResultSetPtr Get() const { return m_rows; }
    // Hands the rows over and empties the holder, so its destructor then has nothing to give back.
    AdResultSetPtr Release() {
        AdResultSetPtr rows = m_rows;
        m_rows = nullptr;
        return rows;
    }

private:
    AdSessionPtr m_session;
    AdResultSetPtr m_rows;
};

// The items take a request's flag (modified, save as) as its pointer argument.
void *FlagArgument(int flag) { return reinterpret_cast<void *>(static_cast<INT_PTR>(flag)); }

// Query-run tracing is on when the category's flag is set and the diagnostics agree.
bool QueryRunsTraced() {
    return AdDiagnostic::m_DiagnosticFlags[kQueryTraceCategory] != 0 &&
           AdDiagnostic::IsEnabled(kQueryTraceCategory);
}

// The "Grid" setting, or `fallback` when it is absent.
DWORD GridSetting(const wchar_t *name, DWORD fallback) {
    // A missing directory and a missing value both lead to the fallback: without a stored
    // RowBufferSize the constructor gets 250, with a stored 500 it gets 500.
    CPRegistry settings;
    DWORD value = fallback;
    if (!settings.PushDirectory(L"Grid") || !settings.GetValue(name, value))
        return fallback;
    return value;
}

} // namespace

// The reconnect command and the ordinary requery share one handler; they differ only in who sends
// them. Several commands share OnUpdateRunQuery because having an item is all they need. The last
// two entries use the form that passes the sender's extra pointer on to the handler.
BEGIN_MESSAGE_MAP(CQueryDoc, CDocument)
ON_COMMAND(kRunQuery, OnRunQuery)
ON_UPDATE_COMMAND_UI(kRunQuery, OnUpdateRunQuery)
ON_COMMAND(kReconnectRequery, OnRequery)
ON_UPDATE_COMMAND_UI(kReconnectRequery, OnUpdateRunQuery)
ON_COMMAND(kRequery, OnRequery)
ON_UPDATE_COMMAND_UI(kRequery, OnUpdateRunQuery)
ON_COMMAND(kSaveQuery, OnSaveQuery)
ON_UPDATE_COMMAND_UI(kSaveQuery, OnUpdateSaveQuery)
ON_COMMAND(kSaveQueryAs, OnSaveQueryAs)
ON_UPDATE_COMMAND_UI(kSaveQueryAs, OnUpdateRunQuery)
ON_COMMAND(kRevert, OnRevert)
ON_UPDATE_COMMAND_UI(kRevert, OnUpdateRevert)
ON_COMMAND(kNewRecord, OnNewRecord)
ON_UPDATE_COMMAND_UI(kNewRecord, OnUpdateNewRecord)
ON_COMMAND(kNewAnyRecord, OnNewAnyRecord)
ON_COMMAND(kShowSql, OnShowSql)
ON_UPDATE_COMMAND_UI(kShowSql, OnUpdateRunQuery)
ON_COMMAND(kSaveDefaultColumns, OnSaveDefaultColumns)
ON_UPDATE_COMMAND_UI(kSaveDefaultColumns, OnUpdateSaveDefaultColumns)
ON_COMMAND(UM_UPDATETITLE, OnUpdateTitleCommand)
ON_COMMAND_PEXTRA(UM_GETDBID, OnGetDbId)
ON_COMMAND_PEXTRA(UM_SETQUERY, OnSetQuery)
END_MESSAGE_MAP()

CQueryDoc::CQueryDoc()
    : m_rowBufferSize(GridSetting(L"RowBufferSize", 250)),
      m_maxRowsInMemory(GridSetting(L"MaxRowsInMemory", 2000)),
      m_maxBytesInMemory(GridSetting(L"MaxBytesInMemory", kMaxBytesInMemory)) {}

// The order matters. GetSession asks the item, so the result set has to be given back while
// m_pTreeQuery is still set. The member is cleared before UM_CLOSE goes out, so a request that
// comes back to the document during that message finds no item.
CQueryDoc::~CQueryDoc() {
    if (m_resultSet) {
        AdSessionPtr session = GetSession();
        AdResultSetPtr rows = m_resultSet;
        // Cleared before the unbuild, leaving the local copy as the reference that is handed to
        // the session.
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
    m_historyColumns.RemoveAll();
}

void CQueryDoc::Serialize(CArchive &) {}

BOOL CQueryDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    // The argument is not a path but the item's address passed through MFC's string parameter.
    // Callers must pass a CCmdTarget pointer, and nothing may read it as text.
    m_pTreeQuery = reinterpret_cast<CCmdTarget *>(const_cast<wchar_t *>(lpszPathName));
    if (m_pTreeQuery == nullptr)
        return FALSE;
    if (RunsWhenOpened())
        m_pTreeQuery->OnCmdMsg(UM_RUN, 0, nullptr, nullptr);
    OnUpdateTitle();
    return TRUE;
}

// MFC calls this after a document is opened, with the same argument that OnOpenDocument received.
// As that is an object's address, the base version, which treats it as a file name, must not run.
void CQueryDoc::SetPathName(LPCTSTR, BOOL) {}

// ---- requests to the item ----

AdSessionPtr CQueryDoc::GetSession() {
    // The item writes its session into the local smart pointer. Without an item, or without an
    // answer, the result is null, so callers have to test it.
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

AdQueryDefPtr CQueryDoc::GetQueryDef() {
    AdQueryDefPtr query;
    // A report item answers this request with its report, which is no query definition.
    if (m_pTreeQuery != nullptr && !IsKindOf(RUNTIME_CLASS(CReportDoc)))
        m_pTreeQuery->OnCmdMsg(UM_GETQUERYDEF, 0, &query, nullptr);
    return query;
}

AdChartDef *CQueryDoc::GetChartDef() {
    AdChartDef *chart = nullptr;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETCHARTDEF, 0, &chart, nullptr);
    return chart;
}

CString CQueryDoc::GetQueryPathName() {
    CString name;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
    return name;
}

// Null without a definition. The call is virtual in effect for derived documents, which is why
// GetEntityName names this class explicitly.
AdEntityDef *CQueryDoc::GetEntityDef() {
    AdQueryDefPtr query = GetQueryDef();
    return query ? query->LookupPrimaryEntity() : nullptr;
}

CString CQueryDoc::GetEntityName() {
    // The query's record type (a record-form document's GetEntityDef is the record shown).
    AdEntityDef *type = CQueryDoc::GetEntityDef();
    return type != nullptr ? type->GetName() : CString();
}

// A null argument means the item's current definition; if there is none either, the query counts
// as not aggregated.
BOOL CQueryDoc::IsAggregatedQuery(AdQueryDefPtr query) {
    if (!query)
        query = GetQueryDef();
    return query ? query->IsAggregated() : FALSE;
}

void CQueryDoc::SetQueryModified(int how) {
    if (m_pTreeQuery == nullptr)
        return;
    // The mark is what the item will be told, and -1 means to send nothing. A `how` of -1 marks
    // the query modified unconditionally, 0 clears the mark, and 1 marks it only if the definition
    // reports dirty SQL. With 1 and clean SQL the mark stays -1, so an earlier modified state is
    // left alone.
    int mark = -1;
    if (how == -1) {
        mark = 1;
    } else if (how == 0) {
        mark = 0;
    } else if (how == 1) {
        AdQueryDefPtr query = GetQueryDef();
        if (query && query->IsSqlDirty())
            mark = 1;
    }
    if (mark >= 0)
        m_pTreeQuery->OnCmdMsg(UM_SETMODIFIED, 0, FlagArgument(mark), nullptr);
}

void CQueryDoc::SetGridModified(int modified) {
    if (auto *grid = static_cast<CGridView *>(GetView(RUNTIME_CLASS(CGridView))))
        grid->SetGridModified(modified);
}

void CQueryDoc::OnUpdateTitle() {
    CString database;
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr);
    const CString name = GetQueryPathName();
    const CString recordType = GetEntityName();
    CString title;
    // For a database "DB1", a query "Open items" and a record type "Task" this gives "DB1  (Open
    // items  (Task))". Parts that could not be obtained appear as empty text, while the brackets
    // remain.
    title.Format(L"%s  (%s  (%s))", static_cast<LPCTSTR>(database), static_cast<LPCTSTR>(name),
                 static_cast<LPCTSTR>(recordType));
    SetTitle(title);
}

// Returns the first view of the given class or of one derived from it; a null class accepts the
// first view there is. GetNextView advances the position before the test, so the loop ends after
// the last view.
CView *CQueryDoc::GetView(CRuntimeClass *viewClass) const {
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView *view = GetNextView(position);
        if (view != nullptr && (viewClass == nullptr || view->IsKindOf(viewClass)))
            return view;
    }
    return nullptr;
}

void CQueryDoc::SetFrameTab(int) {}

// ---- execution ----

CQueryDoc::ExecuteStatus CQueryDoc::ExecuteQuery(CCmdTarget *item) {
    // The application hears of the run before the item is asked for its definition or session.
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
    CWaitCursor wait;
    CPStatusMessage executing(IDS_EXECUTING_QUERY);
    if (item != nullptr)
        m_pTreeQuery = item;
    // Set to Failed in advance, so leaving early for want of a definition or session, or because
    // of an error, reports a failure without further code.
    m_status = Failed;
    AdQueryDefPtr query = GetQueryDef();
    AdSessionPtr session = GetSession();
    if (!query || !session)
        return m_status;
    // A failure keeps the previous result: the document stays usable.
    ExecuteStatus status = Failed;
    // The body yields true only when RunQuery returned normally. A cancelled run also returns
    // normally, so Cancelled reaches m_status through the same path as Executed.
    if (DeskpanesReported<bool>(
            [&] {
                status = RunQuery(session, query);
                return true;
            },
            IDS_QUERY_FAILED))
        m_status = status;
    return m_status;
}

// Prepares, executes and checks a new set of rows while the document keeps its old one. Until the
// rows are released from the holder, any return or exception gives them back to the session, and
// the views' result set is untouched.
CQueryDoc::ExecuteStatus CQueryDoc::RunQuery(AdSessionPtr session, AdQueryDefPtr query) {
    // Rows of an aggregated query do not stand for single records, so they get no record id. For
    // the others the id is added before the mastership step, which asks the item for its
    // definition again and may copy it.
    if (!IsAggregatedQuery(query))
        CUtils(session).AddFieldToQuery(query, kRecordIdField);
    AdQueryDefPtr prepared = PrepareVlmrMastership();

    ResultSetHold held(session, BuildResultSet(session, prepared));
    AdResultSetPtr rows = held.Get();
    rows->SetBufferSize(static_cast<long>(m_rowBufferSize));
    rows->SetMaxRowsInMemory(static_cast<long>(m_maxRowsInMemory));
    rows->SetMaxBytesInMemory(static_cast<int64_t>(m_maxBytesInMemory));
    rows->SetOption(kResultSetOption);
    AdEntityMgr::SetDisplayNameFormatter(session, rows);

    // The prompted values must be in place before the rows are prepared and executed. Declared SQL
    // is run without this dialog.
    if (rows->HasPromptedFilters() && query->GetDeclaredSQL().IsEmpty()) {
        CPPromptQueryDlg prompt(rows, nullptr);
        if (prompt.DoModal() != IDOK)
            return Cancelled;
    }
    if (!QueryRunsTraced())
        rows->Prepare();
    rows->Execute();

    const long hardLimit = rows->GetQueryLimit(AD_LIMIT_HARD);
    const long softLimit = rows->GetQueryLimit(AD_LIMIT_SOFT);
    // The sheet appears when the result was cut off, or when the session limit is in use and lies
    // below the query's own. With a remembered 500 and a query limit of 1000 it appears even for a
    // complete result; with a remembered 2000 it takes a limited result to bring it up.
    if (rows->ResultIsLimited() ||
        (s_useSessionSoftLimit != 0 && s_rememberedSoftLimit < softLimit)) {
        // While the session limit is not in use, the remembered values follow the query just run,
        // so the sheet works from that query's limits. Once it is in use they are left as they
        // were.
        if (s_useSessionSoftLimit == 0) {
            s_rememberedSoftLimit = softLimit;
            s_rememberedHardLimit = hardLimit;
        }
        if (OfferLimitSheet(session, prepared, rows) == Cancelled)
            return Cancelled;
    }

    // Aging trends skip this check and are accepted whatever the fetch status. For other queries
    // an empty result counts as Failed, so the previous rows stay on show.
    if (query->GetTrendType() != AD_TREND_AGING) {
        int fetched = 0;
        rows->GetFetchStatus(fetched);
        if (fetched == AD_FETCH_NO_ROWS) {
            AfxMessageBox(IDS_QUERY_NO_DATA, MB_OK);
            return Failed;
        }
        // A status that is neither rows nor no rows is raised as an error. MFC exceptions are
        // thrown by pointer, and the handler that catches one has to delete it. The call in
        // ExecuteQuery wraps this run and reports the failure.
        if (fetched != AD_FETCH_ROWS)
            throw new CDBException;
    }

    FindHistoryColumns(query, rows->GetColumnCount());
    // From here the document owns the new rows. Everything that can still reject them comes
    // earlier, because the holder no longer gives them back.
    held.Release();
    // The old rows are given back only now that their replacement is certain. An error while doing
    // so is kept silent, so it cannot spoil a run that has succeeded.
    if (m_resultSet)
        DeskpanesSilent<int>([&] {
            UnbuildResultSet(session, m_resultSet);
            return 0;
        });
    m_resultSet = rows;
    OnUpdateTitle();
    // A successful run allows ResultSetStale to ask again the next time the connection is lost.
    m_reconnectPrompted = 0;
    return Executed;
}

// Cancelled makes RunQuery drop the new rows and keep the old result. Executed means the rows were
// run again and go on to the fetch check.
CQueryDoc::ExecuteStatus CQueryDoc::OfferLimitSheet(AdSessionPtr session, AdQueryDefPtr prepared,
                                                    AdResultSetPtr rows) {
    CResultSetSheet sheet(nullptr);
    CResultSetPageBasic basic;
    CResultSetPageAdvanced advanced(session);
    sheet.AddPage(&basic);
    sheet.AddPage(&advanced);
    switch (sheet.DoModal()) {
    case kSheetShowResults:
    case kSheetRerunQuery:
        // Both answers run the query again under the remembered soft limit, so the count from the
        // first execution no longer applies.
        rows->SetQueryLimit(AD_LIMIT_SOFT, s_rememberedSoftLimit);
        rows->Execute();
        return Executed;
    case kSheetCancel:
        return Cancelled;
    case kSheetExportAll: {
        // The file leaves the record ids out; the definition shows them again afterwards, as
        // every run of the document's query does. A mastership column added for the grid's own
        // use is no column of the person's query: it is left out too (the definition is then
        // the document's own copy).
        CUtils utils(session);
        if (m_extraFields != 0)
            utils.ShowFieldInQuery(prepared, kMastershipField, 0);
        const int hidden = utils.ShowFieldInQuery(prepared, kRecordIdField, 0);
        // A local object restores the record id column, so it is shown again even if the export
        // throws. It acts only if the column was hidden here; one that was not shown before stays
        // as it was.
        struct ShowAgain {
            CUtils &utils;
            AdQueryDefPtr query;
            int hidden;
            ~ShowAgain() {
                if (hidden)
                    utils.ShowFieldInQuery(query, kRecordIdField, 1);
            }
        } showAgain{utils, prepared, hidden};
        rows->Export(advanced.m_strFileName.GetString(), advanced.m_strDelimiter.GetString(),
                     kResultExportOptions);
        // The export is the whole outcome of this choice. Reporting it as cancelled leaves the
        // grid with its previous rows.
        return Cancelled;
    }
    default:
        rows->Execute();
        return Executed;
    }
}

void CQueryDoc::FindHistoryColumns(AdQueryDefPtr query, long columns) {
    m_historyColumns.RemoveAll();
    // Result positions start at 1: for 3 columns the loop asks for 1, 2 and 3. The count comes
    // from the executed rows, which can hold a mastership column that the given definition lacks,
    // so a position without a field is passed over.
    for (long position = 1; position <= columns; ++position) {
        AdQueryFieldDef *field = query->GetFieldByResultPosition(static_cast<int>(position));
        if (field != nullptr && field->GetFieldType() == kHistoryFieldType)
            m_historyColumns.Add(query->GetResultPositionByField(field));
    }
}

int CQueryDoc::GetExtraFieldsInResultSet() const { return m_extraFields; }

// Returns the definition to run: the item's own, or a copy with one more column.
// m_mastershipColumn is the column's result position, or -1 for none; m_extraFields is 1 only when
// the column was added here, which tells OfferLimitSheet to leave it out of an export.
AdQueryDefPtr CQueryDoc::PrepareVlmrMastership() {
    m_mastershipColumn = -1;
    m_extraFields = 0;
    AdQueryDefPtr query = GetQueryDef();
    // Charts and declared SQL run exactly as they are, and so do queries in a session that is not
    // replicated.
    if (!query || query->IsChart() || !query->GetDeclaredSQL().IsEmpty())
        return query;
    AdSessionPtr session = GetSession();
    if (!session || !session->IsReplicated())
        return query;
    // The mastership column is optional: any failure runs the query without it.
    AdQueryDefPtr prepared = DeskpanesSilent<AdQueryDefPtr>([&]() -> AdQueryDefPtr {
        AdEntityDef *type = query->GetPrimaryEntity();
        // A family has no field path of its own used here; its first member stands in for it. An
        // empty family yields null, which ends in the unchanged query.
        if (type != nullptr && type->IsFamily()) {
            if (type->NumFamilyMembers() == 0)
                return nullptr;
            type = type->GetFamilyMembers()->GetItem(0);
        }
        AdFieldPath *path = type != nullptr ? type->GetFieldPath(kMastershipField, 0) : nullptr;
        if (path == nullptr)
            return nullptr;
        AdQueryFieldDef *field = query->LookupField(path);
        // The query already shows the column, so its position is enough. No copy is made and no
        // extra field is counted.
        if (field != nullptr && field->GetIsShown() != 0) {
            m_mastershipColumn = query->GetResultPositionByField(field);
            return query;
        }
        // The item's own definition is not changed: the column is added to a copy.
        AdQueryDefPtr copy = CopyQueryDef(session, query);
        // A field that is present but hidden is removed from the copy first, so that the column
        // built next is the only one for this path.
        if (AdQueryFieldDef *hidden = copy->LookupField(path))
            copy->RemoveField(hidden->GetPosition());
        AdQueryFieldDef *added = copy->BuildField(0, path);
        if (added == nullptr)
            return nullptr;
        added->SetIsShown(1);
        m_mastershipColumn = copy->GetResultPositionByField(added);
        m_extraFields = 1;
        return copy;
    });
    // Null stands for every case in which the column could not be had. The two members then still
    // hold -1 and 0, which fits the unchanged query.
    return prepared ? prepared : query;
}

// ---- closing and the lost connection ----

BOOL CQueryDoc::SaveModified() {
    // MFC calls this before closing the document, and FALSE calls the closing off. Without an
    // item, or with an unmodified one, there is nothing to ask.
    if (m_pTreeQuery == nullptr)
        return TRUE;
    if (!m_pTreeQuery->OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr))
        return TRUE;
    // The frame is brought forward so that the question appears with the query it concerns.
    if (CView *view = GetView()) {
        if (CFrameWnd *frame = view->GetParentFrame()) {
            frame->BringWindowToTop();
            frame->ShowWindow(SW_SHOW);
        }
    }
    // The starting values decide what happens if the item does not answer: 0 and 1 lead on to the
    // question. Otherwise a form that may close, or a query not mastered here, has its modified
    // mark cleared and closes without one.
    int formMayClose = 0;
    m_pTreeQuery->OnCmdMsg(UM_FORMMSG, 118, &formMayClose, nullptr);
    int mastered = 1;
    m_pTreeQuery->OnCmdMsg(UM_HASMASTERSHIP, 0, &mastered, nullptr);
    if (formMayClose != 0 || mastered == 0) {
        SetQueryModified(0);
        return TRUE;
    }
    CString path;
    m_pTreeQuery->OnCmdMsg(UM_GETFULLPATHNAME, 0, &path, nullptr);
    CString question;
    AfxFormatString1(question, IDS_SAVE_PROMPT, path);
    switch (AfxMessageBox(question, MB_YESNOCANCEL)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // If the save does not succeed the document stays open, so the changes are not lost with
        // it.
        if (!m_pTreeQuery->OnCmdMsg(UM_SAVE, 0, FlagArgument(0), nullptr))
            return FALSE;
        OnUpdateTitle();
        return TRUE;
    default:
        // No was chosen: the mark is cleared, so the discarded changes do not raise the question
        // again.
        SetQueryModified(0);
        return TRUE;
    }
}

// Asks at most once per lost connection; RunQuery resets the flag after a successful run. The
// application and then the frame are probed first, and a nonzero answer from either suppresses the
// prompt.
void CQueryDoc::ResultSetStale(CView *view) {
    if (m_reconnectPrompted != 0)
        return;
    if (CWinApp *app = AfxGetApp())
        if (app->OnCmdMsg(UM_STALEPROBE, 0, nullptr, nullptr))
            return;
    CFrameWnd *frame = view != nullptr ? view->GetParentFrame() : nullptr;
    if (frame != nullptr && frame->SendMessage(UM_STALEPROBE, 0, 0) != 0)
        return;
    // Set before the message box opens, because the box runs its own message loop and another call
    // could arrive while it is up.
    m_reconnectPrompted = 1;
    CString question;
    AfxFormatString1(question, IDS_CONNECTION_TIMED_OUT, GetQueryPathName());
    // The requery is posted, not sent. It runs after the current caller has returned, so the
    // result set is not replaced while that caller may still be using it.
    if (AfxMessageBox(question, MB_OKCANCEL) == IDOK && view != nullptr)
        view->PostMessage(WM_COMMAND, kReconnectRequery, 0);
}

// ---- commands ----

void CQueryDoc::OnRunQuery() {
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_RUN, 0, nullptr, nullptr);
}

void CQueryDoc::OnUpdateRunQuery(CCmdUI *pCmdUI) { pCmdUI->Enable(m_pTreeQuery != nullptr); }

void CQueryDoc::OnRequery() {
    // The frame is told first, then the item is asked to requery; the item is asked even when
    // there is no view or frame.
    if (CView *view = GetView())
        if (CFrameWnd *frame = view->GetParentFrame())
            frame->OnCmdMsg(UM_FRAMEREQUERY, 0, nullptr, nullptr);
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_REQUERY, 0, nullptr, nullptr);
}

void CQueryDoc::OnSaveQuery() {
    if (m_pTreeQuery != nullptr && m_pTreeQuery->OnCmdMsg(UM_SAVE, 0, FlagArgument(0), nullptr))
        OnUpdateTitle();
}

void CQueryDoc::OnUpdateSaveQuery(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_pTreeQuery != nullptr &&
                   m_pTreeQuery->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr));
}

void CQueryDoc::OnSaveQueryAs() {
    // The title is rebuilt only after a successful save, since saving under another name changes
    // the path it shows.
    if (m_pTreeQuery != nullptr && m_pTreeQuery->OnCmdMsg(UM_SAVE, 0, FlagArgument(1), nullptr))
        OnUpdateTitle();
}

void CQueryDoc::OnRevert() {
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_REVERT, 0, nullptr, nullptr);
}

void CQueryDoc::OnUpdateRevert(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_pTreeQuery != nullptr &&
                   m_pTreeQuery->OnCmdMsg(UM_ISREVERTABLE, 0, nullptr, nullptr));
}

void CQueryDoc::OnNewRecord() {
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_SUBMITNEW, 0, GetEntityDef(), nullptr);
}

void CQueryDoc::OnUpdateNewRecord(CCmdUI *pCmdUI) {
    AdEntityDef *type = GetEntityDef();
    const CString name = type != nullptr ? type->GetName() : CString();
    // The name is also empty when there is no type, and testing it first keeps the two calls after
    // it from using a null pointer.
    if (name.IsEmpty() || type->IsSystemOwned() || type->IsFamily()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    CString format;
    format.LoadString(IDS_NEW_RECORD_OF_TYPE);
    CString text;
    text.Format(format, static_cast<LPCTSTR>(name));
    pCmdUI->SetText(text);
    pCmdUI->Enable(TRUE);
}

void CQueryDoc::OnNewAnyRecord() {
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_SUBMITNEW, 0, nullptr, nullptr);
}

void CQueryDoc::OnShowSql() {
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_VIEWSQL, 0, nullptr, nullptr);
}

void CQueryDoc::OnSaveDefaultColumns() {
    AdQueryDefPtr query = GetQueryDef();
    if (!query)
        return;
    CUtils(GetSession()).SetDefaultCols(query);
}

void CQueryDoc::OnUpdateSaveDefaultColumns(CCmdUI *pCmdUI) {
    CView *view = GetView();
    CFrameWnd *frame = view != nullptr ? view->GetParentFrame() : nullptr;
    // Without a frame the tab counts as -1, which disables the command. It is enabled on tab 0,
    // the results, and tab 2, the field list.
    const LRESULT tab = frame != nullptr ? frame->SendMessage(UM_GETFRAMETAB, 0, 0) : -1;
    pCmdUI->Enable(tab == 0 || tab == 2);
}

void CQueryDoc::OnUpdateTitleCommand() { OnUpdateTitle(); }

// The sender's pointer goes to the item untouched, and the item fills it in. The result is TRUE
// even without an item, so the sender has to set a starting value to recognise that case.
BOOL CQueryDoc::OnGetDbId(void *extra) {
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_GETDBID, 0, extra, nullptr);
    return TRUE;
}

BOOL CQueryDoc::OnSetQuery(void *extra) {
    // Only the pointer changes: the previous item gets no message, and the present result set
    // stays until the next successful run.
    m_pTreeQuery = static_cast<CCmdTarget *>(extra);
    return TRUE;
}
