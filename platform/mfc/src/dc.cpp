// CDC and the window contexts over the recording GDI.
#include "lumarc/mfc/dc.h"

#include "handle_maps.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/gdi_objects.h"
#include "lumarc/mfc/window.h"

// Wraps a device context handle in an object. Attach stores it as both m_hDC, which drawing and
// settings use, and m_hAttribDC, which queries such as GetMapMode read, and enters it in DcMap so
// that FromHandle can lead back to the same object. Detach undoes all of this. A plain CDC deletes
// its context on destruction, while the client, window and paint contexts detach first and give
// theirs back to the window system.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace lumarc::mfc::internal {

HandleMap<HDC, CDC> &DcMap() {
    // Allocated once and never freed, so wrappers destroyed during program exit still find the
    // map.
    static auto *map = new HandleMap<HDC, CDC>(
        [](HDC handle) {
            auto *dc = new CDC;
            dc->m_hDC = handle;
            dc->m_hAttribDC = handle;
            return dc;
        },
        [](CDC *dc) {
            // With m_hDC null, ~CDC skips DeleteDC. A wrapper made only for a lookup can thus be
            // discarded without destroying a context it does not own.
            dc->m_hDC = nullptr;
            dc->m_hAttribDC = nullptr;
        });
    return *map;
}

} // namespace lumarc::mfc::internal

namespace lumarc::mfc::detail {

CDC *DcFromHandle(HDC dc) { return CDC::FromHandle(dc); }

} // namespace lumarc::mfc::detail

using lumarc::mfc::internal::DcMap;

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE) {}

CDC::~CDC() {
    // Detach runs first, so the map entry is gone before the handle dies and its value can be
    // reused.
    if (m_hDC != nullptr)
        ::DeleteDC(Detach());
}

CDC *PASCAL CDC::FromHandle(HDC hDC) { return DcMap().FromHandle(hDC); }

// Refuses a null handle, which is how a failed CreateDC or CreateCompatibleDC ends up as FALSE,
// and refuses an object that already holds a context. The handles are stored only after the map
// has accepted them.
BOOL CDC::Attach(HDC hDC) {
    if (hDC == nullptr || m_hDC != nullptr)
        return FALSE;
    if (!DcMap().AddPermanent(hDC, this))
        return FALSE;
    m_hDC = hDC;
    m_hAttribDC = hDC;
    return TRUE;
}

// Ownership passes to the caller, who must delete or release the handle. An empty object returns
// null.
HDC CDC::Detach() {
    HDC dc = m_hDC;
    if (dc != nullptr)
        DcMap().RemovePermanent(dc, this);
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput,
                   const void *lpInitData) {
    return Attach(::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::CreateCompatibleDC(CDC *pDC) {
    // A null source asks for a memory context compatible with the screen.
    return Attach(::CreateCompatibleDC(pDC == nullptr ? nullptr : pDC->m_hDC));
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr)
        return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

int CDC::SaveDC() { return ::SaveDC(m_hDC); }

// Takes a level returned by SaveDC, or -1 for the latest one.
BOOL CDC::RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }

int CDC::SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }

int CDC::GetMapMode() const { return ::GetMapMode(m_hAttribDC); }

// Returns the extents in force before the call, for restoring them later. They start as zero, so a
// failed call gives a zero size; the origin functions follow the same pattern.
CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE previous{};
    ::SetWindowExtEx(m_hDC, cx, cy, &previous);
    return previous;
}

CSize CDC::SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }

CSize CDC::GetWindowExt() const {
    SIZE size{};
    ::GetWindowExtEx(m_hAttribDC, &size);
    return size;
}

CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE previous{};
    ::SetViewportExtEx(m_hDC, cx, cy, &previous);
    return previous;
}

CSize CDC::SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }

CSize CDC::GetViewportExt() const {
    SIZE size{};
    ::GetViewportExtEx(m_hAttribDC, &size);
    return size;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    POINT previous{};
    ::SetWindowOrgEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }

CPoint CDC::GetWindowOrg() const {
    POINT point{};
    ::GetWindowOrgEx(m_hAttribDC, &point);
    return point;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    POINT previous{};
    ::SetViewportOrgEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }

CPoint CDC::GetViewportOrg() const {
    POINT point{};
    ::GetViewportOrgEx(m_hAttribDC, &point);
    return point;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    POINT previous{};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &previous);
    return previous;
}

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }

