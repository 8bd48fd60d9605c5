// The workspace object over lmuserdata's workspace items, and the report and chart managers.
#include "WorkspaceObject.h"

#include "QueryObjects.h"
#include "SessionObject.h"

#include <AdBucket.h>
#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPDataSet.h>
#include <ReportEngine.h>
#include <lmcrdoc.h>

#include "lumarc/ReplacingFile.h"
#include "lumarc/kits/chart.h"
#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/text.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::objectmodel {

namespace {

// Items that hold a query definition: grid queries, charts and reports.
constexpr int kRunnableTypes = AD_BUCKET_TYPE_QUERY | AD_BUCKET_TYPE_CHART | AD_BUCKET_TYPE_REPORT;
constexpr int kTreeMask = 775;

struct Item {
    long id;
    CString path;
    CString name;
    int type;
};

// The runnable items below a folder (0: the owner's top level), depth first in store order, each
// with its path made from the names on the way. Only names and places are read: a listing costs
// the same whatever the items define.
void Walk(AdSessionPtr session, long owner, long folder, const std::wstring &folderPath,
          std::vector<Item> &items) {
    for (const lumarc::store::BucketEntry &entry :
         GetBucketEntries(session, owner, folder, kTreeMask, nullptr)) {
        const std::wstring quoted = lumarc::store::QuoteBucketName(entry.name);
        const std::wstring path = folderPath.empty() ? quoted : folderPath + L"/" + quoted;
        if (entry.type == AD_BUCKET_TYPE_FOLDER)
            Walk(session, owner, entry.dbid, path, items);
        else if (entry.type & kRunnableTypes)
            items.push_back({entry.dbid, lumarc::metadata::Text(path),
                             lumarc::metadata::Text(entry.name), entry.type});
    }
}

// `folders`: 1 the public items, 2 the user's own, 3 (or anything else) both.
std::vector<Item> RunnableItems(AdSessionPtr session, LONG folders) {
    if (folders != 1 && folders != 2)
        folders = 3;
    std::vector<Item> items;
    if (folders & 1)
        Walk(session, 0, 0, std::wstring(), items);
    if (folders & 2)
        Walk(session, session->GetSessionUserId(), 0, std::wstring(), items);
    return items;
}

VARIANT PathList(AdSessionPtr session, LONG folders) {
    std::vector<CString> paths;
    for (const Item &item : RunnableItems(session, folders))
        paths.push_back(item.path);
    return TextArray(paths);
}

// A grid query's rows as the report engine reads them: the query's columns, as the grid shows
// their values.
class ResultSetRows : public lumarc::report::RowSource {
public:
    explicit ResultSetRows(AdResultSetPtr rows) : m_rows(std::move(rows)) {}
    int GetFieldCount() const override { return static_cast<int>(m_rows->GetColumnCount()); }
    CString GetFieldName(int field) const override { return m_rows->GetColumnLabel(field + 1); }
    AdFieldType_t GetFieldType(int field) const override {
        return m_rows->GetColumnType(field + 1);
    }
    BOOL NextRow() override {
        int status = AD_ROW_NONE;
        do
            m_rows->MoveNext(status);
        while (status == AD_ROW_DELETED);
        return status == AD_ROW_OK ? TRUE : FALSE;
    }
    CString GetValue(int field) const override {
        CString text;
        m_rows->GetColumnText(field + 1, text);
        return text;
    }

private:
    AdResultSetPtr m_rows;
};

template <class T> using Owned = std::unique_ptr<T>;

// Whether the request of a mail that runs this has no time left: what it still builds would not
// be sent.
bool PastMailTime(const lumarc::store::RunBounds &limits) {
    const auto deadline = limits.Deadline();
    return deadline != std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() > deadline;
}

std::string Utf8(const CString &text) {
    return lumarc::text::ToUtf8(std::wstring_view(text.GetString(), text.GetLength()));
}

} // namespace

// ---- workspace ----

