// The desktop client's chart window (CPChartObj.h). The object keeps the chart's data as the query
// gave it (labels and values from CPDataSet) apart from what the kit draws: a pie's slices are
// ordered and its small slices gathered from that data each time the definition is drawn, so a
// preview copies the data, never a pie already arranged for another definition.
#include "CPChartObj.h"

#include "CPDataSet.h"
#include "OutputFiles.h"

#include <afxres.h>
#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Outside the anonymous namespace, as CPChartObj::Data holds one: the member of a class that other
// files may name takes no type of this file's own.
struct XrtDataRelease {
    void operator()(XrtDataHandle data) const { XrtDataDestroy(data); }
};
using XrtDataOwner = std::unique_ptr<XrtData, XrtDataRelease>;

namespace {

namespace chart = lumarc::kits::chart;

// A group without a value is labelled so, and drill-down reads the label back as empty.
constexpr const wchar_t *kNoValue = L"(none)";
// The slice a pie's small slices are gathered into.
constexpr const wchar_t *kOtherSlice = L"Other";

struct GlobalRelease {
    void operator()(HGLOBAL block) const { ::GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<void, GlobalRelease>;

class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) : m_open(::OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() {
        if (m_open)
            ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard &) = delete;
    OpenedClipboard &operator=(const OpenedClipboard &) = delete;
    bool IsOpen() const { return m_open; }

private:
    bool m_open;
};

CString LabelOrNoValue(const CString &label) { return label.IsEmpty() ? CString(kNoValue) : label; }

std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(static_cast<LPCWSTR>(text)); }

CString Wide(const std::string &text) { return lumarc::text::FromUtf8(text).c_str(); }

// The definition's legend codes as the kit places legends; an unknown code puts it on the right.
chart::LegendPosition LegendPositionOf(int placement) {
    switch (placement) {
    case 0:
        return chart::kLegendNone;
    case 2:
        return chart::kLegendLeft;
    case 16:
        return chart::kLegendTop;
    case 32:
        return chart::kLegendBottom;
    default:
        return chart::kLegendRight;
    }
}

int ChartTypeOf(int type) {
    return type >= chart::kLine && type <= chart::kArea ? type : static_cast<int>(chart::kBar);
}

// A pie's cutoff and percentile are 0..100 whatever the definition holds.
double Clamped(double value) {
    if (!std::isfinite(value))
        return value > 0 ? 100.0 : 0.0;
    return std::min(100.0, std::max(0.0, value));
}

// The picture's file name: the name made safe, with ".bmp" unless it already ends so.
CString SafePictureName(const CString &name) {
    CString result = lumarc::output::SafeFileName(name);
    if (result.IsEmpty())
        return result;
    CString extension = result.Right(4);
    if (extension.CompareNoCase(L".bmp") != 0)
        result += L".bmp";
    return result;
}

} // namespace

struct CPChartObj::Data {
    AdChartDef definition;
    // The data as the query gave it: values[set * points + point].
    std::vector<CString> sets;
    std::vector<CString> points;
    std::vector<double> values;
    // What the kit draws, and the drawn point that gathers a pie's small slices (-1: none).
    XrtDataOwner drawn;
    int otherSlice = -1;

    double Value(size_t set, size_t point) const { return values[set * points.size() + point]; }
    void Clear() {
        sets.clear();
        points.clear();
        values.clear();
    }
};

IMPLEMENT_DYNAMIC(CPChartObj, CChart2D)

BEGIN_MESSAGE_MAP(CPChartObj, CChart2D)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
END_MESSAGE_MAP()

CPChartObj::CPChartObj(int kind) : m_kind(kind), m_data(std::make_unique<Data>()) {}

CPChartObj::~CPChartObj() {
    // The kit only reads the handle: it must not hold it once the handle is gone.
    CChart2D::SetData(nullptr);
}

BOOL CPChartObj::ConstructChart(AdChartDef *chart, AdResultSetPtr rows, BOOL redraw) {
    if (chart)
        m_data->definition = *chart;
    BOOL built = TRUE;
    try {
        CPDataSet data;
        data.Initialize(chart, rows);
        m_data->Clear();
        for (int set = 0; set < data.GetSetCount(); ++set)
            m_data->sets.push_back(LabelOrNoValue(data.GetSetLabel(set)));
        for (int point = 0; point < data.GetPointCount(); ++point)
            m_data->points.push_back(LabelOrNoValue(data.GetPointLabel(point)));
        for (int set = 0; set < data.GetSetCount(); ++set)
            for (int point = 0; point < data.GetPointCount(); ++point)
                m_data->values.push_back(data.GetValue(set, point));
    } catch (CException *refusal) {
        // The caller shows the rows instead; a chart of the earlier result would mislead.
        refusal->Delete();
        m_data->Clear();
        built = FALSE;
    }
    ApplyDefinition();
    if (redraw)
        Redraw();
    return built;
}

