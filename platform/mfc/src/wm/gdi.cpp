// Recording device contexts: the mapping state of each context, the fixed devices (screen and
// printer), GDI objects, the drawing calls recorded on windows and print jobs, and painting.
#include "window_manager.h"

#include <winbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

namespace lumarc::mfc::wm {

namespace {

constexpr int kScreenDpi = 96;
// At 600 dpi the printable area is 8 by 10.6 inches on a sheet of 8.5 by 11 inches, which leaves
// margins of 150 and 120 pixels on each side.
constexpr int kPrinterDpi = 600;
constexpr int kPrinterWidth = 4800;
constexpr int kPrinterHeight = 6360;
constexpr int kPrinterPhysicalWidth = 5100;
constexpr int kPrinterPhysicalHeight = 6600;
// The one font: a character is 7 by 16 pixels at 96 dpi.
constexpr int kSimpleRegion = 2;

// The kind decides where Record sends a drawing call: to the window, to the open printer page, or
// nowhere for Screen and Memory. It also selects the resolution and the size reported.
enum class Kind { Screen, Window, Memory, Printer };
enum class ObjectKind { Brush, Pen, Font, Bitmap };

// Of the four structures, the one matching kind carries the data; the others stay zeroed.
struct GdiObject {
    ObjectKind kind = ObjectKind::Brush;
    bool stock = false;
    LOGBRUSH brush{};
    LOGPEN pen{};
    LOGFONTW font{};
    BITMAP bitmap{};
};

// Everything SaveDC and RestoreDC copy as one value. The extents serve as divisors in the mapping
// functions, so they must never become zero; the setters refuse zero and FixIsotropic replaces a
// shrunken zero by 1 or -1.
struct DcState {
    int mapMode = MM_TEXT;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backColor = RGB(255, 255, 255);
    int backMode = OPAQUE;
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    // Held in logical units, as given to MoveToEx and LineTo.
    POINT current{0, 0};
};

// State of one HDC. The job collects finished pages, while page holds the records of the page
// still open; EndPage moves one into the other.
struct DeviceContext {
    Kind kind = Kind::Screen;
    HWND window = nullptr;
    DcState state;
    std::vector<DcState> saved;
    bool inDocument = false;
    bool inPage = false;
    PrintJob job;
    PrintedPage page;
};

// The lock guards the table's members. Lookups return shared pointers, so an entry erased by one
// caller stays alive for another that is still using it.
struct GdiTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<DeviceContext>> contexts;
    std::map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // Both counters only move up, in steps of 4, so a deleted handle is not handed to a later
    // object. Stock handles lie below the object range: index 17, DEFAULT_GUI_FONT, is 0x4F000044.
    uintptr_t nextContext = 0x60000000;
    uintptr_t nextObject = 0x50000000;
    std::vector<PrintJob> spool;
    BYTE systemCharSet = ANSI_CHARSET;
};

// The table is allocated once and never destroyed, so contexts and objects can still be released
// while static destructors run.
GdiTable &Gdi() {
    static GdiTable *table = new GdiTable;
    return *table;
}

LOGFONTW MakeFont(LONG height, LONG weight, BYTE charSet, const wchar_t *face) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = charSet;
    // Copying one character less than the array holds leaves the last one at the zero set above,
    // so a long name is cut but still terminated.
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

// Stock objects have fixed handles just above the object range's base.
HGDIOBJ StockHandle(int index) { return reinterpret_cast<HGDIOBJ>(0x4F000000 + index * 4); }

// Builds the object for a stock index without touching the table or its lock, because FindObject
// calls it with the lock held. An index without a case, such as DEFAULT_PALETTE, gives null.
std::shared_ptr<GdiObject> MakeStock(int index, BYTE charSet) {
    auto object = std::make_shared<GdiObject>();
    object->stock = true;
    auto brush = [&](UINT style, COLORREF colour) {
        object->kind = ObjectKind::Brush;
        object->brush = LOGBRUSH{style, colour, 0};
    };
    auto pen = [&](UINT style, COLORREF colour) {
        object->kind = ObjectKind::Pen;
        object->pen = LOGPEN{style, POINT{1, 0}, colour};
    };
    auto font = [&](LONG height, LONG weight, const wchar_t *face) {
        object->kind = ObjectKind::Font;
        object->font = MakeFont(height, weight, charSet, face);
    };
    switch (index) {
    case WHITE_BRUSH:
        brush(BS_SOLID, RGB(255, 255, 255));
        break;
    case LTGRAY_BRUSH:
        brush(BS_SOLID, RGB(192, 192, 192));
        break;
    case GRAY_BRUSH:
        brush(BS_SOLID, RGB(128, 128, 128));
        break;
    case DKGRAY_BRUSH:
        brush(BS_SOLID, RGB(64, 64, 64));
        break;
    case BLACK_BRUSH:
        brush(BS_SOLID, RGB(0, 0, 0));
        break;
    case NULL_BRUSH:
        brush(BS_NULL, 0);
        break;
    case WHITE_PEN:
        pen(PS_SOLID, RGB(255, 255, 255));
        break;
    case BLACK_PEN:
        pen(PS_SOLID, RGB(0, 0, 0));
        break;
    case NULL_PEN:
        pen(PS_NULL, 0);
        break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        font(kCharHeight, FW_NORMAL, L"Courier");
        break;
    case ANSI_VAR_FONT:
        // A negative height asks for the height of the characters, a positive one for that of the
        // whole cell.
        font(-11, FW_NORMAL, L"MS Sans Serif");
        break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        font(kCharHeight, FW_BOLD, L"System");
        break;
    case DEFAULT_GUI_FONT:
        font(-11, FW_NORMAL, L"MS Shell Dlg");
        break;
    default:
        return nullptr;
    }
    return object;
}

// Finds a created or a stock object by its handle; null and unknown handles give null. The lock is
// held from the search to the insertion, so two threads asking for the same stock object get the
// same one.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    auto found = table.objects.find(value);
    if (found != table.objects.end())
        return found->second;
    // Stock objects come to life on first use.
    for (int index = 0; index <= DEFAULT_GUI_FONT; ++index) {
        // The handle is compared with that of each stock index, which avoids working an index back
        // out of an arbitrary value.
        if (StockHandle(index) != handle)
            continue;
        std::shared_ptr<GdiObject> stock = MakeStock(index, table.systemCharSet);
        if (stock != nullptr)
            table.objects[value] = stock;
        return stock;
    }
    return nullptr;
}

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = table.nextObject;
    table.nextObject += 4;
    table.objects[value] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(value);
}

