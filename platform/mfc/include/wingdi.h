// The drawing part of the Windows API, served by recording device contexts: every call on a
// window's context is appended to that window's drawing record, every call on a printer context
// to the pages of a print job (see lumarc/mfc/drawing.h). Coordinates are mapped with the integer
// arithmetic of Windows (round half up), text is measured with one fixed font.
#pragma once

#include <windef.h>

// ---- GetDeviceCaps ----
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

// ---- mapping modes ----
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// ---- background modes ----
#define TRANSPARENT 1
#define OPAQUE 2

// ---- stock objects ----
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// ---- pens, brushes, fonts ----
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_PATTERN 3
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define LF_FACESIZE 32

#define GDI_ERROR 0xFFFFFFFFL
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))
#define CLR_INVALID 0xFFFFFFFF

#define GetRValue(rgb) (static_cast<BYTE>(rgb))
#define GetGValue(rgb) (static_cast<BYTE>((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (static_cast<BYTE>((rgb) >> 16))

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW, LOGFONT, *LPLOGFONT;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define PATCOPY 0x00F00021

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW, TEXTMETRIC, *LPTEXTMETRIC;

typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW, DOCINFO, *LPDOCINFO;

extern "C" {

// ---- device contexts ----
// A printer context for any driver and device: a recording page of fixed size (see
// GetDeviceCaps); the pages of a document between StartDoc and EndDoc become one print job.
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void *initData);
// A memory context compatible with `dc` (or the screen); records nowhere.
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
// Screen: 1024 x 768 pixels at 96 dots per inch, 32 bits. Printer: 4800 x 6360 pixels at 600 dots
// per inch (a letter page less its margins). The same dpi in both directions.
int WINAPI GetDeviceCaps(HDC dc, int index);
int WINAPI SaveDC(HDC dc);
BOOL WINAPI RestoreDC(HDC dc, int savedDC);

int WINAPI SetMapMode(HDC dc, int mode);
int WINAPI GetMapMode(HDC dc);
BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous);
BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE size);
BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous);
BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE size);
BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT point);
BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT point);
BOOL WINAPI OffsetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI OffsetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI LPtoDP(HDC dc, LPPOINT points, int count);
BOOL WINAPI DPtoLP(HDC dc, LPPOINT points, int count);

// ---- drawing (recorded) ----
BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI LineTo(HDC dc, int x, int y);
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC dc);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC dc);
int WINAPI SetBkMode(HDC dc, int mode);
int WINAPI GetBkMode(HDC dc);
int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int WINAPI GetClipBox(HDC dc, LPRECT rect);

// ---- text measurement: one fixed font, 7 x 16 pixels a character at 96 dpi, scaled by dpi ----
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);

// ---- objects ----
HGDIOBJ WINAPI GetStockObject(int index);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Stock objects are never deleted; FALSE for them and for unknown handles.
BOOL WINAPI DeleteObject(HGDIOBJ object);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *brush);
// Bitmaps are headless: a size and colour depth, no pixels. A bitmap selects only into a memory
// context; BitBlt is recorded on the destination.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void *bits);
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW *font);
// Fills a LOGFONTW, LOGBRUSH or LOGPEN; returns the bytes written, 0 for an unknown handle.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_FONT 6
#define OBJ_BITMAP 7
// The kind of object a handle names (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP); 0 when unknown.
DWORD WINAPI GetObjectType(HGDIOBJ object);

// ---- arithmetic of device units (kernel32's on Windows) ----
// a * b / c rounded half away from zero; -1 when c is 0 or the result overflows.
int WINAPI MulDiv(int number, int numerator, int denominator);

// ---- printing ----
int WINAPI StartDocW(HDC dc, const DOCINFOW *info);
int WINAPI EndDoc(HDC dc);
int WINAPI AbortDoc(HDC dc);
int WINAPI StartPage(HDC dc);
int WINAPI EndPage(HDC dc);

} // extern "C"

// Windows declares HGDIOBJ as a plain pointer that every object handle converts to; here the
// handles are distinct types, so these overloads take each kind as callers pass it.
inline HGDIOBJ SelectObject(HDC dc, HBRUSH object) {
    return SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
}
inline HGDIOBJ SelectObject(HDC dc, HPEN object) {
    return SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
}
inline HGDIOBJ SelectObject(HDC dc, HFONT object) {
    return SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
}
inline HGDIOBJ SelectObject(HDC dc, HBITMAP object) {
    return SelectObject(dc, reinterpret_cast<HGDIOBJ>(object));
}
inline BOOL DeleteObject(HBRUSH object) { return DeleteObject(reinterpret_cast<HGDIOBJ>(object)); }
inline BOOL DeleteObject(HPEN object) { return DeleteObject(reinterpret_cast<HGDIOBJ>(object)); }
inline BOOL DeleteObject(HFONT object) { return DeleteObject(reinterpret_cast<HGDIOBJ>(object)); }
inline BOOL DeleteObject(HBITMAP object) { return DeleteObject(reinterpret_cast<HGDIOBJ>(object)); }
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
    return GetObjectW(object, size, buffer);
}
inline int GetObject(HFONT object, int size, LPVOID buffer) {
    return GetObjectW(reinterpret_cast<HGDIOBJ>(object), size, buffer);
}
inline int GetObject(HBITMAP object, int size, LPVOID buffer) {
    return GetObjectW(reinterpret_cast<HGDIOBJ>(object), size, buffer);
}
inline int GetObject(HBRUSH object, int size, LPVOID buffer) {
    return GetObjectW(reinterpret_cast<HGDIOBJ>(object), size, buffer);
}
inline HDC CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void *initData) {
    return CreateDCW(driver, device, output, initData);
}
inline BOOL TextOut(HDC dc, int x, int y, LPCWSTR text, int count) {
    return TextOutW(dc, x, y, text, count);
}
inline BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    return GetTextExtentPoint32W(dc, text, count, size);
}
inline BOOL GetTextMetrics(HDC dc, LPTEXTMETRICW metrics) { return GetTextMetricsW(dc, metrics); }
inline HFONT CreateFontIndirect(const LOGFONTW *font) { return CreateFontIndirectW(font); }
inline int StartDoc(HDC dc, const DOCINFOW *info) { return StartDocW(dc, info); }
