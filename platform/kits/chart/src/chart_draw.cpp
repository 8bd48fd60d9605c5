// Draws a chart description into a picture: the title on top, the legend on the chosen side and
// the plot in what is left (axes with rounded ticks for line, bar, stacked and area charts; a disc
// cut into slices for pie charts).
#include "lumarc/kits/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

Colour SeriesColour(const ChartSpec &spec, std::size_t index) {
    const Colour c = spec.series[index].colour;
    return c == kAutoColour ? PaletteColour(index) : c;
}

Colour SliceColour(const ChartSpec &spec, std::size_t index) {
    if (index < spec.sliceColours.size() && spec.sliceColours[index] != kAutoColour)
        return spec.sliceColours[index];
    return PaletteColour(index);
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

std::vector<LegendEntry> LegendEntries(const ChartSpec &spec) {
    std::vector<LegendEntry> entries;
    if (spec.type == kPie) {
        const std::size_t n = spec.series.empty() ? 0 : spec.series[0].values.size();
        for (std::size_t i = 0; i < n; ++i)
            entries.push_back({PointLabel(spec, i), SliceColour(spec, i)});
    } else {
        for (std::size_t i = 0; i < spec.series.size(); ++i)
            entries.push_back({spec.series[i].label, SeriesColour(spec, i)});
    }
    return entries;
}

// Takes the legend's room from `area` and draws it there.
void DrawLegend(Picture &pic, const ChartSpec &spec, Box &area) {
    const std::vector<LegendEntry> entries = LegendEntries(spec);
    if (spec.legend == kLegendNone || entries.empty())
        return;
    auto drawEntry = [&](int x, int y, const LegendEntry &e) {
        pic.FillRect(x, y, x + kSwatch, y + kSwatch, e.colour);
        DrawText(pic, x + kSwatch + 4, y + (kSwatch - TextHeight()) / 2 + 1, e.text,
                 spec.foreground);
    };
    auto entryWidth = [](const LegendEntry &e) { return kSwatch + 4 + TextWidth(e.text); };
    if (spec.legend == kLegendLeft || spec.legend == kLegendRight) {
        int widest = 0;
        for (const LegendEntry &e : entries)
            widest = std::max(widest, entryWidth(e));
        const int width = std::min(widest + 2 * kMargin, area.width() / 2);
        const int height = static_cast<int>(entries.size()) * kLegendRow;
        const int x =
            spec.legend == kLegendRight ? area.right - width + kMargin : area.left + kMargin;
        int y = area.top + std::max(0, (area.height() - height) / 2);
        for (const LegendEntry &e : entries) {
            drawEntry(x, y, e);
            y += kLegendRow;
        }
        (spec.legend == kLegendRight ? area.right : area.left) +=
            spec.legend == kLegendRight ? -width : width;
    } else {
        int total = 0;
        for (const LegendEntry &e : entries)
            total += entryWidth(e) + kMargin * 2;
        const int y = spec.legend == kLegendTop ? area.top + 2 : area.bottom - kLegendRow;
        int x = area.left + std::max(0, (area.width() - total) / 2) + kMargin;
        for (const LegendEntry &e : entries) {
            drawEntry(x, y, e);
            x += entryWidth(e) + kMargin * 2;
        }
        (spec.legend == kLegendTop ? area.top : area.bottom) +=
            spec.legend == kLegendTop ? kLegendRow + 4 : -(kLegendRow + 4);
    }
}

void DrawPie(Picture &pic, const ChartSpec &spec, const Box &area, Probe &probe) {
    const int radius = std::min(area.width(), area.height()) / 2 - kMargin;
    if (radius <= 0)
        return;
    const int cx = area.left + area.width() / 2;
    const int cy = area.top + area.height() / 2;
    std::vector<double> ends; // cumulative fraction at each slice's end, in point order
    double total = 0;
    if (!spec.series.empty())
        for (double v : spec.series[0].values)
            total += Usable(v) && v > 0 ? v : 0;
    if (total > 0) {
        double sum = 0;
        for (double v : spec.series[0].values) {
            sum += Usable(v) && v > 0 ? v : 0;
            ends.push_back(sum / total);
        }
        // Slices run clockwise from twelve o'clock.
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x) {
                if (x * x + y * y > radius * radius)
                    continue;
                double angle = std::atan2(static_cast<double>(x), static_cast<double>(-y));
                if (angle < 0)
                    angle += 2 * kPi;
                const double fraction = angle / (2 * kPi);
                std::size_t slice = 0;
                while (slice + 1 < ends.size() && fraction >= ends[slice])
                    ++slice;
                pic.Set(cx + x, cy + y, SliceColour(spec, slice));
                probe.Check(cx + x, cy + y, cx + x + 1, cy + y + 1, 0, static_cast<int>(slice));
            }
    }
    for (int step = 0; step < 720; ++step) {
        const double a = step * kPi / 360;
        pic.Set(cx + static_cast<int>(std::lround(radius * std::sin(a))),
                cy - static_cast<int>(std::lround(radius * std::cos(a))), spec.foreground);
    }
}

