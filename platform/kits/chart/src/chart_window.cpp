// CChart2D and the chart data handle: the window keeps the chart as data and draws it with the
// kit's core; the data functions are the kit's C-style interface to a set-by-point table.
#include "lumarc/kits/chart_window.h"

#include <lumarc/dllentry.h>
#include <lumarc/text.h>

#include <cmath>
#include <limits>

// Backs the data handle with one row of doubles per set. XrtDataCreate gives each row exactly
// points entries and no function here resizes them, so a check against points is enough to index
// any row. CChart2D keeps only the handle, and Spec copies the values out each time a picture or
// hit test needs them.
struct XrtData {
    int points = 0;
    std::vector<std::vector<double>> sets;
};

// Marks a value that is not there. Being a NaN it compares unequal even to itself, so test for it
// with std::isnan and not with ==.
const double XRT_HUGE_VAL = std::numeric_limits<double>::quiet_NaN();

XrtDataHandle XrtDataCreate(int nSets, int nPoints) {
    // Negative counts must be refused before the casts to size_t, which would turn them into huge
    // sizes. Zero is accepted: XrtDataCreate(2, 0) gives two empty sets.
    if (nSets < 0 || nPoints < 0)
        return nullptr;
    auto *data = new XrtData;
    data->points = nPoints;
    data->sets.assign(static_cast<size_t>(nSets),
                      std::vector<double>(static_cast<size_t>(nPoints), XRT_HUGE_VAL));
    return data;
}

void XrtDataDestroy(XrtDataHandle data) { delete data; }

int XrtDataGetNSets(XrtDataHandle data) {
    return data == nullptr ? 0 : static_cast<int>(data->sets.size());
}

// The set index is only validated, since the sets share one length. A null handle or bad set
// yields 0, and the element functions rely on that.
int XrtDataGetNPoints(XrtDataHandle data, int set) {
    if (data == nullptr || set < 0 || set >= XrtDataGetNSets(data))
        return 0;
    return data->points;
}

double XrtDataGetYElement(XrtDataHandle data, int set, int point) {
    // With a null handle or bad set the count is 0, so every point fails this test and the
    // indexing below is never reached. The caller gets the same NaN as for an element never set.
    if (point < 0 || point >= XrtDataGetNPoints(data, set))
        return XRT_HUGE_VAL;
    return data->sets[static_cast<size_t>(set)][static_cast<size_t>(point)];
}

BOOL XrtDataSetYElement(XrtDataHandle data, int set, int point, double value) {
    if (point < 0 || point >= XrtDataGetNPoints(data, set))
        return FALSE;
    data->sets[static_cast<size_t>(set)][static_cast<size_t>(point)] = value;
    return TRUE;
}

IMPLEMENT_DYNAMIC(CChart2D, CWnd)

BEGIN_MESSAGE_MAP(CChart2D, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace {

// The class is global so that any module's windows can make charts, as the kit's DLL does.
void RegisterChartClass() {
    // The static initialiser runs once per process, on the first Create. A failed registration is
    // not retried.
    static const bool registered = [] {
        WNDCLASSW wc{};
        // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and OnLButtonDblClk would
        // never run.
        wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance =
            lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&XrtDataCreate));
        wc.lpszClassName = CChart2D::ClassName();
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(static_cast<LPCWSTR>(text)); }

CString Wide(const std::string &text) { return lumarc::text::FromUtf8(text).c_str(); }

} // namespace

CChart2D::CChart2D() : m_data(nullptr) { m_spec.legend = lumarc::kits::chart::kLegendRight; }

CChart2D::~CChart2D() = default;