// Resolves a handle for nearly every drawing call below. A failure sets ERROR_INVALID_HANDLE, so
// the callers need only return their own failure value.
std::shared_ptr<DeviceContext> FindContext(HDC dc) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.contexts.find(reinterpret_cast<uintptr_t>(dc));
    if (found == table.contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

// The new context starts with a white brush, a black pen and the system font, stored as bare
// handles; the objects behind them are created when first looked up. The caller must give the
// handle back through ReleaseDC, DeleteDC or EndPaint, or the entry stays in the table.
HDC AddContext(Kind kind, HWND window) {
    auto context = std::make_shared<DeviceContext>();
    context->kind = kind;
    context->window = window;
    context->state.brush = StockHandle(WHITE_BRUSH);
    context->state.pen = StockHandle(BLACK_PEN);
    context->state.font = StockHandle(SYSTEM_FONT);
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = table.nextContext;
    table.nextContext += 4;
    table.contexts[value] = std::move(context);
    return reinterpret_cast<HDC>(value);
}

void RemoveContext(HDC dc) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    table.contexts.erase(reinterpret_cast<uintptr_t>(dc));
}

void SpoolJob(PrintJob job) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    table.spool.push_back(std::move(job));
}

// The common end of the drawing and state calls. Arguments are kept as the caller gave them, in
// logical units, so a reader needs the recorded mapping calls to place them on the device.
void Record(DeviceContext &context, const char *operation, std::vector<long> arguments,
            std::wstring text = std::wstring()) {
    DrawRecord record{operation, std::move(arguments), std::move(text)};
    switch (context.kind) {
    case Kind::Window:
        AppendDrawing(context.window, std::move(record));
        break;
    case Kind::Printer:
        // Between pages there is nothing to append to, so printer calls made before StartPage or
        // after EndPage still change the context's state but leave no record.
        if (context.inPage)
            context.page.records.push_back(std::move(record));
        break;
    default:
        break;
    }
}

int Dpi(const DeviceContext &context) {
    return context.kind == Kind::Printer ? kPrinterDpi : kScreenDpi;
}

// Division rounding half up, as the device mapping of Windows does.
long long RoundDivide(long long numerator, long long denominator) {
    // Moving the sign to the numerator leaves a positive divisor, which the rounding below relies
    // on.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Computes the floor of n/d + 1/2 as (2n + d) / (2d). Integer division cuts towards zero, so a
    // negative value needs its own branch to round down. 5/2 gives 12/4 = 3, and -5/2 gives -((8 +
    // 3) / 4) = -2.
    long long twice = 2 * numerator + denominator;
    long long divisor = 2 * denominator;
    return twice >= 0 ? twice / divisor : -((-twice + divisor - 1) / divisor);
}

// Maps one coordinate: subtract the window origin, scale by viewport over window extent, add the
// viewport origin. In MM_LOMETRIC on the screen, y = 100 becomes 100 * -96 / 254 = -37.8, so -38.
// The product is formed in 64 bits because two LONG values can overflow 32.
LONG ToDevice(LONG value, LONG windowOrigin, LONG windowExtent, LONG viewportExtent,
              LONG viewportOrigin) {
    return static_cast<LONG>(
        RoundDivide(static_cast<long long>(value - windowOrigin) * viewportExtent, windowExtent) +
        viewportOrigin);
}

// The inverse of ToDevice, with the parameters in the same order. Rounding happens both ways, so a
// round trip may be off where several logical units share a pixel.
LONG ToLogical(LONG value, LONG windowOrigin, LONG windowExtent, LONG viewportExtent,
               LONG viewportOrigin) {
    return static_cast<LONG>(
        RoundDivide(static_cast<long long>(value - viewportOrigin) * windowExtent, viewportExtent) +
        windowOrigin);
}