IDispatch *CWorkspaceObject::Make(AdSessionPtr session) {
    CComObject<CWorkspaceObject> *object = NewObject<CWorkspaceObject>();
    object->m_session = session;
    return Handed<CWorkspaceObject, IOMWorkspace>(object);
}

AdSessionPtr CWorkspaceObject::Session() const {
    if (!m_session || !m_session->IsLoggedOn())
        Refuse(L"The workspace has no session that is logged on.");
    return m_session;
}

STDMETHODIMP CWorkspaceObject::SetSession(IDispatch *session) {
    return Run([&] {
        CSessionObject *native = NativeOf<CSessionObject, IOMSession>(session);
        if (!native)
            Refuse(L"SetSession needs a session of this object model.");
        m_session = native->Session();
    });
}

STDMETHODIMP CWorkspaceObject::GetQueryList(LONG folders, VARIANT *paths) {
    return Run([&] { *paths = PathList(Session(), folders); });
}

// Nothing is edited through the object model, so every stored item is unedited.
STDMETHODIMP CWorkspaceObject::GetUneditedQueries(LONG folders, VARIANT *paths) {
    return Run([&] { *paths = PathList(Session(), folders); });
}

// The runnable item of that path, else of that name (either without case).
static Item FindItem(AdSessionPtr session, const CString &pathOrName) {
    std::vector<Item> items = RunnableItems(session, 3);
    CString wanted = pathOrName;
    wanted.Replace(L'\\', L'/');
    const Item *found = nullptr;
    for (const Item &item : items)
        if (item.path.CompareNoCase(wanted) == 0) {
            found = &item;
            break;
        }
    if (!found)
        for (const Item &item : items)
            if (item.name.CompareNoCase(wanted) == 0) {
                found = &item;
                break;
            }
    if (!found)
        Refuse(L"There is no query named " + pathOrName + L".");
    return *found;
}

// The stored definition of a runnable item: the one item whose definition is read.
static AdQueryDefPtr FindQueryDef(AdSessionPtr session, const Item &found) {
    AdBucketPtr item = GetBucket(session, found.id);
    AdQueryDefPtr def = item ? item->GetQueryDef() : AdQueryDefPtr();
    if (!def)
        Refuse(L"The item " + found.path + L" holds no query definition.");
    return def;
}

STDMETHODIMP CWorkspaceObject::GetQueryDef(BSTR pathOrName, IDispatch **queryDef) {
    return Run([&] {
        const Item item = FindItem(Session(), Text(pathOrName));
        *queryDef = CQueryDefObject::Make(Session(), FindQueryDef(Session(), item));
    });
}

// A report item runs its report format over its query; any other item is printed as its grid
// shows it.
STDMETHODIMP CWorkspaceObject::GetReportMgr(BSTR pathOrName, IDispatch **manager) {
    return Run([&] {
        const Item item = FindItem(Session(), Text(pathOrName));
        if (item.type == AD_BUCKET_TYPE_REPORT)
            *manager = CReportMgrObject::MakeForReport(Session(), item.id, item.path);
        else
            *manager = CReportMgrObject::Make(Session(), FindQueryDef(Session(), item), item.name);
    });
}

STDMETHODIMP CWorkspaceObject::GetChartMgr(IDispatch **manager) {
    return Run([&] { *manager = CChartMgrObject::Make(); });
}

// ---- report manager ----

IDispatch *CReportMgrObject::Make(AdSessionPtr session, AdQueryDefPtr queryDef,
                                  const CString &name) {
    return Made(session, queryDef, 0, name);
}

IDispatch *CReportMgrObject::MakeForReport(AdSessionPtr session, long reportId,
                                           const CString &path) {
    return Made(session, AdQueryDefPtr(), reportId, path);
}

IDispatch *CReportMgrObject::Made(AdSessionPtr session, AdQueryDefPtr queryDef, long reportId,
                                  const CString &name) {
    CComObject<CReportMgrObject> *object = NewObject<CReportMgrObject>();
    object->m_session = session;
    object->m_def = queryDef;
    object->m_reportId = reportId;
    object->m_name = name;
    return Handed<CReportMgrObject, IOMReportMgr>(object);
}

