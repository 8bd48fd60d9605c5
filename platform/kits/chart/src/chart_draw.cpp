// Draws a chart description into a picture: the border, the title on top and the footer below, the
// legend on the chosen side and the plot in what is left (axes with rounded ticks for line, bar,
// stacked and area charts, upright or inverted, flat or 3D; a disc cut into slices for pie charts).
#include "lumarc/kits/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace lumarc::kits::chart {

namespace {

constexpr int kMargin = 8;
constexpr int kSwatch = 10;
constexpr int kLegendRow = 14;
constexpr double kPi = 3.14159265358979323846;
constexpr Colour kGridColour = 0x00E0E0E0;

struct Box {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Records which data element is drawn where: each element drawn over a pixel replaces the earlier,
// so the answer is what shows there. Either one pixel is watched (a hit test) or every pixel of the
// picture is mapped (finding where an element shows).
struct Probe {
    int x = -1, y = -1;
    int series = -1, point = -1;
    int width = 0, height = 0;
    std::vector<std::pair<int, int>> owners; // width*height entries when mapping, else empty
    // Only the answer is wanted, not the picture: per-pixel work may keep to the watched pixel.
    bool blind = false;

    bool Watching() const { return blind && owners.empty(); }

    void Map(int w, int h) {
        width = w, height = h;
        owners.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), {-1, -1});
    }
    void Check(int left, int top, int right, int bottom, int s, int p) {
        if (owners.empty()) {
            if (x >= left && x < right && y >= top && y < bottom)
                series = s, point = p;
            return;
        }
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, width), bottom = std::min(bottom, height);
        for (int row = top; row < bottom; ++row)
            for (int col = left; col < right; ++col)
                owners[static_cast<std::size_t>(row) * width + col] = {s, p};
    }
};

struct LegendEntry {
    std::string text;
    Colour colour;
};

// Drawing bounds for any input: at most this many series are drawn (the palette repeats long
// before), no more points than the category axis has pixels, and no more series than keep the
// bars, columns and markers of a chart within a budget (beyond it they would be thinner than a
// pixel anyway).
constexpr std::size_t kMaxSeries = 1000;
constexpr std::size_t kElementBudget = 20000;