// In MM_ISOTROPIC a logical unit is as wide as it is high: the larger viewport extent shrinks.
void FixIsotropic(DcState &state) {
    // Compares pixels per logical unit on each axis without their signs. Window 100 by 100 with
    // viewport 200 by 100 gives scales 2 and 1, so the viewport width becomes 100. The shrunken
    // extent replaces the one asked for, so order matters: viewport 200 by 100 set over a 1 by 1
    // window becomes 100 by 100, and a later window of 200 by 100 makes it 100 by 50, while
    // setting the window first keeps 200 by 100.
    double xScale = std::fabs(static_cast<double>(state.viewportExt.cx) / state.windowExt.cx);
    double yScale = std::fabs(static_cast<double>(state.viewportExt.cy) / state.windowExt.cy);
    if (xScale > yScale) {
        // The sign is noted before scaling because an extent rounded to zero has lost it, and with
        // it the direction of the axis.
        LONG sign = state.viewportExt.cx >= 0 ? 1 : -1;
        state.viewportExt.cx =
            static_cast<LONG>(std::floor(state.viewportExt.cx * (yScale / xScale) + 0.5));
        if (state.viewportExt.cx == 0)
            state.viewportExt.cx = sign;
    } else if (yScale > xScale) {
        LONG sign = state.viewportExt.cy >= 0 ? 1 : -1;
        state.viewportExt.cy =
            static_cast<LONG>(std::floor(state.viewportExt.cy * (xScale / yScale) + 0.5));
        if (state.viewportExt.cy == 0)
            state.viewportExt.cy = sign;
    }
}

bool ExtentsAdjustable(const DcState &state) {
    return state.mapMode == MM_ISOTROPIC || state.mapMode == MM_ANISOTROPIC;
}

// Gives the character cell in device pixels. Stock fonts, fonts of height 0 and handles that no
// longer resolve use the fixed cell scaled to the resolution: on the printer 16 * 600 / 96 = 100
// high and 100 * 7 / 16 = 43.75, so 44 wide. Neither side goes below 1.
SIZE CharacterCell(const DeviceContext &context) {
    int dpi = Dpi(context);
    LONG height = MulDiv(kCharHeight, dpi, kScreenDpi);
    std::shared_ptr<GdiObject> font = FindObject(context.state.font);
    if (font != nullptr && font->kind == ObjectKind::Font && font->font.lfHeight != 0 &&
        !font->stock) {
        // A font's height is in logical units; the cell keeps the fixed proportions.
        const DcState &state = context.state;
        // The absolute value covers both a negative font height and a mapping mode whose y axis
        // points up.
        height = std::abs(static_cast<LONG>(
            RoundDivide(static_cast<long long>(font->font.lfHeight) * state.viewportExt.cy,
                        state.windowExt.cy)));
        height = std::max<LONG>(height, 1);
    }
    LONG width = std::max<LONG>(1, static_cast<LONG>(RoundDivide(
                                       static_cast<long long>(height) * kCharWidth, kCharHeight)));
    return SIZE{width, height};
}

// Converts a width and height, not a position, so the origins play no part and the signs of the
// extents are dropped.
SIZE DeviceToLogicalSize(const DcState &state, SIZE size) {
    return SIZE{static_cast<LONG>(std::abs(RoundDivide(
                    static_cast<long long>(size.cx) * state.windowExt.cx, state.viewportExt.cx))),
                static_cast<LONG>(std::abs(RoundDivide(
                    static_cast<long long>(size.cy) * state.windowExt.cy, state.viewportExt.cy)))};
}

COLORREF BrushColour(HBRUSH brush) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // (HBRUSH)(COLOR_xxx + 1) names a system colour.
    if (value > 0 && value <= 31)
        return GetSysColor(static_cast<int>(value - 1));
    std::shared_ptr<GdiObject> object = FindObject(reinterpret_cast<HGDIOBJ>(brush));
    if (object == nullptr || object->kind != ObjectKind::Brush)
        return CLR_INVALID;
    // A pattern brush was stored with colour 0, so it reports 0 here as well.
    return object->brush.lbColor;
}