std::string TickText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return buf;
}

// A step of 1, 2 or 5 times a power of ten that gives about five intervals.
double NiceStep(double range) {
    const double rough = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double m = rough / power;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * power;
}

void DrawAxes(Picture &pic, const ChartSpec &spec, const Box &area, Probe &probe) {
    const std::size_t points = PointCount(spec);
    // The value range: stacked charts stack positives up and negatives down from zero.
    double lo = 0, hi = 0;
    for (std::size_t p = 0; p < points; ++p) {
        double up = 0, down = 0;
        for (const Series &s : spec.series) {
            if (p >= s.values.size() || !Usable(s.values[p]))
                continue;
            const double v = s.values[p];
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
    const double step = NiceStep(hi - lo);
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;

    int labelWidth = 0;
    for (double v = lo; v <= hi + step / 2; v += step)
        labelWidth = std::max(labelWidth, TextWidth(TickText(v)));
    const Box plot{area.left + labelWidth + 6, area.top + TextHeight() / 2 + 2,
                   area.right - kMargin, area.bottom - TextHeight() - 6};
    if (plot.width() <= 2 || plot.height() <= 2)
        return;
    auto toY = [&](double v) {
        return plot.bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * plot.height()));
    };
    for (double v = lo; v <= hi + step / 2; v += step) {
        const int y = toY(v);
        pic.Line(plot.left + 1, y, plot.right - 1, y, kGridColour);
        pic.Line(plot.left - 3, y, plot.left, y, spec.foreground);
        const std::string t = TickText(v);
        DrawText(pic, plot.left - 5 - TextWidth(t), y - TextHeight() / 2, t, spec.foreground);
    }
    if (points == 0) {
        pic.Line(plot.left, plot.top, plot.left, plot.bottom, spec.foreground);
        return;
    }

    const double slot = static_cast<double>(plot.width()) / points;
    auto centre = [&](std::size_t p) { return plot.left + slot * (p + 0.5); };
    const int zero = toY(0);
    const std::size_t nSeries = spec.series.size();
    if (spec.type == kBar && nSeries > 0) {
        const double group = slot * 0.8, bar = group / nSeries;
        for (std::size_t s = 0; s < nSeries; ++s)
            for (std::size_t p = 0; p < spec.series[s].values.size(); ++p) {
                const double v = spec.series[s].values[p];
                if (!Usable(v))
                    continue;
                const int x0 = static_cast<int>(std::lround(centre(p) - group / 2 + s * bar));
                const int x1 = std::max(
                    x0 + 1, static_cast<int>(std::lround(centre(p) - group / 2 + (s + 1) * bar)));
                const int y = toY(v);
                probe.Check(x0, std::min(y, zero), x1, std::max(y, zero) + 1, static_cast<int>(s),
                            static_cast<int>(p));
                pic.FillRect(x0, std::min(y, zero), x1, std::max(y, zero) + 1,
                             SeriesColour(spec, s));
            }
    } else if (spec.type == kStacked) {
        const double bar = slot * 0.6;
        for (std::size_t p = 0; p < points; ++p) {
            double up = 0, down = 0;
            const int x0 = static_cast<int>(std::lround(centre(p) - bar / 2));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::lround(centre(p) + bar / 2)));
            for (std::size_t s = 0; s < nSeries; ++s) {
                if (p >= spec.series[s].values.size() || !Usable(spec.series[s].values[p]))
                    continue;
                const double v = spec.series[s].values[p];
                double &base = v >= 0 ? up : down;
                const int y0 = toY(base), y1 = toY(base + v);
                base += v;
                pic.FillRect(x0, std::min(y0, y1), x1, std::max(y0, y1) + 1, SeriesColour(spec, s));
                probe.Check(x0, std::min(y0, y1), x1, std::max(y0, y1) + 1, static_cast<int>(s),
                            static_cast<int>(p));
            }
        }
    } else if (spec.type == kArea || spec.type == kLine) {
        for (std::size_t s = 0; s < nSeries; ++s) {
            const std::vector<double> &values = spec.series[s].values;
            const Colour c = SeriesColour(spec, s);
            for (std::size_t p = 0; p < values.size(); ++p) {
                if (!Usable(values[p]))
                    continue;
                const int x = static_cast<int>(std::lround(centre(p)));
                const int y = toY(values[p]);
                const bool next = p + 1 < values.size() && Usable(values[p + 1]);
                if (spec.type == kArea) {
                    // Fill each column between the zero line and the segment to the next point.
                    const int xEnd = next ? static_cast<int>(std::lround(centre(p + 1))) : x;
                    const int yEnd = next ? toY(values[p + 1]) : y;
                    for (int col = x; col <= xEnd; ++col) {
                        const int yc = xEnd == x ? y : y + (yEnd - y) * (col - x) / (xEnd - x);
                        pic.FillRect(col, std::min(yc, zero), col + 1, std::max(yc, zero) + 1, c);
                        // A column belongs to the nearer of the two points it joins.
                        const int owner = xEnd > x && col - x > (xEnd - x) / 2 ? 1 : 0;
                        probe.Check(col, std::min(yc, zero), col + 1, std::max(yc, zero) + 1,
                                    static_cast<int>(s), static_cast<int>(p) + owner);
                    }
                } else {
                    if (next)
                        pic.Line(x, y, static_cast<int>(std::lround(centre(p + 1))),
                                 toY(values[p + 1]), c, 2);
                    pic.FillRect(x - 2, y - 2, x + 3, y + 3, c);
                    probe.Check(x - 2, y - 2, x + 3, y + 3, static_cast<int>(s),
                                static_cast<int>(p));
                }
            }
        }
    }

    pic.Line(plot.left, plot.top, plot.left, plot.bottom, spec.foreground);
    pic.Line(plot.left, zero, plot.right, zero, spec.foreground);
    int lastRight = plot.left - kMargin;
    for (std::size_t p = 0; p < points; ++p) {
        const std::string t = PointLabel(spec, p);
        const int x = static_cast<int>(std::lround(centre(p))) - TextWidth(t) / 2;
        if (x <= lastRight)
            continue; // labels that would overlap their neighbour are left out
        DrawText(pic, x, plot.bottom + 4, t, spec.foreground);
        lastRight = x + TextWidth(t) + 3;
    }
}

Picture DrawProbed(const ChartSpec &spec, int width, int height, Probe &probe) {
    Picture pic(width, height, spec.background);
    if (pic.empty())
        return pic;
    Box area{kMargin, kMargin, width - kMargin, height - kMargin};
    if (!spec.title.empty()) {
        const int scale = TextWidth(spec.title, 2) <= area.width() ? 2 : 1;
        DrawText(pic, area.left + std::max(0, (area.width() - TextWidth(spec.title, scale)) / 2),
                 area.top, spec.title, spec.foreground, scale);
        area.top += TextHeight(scale) + kMargin;
    }
    DrawLegend(pic, spec, area);
    if (area.width() <= 0 || area.height() <= 0)
        return pic;
    if (spec.type == kPie)
        DrawPie(pic, spec, area, probe);
    else
        DrawAxes(pic, spec, area, probe);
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
