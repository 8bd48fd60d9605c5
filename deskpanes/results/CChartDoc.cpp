// The chart document (see CChartView.h): the chart settings of a fresh installation and the new
// chart's defaults, the completion of a chart's axes from its query's fields, the execution
// that draws the chart, the frame's tab and the chart's property sheet.
#include "CChartProperites.h"
#include "CChartView.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <AdFieldDef.h>
#include <AdQueryFunctions.h>
#include <CPRegistry.h>

IMPLEMENT_DYNCREATE(CChartDoc, CGridDoc)

namespace {

// The chart's commands: its property sheet, and the requery the reconnect prompt offers.
constexpr UINT kEditProperties = 33144;
constexpr UINT kChartReconnectRequery = 33212;

// The update hints the chart view redraws on: the axes or legends were corrected during a run,
// and the definition was edited in the property sheet.
constexpr LPARAM kHintChartAdjusted = 0x200;
constexpr LPARAM kHintChartEdited = 0x480;

// An aggregated query: the grouped rows a chart is drawn from.
constexpr int kAggregatedQueryType = 3;

constexpr wchar_t kChartRecordIdField[] = L"dbid";

// One value of "ChartDefaults": its default, and the chart definition member a new chart takes
// it into (at most one of the members is set; none for values nothing here reads).
struct ChartDefault {
    const wchar_t *name;
    DWORD number;
    const wchar_t *text;
    int AdChartDef::*whole;
    DWORD AdChartDef::*colour;
    double AdChartDef::*decimal;
    CString AdChartDef::*words;
};

constexpr ChartDefault Whole(const wchar_t *name, DWORD value, int AdChartDef::*member) {
    return {name, value, nullptr, member, nullptr, nullptr, nullptr};
}
constexpr ChartDefault Colour(const wchar_t *name, DWORD value, DWORD AdChartDef::*member) {
    return {name, value, nullptr, nullptr, member, nullptr, nullptr};
}
constexpr ChartDefault Decimal(const wchar_t *name, DWORD value, double AdChartDef::*member) {
    return {name, value, nullptr, nullptr, nullptr, member, nullptr};
}
constexpr ChartDefault Text(const wchar_t *name, const wchar_t *value,
                            CString AdChartDef::*member) {
    return {name, 0, value, nullptr, nullptr, nullptr, member};
}

// In the order they are written.
const ChartDefault kChartDefaults[] = {
    Whole(L"ChartType", 2, &AdChartDef::ChartType),
    Whole(L"LineStyle", 2, nullptr),
    Whole(L"FillType", 2, nullptr),
    Text(L"Title", L"", &AdChartDef::Title),
    Text(L"Footer", L"", &AdChartDef::Footer),
    Whole(L"ShowFooter", 0, &AdChartDef::ShowFooter),
    Whole(L"ShowHeader", 0, &AdChartDef::ShowHeader),
    Whole(L"Orientation", 0, &AdChartDef::Orientation),
    Whole(L"Transpose", 0, &AdChartDef::Transpose),
    Whole(L"3D", 1, &AdChartDef::b3D),
    Whole(L"Color", 1, &AdChartDef::Color),
    Whole(L"Depth", 15, &AdChartDef::Depth),
    Whole(L"Inclination", 15, &AdChartDef::Inclination),
    Whole(L"Rotation", 10, &AdChartDef::Rotation),
    Whole(L"ShowXGrid", 0, &AdChartDef::ShowXGrid),
    Whole(L"ShowYGrid", 0, &AdChartDef::ShowYGrid),
    Whole(L"ClusterWidth", 75, &AdChartDef::ClusterWidth),
    Whole(L"ClusterOverlap", 100, &AdChartDef::ClusterOverlap),
    Whole(L"Threshold", 0, &AdChartDef::Threshold),
    Decimal(L"Cutoff", 0, &AdChartDef::Cutoff),
    Decimal(L"Percentile", 0, &AdChartDef::Percentile),
    Whole(L"PieOrder", 3, &AdChartDef::PieOrder),
    Whole(L"Marker", 1, &AdChartDef::Marker),
    Whole(L"MarkerType", 5, &AdChartDef::MarkerType),
    Whole(L"LegendPlacement", 1, &AdChartDef::LegendPlacement),
    Whole(L"ShowAnnotations", 0, &AdChartDef::ShowAnnotations),
    Whole(L"RotateXLabels", 0, &AdChartDef::RotateXLabels),
    Colour(L"BGColor", 0xEBEBEB, &AdChartDef::BGColor),
    Colour(L"GraphBGColor", 0xC0C0C0, &AdChartDef::GraphBGColor),
    Colour(L"DataAreaColor", 0x908070, &AdChartDef::DataAreaColor),
    Whole(L"ChartBorder", 3, &AdChartDef::ChartBorder),
    Whole(L"HeaderBorder", 0, &AdChartDef::HeaderBorder),
    Whole(L"BorderWidth", 2, &AdChartDef::BorderWidth),
};

// The fonts of the chart's texts: size, weight and family of each.
struct ChartFont {
    const wchar_t *key;
    DWORD size;
    DWORD weight;
};

const ChartFont kChartFonts[] = {
    {L"DynamicAnnotation", 12, 700}, {L"StaticAnnotation", 14, 400}, {L"AxisFont", 16, 400},
    {L"FooterFont", 14, 400},        {L"HeaderFont", 20, 700},       {L"LegendFont", 16, 400},
};

// Clears a legend field that repeats `other`; TRUE when it did.
bool ClearRepeat(CString &legend, const CString &other) {
    if (legend.IsEmpty() || legend != other)
        return false;
    legend.Empty();
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(CChartDoc, CGridDoc)
ON_COMMAND(kEditProperties, OnEditProperties)
ON_UPDATE_COMMAND_UI(kEditProperties, OnUpdateEditProperties)
ON_COMMAND(kChartReconnectRequery, OnFileRequery)
END_MESSAGE_MAP()

CChartDoc::CChartDoc() = default;
CChartDoc::~CChartDoc() = default;

void CChartDoc::Serialize(CArchive &) {}

BOOL CChartDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    return CQueryDoc::OnOpenDocument(lpszPathName);
}

BOOL CChartDoc::CanCloseFrame(CFrameWnd *pFrame) {
    // Only the window of the chart itself asks to save; another window of the document goes.
    CView *first = GetView();
    if (first == nullptr || pFrame != first->GetParentFrame())
        return TRUE;
    return CDocument::CanCloseFrame(pFrame);
}

void CChartDoc::InstallRegistryValues() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A value already there (a person's choice) stays; a failed write leaves the others to go.
    CPRegistry settings;
    if (settings.PushDirectory(L"Chart")) {
        settings.SetValue(L"ClipboardType", 1, CPRegistry::KeepExisting);
        settings.PopDirectory();
    }
    if (!settings.PushDirectory(L"ChartDefaults"))
        return;
    for (const ChartDefault &value : kChartDefaults) {
        if (value.text != nullptr)
            settings.SetValue(value.name, value.text, CPRegistry::KeepExisting);
        else
            settings.SetValue(value.name, value.number, CPRegistry::KeepExisting);
    }
    for (const ChartFont &font : kChartFonts) {
        if (!settings.PushDirectory(font.key))
            continue;
        settings.SetValue(L"FontSize", font.size, CPRegistry::KeepExisting);
        settings.SetValue(L"FontWeight", font.weight, CPRegistry::KeepExisting);
        settings.SetValue(L"FontFamily", L"Arial", CPRegistry::KeepExisting);
        settings.PopDirectory();
    }
}

void CChartDoc::InitChartDef(AdChartDef *chart) {
    if (chart == nullptr)
        return;
    CPRegistry settings;
    if (!settings.PushDirectory(L"ChartDefaults"))
        return;
    // A value that is not there leaves the member as the query library made it.
    for (const ChartDefault &value : kChartDefaults) {
        if (value.words != nullptr) {
            CString text;
            if (settings.GetValue(value.name, text))
                chart->*value.words = text;
            continue;
        }
        DWORD number = 0;
        if ((value.whole == nullptr && value.colour == nullptr && value.decimal == nullptr) ||
            !settings.GetValue(value.name, number))
            continue;
        if (value.whole != nullptr)
            chart->*value.whole = static_cast<int>(number);
        else if (value.colour != nullptr)
            chart->*value.colour = number;
        else
            chart->*value.decimal = static_cast<double>(number);
    }
}

CChartView *CChartDoc::GetChartView() const {
    return static_cast<CChartView *>(GetView(RUNTIME_CLASS(CChartView)));
}

BOOL CChartDoc::SetAxes() {
    AdQueryDefPtr query = GetQueryDef();
    AdChartDef *chart = GetChartDef();
    if (!query || chart == nullptr)
        return FALSE;
    for (int index = 1; index <= query->GetColumnBound(); ++index) {
        AdQueryFieldDef *column = query->GetField(index);
        if (column == nullptr || !column->GetIsShown() || column->GetFieldPath() == nullptr)
            continue;
        const CString name = column->GetFieldPath()->GetName();
        if (column->GetAggregate() != AD_AGGREGATE_NONE) {
            if (chart->YField.IsEmpty())
                chart->YField = name;
        } else if (chart->XField.IsEmpty() && name != kChartRecordIdField) {
            chart->XField = name;
        }
        if (!chart->XField.IsEmpty() && !chart->YField.IsEmpty())
            return TRUE;
    }
    return FALSE;
}

BOOL CChartDoc::MakeChart() {
    AdChartDef *chart = GetChartDef();
    if (chart == nullptr)
        return FALSE;
    AdQueryDefPtr query = GetQueryDef();
    // A trend or aging chart's axes are the trend result's periods and counts, never the
    // query's fields.
    const bool trend = query && query->IsTrendChart();
    if (!trend) {
        if (chart->XField.IsEmpty() || chart->YField.IsEmpty()) {
            if (!SetAxes())
                return FALSE;
            m_chartAdjusted = 1;
        }
        bool cleared = ClearRepeat(chart->Legend1Field, chart->XField);
        cleared |= ClearRepeat(chart->Legend1Field, chart->YField);
        cleared |= ClearRepeat(chart->Legend2Field, chart->XField);
        cleared |= ClearRepeat(chart->Legend2Field, chart->YField);
        cleared |= ClearRepeat(chart->Legend2Field, chart->Legend1Field);
        if (cleared)
            m_chartAdjusted = 1;
    }
    CChartView *view = GetChartView();
    if (view == nullptr || view->GetChartObj() == nullptr)
        return FALSE;
    return view->GetChartObj()->ConstructChart(chart, GetResultSet(), TRUE) != 0;
}

CQueryDoc::ExecuteStatus CChartDoc::ExecuteQuery(CCmdTarget *item) {
    if (item != nullptr)
        m_pTreeQuery = item;
    AdQueryDefPtr query = GetQueryDef();
    if (query) {
        if (AdChartDef *chart = GetChartDef()) {
            CUtils utils(GetSession());
            for (const CString &field : {chart->XField, chart->YField})
                if (!field.IsEmpty() && utils.ShowFieldInQuery(query, field, 1) != 0)
                    m_chartAdjusted = 1;
        }
        query->SetQueryType(kAggregatedQueryType);
    }
    ExecuteStatus status = CQueryDoc::ExecuteQuery(item);
    if (status == Executed && !MakeChart())
        status = ExecutedWithoutChart;
    m_status = status;
    if (m_chartAdjusted && m_viewInitialised) {
        UpdateAllViews(nullptr, kHintChartAdjusted);
        SetQueryModified(-1);
    }
    m_chartAdjusted = 0;
    return status;
}

void CChartDoc::SetFrameTab(int tab) {
    AdQueryDefPtr query = GetQueryDef();
    CView *view = GetView();
    if (!query || view == nullptr)
        return;
    CFrameWnd *frame = view->GetParentFrame();
    if (frame == nullptr)
        return;
    int shown = 0;
    if (tab != 0)
        shown = query->GetDeclaredSQL().IsEmpty() ? 1 : 2;
    frame->PostMessage(UM_SETFRAMETAB, shown, 0);
    if (frame->IsWindowVisible()) {
        frame->BringWindowToTop();
        frame->ShowWindow(SW_SHOW);
    }
}

void CChartDoc::OnEditProperties() {
    CChartView *view = GetChartView();
    AdQueryDefPtr query = GetQueryDef();
    AdSessionPtr session = GetSession();
    if (view == nullptr || !query || !session)
        return;
    AdQueryDefPtr copy =
        DeskpanesReported<AdQueryDefPtr>([&] { return CopyQueryDef(session, query); });
    if (!copy)
        return;
    INT_PTR answer = IDCANCEL;
    {
        CChartProperites sheet(session, copy, view->GetChartObj(), 0, view, AdQueryDefPtr());
        answer = sheet.DoModal();
    }
    // Cancelled: the chart is drawn again from the unchanged definition after the previews.
    if (answer == IDCANCEL) {
        OnRequery();
        return;
    }
    if (!DeskpanesReported<bool>([&] {
            CopyExistingQueryDef(session, query, copy);
            return true;
        }))
        return;
    OnRequery();
    UpdateAllViews(nullptr, kHintChartEdited);
    if (copy->IsSqlDirty())
        SetQueryModified(-1);
}

void CChartDoc::OnUpdateEditProperties(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_pTreeQuery != nullptr &&
                   m_pTreeQuery->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr));
}

void CChartDoc::OnFileRequery() { OnRequery(); }