std::vector<long> RectArguments(const RECT &rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

// Adds to the end of the window's list, so the records keep the order of the calls. Drawing for a
// window that no longer exists is dropped silently.
void AppendDrawing(HWND handle, DrawRecord record) {
    if (std::shared_ptr<Window> window = Find(handle))
        window->drawing.push_back(std::move(record));
}

// Marks the job before its document starts: StartDocW carries the flag into the new job, while
// EndDoc and AbortDoc clear it, so each document needs its own mark.
void MarkPreview(HDC dc) {
    if (std::shared_ptr<DeviceContext> context = FindContext(dc))
        context->job.preview = true;
}

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

namespace lumarc::mfc {

// Returns a copy, which later painting does not change; an unknown window gives an empty list.
std::vector<DrawRecord> GetWindowDrawing(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window == nullptr ? std::vector<DrawRecord>() : window->drawing;
}

void ClearWindowDrawing(HWND handle) {
    if (std::shared_ptr<Window> window = Find(handle))
        window->drawing.clear();
}

std::vector<PrintJob> TakePrintJobs() {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    std::vector<PrintJob> jobs;
    // Swapping empties the spool while the lock is held, so each job is handed out once.
    jobs.swap(table.spool);
    return jobs;
}

void SetSystemCharSet(BYTE charSet) {
    GdiTable &table = Gdi();
    std::lock_guard<std::mutex> lock(table.lock);
    table.systemCharSet = charSet;
    // Corrects the stock fonts that already exist; those not yet created pick up the new value in
    // MakeStock. Fonts made by the program keep their own character set.
    for (auto &entry : table.objects) {
        if (entry.second->stock && entry.second->kind == ObjectKind::Font)
            entry.second->font.lfCharSet = charSet;
    }
}

} // namespace lumarc::mfc

extern "C" {

// Rounds halves away from zero, unlike RoundDivide: -5 * 1 / 2 gives -3 here and -2 there. A zero
// denominator or a result that does not fit returns -1, which can also be a genuine result.
int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    long long product = static_cast<long long>(number) * numerator;
    long long divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Half the divisor is added in the direction of the sign, since the division then cuts towards
    // zero.
    long long result =
        product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor;
    if (result > INT32_MAX || result < -INT32_MAX)
        return -1;
    return static_cast<int>(result);
}

// The driver, device and settings are ignored; there is one printer, and the call yields a context
// for it.
HDC WINAPI CreateDCW(LPCWSTR, LPCWSTR, LPCWSTR, const void *) {
    return AddContext(Kind::Printer, nullptr);
}

HDC WINAPI CreateCompatibleDC(HDC) { return AddContext(Kind::Memory, nullptr); }

BOOL WINAPI DeleteDC(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    // The document has to be aborted while the handle still resolves, because AbortDoc looks it up
    // again. This way the unfinished job still reaches the spool, marked as not completed.
    if (context->inDocument)
        AbortDoc(dc);
    RemoveContext(dc);
    return TRUE;
}

// Answers from the fixed devices; window and memory contexts report the values of the screen. An
// unknown index gives 0, the same as a bad handle.
int WINAPI GetDeviceCaps(HDC dc, int index) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return 0;
    bool printer = context->kind == Kind::Printer;
    int width = printer ? kPrinterWidth : kScreenWidth;
    int height = printer ? kPrinterHeight : kScreenHeight;
    int dpi = Dpi(*context);
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        // Pixels to millimetres at 25.4 per inch, both factors times ten to stay in whole numbers:
        // the printer's width is 4800 * 254 / 6000 = 203.2, so 203.
        return MulDiv(width, 254, dpi * 10);
    case VERTSIZE:
        return MulDiv(height, 254, dpi * 10);
    case HORZRES:
        return width;
    case VERTRES:
        return height;
    case BITSPIXEL:
        return printer ? 24 : 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi;
    case PHYSICALWIDTH:
        return printer ? kPrinterPhysicalWidth : 0;
    case PHYSICALHEIGHT:
        return printer ? kPrinterPhysicalHeight : 0;
    case PHYSICALOFFSETX:
        // The unprintable margin is split evenly between opposite edges.
        return printer ? (kPrinterPhysicalWidth - kPrinterWidth) / 2 : 0;
    case PHYSICALOFFSETY:
        return printer ? (kPrinterPhysicalHeight - kPrinterHeight) / 2 : 0;
    default:
        return 0;
    }
}

// Returns the new depth of the stack, which is the number RestoreDC accepts for this level; the
// first save gives 1.
int WINAPI SaveDC(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return 0;
    context->saved.push_back(context->state);
    return static_cast<int>(context->saved.size());
}

BOOL WINAPI RestoreDC(HDC dc, int savedDC) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || context->saved.empty())
        return FALSE;
    int count = static_cast<int>(context->saved.size());
    // A negative number counts back from the latest save. With three saved levels, -1 means level
    // 3 and -2 means level 2, while 0 and -4 fall outside the range and are refused.
    int target = savedDC < 0 ? count + savedDC + 1 : savedDC;
    if (target < 1 || target > count)
        return FALSE;
    context->state = context->saved[static_cast<size_t>(target - 1)];
    // The restored level and those above it are gone, so the same number cannot be restored twice
    // without another save.
    context->saved.resize(static_cast<size_t>(target - 1));
    return TRUE;
}

// Sets the extents the mode implies and leaves both origins as they are. MM_ANISOTROPIC keeps the
// current extents as a starting point, and MM_ISOTROPIC does too after evening out the scales.
int WINAPI SetMapMode(HDC dc, int mode) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    DcState &state = context->state;
    int previous = state.mapMode;
    int dpi = Dpi(*context);
    // Logical units per inch of the fixed-scale modes; y grows upwards in them.
    int unitsPerInch = 0;
    switch (mode) {
    case MM_TEXT:
        state.windowExt = SIZE{1, 1};
        state.viewportExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC:
        unitsPerInch = 254;
        break;
    case MM_HIMETRIC:
        unitsPerInch = 2540;
        break;
    case MM_LOENGLISH:
        unitsPerInch = 100;
        break;
    case MM_HIENGLISH:
        unitsPerInch = 1000;
        break;
    case MM_TWIPS:
        unitsPerInch = 1440;
        break;
    default:
        break;
    }
    if (unitsPerInch != 0) {
        // One inch of logical units maps to one inch of pixels, so the same numbers give the same
        // physical size on both devices. The negative height turns the y axis upwards.
        state.windowExt = SIZE{unitsPerInch, unitsPerInch};
        state.viewportExt = SIZE{dpi, -dpi};
    }
    state.mapMode = mode;
    if (mode == MM_ISOTROPIC)
        FixIsotropic(state);
    Record(*context, "SetMapMode", {mode});
    return previous;
}

int WINAPI GetMapMode(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    return context == nullptr ? 0 : context->state.mapMode;
}

// The old extent is written out before the checks, so the caller receives it even when nothing
// changes.
BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    DcState &state = context->state;
    if (previous != nullptr)
        *previous = state.windowExt;
    // In the fixed-scale modes and MM_TEXT the request is ignored but counts as success.
    if (!ExtentsAdjustable(state))
        return TRUE;
    // A zero extent would later be a divisor.
    if (x == 0 || y == 0)
        return FALSE;
    state.windowExt = SIZE{x, y};
    // Changing the window extent can also shrink the viewport extent, which keeps the units
    // square.
    if (state.mapMode == MM_ISOTROPIC)
        FixIsotropic(state);
    Record(*context, "SetWindowExt", {x, y});
    return TRUE;
}

BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE size) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || size == nullptr)
        return FALSE;
    *size = context->state.windowExt;
    return TRUE;
}

BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    DcState &state = context->state;
    if (previous != nullptr)
        *previous = state.viewportExt;
    if (!ExtentsAdjustable(state))
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    state.viewportExt = SIZE{x, y};
    // The record below holds the extent asked for, while GetViewportExtEx returns the one left
    // after this adjustment. A request of 200 by 100 over a square window is recorded as such but
    // read back as 100 by 100.
    if (state.mapMode == MM_ISOTROPIC)
        FixIsotropic(state);
    Record(*context, "SetViewportExt", {x, y});
    return TRUE;
}

BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE size) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || size == nullptr)
        return FALSE;
    *size = context->state.viewportExt;
    return TRUE;
}

BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = context->state.windowOrg;
    // The logical point that lands on the viewport origin; it moves without regard to the mapping
    // mode.
    context->state.windowOrg = POINT{x, y};
    Record(*context, "SetWindowOrg", {x, y});
    return TRUE;
}

BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT point) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || point == nullptr)
        return FALSE;
    *point = context->state.windowOrg;
    return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = context->state.viewportOrg;
    context->state.viewportOrg = POINT{x, y};
    Record(*context, "SetViewportOrg", {x, y});
    return TRUE;
}

BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT point) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || point == nullptr)
        return FALSE;
    *point = context->state.viewportOrg;
    return TRUE;
}

BOOL WINAPI OffsetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    POINT origin = context->state.viewportOrg;
    // Going through the setter records the resulting absolute origin, not the offset, and leaves
    // the setter to fill in previous.
    return SetViewportOrgEx(dc, origin.x + x, origin.y + y, previous);
}

BOOL WINAPI OffsetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    POINT origin = context->state.windowOrg;
    return SetWindowOrgEx(dc, origin.x + x, origin.y + y, previous);
}

// Converts the points in place. A null array is accepted when the count is zero or less, since the
// loop then does nothing.
BOOL WINAPI LPtoDP(HDC dc, LPPOINT points, int count) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || (points == nullptr && count > 0))
        return FALSE;
    const DcState &state = context->state;
    for (int i = 0; i < count; ++i) {
        points[i].x = ToDevice(points[i].x, state.windowOrg.x, state.windowExt.cx,
                               state.viewportExt.cx, state.viewportOrg.x);
        points[i].y = ToDevice(points[i].y, state.windowOrg.y, state.windowExt.cy,
                               state.viewportExt.cy, state.viewportOrg.y);
    }
    return TRUE;
}

BOOL WINAPI DPtoLP(HDC dc, LPPOINT points, int count) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || (points == nullptr && count > 0))
        return FALSE;
    const DcState &state = context->state;
    for (int i = 0; i < count; ++i) {
        points[i].x = ToLogical(points[i].x, state.windowOrg.x, state.windowExt.cx,
                                state.viewportExt.cx, state.viewportOrg.x);
        points[i].y = ToLogical(points[i].y, state.windowOrg.y, state.windowExt.cy,
                                state.viewportExt.cy, state.viewportOrg.y);
    }
    return TRUE;
}

// The count rules, not a terminating zero, so the text must hold at least that many characters. A
// negative count is treated as zero and records an empty string.
BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || (text == nullptr && count > 0))
        return FALSE;
    Record(*context, "TextOut", {x, y},
           std::wstring(text == nullptr ? L"" : text, static_cast<size_t>(std::max(count, 0))));
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = context->state.current;
    context->state.current = POINT{x, y};
    Record(*context, "MoveTo", {x, y});
    return TRUE;
}

BOOL WINAPI LineTo(HDC dc, int x, int y) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    // The end of the line becomes the start of the next one. The record holds just this end point,
    // so a reader follows the earlier MoveTo and LineTo records to find where the line began.
    context->state.current = POINT{x, y};
    Record(*context, "LineTo", {x, y});
    return TRUE;
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    Record(*context, "Rectangle", {left, top, right, bottom});
    return TRUE;
}

BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    Record(*context, "Ellipse", {left, top, right, bottom});
    return TRUE;
}

BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return FALSE;
    // The rectangle is not resolved against the selected brush; the earlier SelectObject record
    // tells which brush applied.
    Record(*context, "PatBlt", {x, y, width, height, static_cast<long>(rop)});
    return TRUE;
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return CLR_INVALID;
    Record(*context, "SetPixel", {x, y, static_cast<long>(color)});
    return color;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return CLR_INVALID;
    COLORREF previous = context->state.textColor;
    context->state.textColor = color;
    Record(*context, "SetTextColor", {static_cast<long>(color)});
    return previous;
}

COLORREF WINAPI GetTextColor(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    return context == nullptr ? CLR_INVALID : context->state.textColor;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return CLR_INVALID;
    COLORREF previous = context->state.backColor;
    context->state.backColor = color;
    Record(*context, "SetBkColor", {static_cast<long>(color)});
    return previous;
}

COLORREF WINAPI GetBkColor(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    return context == nullptr ? CLR_INVALID : context->state.backColor;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    // Zero is neither of the two modes, so it can serve as the failure value.
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = context->state.backMode;
    context->state.backMode = mode;
    Record(*context, "SetBkMode", {mode});
    return previous;
}

int WINAPI GetBkMode(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    return context == nullptr ? 0 : context->state.backMode;
}

// The rectangle goes into the record alone; GetClipBox answers from the size of the device or the
// client area.
int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr)
        return 0;
    Record(*context, "IntersectClipRect", {left, top, right, bottom});
    return kSimpleRegion;
}