Colour Shade(Colour c, double factor) {
    auto channel = [&](int shift) {
        return static_cast<Colour>(std::lround(((c >> shift) & 0xFF) * factor)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// A grey per index, spread between dark and light, never the grid's grey or white.
Colour Grey(std::size_t index, std::size_t count) {
    const Colour level = count <= 1 ? 0x80 : static_cast<Colour>(0x30 + index * 0x90 / (count - 1));
    return level | level << 8 | level << 16;
}

std::size_t PointCount(const ChartSpec &spec) {
    std::size_t n = spec.pointLabels.size();
    for (const Series &s : spec.series)
        n = std::max(n, s.values.size());
    return n;
}

bool Usable(double v) { return std::isfinite(v); }

std::string PointLabel(const ChartSpec &spec, std::size_t i) {
    return i < spec.pointLabels.size() ? spec.pointLabels[i] : std::to_string(i + 1);
}

std::string ValueText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return buf;
}

// The colours as drawn: each series' (or pie slice's) own, the palette's, or greys.
struct Colours {
    std::vector<Colour> series, slices;

    explicit Colours(const ChartSpec &spec) {
        const std::size_t nSeries = std::min(spec.series.size(), kMaxSeries);
        for (std::size_t i = 0; i < nSeries; ++i) {
            const Colour c = spec.series[i].colour;
            series.push_back(spec.display.colour ? (c == kAutoColour ? PaletteColour(i) : c)
                                                 : Grey(i, nSeries));
        }
        // Slices are the points of a pie's first series; other charts have none.
        const std::size_t nSlices =
            spec.type != kPie || spec.series.empty() ? 0 : spec.series[0].values.size();
        series.reserve(nSeries);
        slices.reserve(nSlices);
        for (std::size_t i = 0; i < nSlices; ++i) {
            Colour c = PaletteColour(i);
            if (i < spec.sliceColours.size() && spec.sliceColours[i] != kAutoColour)
                c = spec.sliceColours[i];
            slices.push_back(spec.display.colour ? c : Grey(i, nSlices));
        }
    }
};

// The first `limit` entries: no more than the legend's room can show are made.
std::vector<LegendEntry> LegendEntries(const ChartSpec &spec, const Colours &colours,
                                       std::size_t limit) {
    std::vector<LegendEntry> entries;
    if (spec.type == kPie) {
        for (std::size_t i = 0; i < std::min(limit, colours.slices.size()); ++i)
            entries.push_back({PointLabel(spec, i), colours.slices[i]});
    } else {
        for (std::size_t i = 0; i < std::min(limit, colours.series.size()); ++i)
            entries.push_back({spec.series[i].label, colours.series[i]});
    }
    return entries;
}

// Takes the legend's room from `area` and draws it there; entries that do not fit are left out.
void DrawLegend(Picture &pic, const ChartSpec &spec, const Colours &colours, Box &area) {
    if (spec.legend == kLegendNone)
        return;
    const bool side = spec.legend == kLegendLeft || spec.legend == kLegendRight;
    const int room = side ? area.height() / kLegendRow : area.width() / (kSwatch + 4 + 2 * kMargin);
    const std::vector<LegendEntry> entries =
        LegendEntries(spec, colours, static_cast<std::size_t>(std::max(room, 0)) + 1);
    if (entries.empty())
        return;
    auto drawEntry = [&](int x, int y, const LegendEntry &e) {
        pic.FillRect(x, y, x + kSwatch, y + kSwatch, e.colour);
        DrawText(pic, x + kSwatch + 4, y + (kSwatch - TextHeight()) / 2 + 1, e.text,
                 spec.foreground);
    };
    auto entryWidth = [](const LegendEntry &e) { return kSwatch + 4 + TextWidth(e.text); };
    if (side) {
        int widest = 0;
        for (const LegendEntry &e : entries)
            widest = std::max(widest, entryWidth(e));
        const int width = std::min(widest + 2 * kMargin, area.width() / 2);
        const int height =
            static_cast<int>(std::min<std::size_t>(entries.size(), 100000)) * kLegendRow;
        const int x =
            spec.legend == kLegendRight ? area.right - width + kMargin : area.left + kMargin;
        int y = area.top + std::max(0, (area.height() - height) / 2);
        for (const LegendEntry &e : entries) {
            if (y + kSwatch > area.bottom)
                break;
            drawEntry(x, y, e);
            y += kLegendRow;
        }
        (spec.legend == kLegendRight ? area.right : area.left) +=
            spec.legend == kLegendRight ? -width : width;
    } else {
        int total = 0;
        for (const LegendEntry &e : entries) {
            total += entryWidth(e) + kMargin * 2;
            if (total > area.width())
                break;
        }
        const int y = spec.legend == kLegendTop ? area.top + 2 : area.bottom - kLegendRow;
        int x = area.left + std::max(0, (area.width() - total) / 2) + kMargin;
        for (const LegendEntry &e : entries) {
            if (x >= area.right)
                break;
            drawEntry(x, y, e);
            x += entryWidth(e) + kMargin * 2;
        }
        (spec.legend == kLegendTop ? area.top : area.bottom) +=
            spec.legend == kLegendTop ? kLegendRow + 4 : -(kLegendRow + 4);
    }
}

// The 3D face's offset: the depth is a share of the plot's length, slanted sideways by the
// rotation and upwards by the inclination; never more than a quarter of the plot either way.
void DepthOffset(const ChartDisplay &d, int width, int height, int &dx, int &dy) {
    dx = dy = 0;
    if (!d.threeD)
        return;
    const double length = width * std::clamp(d.depth, 0, 100) / 100.0;
    const double rotation = std::clamp(d.rotation, 0, 90) * kPi / 180;
    const double inclination = std::clamp(d.inclination, 0, 90) * kPi / 180;
    dx = std::min(static_cast<int>(std::lround(length * std::sin(rotation))), width / 4);
    dy = std::min(static_cast<int>(std::lround(length * std::sin(inclination))), height / 4);
}

void DrawPie(Picture &pic, const ChartSpec &spec, const Colours &colours, const Box &area,
             Probe &probe) {
    const ChartDisplay &d = spec.display;
    int radius = std::min(area.width(), area.height()) / 2 - kMargin;
    if (radius <= 0)
        return;
    // In 3D the disc stands on a darker side below it, as deep as the depth and inclination say.
    int side = 0;
    if (d.threeD) {
        const double inclination = std::clamp(d.inclination, 0, 90) * kPi / 180;
        side = std::min(static_cast<int>(std::lround(radius * std::clamp(d.depth, 0, 100) / 100.0 *
                                                     (0.5 + std::sin(inclination)))),
                        radius / 2);
        radius -= side / 2;
    }
    const int cx = area.left + area.width() / 2;
    const int cy = area.top + area.height() / 2 - side / 2;
    std::vector<double> ends; // cumulative fraction at each slice's end, in point order
    double total = 0;
    if (!spec.series.empty())
        for (double v : spec.series[0].values)
            total += Usable(v) && v > 0 ? v : 0;
    if (total > 0) {
        double sum = 0;
        ends.reserve(spec.series[0].values.size());
        for (double v : spec.series[0].values) {
            sum += Usable(v) && v > 0 ? v : 0;
            ends.push_back(sum / total);
        }
        auto sliceAt = [&](int x, int y) {
            // Slices run clockwise from twelve o'clock.
            double angle = std::atan2(static_cast<double>(x), static_cast<double>(-y));
            if (angle < 0)
                angle += 2 * kPi;
            const std::size_t slice = static_cast<std::size_t>(
                std::upper_bound(ends.begin(), ends.end(), angle / (2 * kPi)) - ends.begin());
            return std::min(slice, ends.size() - 1);
        };
        // Per-pixel loops, narrowed to the watched pixel when nothing is painted.
        const int xFrom = probe.Watching() ? std::max(-radius, probe.x - cx) : -radius;
        const int xTo = probe.Watching() ? std::min(radius, probe.x - cx) : radius;
        const int yFrom = probe.Watching() ? std::max(-radius, probe.y - cy) : -radius;
        const int yTo = probe.Watching() ? std::min(radius, probe.y - cy) : radius;
        // The side: the lower half of the disc pushed down, seen below the top.
        for (int step = side; step >= 1; --step)
            for (int x = xFrom; x <= xTo; ++x) {
                const int y = static_cast<int>(
                    std::lround(std::sqrt(static_cast<double>(radius * radius - x * x))));
                const std::size_t slice = sliceAt(x, y);
                pic.Set(cx + x, cy + y + step, Shade(colours.slices[slice], 0.6));
                probe.Check(cx + x, cy + y + step, cx + x + 1, cy + y + step + 1, 0,
                            static_cast<int>(slice));
            }
        for (int y = yFrom; y <= yTo; ++y)
            for (int x = xFrom; x <= xTo; ++x) {
                if (x * x + y * y > radius * radius)
                    continue;
                const std::size_t slice = sliceAt(x, y);
                pic.Set(cx + x, cy + y, colours.slices[slice]);
                probe.Check(cx + x, cy + y, cx + x + 1, cy + y + 1, 0, static_cast<int>(slice));
            }
    }
    for (int step = 0; step < 720; ++step) {
        const double a = step * kPi / 360;
        pic.Set(cx + static_cast<int>(std::lround(radius * std::sin(a))),
                cy - static_cast<int>(std::lround(radius * std::cos(a))), spec.foreground);
    }
    if (!d.annotations || ends.empty())
        return;
    double from = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const double v = spec.series[0].values[i];
        // A slice too thin for its text goes without.
        if ((ends[i] - from) * 2 * kPi * radius * 0.6 >= TextHeight()) {
            const double middle = (from + ends[i]) * kPi; // the slice's middle angle
            const std::string t = ValueText(v);
            const int x = cx + static_cast<int>(std::lround(radius * 0.6 * std::sin(middle)));
            const int y = cy - static_cast<int>(std::lround(radius * 0.6 * std::cos(middle)));
            DrawText(pic, x - TextWidth(t) / 2, y - TextHeight() / 2, t, spec.foreground);
        }
        from = ends[i];
    }
}

// A step of 1, 2 or 5 times a power of ten that gives about five intervals.
double NiceStep(double range) {
    const double rough = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double m = rough / power;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * power;
}

// The plot of a chart with axes. Positions along the category axis ("c", first point first) and
// the value axis ("v", pixels) map to the picture by orientation: upright charts have categories
// left to right and values upwards; inverted ones categories top to bottom and values rightwards.
struct Plot {
    Box box{};
    bool inverted = false;
    double lo = 0, hi = 1, step = 1;
    int dx = 0, dy = 0; // 3D offset of the depth faces
    Box inner{};        // the box less the room the depth faces take

    int CatStart() const { return inverted ? inner.top : inner.left; }
    int CatLength() const { return inverted ? inner.height() : inner.width(); }
    int V(double v) const {
        const double share = (v - lo) / (hi - lo);
        return inverted ? inner.left + static_cast<int>(std::lround(share * inner.width()))
                        : inner.bottom - static_cast<int>(std::lround(share * inner.height()));
    }
    Box Rect(int c0, int c1, int v0, int v1) const {
        return inverted ? Box{std::min(v0, v1), c0, std::max(v0, v1) + 1, c1}
                        : Box{c0, std::min(v0, v1), c1, std::max(v0, v1) + 1};
    }
    void XY(int c, int v, int &x, int &y) const {
        x = inverted ? v : c;
        y = inverted ? c : v;
    }
};

// Fills a data box, with its depth faces first when the chart is 3D; every pixel of it picks
// the series and point.
void DataBox(Picture &pic, const Plot &plot, const Box &b, Colour c, int s, int p, Probe &probe) {
    const int n = std::max(plot.dx, plot.dy);
    for (int t = 1; t <= n; ++t) {
        const int ox = plot.dx * t / n, oy = plot.dy * t / n;
        // The top face along the upper edge, the side face along the right edge.
        pic.FillRect(b.left + ox, b.top - oy, b.right + ox, b.top - oy + 1, Shade(c, 0.8));
        probe.Check(b.left + ox, b.top - oy, b.right + ox, b.top - oy + 1, s, p);
        pic.FillRect(b.right - 1 + ox, b.top - oy, b.right + ox, b.bottom - oy, Shade(c, 0.6));
        probe.Check(b.right - 1 + ox, b.top - oy, b.right + ox, b.bottom - oy, s, p);
    }
    pic.FillRect(b.left, b.top, b.right, b.bottom, c);
    probe.Check(b.left, b.top, b.right, b.bottom, s, p);
}

void DrawMarker(Picture &pic, int x, int y, int type, Colour c) {
    switch (type) {
    case 1: // diamond
        for (int k = -3; k <= 3; ++k)
            pic.FillRect(x - (3 - std::abs(k)), y + k, x + 4 - std::abs(k), y + k + 1, c);
        break;
    case 2: // triangle
        for (int k = 0; k <= 6; ++k)
            pic.FillRect(x - k / 2, y - 3 + k, x + k / 2 + 1, y - 2 + k, c);
        break;
    case 3: // circle
        for (int k = -3; k <= 3; ++k) {
            const int half = k == 0 ? 3 : std::abs(k) == 3 ? 1 : 2 + (std::abs(k) == 1);
            pic.FillRect(x - half, y + k, x + half + 1, y + k + 1, c);
        }
        break;
    case 4: // plus
        pic.FillRect(x - 4, y - 1, x + 5, y + 1, c);
        pic.FillRect(x - 1, y - 4, x + 1, y + 5, c);
        break;
    case 5: // cross
        pic.Line(x - 3, y - 3, x + 3, y + 3, c, 2);
        pic.Line(x - 3, y + 3, x + 3, y - 3, c, 2);
        break;
    default: // square
        pic.FillRect(x - 2, y - 2, x + 3, y + 3, c);
        break;
    }
}

void DrawAxes(Picture &pic, const ChartSpec &spec, const Colours &colours, const Box &area,
              Probe &probe) {
    const ChartDisplay &d = spec.display;
    std::size_t points = PointCount(spec);
    // No more points than the longer side has pixels: the plot never shows more.
    points = std::min<std::size_t>(points,
                                   static_cast<std::size_t>(std::max(area.width(), area.height())));
    auto value = [&](std::size_t s, std::size_t p) {
        const std::vector<double> &values = spec.series[s].values;
        return p < values.size() ? values[p] : std::numeric_limits<double>::quiet_NaN();
    };

    Plot plot;
    plot.inverted = d.inverted;
    // The value range: stacked charts stack positives up and negatives down from zero.
    double lo = 0, hi = 0;
    for (std::size_t p = 0; p < points; ++p) {
        double up = 0, down = 0;
        for (std::size_t s = 0; s < colours.series.size(); ++s) {
            const double v = value(s, p);
            if (!Usable(v))
                continue;
            if (spec.type == kStacked)
                (v >= 0 ? up : down) += v;
            else
                lo = std::min(lo, v), hi = std::max(hi, v);
        }
        lo = std::min(lo, down);
        hi = std::max(hi, up);
    }
    if (hi - lo < 1e-300)
        hi = lo + 1;
    plot.step = NiceStep(hi - lo);
    plot.lo = std::floor(lo / plot.step + 1e-9) * plot.step;
    plot.hi = std::ceil(hi / plot.step - 1e-9) * plot.step;
    std::vector<double> ticks;
    for (double v = plot.lo; v <= plot.hi + plot.step / 2 && ticks.size() < 100; v += plot.step)
        ticks.push_back(v);

    int tickWidth = 0;
    for (double v : ticks)
        tickWidth = std::max(tickWidth, TextWidth(ValueText(v)));
    const int titleRoom = TextHeight() + 4;
    std::size_t longestLabel = 0; // in characters, for labels written downwards
    int widestLabel = 0;
    for (std::size_t p = 0; p < points; ++p) {
        const std::string label = PointLabel(spec, p);
        longestLabel = std::max<std::size_t>(longestLabel, TextDownHeight(label));
        if (d.inverted)
            widestLabel = std::max(widestLabel, TextWidth(label));
    }
    Box box = area;
    if (!d.inverted) {
        if (!d.yAxisTitle.empty())
            box.left += TextWidth("W") + 4;
        box.left += tickWidth + 6;
        box.top += TextHeight() / 2 + 2;
        box.right -= kMargin;
        if (!d.xAxisTitle.empty())
            box.bottom -= titleRoom;
        // Labels written downwards take the room of the longest, up to a third of the height.
        box.bottom -= d.rotateXLabels
                          ? std::min(static_cast<int>(longestLabel), area.height() / 3) + 6
                          : TextHeight() + 6;
    } else {
        if (!d.xAxisTitle.empty())
            box.left += TextWidth("W") + 4;
        box.left += std::min(widestLabel, area.width() / 3) + 6;
        box.top += 2;
        box.right -= tickWidth / 2 + kMargin;
        if (!d.yAxisTitle.empty())
            box.bottom -= titleRoom;
        box.bottom -= TextHeight() + 6;
    }
    plot.box = box;
    if (box.width() <= 2 || box.height() <= 2)
        return;
    if (spec.type == kBar || spec.type == kStacked)
        DepthOffset(d, box.width(), box.height(), plot.dx, plot.dy);
    plot.inner = Box{box.left, box.top + plot.dy, box.right - plot.dx, box.bottom};
    if (plot.inner.width() <= 2 || plot.inner.height() <= 2)
        return;

    if (d.dataArea != kAutoColour)
        pic.FillRect(box.left, box.top, box.right, box.bottom, d.dataArea);
    // The value axis: ticks, their texts and the grid across the plot.
    for (double v : ticks) {
        const int at = plot.V(v);
        const std::string t = ValueText(v);
        if (!d.inverted) {
            if (d.yGrid)
                pic.Line(box.left + 1, at, box.right - 1, at, kGridColour);
            pic.Line(box.left - 3, at, box.left, at, spec.foreground);
            DrawText(pic, box.left - 5 - TextWidth(t), at - TextHeight() / 2, t, spec.foreground);
        } else {
            if (d.yGrid)
                pic.Line(at, box.top + 1, at, box.bottom - 1, kGridColour);
            pic.Line(at, box.bottom, at, box.bottom + 3, spec.foreground);
            DrawText(pic, at - TextWidth(t) / 2, box.bottom + 5, t, spec.foreground);
        }
    }
    auto axisTitles = [&]() {
        const std::string &valueTitle = d.yAxisTitle, &categoryTitle = d.xAxisTitle;
        const std::string &downTitle = d.inverted ? categoryTitle : valueTitle;
        const std::string &acrossTitle = d.inverted ? valueTitle : categoryTitle;
        if (!downTitle.empty())
            DrawTextDown(pic, area.left,
                         box.top + std::max(0, (box.height() - TextDownHeight(downTitle)) / 2),
                         downTitle, spec.foreground);
        if (!acrossTitle.empty())
            DrawText(pic, box.left + std::max(0, (box.width() - TextWidth(acrossTitle)) / 2),
                     area.bottom - TextHeight() - 1, acrossTitle, spec.foreground);
    };
    axisTitles();
    // The category axis and the zero line (which an empty chart goes without).
    auto axisLines = [&](bool zeroLine) {
        if (!d.inverted)
            pic.Line(box.left, box.top, box.left, box.bottom, spec.foreground);
        else
            pic.Line(box.left, box.bottom, box.right, box.bottom, spec.foreground);
        if (!zeroLine)
            return;
        if (!d.inverted)
            pic.Line(box.left, plot.V(0), box.right, plot.V(0), spec.foreground);
        else
            pic.Line(plot.V(0), box.top, plot.V(0), box.bottom, spec.foreground);
    };
    if (points == 0) {
        axisLines(false);
        return;
    }

    // Each point drawn has at least a pixel of the category axis; the rest are not drawn.
    points = std::min<std::size_t>(points, static_cast<std::size_t>(plot.CatLength()));
    const double slot = static_cast<double>(plot.CatLength()) / points;
    const std::size_t nSeries =
        std::min(colours.series.size(), std::max<std::size_t>(1, kElementBudget / points));
    auto centre = [&](std::size_t p) { return plot.CatStart() + slot * (p + 0.5); };
    auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    const bool bars = spec.type == kBar || spec.type == kStacked;
    if (d.xGrid)
        for (std::size_t p = bars ? 1 : 0; p < points; ++p) {
            const int c = round(bars ? plot.CatStart() + slot * p : centre(p));
            int x0, y0, x1, y1;
            plot.XY(c, plot.V(plot.lo), x0, y0);
            plot.XY(c, plot.V(plot.hi), x1, y1);
            pic.Line(x0, y0, x1, y1, kGridColour);
        }

    const int zero = plot.V(0);
    struct Note {
        int x, y;
        std::string text;
    };
    std::vector<Note> notes; // annotations go over all the data
    auto noteAt = [&](int c, int v, double val, bool beyond) {
        // Beyond the end of a bar (above, or right when inverted), or centred at the point.
        const std::string t = ValueText(val);
        int x, y;
        plot.XY(c, v, x, y);
        if (!d.inverted)
            notes.push_back({x - TextWidth(t) / 2,
                             beyond ? (val >= 0 ? y - TextHeight() - 3 - plot.dy : y + 3)
                                    : y - TextHeight() / 2,
                             t});
        else
            notes.push_back({beyond ? (val >= 0 ? x + 3 + plot.dx : x - TextWidth(t) - 3)
                                    : x - TextWidth(t) / 2,
                             y - TextHeight() / 2, t});
    };

    if (spec.type == kBar && nSeries > 0) {
        // Bars of a point share its cluster; the overlap puts gaps (above 100) or overlaps (below)
        // of a share of a bar's width between neighbours.
        const double group = slot * std::clamp(d.clusterWidth, 1, 100) / 100.0;
        const double gap = (std::clamp(d.clusterOverlap, 0, 200) - 100) / 100.0;
        const double bar = group / (nSeries + (nSeries - 1) * gap);
        for (std::size_t p = 0; p < points; ++p)
            for (std::size_t s = 0; s < nSeries; ++s) {
                const double v = value(s, p);
                if (!Usable(v))
                    continue;
                const double left = centre(p) - group / 2 + s * bar * (1 + gap);
                const int c0 = round(left);
                const int c1 = std::max(c0 + 1, round(left + bar));
                const int end = plot.V(v);
                DataBox(pic, plot, plot.Rect(c0, c1, zero, end), colours.series[s],
                        static_cast<int>(s), static_cast<int>(p), probe);
                if (d.annotations)
                    noteAt((c0 + c1) / 2, end, v, true);
            }
    } else if (spec.type == kStacked) {
        const double bar = slot * std::clamp(d.clusterWidth, 1, 100) * 3 / 400.0;
        for (std::size_t p = 0; p < points; ++p) {
            double up = 0, down = 0;
            const int c0 = round(centre(p) - bar / 2);
            const int c1 = std::max(c0 + 1, round(centre(p) + bar / 2));
            for (std::size_t s = 0; s < nSeries; ++s) {
                const double v = value(s, p);
                if (!Usable(v))
                    continue;
                double &base = v >= 0 ? up : down;
                const int v0 = plot.V(base), v1 = plot.V(base + v);
                base += v;
                DataBox(pic, plot, plot.Rect(c0, c1, v0, v1), colours.series[s],
                        static_cast<int>(s), static_cast<int>(p), probe);
                if (d.annotations)
                    noteAt((c0 + c1) / 2, (v0 + v1) / 2, v, false);
            }
        }
    } else if (spec.type == kArea || spec.type == kLine) {
        for (std::size_t s = 0; s < nSeries; ++s) {
            const Colour c = colours.series[s];
            for (std::size_t p = 0; p < points; ++p) {
                const double v = value(s, p);
                if (!Usable(v))
                    continue;
                const int at = round(centre(p));
                const int end = plot.V(v);
                const bool next = p + 1 < points && Usable(value(s, p + 1));
                if (spec.type == kArea) {
                    // Fill each line across the category axis between the zero line and the
                    // segment to the next point.
                    const int atEnd = next ? round(centre(p + 1)) : at;
                    const int endNext = next ? plot.V(value(s, p + 1)) : end;
                    for (int k = at; k <= atEnd; ++k) {
                        const int vk =
                            atEnd == at ? end : end + (endNext - end) * (k - at) / (atEnd - at);
                        const Box b = plot.Rect(k, k + 1, zero, vk);
                        pic.FillRect(b.left, b.top, b.right, b.bottom, c);
                        // A line belongs to the nearer of the two points it joins.
                        const int owner = atEnd > at && k - at > (atEnd - at) / 2 ? 1 : 0;
                        probe.Check(b.left, b.top, b.right, b.bottom, static_cast<int>(s),
                                    static_cast<int>(p) + owner);
                    }
                } else {
                    int x, y;
                    plot.XY(at, end, x, y);
                    if (next) {
                        int x1, y1;
                        plot.XY(round(centre(p + 1)), plot.V(value(s, p + 1)), x1, y1);
                        pic.Line(x, y, x1, y1, c, 2);
                    }
                    if (d.markers)
                        DrawMarker(pic, x, y, d.markerType, c);
                    // Without a marker the point is still picked near where the line turns.
                    const int r = d.markers && d.markerType >= 1 && d.markerType <= 5 ? 4 : 2;
                    probe.Check(x - r, y - r, x + r + 1, y + r + 1, static_cast<int>(s),
                                static_cast<int>(p));
                }
                if (d.annotations)
                    noteAt(at, end, v, true);
            }
        }
    }

    axisLines(true);
    // Category labels; one that would run into its neighbour is left out.
    int lastEnd = plot.CatStart() - kMargin;
    for (std::size_t p = 0; p < points; ++p) {
        const std::string t = PointLabel(spec, p);
        const int c = round(centre(p));
        if (d.inverted) {
            const int y = c - TextHeight() / 2;
            if (y <= lastEnd)
                continue;
            const int x = std::max(area.left + (d.xAxisTitle.empty() ? 0 : TextWidth("W") + 4),
                                   box.left - 6 - TextWidth(t));
            DrawText(pic, x, y, t, spec.foreground);
            lastEnd = y + TextHeight() + 1;
        } else if (d.rotateXLabels) {
            // Written downwards, cut to the room under the axis.
            const int x = c - TextWidth("W") / 2;
            if (x <= lastEnd)
                continue;
            const int cells = (area.height() / 3 + 1) / 8;
            std::string shown;
            int n = 0;
            for (unsigned char ch : t) {
                if ((ch & 0xC0) != 0x80 && ++n > cells)
                    break;
                shown += static_cast<char>(ch);
            }
            DrawTextDown(pic, x, box.bottom + 4, shown, spec.foreground);
            lastEnd = x + TextWidth("W") + 1;
        } else {
            const int x = c - TextWidth(t) / 2;
            if (x <= lastEnd)
                continue;
            DrawText(pic, x, box.bottom + 4, t, spec.foreground);
            lastEnd = x + TextWidth(t) + 3;
        }
    }
    for (const Note &n : notes)
        DrawText(pic, n.x, n.y, n.text, spec.foreground);
}

// Lays the chart out at width x height and draws it; a blind probe gets an empty picture, which
// drops every pixel, as only where things are is asked.
Picture DrawProbed(const ChartSpec &spec, int width, int height, Probe &probe) {
    const ChartDisplay &d = spec.display;
    if (width <= 0 || height <= 0)
        return Picture();
    Picture pic = probe.blind ? Picture() : Picture(width, height, spec.background);
    Box area{0, 0, width, height};
    if (d.border != 0) {
        const int w = std::clamp(d.borderWidth, 1, std::max(1, std::min(width, height) / 4));
        pic.FillRect(0, 0, width, w, spec.foreground);
        pic.FillRect(0, height - w, width, height, spec.foreground);
        pic.FillRect(0, 0, w, height, spec.foreground);
        pic.FillRect(width - w, 0, width, height, spec.foreground);
        area = Box{w, w, width - w, height - w};
    }
    if (d.graphBackground != kAutoColour)
        pic.FillRect(area.left, area.top, area.right, area.bottom, d.graphBackground);
    area =
        Box{area.left + kMargin, area.top + kMargin, area.right - kMargin, area.bottom - kMargin};
    if (d.showHeader && !spec.title.empty()) {
        const int scale = TextWidth(spec.title, 2) <= area.width() ? 2 : 1;
        DrawText(pic, area.left + std::max(0, (area.width() - TextWidth(spec.title, scale)) / 2),
                 area.top, spec.title, spec.foreground, scale);
        area.top += TextHeight(scale) + kMargin;
    }
    if (d.showFooter && !d.footer.empty()) {
        DrawText(pic, area.left + std::max(0, (area.width() - TextWidth(d.footer)) / 2),
                 area.bottom - TextHeight(), d.footer, spec.foreground);
        area.bottom -= TextHeight() + kMargin;
    }
    const Colours colours(spec);
    DrawLegend(pic, spec, colours, area);
    if (area.width() <= 0 || area.height() <= 0)
        return pic;
    if (spec.type == kPie)
        DrawPie(pic, spec, colours, area, probe);
    else
        DrawAxes(pic, spec, colours, area, probe);
    return pic;
}

} // namespace

