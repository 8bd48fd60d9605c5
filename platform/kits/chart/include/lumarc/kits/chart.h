// The chart kit's drawing core: a chart described as data is drawn into a 24-bit picture, which
// can be written as a BMP or JPEG file. No window system is involved, so any library may use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumarc::kits::chart {

// Colours are 0x00BBGGRR, as the window system's COLORREF.
using Colour = std::uint32_t;
// A series or slice without its own colour takes the next one of the built-in palette.
constexpr Colour kAutoColour = 0xFFFFFFFFu;

enum ChartType { kLine = 1, kBar = 2, kPie = 3, kStacked = 4, kArea = 5 };

enum LegendPosition {
    kLegendNone = 0,
    kLegendRight = 1,
    kLegendBottom = 2,
    kLegendLeft = 3,
    kLegendTop = 4
};

struct Series {
    std::string label;
    std::vector<double> values;
    Colour colour = kAutoColour;
};

// How a chart looks beyond its data and title: everything a person can choose for a chart's
// display. The defaults draw the kit's plain chart: no footer, flat, light value grid lines,
// square markers on lines, in colour, on the chart's background.
struct ChartDisplay {
    bool showHeader = true; // the title line
    bool showFooter = false;
    std::string footer;
    std::string xAxisTitle;     // category axis
    std::string yAxisTitle;     // value axis
    bool threeD = false;        // bars, stacked bars and pies get a darker depth face
    int depth = 10;             // 3D depth, percent of the plot's width (0..100)
    int inclination = 20;       // 3D view from above, degrees (0..90): the face's upward slant
    int rotation = 20;          // 3D view from the side, degrees (0..90): the face's sideways slant
    bool xGrid = false;         // lines across the category axis: between bars, through line points
    bool yGrid = true;          // lines across the value axis at each tick
    bool inverted = false;      // categories run down the left side, values along the bottom
    int clusterWidth = 80;      // percent of a point's slot that its bars take (stacked: 3/4 of it)
    int clusterOverlap = 100;   // 100 bars side by side, above 100 gaps between them (150: half a
                                // bar), below 100 they overlap (0: one over the other)
    bool markers = true;        // line charts: a marker at each point
    int markerType = 0;         // 0 square, 1 diamond, 2 triangle, 3 circle, 4 plus, 5 cross
    bool colour = true;         // false: each series (slice) a different shade of grey
    bool rotateXLabels = false; // category labels written downwards
    bool annotations = false;   // the value written at each bar, point or slice
    int border = 0;             // 0 none, else a frame of borderWidth pixels around the chart
    int borderWidth = 1;
    // kAutoColour: the chart's background.
    Colour graphBackground = kAutoColour; // inside the border, around the plot
    Colour dataArea = kAutoColour;        // the plot itself, within the axes
};

struct ChartSpec {
    int type = kBar;
    std::string title;
    std::vector<std::string> pointLabels;
    std::vector<Series> series;
    LegendPosition legend = kLegendRight;
    Colour background = 0x00FFFFFF;
    Colour foreground = 0x00000000; // axes, ticks and text
    // Pie slices follow the points of the first series; these colour them (kAutoColour allowed).
    std::vector<Colour> sliceColours;
    ChartDisplay display;
};

// The colour the palette gives to series (or slice) `index` when it has none of its own.
Colour PaletteColour(std::size_t index);

// A top-down 24-bit picture.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height, Colour fill = 0x00FFFFFF);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Outside the picture reads give 0 and writes are dropped, so drawing needs no clipping.
    Colour At(int x, int y) const;
    void Set(int x, int y, Colour c);
    void FillRect(int left, int top, int right, int bottom, Colour c); // right/bottom exclusive
    void Line(int x0, int y0, int x1, int y1, Colour c, int thickness = 1);

    // Rows top to bottom, each pixel as red, green, blue bytes.
    const std::vector<std::uint8_t> &rgb() const { return rgb_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgb_;
};

// The built-in text face: a 5x7 cell font drawn at an integer scale (cell 6x8 per scale step).
int TextWidth(const std::string &text, int scale = 1);
int TextHeight(int scale = 1);
void DrawText(Picture &picture, int x, int y, const std::string &text, Colour c, int scale = 1);
// Text written downwards, one character under the other, for titles and labels along a side.
int TextDownHeight(const std::string &text, int scale = 1);
void DrawTextDown(Picture &picture, int x, int y, const std::string &text, Colour c, int scale = 1);

// Draws the whole chart (title, legend, axes with ticks and labels, and the data) into a new
// picture. A width or height below 1 gives an empty picture.
Picture Draw(const ChartSpec &spec, int width, int height);

// What the chart drawn at that size shows at pixel (x, y): the series and point of a bar, stacked
// segment, area column or line marker, or (series 0) the slice of a pie. False for anything
// else (background, axes, texts, legend).
bool HitTest(const ChartSpec &spec, int width, int height, int x, int y, int &series, int &point);
// A pixel where the chart drawn at that size shows point `point` of series `series` (a pie:
// series 0 and the slice), one that HitTest answers with them. False when nothing of it shows.
bool FindPoint(const ChartSpec &spec, int width, int height, int series, int point, int &x, int &y);

// The bytes of the picture as an uncompressed bottom-up 24-bit BMP file ("" for an empty
// picture); without its 14-byte file header they are the device-independent bitmap a
// clipboard holds.
std::string EncodeBmp(const Picture &picture);
// Writes the picture as an uncompressed bottom-up 24-bit BMP. False when the picture is empty
// or the file cannot be written.
bool WriteBmp(const Picture &picture, const std::string &path);
// Writes the picture as a baseline JFIF file; quality 1..100 (clamped).
bool WriteJpeg(const Picture &picture, const std::string &path, int quality = 90);
// The same within `maxBytes` (0: no bound): a file that would be longer stops before its first
// byte past the bound (TooLarge; the caller drops what was written).
enum class Written { Yes, No, TooLarge };
Written WriteJpegWithin(const Picture &picture, const std::string &path, std::int64_t maxBytes,
                        int quality = 90);

// The bytes a picture of that size holds (0 for an empty one), known before it is drawn.
std::int64_t PictureBytes(int width, int height);

} // namespace lumarc::kits::chart