int WINAPI GetClipBox(HDC dc, LPRECT rect) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || rect == nullptr)
        return 0;
    RECT device{0, 0, kScreenWidth, kScreenHeight};
    if (context->kind == Kind::Printer)
        device = RECT{0, 0, kPrinterWidth, kPrinterHeight};
    else if (context->kind == Kind::Window)
        GetClientRect(context->window, &device);
    // Converting two opposite corners can swap their order when an axis is reversed, so the
    // smaller and larger values are sorted out afterwards. On the printer in MM_LOMETRIC the
    // bottom edge, 6360, becomes -2692 and ends up as the top.
    POINT corners[2] = {{device.left, device.top}, {device.right, device.bottom}};
    DPtoLP(dc, corners, 2);
    *rect = RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                 std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    return kSimpleRegion;
}

BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || size == nullptr || (text == nullptr && count > 0))
        return FALSE;
    SIZE cell = CharacterCell(*context);
    // The whole width is summed in pixels and converted once, so rounding does not add up per
    // character. Ten characters in MM_LOMETRIC on the screen are 70 pixels, or 185 units, where
    // ten rounded cells of 19 would give 190.
    SIZE device{cell.cx * std::max(count, 0), cell.cy};
    *size = DeviceToLogicalSize(context->state, device);
    return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || metrics == nullptr)
        return FALSE;
    SIZE cell = DeviceToLogicalSize(context->state, CharacterCell(*context));
    *metrics = TEXTMETRICW{};
    metrics->tmHeight = cell.cy;
    // Ascent is taken as the rest after the descent, so the two add up to the height despite the
    // integer division: 16 gives 13 and 3.
    metrics->tmAscent = cell.cy - cell.cy / 5;
    metrics->tmDescent = cell.cy / 5;
    metrics->tmAveCharWidth = cell.cx;
    metrics->tmMaxCharWidth = cell.cx * 2;
    metrics->tmWeight = FW_NORMAL;
    metrics->tmDigitizedAspectX = Dpi(*context);
    metrics->tmDigitizedAspectY = Dpi(*context);
    metrics->tmFirstChar = L' ';
    metrics->tmLastChar = 0xFFFF;
    metrics->tmDefaultChar = L'?';
    metrics->tmBreakChar = L' ';
    std::shared_ptr<GdiObject> font = FindObject(context->state.font);
    // If the font no longer resolves, the normal weight set above and a zero character set remain.
    if (font != nullptr && font->kind == ObjectKind::Font) {
        metrics->tmWeight = font->font.lfWeight;
        metrics->tmCharSet = font->font.lfCharSet;
    }
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    // The lookup also creates the object on first use, and an index without a stock object comes
    // back as null.
    return FindObject(StockHandle(index)) != nullptr ? StockHandle(index) : nullptr;
}

DWORD WINAPI GetObjectType(HGDIOBJ handle) {
    std::shared_ptr<GdiObject> object = FindObject(handle);
    if (object == nullptr)
        return 0;
    switch (object->kind) {
    case ObjectKind::Brush:
        return OBJ_BRUSH;
    case ObjectKind::Pen:
        return OBJ_PEN;
    case ObjectKind::Font:
        return OBJ_FONT;
    case ObjectKind::Bitmap:
        return OBJ_BITMAP;
    }
    return 0;
}

// Puts the object in the slot for its kind and returns the handle it replaces, so callers can
// select the old one back. The records hold the object's properties, not its handle, and so stay
// readable after the object is deleted.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ handle) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    std::shared_ptr<GdiObject> object = FindObject(handle);
    if (context == nullptr || object == nullptr)
        return nullptr;
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
    case ObjectKind::Brush:
        previous = context->state.brush;
        context->state.brush = handle;
        Record(*context, "SelectObject",
               {static_cast<long>(object->brush.lbStyle), static_cast<long>(object->brush.lbColor)},
               L"brush");
        break;
    case ObjectKind::Pen:
        previous = context->state.pen;
        context->state.pen = handle;
        Record(*context, "SelectObject",
               {static_cast<long>(object->pen.lopnStyle), object->pen.lopnWidth.x,
                static_cast<long>(object->pen.lopnColor)},
               L"pen");
        break;
    case ObjectKind::Font:
        previous = context->state.font;
        context->state.font = handle;
        Record(*context, "SelectObject",
               {object->font.lfHeight, object->font.lfWeight, object->font.lfCharSet},
               std::wstring(L"font ") + object->font.lfFaceName);
        break;
    case ObjectKind::Bitmap:
        // Only a memory context holds a bitmap, as on Windows.
        if (context->kind != Kind::Memory)
            return nullptr;
        previous = context->state.bitmap;
        context->state.bitmap = handle;
        break;
    }
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
    std::shared_ptr<GdiObject> object = FindObject(handle);
    if (object == nullptr)
        return FALSE;
    // Stock objects are shared by the whole program, so deleting one succeeds without effect.
    if (object->stock)
        return TRUE;
    GdiTable &table = Gdi();
    // FindObject has already released this lock; the mutex is not recursive, so it must not be
    // held across that call. A context with the object still selected keeps the bare handle, which
    // no longer resolves.
    std::lock_guard<std::mutex> lock(table.lock);
    table.objects.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *brush) {
    if (brush == nullptr)
        return nullptr;
    auto object = std::make_shared<GdiObject>();
    object->kind = ObjectKind::Brush;
    object->brush = *brush;
    return reinterpret_cast<HBRUSH>(AddObject(std::move(object)));
}