Picture Draw(const ChartSpec &spec, int width, int height) {
    Probe none;
    return DrawProbed(spec, width, height, none);
}

bool HitTest(const ChartSpec &spec, int width, int height, int x, int y, int &series, int &point) {
    Probe probe;
    probe.x = x;
    probe.y = y;
    probe.blind = true;
    DrawProbed(spec, width, height, probe);
    if (probe.series < 0)
        return false;
    series = probe.series;
    point = probe.point;
    return true;
}

bool FindPoint(const ChartSpec &spec, int width, int height, int series, int point, int &x,
               int &y) {
    if (width <= 0 || height <= 0)
        return false;
    Probe probe;
    probe.Map(width, height);
    probe.blind = true;
    DrawProbed(spec, width, height, probe);
    // The middle row the element owns, and the middle of its pixels in that row, keeps away from
    // its edges, where axes and outlines are drawn over it.
    std::vector<int> rows;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const auto &owner = probe.owners[static_cast<std::size_t>(row) * width + col];
            if (owner.first == series && owner.second == point) {
                rows.push_back(row);
                break;
            }
        }
    if (rows.empty())
        return false;
    y = rows[rows.size() / 2];
    std::vector<int> cols;
    for (int col = 0; col < width; ++col) {
        const auto &owner = probe.owners[static_cast<std::size_t>(y) * width + col];
        if (owner.first == series && owner.second == point)
            cols.push_back(col);
    }
    x = cols[cols.size() / 2];
    return true;
}

} // namespace lumarc::kits::chart
