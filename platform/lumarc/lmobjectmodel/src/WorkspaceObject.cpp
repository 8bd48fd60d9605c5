// The workspace object over lmuserdata's workspace items, and the report and chart managers.
#include "WorkspaceObject.h"

#include "QueryObjects.h"
#include "SessionObject.h"

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPDataSet.h>

#include "lumarc/kits/chart.h"
#include "lumarc/text.h"

#include <fstream>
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
};

void Walk(AdSessionPtr session, long owner, AdBucketPtr folder, std::vector<Item> &items) {
    CDWordArray ids;
    GetBucketIds(session, owner, folder, kTreeMask, nullptr, ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        long id = static_cast<long>(ids[i]);
        AdBucketPtr item = GetBucket(session, id);
        if (!item)
            continue;
        if (item->GetType() == AD_BUCKET_TYPE_FOLDER)
            Walk(session, owner, item, items);
        else if (item->GetType() & kRunnableTypes)
            items.push_back({id, GetBucketPathFromID(session, id), item->GetName()});
    }
}

// `folders`: 1 the public items, 2 the user's own, 3 (or anything else) both.
std::vector<Item> RunnableItems(AdSessionPtr session, LONG folders) {
    if (folders != 1 && folders != 2)
        folders = 3;
    std::vector<Item> items;
    if (folders & 1)
        Walk(session, 0, AdBucketPtr(), items);
    if (folders & 2)
        Walk(session, session->GetSessionUserId(), AdBucketPtr(), items);
    return items;
}

VARIANT PathList(AdSessionPtr session, LONG folders) {
    std::vector<CString> paths;
    for (const Item &item : RunnableItems(session, folders))
        paths.push_back(item.path);
    return TextArray(paths);
}

CString Escaped(const CString &text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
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

AdQueryDefPtr CWorkspaceObject::FindQueryDef(const CString &pathOrName, CString &itemName) const {
    AdSessionPtr session = Session();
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
    AdBucketPtr item = GetBucket(session, found->id);
    AdQueryDefPtr def = item ? item->GetQueryDef() : AdQueryDefPtr();
    if (!def)
        Refuse(L"The item " + found->path + L" holds no query definition.");
    itemName = found->name;
    return def;
}

STDMETHODIMP CWorkspaceObject::GetQueryDef(BSTR pathOrName, IDispatch **queryDef) {
    return Run([&] {
        CString name;
        AdQueryDefPtr def = FindQueryDef(Text(pathOrName), name);
        *queryDef = CQueryDefObject::Make(Session(), def);
    });
}

STDMETHODIMP CWorkspaceObject::GetReportMgr(BSTR pathOrName, IDispatch **manager) {
    return Run([&] {
        CString name;
        AdQueryDefPtr def = FindQueryDef(Text(pathOrName), name);
        *manager = CReportMgrObject::Make(Session(), def, name);
    });
}

STDMETHODIMP CWorkspaceObject::GetChartMgr(IDispatch **manager) {
    return Run([&] { *manager = CChartMgrObject::Make(); });
}

// ---- report manager ----

IDispatch *CReportMgrObject::Make(AdSessionPtr session, AdQueryDefPtr queryDef,
                                  const CString &name) {
    CComObject<CReportMgrObject> *object = NewObject<CReportMgrObject>();
    object->m_session = session;
    object->m_def = queryDef;
    object->m_name = name;
    return Handed<CReportMgrObject, IOMReportMgr>(object);
}

STDMETHODIMP CReportMgrObject::SetHTMLFileName(BSTR path) {
    m_path = Text(path);
    return S_OK;
}

// The report runs to its end inside the call; the status says how it ended.
STDMETHODIMP CReportMgrObject::ExecuteReport() {
    HRESULT hr = Guarded(IID_IOMReportMgr, kWorkspaceSource, [&] {
        if (m_path.IsEmpty())
            Refuse(L"The report has no HTML file name.");
        m_status = kReportRunning;
        AdResultSetPtr rows = ::BuildResultSet(m_session, m_def);
        rows->Execute();
        long columns = rows->GetColumnCount();
        CString html = L"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       Escaped(m_name) + L"</title>\n</head>\n<body>\n<h1>" + Escaped(m_name) +
                       L"</h1>\n<table border=\"1\">\n<tr>";
        for (long column = 1; column <= columns; ++column)
            html += L"<th>" + Escaped(rows->GetColumnLabel(column)) + L"</th>";
        html += L"</tr>\n";
        int status = AD_ROW_NONE;
        for (rows->MoveNext(status); status == AD_ROW_OK || status == AD_ROW_DELETED;
             rows->MoveNext(status)) {
            if (status == AD_ROW_DELETED)
                continue;
            html += L"<tr>";
            for (long column = 1; column <= columns; ++column) {
                CString text;
                rows->GetColumnText(column, text);
                html += L"<td>" + Escaped(text) + L"</td>";
            }
            html += L"</tr>\n";
        }
        html += L"</table>\n</body>\n</html>\n";
        std::ofstream out(Utf8(m_path), std::ios::binary | std::ios::trunc);
        std::string bytes = Utf8(html);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            Refuse(L"The report cannot be written to " + m_path + L".");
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
        AdQueryDefPtr def = m_rows->GetQueryDef();
        m_rows->Execute();
        AdChartDef *chartDef = def->GetChartDef();
        CPDataSet data;
        data.Initialize(chartDef, m_rows);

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
        chart::Picture picture = chart::Draw(spec, m_width, m_height);
        if (!chart::WriteJpeg(picture, Utf8(Text(path))))
            Refuse(L"The chart cannot be written to " + Text(path) + L".");
        *made = VARIANT_TRUE;
    });
}

} // namespace lumarc::objectmodel