// Keeps the dimensions and ignores the pixel data. Rows are rounded up to an even number of bytes:
// 10 pixels at 1 bit take 2 bytes, 5 pixels at 24 bits take 16 instead of 15. Zero width or height
// is accepted, but more than one plane is not.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *) {
    if (width < 0 || height < 0 || planes != 1 || bitsPerPixel == 0 || bitsPerPixel > 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<GdiObject>();
    object->kind = ObjectKind::Bitmap;
    object->bitmap.bmWidth = width;
    object->bitmap.bmHeight = height;
    object->bitmap.bmPlanes = 1;
    object->bitmap.bmBitsPixel = static_cast<WORD>(bitsPerPixel);
    // Rows are padded to whole 16-bit words, as a BITMAP reports them.
    object->bitmap.bmWidthBytes = ((width * static_cast<LONG>(bitsPerPixel) + 15) / 16) * 2;
    return reinterpret_cast<HBITMAP>(AddObject(std::move(object)));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (FindContext(dc) == nullptr)
        return nullptr;
    // The context is only checked for existence; the depth is 32 bits whichever device it belongs
    // to.
    return CreateBitmap(width, height, 1, 32, nullptr);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
    std::shared_ptr<GdiObject> object = FindObject(reinterpret_cast<HGDIOBJ>(bitmap));
    if (object == nullptr || object->kind != ObjectKind::Bitmap)
        return nullptr;
    // The brush stores the bitmap's handle without owning it, so deleting the brush leaves the
    // bitmap alone.
    LOGBRUSH brush{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
    return CreateBrushIndirect(&brush);
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
    std::shared_ptr<DeviceContext> target = FindContext(destination);
    if (target == nullptr)
        return FALSE;
    // The size of the source's bitmap rides along, so a reader can tell what was copied.
    long sourceWidth = 0, sourceHeight = 0;
    // A null source is allowed, since some raster operations need none; the source size is then
    // recorded as 0 by 0. A source handle that does not resolve fails the call before anything is
    // recorded.
    if (source != nullptr) {
        std::shared_ptr<DeviceContext> from = FindContext(source);
        if (from == nullptr)
            return FALSE;
        if (std::shared_ptr<GdiObject> bitmap = FindObject(from->state.bitmap)) {
            sourceWidth = bitmap->bitmap.bmWidth;
            sourceHeight = bitmap->bitmap.bmHeight;
        }
    }
    Record(
        *target, "BitBlt",
        {x, y, width, height, sourceX, sourceY, static_cast<long>(rop), sourceWidth, sourceHeight});
    return TRUE;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    auto object = std::make_shared<GdiObject>();
    object->kind = ObjectKind::Pen;
    // A LOGPEN keeps its width in the x member of a point; y is unused.
    object->pen = LOGPEN{static_cast<UINT>(style), POINT{width, 0}, color};
    return reinterpret_cast<HPEN>(AddObject(std::move(object)));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW *font) {
    if (font == nullptr)
        return nullptr;
    auto object = std::make_shared<GdiObject>();
    object->kind = ObjectKind::Font;
    object->font = *font;
    // A caller may fill the whole array with no terminator; this stops SelectObject from reading
    // past the end when it builds a string from the name.
    object->font.lfFaceName[LF_FACESIZE - 1] = L'\0';
    return reinterpret_cast<HFONT>(AddObject(std::move(object)));
}

// Without a buffer it returns the size needed. With one it copies at most size bytes, so a short
// buffer receives the leading part of the structure, and a size of zero or less returns 0.
int WINAPI GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    std::shared_ptr<GdiObject> object = FindObject(handle);
    if (object == nullptr)
        return 0;
    const void *source = nullptr;
    int bytes = 0;
    switch (object->kind) {
    case ObjectKind::Brush:
        source = &object->brush;
        bytes = sizeof(LOGBRUSH);
        break;
    case ObjectKind::Pen:
        source = &object->pen;
        bytes = sizeof(LOGPEN);
        break;
    case ObjectKind::Font:
        source = &object->font;
        bytes = sizeof(LOGFONTW);
        break;
    case ObjectKind::Bitmap:
        source = &object->bitmap;
        bytes = sizeof(BITMAP);
        break;
    }
    if (buffer == nullptr)
        return bytes;
    bytes = std::min(bytes, size);
    if (bytes <= 0)
        return 0;
    std::memcpy(buffer, source, static_cast<size_t>(bytes));
    return bytes;
}

// Needs a printer context with no document open. The job number is counted across all contexts and
// starts at 1, because 0 means failure.
int WINAPI StartDocW(HDC dc, const DOCINFOW *info) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || context->kind != Kind::Printer || context->inDocument)
        return 0;
    // The flag set by MarkPreview sits in the job that is about to be replaced, so it is carried
    // over by hand.
    bool preview = context->job.preview;
    context->job = lumarc::mfc::PrintJob{};
    context->job.preview = preview;
    if (info != nullptr && info->lpszDocName != nullptr)
        context->job.documentName = info->lpszDocName;
    context->inDocument = true;
    static std::atomic<int> nextJob{1};
    return nextJob.fetch_add(1);
}

int WINAPI StartPage(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    // Pages cannot nest and need an open document, so the order of calls is StartDocW, then
    // StartPage and EndPage in pairs, then EndDoc.
    if (context == nullptr || !context->inDocument || context->inPage)
        return 0;
    context->inPage = true;
    context->page = lumarc::mfc::PrintedPage{};
    return 1;
}