BOOL CPChartObj::ConstructChart(AdChartDef *chart, CPChartObj *source) {
    if (chart)
        m_data->definition = *chart;
    if (source != this) {
        m_data->Clear();
        if (source) {
            m_data->sets = source->m_data->sets;
            m_data->points = source->m_data->points;
            m_data->values = source->m_data->values;
        }
    }
    ApplyDefinition();
    return TRUE;
}

void CPChartObj::SetChartDef(AdChartDef *chart) {
    if (chart)
        m_data->definition = *chart;
}

BOOL CPChartObj::DrawChart(AdChartDef *chart, BOOL redraw) {
    if (chart)
        m_data->definition = *chart;
    ApplyDefinition();
    if (redraw)
        Redraw();
    return TRUE;
}

void CPChartObj::ApplyDefinition() {
    const AdChartDef &def = m_data->definition;
    SetChartType(ChartTypeOf(def.ChartType));
    SetHeader(def.Title);
    SetLegendPosition(LegendPositionOf(def.LegendPlacement));
    SetBackground(def.BGColor);

    chart::ChartDisplay display;
    display.showHeader = def.ShowHeader != 0;
    display.showFooter = def.ShowFooter != 0;
    display.footer = Utf8(def.Footer);
    display.xAxisTitle = Utf8(def.XAxisLabel);
    display.yAxisTitle = Utf8(def.YAxisLabel);
    display.threeD = def.b3D != 0;
    display.depth = def.Depth;
    display.inclination = def.Inclination;
    display.rotation = def.Rotation;
    display.xGrid = def.ShowXGrid != 0;
    display.yGrid = def.ShowYGrid != 0;
    display.inverted = def.Orientation != 0;
    display.clusterWidth = def.ClusterWidth;
    display.clusterOverlap = def.ClusterOverlap;
    display.markers = def.Marker != 0;
    display.markerType = def.MarkerType;
    display.colour = def.Color != 0;
    display.rotateXLabels = def.RotateXLabels != 0;
    display.annotations = def.ShowAnnotations != 0;
    display.border = def.ChartBorder;
    display.borderWidth = def.BorderWidth;
    display.graphBackground = def.GraphBGColor;
    display.dataArea = def.DataAreaColor;
    SetDisplay(display);

    HandDataToKit();
}

void CPChartObj::HandDataToKit() {
    const Data &data = *m_data;
    const size_t points = data.points.size();
    std::vector<CString> setLabels = data.sets;
    std::vector<CString> pointLabels;
    // (value, point of the query's data) per drawn point; a pie draws the first set only.
    std::vector<std::pair<double, int>> drawn;
    int otherSlice = -1;
    const bool pie = data.definition.IsPie() && !data.sets.empty();
    if (!pie) {
        for (size_t point = 0; point < points; ++point)
            drawn.emplace_back(0.0, static_cast<int>(point));
    } else {
        setLabels.resize(1);
        double total = 0;
        for (size_t point = 0; point < points; ++point) {
            drawn.emplace_back(data.Value(0, point), static_cast<int>(point));
            total += std::max(0.0, data.Value(0, point));
        }
        const AdChartDef &def = data.definition;
        double below = 0;
        if (def.Threshold == 0)
            below = Clamped(def.Cutoff);
        else if (def.Threshold == 1)
            below = Clamped(def.Percentile) / 100.0 * total;
        double gathered = 0;
        bool anyGathered = false;
        auto small = [&](const std::pair<double, int> &slice) {
            return below > 0 && slice.first < below;
        };
        for (const auto &slice : drawn)
            if (small(slice)) {
                gathered += slice.first;
                anyGathered = true;
            }
        drawn.erase(std::remove_if(drawn.begin(), drawn.end(), small), drawn.end());
        if (def.PieOrder == 1 || def.PieOrder == 2) {
            const bool ascending = def.PieOrder == 1;
            std::stable_sort(drawn.begin(), drawn.end(), [ascending](const auto &a, const auto &b) {
                return ascending ? a.first < b.first : a.first > b.first;
            });
        }
        if (anyGathered) {
            otherSlice = static_cast<int>(drawn.size());
            drawn.emplace_back(gathered, -1);
        }
    }
    for (const auto &entry : drawn)
        pointLabels.push_back(entry.second < 0 ? CString(kOtherSlice) : data.points[entry.second]);

    XrtDataOwner handle(
        XrtDataCreate(static_cast<int>(setLabels.size()), static_cast<int>(pointLabels.size())));
    for (size_t set = 0; set < setLabels.size(); ++set)
        for (size_t point = 0; point < drawn.size(); ++point) {
            const int source = drawn[point].second;
            const double value =
                source < 0 ? drawn[point].first : data.Value(set, static_cast<size_t>(source));
            XrtDataSetYElement(handle.get(), static_cast<int>(set), static_cast<int>(point), value);
        }
    SetSetLabels(setLabels);
    SetPointLabels(pointLabels);
    SetData(handle.get());
    m_data->drawn = std::move(handle);
    m_data->otherSlice = otherSlice;
}