BOOL CChart2D::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                      UINT nID) {
    // The class must exist before a window can be created from its name.
    RegisterChartClass();
    return CWnd::Create(ClassName(), lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

// The handle is borrowed: the destructor does not free it, so the caller must keep it alive until
// it is replaced or the chart is no longer used. Later XrtDataSetYElement calls do not invalidate
// the window.
void CChart2D::SetData(XrtDataHandle data) {
    m_data = data;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CChart2D::SetChartType(int type) {
    m_spec.type = type;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CChart2D::SetHeader(const CString &header) { m_spec.title = Utf8(header); }

CString CChart2D::GetHeader() const { return Wide(m_spec.title); }

void CChart2D::SetPointLabels(const std::vector<CString> &labels) {
    m_spec.pointLabels.clear();
    for (const CString &label : labels)
        m_spec.pointLabels.push_back(Utf8(label));
}

// Rebuilds the stored series, which serve here only to hold labels; values and colours are filled
// in by Spec.
void CChart2D::SetSetLabels(const std::vector<CString> &labels) {
    m_spec.series.assign(labels.size(), lumarc::kits::chart::Series{});
    for (size_t i = 0; i < labels.size(); ++i)
        m_spec.series[i].label = Utf8(labels[i]);
}

CString CChart2D::GetPointLabel(int point) const {
    return point < 0 || static_cast<size_t>(point) >= m_spec.pointLabels.size()
               ? CString()
               : Wide(m_spec.pointLabels[static_cast<size_t>(point)]);
}

CString CChart2D::GetSetLabel(int set) const {
    return set < 0 || static_cast<size_t>(set) >= m_spec.series.size()
               ? CString()
               : Wide(m_spec.series[static_cast<size_t>(set)].label);
}

void CChart2D::SetSetColour(int set, COLORREF colour) {
    if (set < 0)
        return;
    // Grows the list on demand and marks the gap as automatic. Setting set 2 on an empty list
    // gives three entries, with 0 and 1 left at kAutoColour.
    if (m_setColours.size() <= static_cast<size_t>(set))
        m_setColours.resize(static_cast<size_t>(set) + 1, lumarc::kits::chart::kAutoColour);
    m_setColours[static_cast<size_t>(set)] = colour;
}

void CChart2D::SetLegendPosition(lumarc::kits::chart::LegendPosition position) {
    m_spec.legend = position;
}

// Builds a complete description from the stored settings and the current data, working on a copy
// so that m_spec keeps its labels.
lumarc::kits::chart::ChartSpec CChart2D::Spec() const {
    lumarc::kits::chart::ChartSpec spec = m_spec;
    const int sets = XrtDataGetNSets(m_data);
    // The data decides the number of series. With three labels and two sets the third label is
    // dropped from the copy; with one label and two sets the second series has a default label.
    spec.series.resize(static_cast<size_t>(std::max<int>(sets, 0)));
    for (int set = 0; set < sets; ++set) {
        auto &series = spec.series[static_cast<size_t>(set)];
        series.values.clear();
        for (int point = 0; point < XrtDataGetNPoints(m_data, set); ++point)
            series.values.push_back(XrtDataGetYElement(m_data, set, point));
        if (static_cast<size_t>(set) < m_setColours.size())
            series.colour = m_setColours[static_cast<size_t>(set)];
    }
    // A pie's slices are the points of its first set, coloured as the sets would be.
    if (spec.type == lumarc::kits::chart::kPie)
        spec.sliceColours = m_setColours;
    return spec;
}

lumarc::kits::chart::Picture CChart2D::Render(int width, int height) const {
    return lumarc::kits::chart::Draw(Spec(), width, height);
}

void CChart2D::DrawToDC(CDC *pDC, int, int, int x, int y, int width, int height) {
    if (pDC == nullptr || width <= 0 || height <= 0)
        return;
    // The recording context keeps no pixels: the picture goes over as one blit from a memory
    // context holding a bitmap of its size.
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, width, height))
        return;
    CBitmap *previous = memory.SelectObject(&bitmap);
    pDC->BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
    // The bitmap is declared after the context and so is destroyed first; it must be deselected
    // before that happens.
    memory.SelectObject(previous);
}

BOOL CChart2D::PickPoint(CPoint point, int &set, int &pointIndex) const {
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    // The hit test uses the same Spec as Render and the current client size, so point must be in
    // client coordinates. Without a window the size is 0 by 0.
    return lumarc::kits::chart::HitTest(Spec(), client.Width(), client.Height(), point.x, point.y,
                                        set, pointIndex);
}

void CChart2D::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    DrawToDC(&dc, 0, 0, 0, 0, client.Width(), client.Height());
}

CSize CChart2D::ExportSize() const {
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    // A missing window or a client area with no width or height falls back to 640 by 480, so a
    // chart can be exported without being shown.
    return client.IsRectEmpty() ? CSize(640, 480) : CSize(client.Width(), client.Height());
}

BOOL CChart2D::ExportBmp(const CString &path) const {
    const CSize size = ExportSize();
    return lumarc::kits::chart::WriteBmp(Render(size.cx, size.cy), Utf8(path));
}

BOOL CChart2D::ExportJpeg(const CString &path, int quality) const {
    const CSize size = ExportSize();
    return lumarc::kits::chart::WriteJpeg(Render(size.cx, size.cy), Utf8(path), quality);
}

void CChart2D::OnLButtonDblClk(UINT, CPoint point) {
    int set = -1, pointIndex = -1;
    // OnPointPicked is called only on a hit, so it does not see the -1 starting values from a
    // miss.
    if (PickPoint(point, set, pointIndex))
        OnPointPicked(set, pointIndex);
}

void CChart2D::OnPointPicked(int, int) {}