int WINAPI EndPage(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || !context->inPage)
        return 0;
    context->inPage = false;
    context->job.pages.push_back(std::move(context->page));
    // The page was moved from, so it is set to a fresh value instead of being left in an
    // unspecified state.
    context->page = lumarc::mfc::PrintedPage{};
    return 1;
}

int WINAPI EndDoc(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || !context->inDocument)
        return 0;
    // A page left open is closed first, so its records go into the job.
    if (context->inPage)
        EndPage(dc);
    context->inDocument = false;
    context->job.completed = true;
    SpoolJob(std::move(context->job));
    context->job = lumarc::mfc::PrintJob{};
    return 1;
}

// The job is spooled here too, with completed left false. It contains the pages already ended; the
// records of an open page are left out.
int WINAPI AbortDoc(HDC dc) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || !context->inDocument)
        return 0;
    context->inDocument = false;
    context->inPage = false;
    context->job.completed = false;
    SpoolJob(std::move(context->job));
    context->job = lumarc::mfc::PrintJob{};
    return 1;
}

// Each call makes a new context with default state, so settings do not carry over from an earlier
// one. Null and the desktop give a screen context, whose drawing is not recorded.
HDC WINAPI GetDC(HWND handle) {
    if (handle == nullptr || IsDesktop(handle))
        return AddContext(Kind::Screen, nullptr);
    if (FindOrFail(handle) == nullptr)
        return nullptr;
    return AddContext(Kind::Window, handle);
}

// The window context is the same as the client one, with the same origin and size.
HDC WINAPI GetWindowDC(HWND handle) { return GetDC(handle); }

int WINAPI ReleaseDC(HWND, HDC dc) {
    if (FindContext(dc) == nullptr)
        return 0;
    RemoveContext(dc);
    return 1;
}

// Opens a context on the window, hands over the pending update rectangle and has the background
// erased. Without a pending update the rectangle is empty, but painting still goes ahead.
HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || paint == nullptr)
        return nullptr;
    *paint = PAINTSTRUCT{};
    HDC dc = AddContext(Kind::Window, handle);
    paint->hdc = dc;
    paint->rcPaint = window->hasUpdate ? window->updateRect : RECT{};
    // The pending state is taken and cleared before WM_ERASEBKGND is sent, so an invalidation made
    // by its handler survives for the next paint.
    bool erase = window->erasePending;
    window->hasUpdate = false;
    window->erasePending = false;
    window->updateRect = RECT{};
    // Recorded before the erase message, so the drawing done by its handler follows this entry in
    // the window's list.
    Record(*FindContext(dc), "BeginPaint", RectArguments(paint->rcPaint));
    paint->fErase = TRUE;
    if (erase && SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0)
        paint->fErase = FALSE;
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT *paint) {
    if (paint == nullptr)
        return FALSE;
    // The closing record needs the context, so it is written before the context is removed.
    if (std::shared_ptr<DeviceContext> context = FindContext(paint->hdc))
        Record(*context, "EndPaint", {});
    RemoveContext(paint->hdc);
    return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || rect == nullptr)
        return 0;
    std::vector<long> arguments = RectArguments(*rect);
    // The colour follows the four edges as a fifth argument, resolved now so that the record does
    // not depend on the brush living on. A brush that does not resolve is recorded as CLR_INVALID
    // and the call still succeeds.
    arguments.push_back(static_cast<long>(BrushColour(brush)));
    Record(*context, "FillRect", std::move(arguments));
    return 1;
}

int WINAPI FrameRect(HDC dc, const RECT *rect, HBRUSH brush) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || rect == nullptr)
        return 0;
    std::vector<long> arguments = RectArguments(*rect);
    arguments.push_back(static_cast<long>(BrushColour(brush)));
    Record(*context, "FrameRect", std::move(arguments));
    return 1;
}

// Measures the text with the fixed cell and returns its height in logical units. Empty text counts
// as one line. The record holds the rectangle, the format and the whole text, not the separate
// lines.
int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    std::shared_ptr<DeviceContext> context = FindContext(dc);
    if (context == nullptr || rect == nullptr || text == nullptr)
        return 0;
    std::wstring content = count < 0 ? std::wstring(text) : std::wstring(text, count);
    SIZE cell = DeviceToLogicalSize(context->state, CharacterCell(*context));
    // Lines are the text's own lines; DT_WORDBREAK also wraps at the rectangle's width.
    int lines = 0;
    LONG widest = 0;
    LONG available = rect->right - rect->left;
    size_t start = 0;
    for (;;) {
        // With DT_SINGLELINE line feeds do not split the text, so the first pass takes everything.
        size_t end = (format & DT_SINGLELINE) ? std::wstring::npos : content.find(L'\n', start);
        std::wstring line = content.substr(start, end == std::wstring::npos ? end : end - start);
        LONG width = static_cast<LONG>(line.size()) * cell.cx;
        if ((format & DT_WORDBREAK) && available > 0 && width > available) {
            lines += static_cast<int>((width + available - 1) / available);
            widest = std::max(widest, available);
        } else {
            ++lines;
            widest = std::max(widest, width);
        }
        if (end == std::wstring::npos)
            break;
        // After a final line feed, start equals the length, which substr accepts; the text then
        // counts one more empty line.
        start = end + 1;
    }
    int height = lines * static_cast<int>(cell.cy);
    // A measuring call fits the rectangle around the text, keeping its left and top edges, and
    // draws nothing, so it leaves no record.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    std::vector<long> arguments = RectArguments(*rect);
    arguments.push_back(static_cast<long>(format));
    Record(*context, "DrawText", std::move(arguments), content);
    return height;
}

} // extern "C"