void CPChartObj::Redraw() {
    if (m_hWnd == nullptr)
        return;
    Invalidate();
    UpdateWindow();
    if (CWnd *parent = GetParent())
        parent->SendMessage(CHARTOBJ_REPAINT);
}

BOOL CPChartObj::Export(const CString &name) {
    const CString path = ExportPath(name);
    if (path.IsEmpty())
        return FALSE;
    const int error = lumarc::files::ReplaceFile(
        Utf8(path), [this](const std::string &temporary) { return ExportBmp(Wide(temporary)); });
    if (error != 0)
        return FALSE;
    m_lastExport = path;
    return TRUE;
}

CString CPChartObj::ExportPath(const CString &name) {
    const CString file = SafePictureName(name);
    if (file.IsEmpty())
        return CString();
    const CString folder = PictureFolder();
    if (folder.IsEmpty())
        return CString();
    return folder + L"/" + file;
}

CString CPChartObj::PictureFolder() { return lumarc::output::OutputFolder("charts"); }

CString CPChartObj::GetPointLabel(int point) const { return CChart2D::GetPointLabel(point); }

CString CPChartObj::GetSetLabel(int set) const { return CChart2D::GetSetLabel(set); }

CString CPChartObj::GetNoValueString() const { return kNoValue; }

int CPChartObj::GetSetCount() const { return XrtDataGetNSets(GetData()); }

int CPChartObj::GetPointCount() const { return XrtDataGetNPoints(GetData(), 0); }

double CPChartObj::GetValue(int set, int point) const {
    return XrtDataGetYElement(GetData(), set, point);
}

BOOL CPChartObj::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    // The chart's own map (Copy) answers before the kit's window and anything behind it.
    return CChart2D::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPChartObj::OnEditCopy() {
    // The clipboard holds a device-independent bitmap: the picture file without its file header.
    const CSize size = ExportSize();
    const std::string bmp = chart::EncodeBmp(Render(size.cx, size.cy));
    constexpr size_t kFileHeader = 14;
    if (bmp.size() <= kFileHeader)
        return;
    GlobalBlock block(::GlobalAlloc(GMEM_MOVEABLE, bmp.size() - kFileHeader));
    if (!block)
        return;
    std::memcpy(::GlobalLock(block.get()), bmp.data() + kFileHeader, bmp.size() - kFileHeader);
    ::GlobalUnlock(block.get());
    OpenedClipboard clipboard(m_hWnd);
    if (!clipboard.IsOpen() || !::EmptyClipboard())
        return;
    if (::SetClipboardData(CF_DIB, block.get()) != nullptr)
        block.release(); // the clipboard's now
}

void CPChartObj::OnPointPicked(int set, int point) {
    CWnd *parent = GetParent();
    if (parent == nullptr)
        return;
    const BOOL pie = m_data->definition.IsPie();
    // The gathered slice stands for several values: there is no one point to drill into.
    if (pie && point == m_data->otherSlice)
        return;
    if (pie)
        parent->SendMessage(CHARTOBJ_DRILLDOWN, static_cast<WPARAM>(point), 0);
    else
        parent->SendMessage(CHARTOBJ_DRILLDOWN, static_cast<WPARAM>(set),
                            static_cast<LPARAM>(point));
}
