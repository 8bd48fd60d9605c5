// The picture every chart is drawn into: plain pixel storage with the few primitives the chart
// drawing needs (points, filled rectangles, thick lines).
#include "lumarc/kits/chart.h"

#include <algorithm>
#include <cstdlib>

namespace lumarc::kits::chart {

namespace {
// Keeps a picture as three bytes a pixel, rows from the top down, and draws on it with clipping.
// Set and FillRect drop whatever lies outside the picture, so Line, which draws through those two,
// may be given points beyond the edges. A colour holds red in its lowest byte, then green, then
// blue: 0x000000FF is pure red.
const Colour kPalette[] = {
    0x00B47814, // blue
    0x000E7FFF, // orange
    0x002CA02C, // green
    0x002827D6, // red
    0x00BD6794, // purple
    0x004B568C, // brown
    0x00C277E3, // pink
    0x007F7F7F, // grey
    0x0022BDBC, // olive
    0x00CFBE17, // cyan
};
} // namespace

Colour PaletteColour(std::size_t index) {
    // The index wraps: with ten colours, index 10 gives the first one again.
    return kPalette[index % (sizeof(kPalette) / sizeof(kPalette[0]))];
}

Picture::Picture(int width, int height, Colour fill) {
    if (width <= 0 || height <= 0)
        return;
    // FillRect clips against these two, so they must be set, and rgb_ sized, before it runs.
    width_ = width;
    height_ = height;
    rgb_.resize(static_cast<std::size_t>(width) * height * 3);
    FillRect(0, 0, width, height, fill);
}

Colour Picture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const std::uint8_t *p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return Colour(p[0]) | (Colour(p[1]) << 8) | (Colour(p[2]) << 16);
}

void Picture::Set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::uint8_t *p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    p[0] = c & 0xFF;
    p[1] = (c >> 8) & 0xFF;
    p[2] = (c >> 16) & 0xFF;
}

void Picture::FillRect(int left, int top, int right, int bottom, Colour c) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            Set(x, y, c);
}

void Picture::Line(int x0, int y0, int x1, int y1, Colour c, int thickness) {
    // Bresenham; thickness grows a square pen around each point.
    const int before = (thickness - 1) / 2;
    // A thickness of 4 gives before 1 and after 3: the pen covers x0 - 1 to x0 + 2, with the odd
    // pixel to the right and below.
    const int after = thickness - before;
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (thickness <= 1)
            Set(x0, y0, c);
        else
            FillRect(x0 - before, y0 - before, x0 + after, y0 + after, c);
        // Tested after drawing, so both ends are drawn and a line of one point still shows.
        if (x0 == x1 && y0 == y1)
            break;
        // Taken before err changes, so one round can step in x and in y.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace lumarc::kits::chart