STDMETHODIMP CReportMgrObject::SetHTMLFileName(BSTR path) {
    m_path = Text(path);
    return S_OK;
}

void CReportMgrObject::WritePage(const lumarc::report::ReportLayout &layout,
                                 lumarc::report::RowSource &rows) const {
    // Run for a mail's request, the page is as large and as late as its answer may be: one that
    // reached the answer's size is written as far as it goes, and the request is told; one
    // overtaken by the mail's time is not written at all.
    const lumarc::store::RunBounds limits = lumarc::store::RunBoundsInForce();
    lumarc::report::RunSummary summary;
    // Whatever path the caller named, the page goes through the one replacing writer: written
    // beside the target and renamed over it once complete (a failed run leaves what was there), a
    // link at the target replaced, never followed, and a FIFO, a device or a file the person may
    // not write refused.
    const int error = lumarc::files::ReplaceFile(Utf8(m_path), [&](const std::string &temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        summary = lumarc::report::WriteHtml(layout, rows, out, {limits.bytes, limits.Deadline()});
        out.close();
        return static_cast<bool>(out) && !summary.late;
    });
    if (summary.late)
        Refuse(L"The report was not finished within the time of its request.");
    if (error != 0)
        Refuse(L"The report cannot be written to " + m_path + L".");
    if (summary.cut)
        lumarc::store::NoteResultCut();
}

void CReportMgrObject::RunReportItem() const {
    AdBucketPtr stored = GetBucket(m_session, m_reportId);
    if (!stored)
        Refuse(L"The report " + m_name + L" is gone.");
    const Owned<CCReport> report(::GetReport(stored));
    AdBucketPtr formatItem = GetBucket(m_session, report->GetReportFormatID());
    if (!formatItem)
        Refuse(L"The report format " + report->GetReportFormatPath() + L" of the report " + m_name +
               L" is gone.");
    const Owned<CReportFormat> format(::GetReportFormat(formatItem));
    AdBucketMgr items(m_session);
    AdQueryDefPtr query = report->GetQueryDef(&items);
    if (!query)
        Refuse(L"The query " + report->GetQueryDefPath() + L" of the report " + m_name +
               L" is gone.");
    const Owned<CADORs> source(::CreateADORsFromQueryDef(query, format.get(), 1, 1));
    if (!source)
        Refuse(L"The report format " + report->GetReportFormatPath() +
               L" names a field its record type does not have.");
    WritePage(::ReportLayoutOf(*format), *source);
}

void CReportMgrObject::RunQuery() const {
    AdResultSetPtr rows = ::BuildResultSet(m_session, m_def);
    rows->Execute();
    ResultSetRows source(rows);
    WritePage(lumarc::report::DefaultLayout(source, m_name), source);
}

// The report runs to its end inside the call; the status says how it ended.
STDMETHODIMP CReportMgrObject::ExecuteReport() {
    HRESULT hr = Guarded(IID_IOMReportMgr, kWorkspaceSource, [&] {
        if (m_path.IsEmpty())
            Refuse(L"The report has no HTML file name.");
        m_status = kReportRunning;
        if (m_reportId != 0)
            RunReportItem();
        else
            RunQuery();
        m_status = kReportDone;
    });
    if (FAILED(hr))
        m_status = kReportFailed;
    return hr;
}

STDMETHODIMP CReportMgrObject::GetReportPrintJobStatus(LONG *status) {
    *status = m_status;
    return S_OK;
}

// ---- chart manager ----

IDispatch *CChartMgrObject::Make() {
    return Handed<CChartMgrObject, IOMChartMgr>(NewObject<CChartMgrObject>());
}

STDMETHODIMP CChartMgrObject::SetResultSet(IDispatch *resultSet) {
    return Guarded(IID_IOMChartMgr, kWorkspaceSource, [&] {
        CResultSetObject *native = NativeOf<CResultSetObject, IOMResultSet>(resultSet);
        if (!native)
            Refuse(L"SetResultSet needs a result set of this object model.");
        m_rows = native->Rows();
    });
}