// A RECT has the layout of two points, left/top and right/bottom, so it converts in place as an
// array of 2.
void CDC::LPtoDP(LPRECT lpRect) const {
    ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::LPtoDP(LPSIZE lpSize) const {
    // A size maps as the distance between two points, without the origins.
    POINT points[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::LPtoDP(m_hAttribDC, points, 2);
    // At two pixels per unit with a viewport origin of 10, a width of 50 maps to points 10 and
    // 110; the difference leaves 100.
    lpSize->cx = points[1].x - points[0].x;
    lpSize->cy = points[1].y - points[0].y;
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }

void CDC::DPtoLP(LPRECT lpRect) const {
    ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::DPtoLP(LPSIZE lpSize) const {
    POINT points[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::DPtoLP(m_hAttribDC, points, 2);
    lpSize->cx = points[1].x - points[0].x;
    lpSize->cy = points[1].y - points[0].y;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    return ::TextOutW(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::TextOut(int x, int y, const CString &str) {
    return TextOut(x, y, str.GetString(), str.GetLength());
}

// With DT_CALCRECT nothing is drawn and lpRect receives the size needed instead.
int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString &str, LPRECT lpRect, UINT nFormat) {
    return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
}

// Sets the point where the next LineTo starts and returns the old one.
CPoint CDC::MoveTo(int x, int y) {
    POINT previous{};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}

CPoint CDC::MoveTo(POINT point) { return MoveTo(point.x, point.y); }

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

BOOL CDC::LineTo(POINT point) { return LineTo(point.x, point.y); }

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }

BOOL CDC::Rectangle(LPCRECT lpRect) {
    return ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CDC::Ellipse(LPCRECT lpRect) {
    return ::Ellipse(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

void CDC::FillRect(LPCRECT lpRect, CBrush *pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush == nullptr ? nullptr : static_cast<HBRUSH>(*pBrush));
}

// The brush is never selected into the context, so it can be deleted as soon as the fill is done.
// The current brush and background colour stay as they are.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    HBRUSH brush = ::CreateSolidBrush(clr);
    ::FillRect(m_hDC, lpRect, brush);
    ::DeleteObject(brush);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush *pBrush) {
    ::FrameRect(m_hDC, lpRect, pBrush == nullptr ? nullptr : static_cast<HBRUSH>(*pBrush));
}

COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }

COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }

COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }

COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }

int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }

int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }

// Can only shrink the clip region; to widen it again, bracket the call with SaveDC and RestoreDC.
int CDC::IntersectClipRect(LPCRECT lpRect) {
    return ::IntersectClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
    SIZE size{};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString &str) const {
    return GetTextExtent(str.GetString(), str.GetLength());
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
    return ::GetTextMetricsW(m_hAttribDC, lpMetrics);
}

// Returns the object that was selected before. Select it back before deleting the new one, since
// GDI objects should not be deleted while selected. A null pObject changes nothing.
CGdiObject *CDC::SelectObject(CGdiObject *pObject) {
    if (pObject == nullptr)
        return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

CPen *CDC::SelectObject(CPen *pPen) {
    // The inner cast picks the CGdiObject overload; without it the function would call itself
    // forever. GDI swaps like for like, so what comes back for a pen is the previous pen. The
    // brush, bitmap and font versions work the same way.
    return static_cast<CPen *>(SelectObject(static_cast<CGdiObject *>(pPen)));
}

CBrush *CDC::SelectObject(CBrush *pBrush) {
    return static_cast<CBrush *>(SelectObject(static_cast<CGdiObject *>(pBrush)));
}

CBitmap *CDC::SelectObject(CBitmap *pBitmap) {
    return static_cast<CBitmap *>(SelectObject(static_cast<CGdiObject *>(pBitmap)));
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) {
    // The source may be null for raster operations that read none, such as PATCOPY.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc,
                    ySrc, dwRop);
}

CFont *CDC::SelectObject(CFont *pFont) {
    return static_cast<CFont *>(SelectObject(static_cast<CGdiObject *>(pFont)));
}

// Stock objects belong to the system and need no deletion. An unknown index returns null before
// anything is selected.
CGdiObject *CDC::SelectStockObject(int nIndex) {
    HGDIOBJ stock = ::GetStockObject(nIndex);
    return stock == nullptr ? nullptr : CGdiObject::FromHandle(::SelectObject(m_hDC, stock));
}

int CDC::StartDoc(LPDOCINFO lpDocInfo) { return ::StartDocW(m_hDC, lpDocInfo); }

int CDC::StartDoc(LPCTSTR lpszDocName) {
    // The structure must carry its own size. With no output name the job goes to the device the
    // context was created for.
    DOCINFOW info{sizeof(DOCINFOW), lpszDocName, nullptr, nullptr, 0};
    return ::StartDocW(m_hDC, &info);
}

int CDC::EndDoc() { return ::EndDoc(m_hDC); }

int CDC::AbortDoc() { return ::AbortDoc(m_hDC); }

// Pages go between StartDoc and EndDoc, each one enclosed by StartPage and EndPage.
int CDC::StartPage() { return ::StartPage(m_hDC); }

int CDC::EndPage() { return ::EndPage(m_hDC); }

// A null window handle gives the context of the whole screen. When GetDC fails the constructor
// throws, so the destructor below does not run and nothing is released.
CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(CWnd::GetSafeHwndOf(pWnd)) {
    if (!Attach(::GetDC(m_hWnd)))
        AfxThrowResourceException();
}

// A context from GetDC must be released, not deleted. Detach also empties the object, so ~CDC,
// which runs next, finds nothing to delete.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Covers the whole window, with title bar and borders, where CClientDC covers only the client
// area.
CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(CWnd::GetSafeHwndOf(pWnd)) {
    if (!Attach(::GetWindowDC(m_hWnd)))
        AfxThrowResourceException();
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Meant for WM_PAINT handlers: BeginPaint also validates the update region. m_ps has to live until
// the destructor, as EndPaint needs the same structure.
CPaintDC::CPaintDC(CWnd *pWnd) : m_ps{}, m_hWnd(CWnd::GetSafeHwndOf(pWnd)) {
    if (!Attach(::BeginPaint(m_hWnd, &m_ps)))
        AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
    // EndPaint gives the context back itself, so the map entry must go first and ~CDC must find no
    // handle.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}