STDMETHODIMP CChartMgrObject::get_Width(LONG *width) {
    *width = m_width;
    return S_OK;
}

STDMETHODIMP CChartMgrObject::put_Width(LONG width) {
    m_width = width;
    return S_OK;
}

STDMETHODIMP CChartMgrObject::get_Height(LONG *height) {
    *height = m_height;
    return S_OK;
}

STDMETHODIMP CChartMgrObject::put_Height(LONG height) {
    m_height = height;
    return S_OK;
}

// The chart data set arranges the rows: by the chart part's X and legend fields when the query
// has them (trend and aging charts by their periods and states), else the first column labels
// the points, each further column of numbers is a series, and a result without one is drawn as
// the distribution of the first column's values (rows per value).
STDMETHODIMP CChartMgrObject::MakeJPEG(BSTR path, VARIANT_BOOL *made) {
    return Guarded(IID_IOMChartMgr, kWorkspaceSource, [&] {
        namespace chart = lumarc::kits::chart;
        if (!m_rows)
            Refuse(L"The chart has no result set.");
        if (m_width < 1 || m_height < 1)
            Refuse(L"The chart's width and height must be positive.");
        // Run for a mail's request, the picture is as large and as late as its answer may be:
        // one that would hold or write more than the answer's size, or that the mail's time
        // overtakes, is not made, and the request is told why (the scope's cut, the time).
        const lumarc::store::RunBounds limits = lumarc::store::RunBoundsInForce();
        if (limits.bytes > 0 && chart::PictureBytes(m_width, m_height) > limits.bytes) {
            lumarc::store::NoteResultCut();
            *made = VARIANT_FALSE;
            return;
        }
        AdQueryDefPtr def = m_rows->GetQueryDef();
        m_rows->Execute();
        AdChartDef *chartDef = def->GetChartDef();
        CPDataSet data;
        data.Initialize(chartDef, m_rows);
        // Every set has a value at every point, so the values grow as their product.
        const int64_t values = static_cast<int64_t>(data.GetPointCount()) * data.GetSetCount();
        if (limits.bytes > 0 && values > limits.bytes / static_cast<int64_t>(sizeof(double))) {
            lumarc::store::NoteResultCut();
            *made = VARIANT_FALSE;
            return;
        }

        chart::ChartSpec spec;
        spec.type = chartDef ? chartDef->ChartType : chart::kBar;
        CString title = chartDef && !chartDef->Title.IsEmpty() ? chartDef->Title
                                                               : def->GetPrimaryEntity()->GetName();
        spec.title = Utf8(title);
        for (int point = 0; point < data.GetPointCount(); ++point)
            spec.pointLabels.push_back(Utf8(data.GetPointLabel(point)));
        for (int set = 0; set < data.GetSetCount(); ++set) {
            spec.series.emplace_back();
            spec.series.back().label = Utf8(data.GetSetLabel(set));
            for (int point = 0; point < data.GetPointCount(); ++point)
                spec.series.back().values.push_back(data.GetValue(set, point));
        }
        if (PastMailTime(limits)) {
            *made = VARIANT_FALSE;
            return;
        }
        chart::Picture picture = chart::Draw(spec, m_width, m_height);
        if (PastMailTime(limits)) {
            *made = VARIANT_FALSE;
            return;
        }
        chart::Written written = chart::Written::No;
        const int error =
            lumarc::files::ReplaceFile(Utf8(Text(path)), [&](const std::string &temporary) {
                written = chart::WriteJpegWithin(picture, temporary, limits.bytes);
                return written == chart::Written::Yes;
            });
        if (written == chart::Written::TooLarge) {
            lumarc::store::NoteResultCut();
            *made = VARIANT_FALSE;
            return;
        }
        if (error != 0)
            Refuse(L"The chart cannot be written to " + Text(path) + L".");
        *made = VARIANT_TRUE;
    });
}

} // namespace lumarc::objectmodel
